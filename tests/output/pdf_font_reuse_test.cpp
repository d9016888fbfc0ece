// The font programs a thread keeps from one PDF to the next: a PDF made
// after others on a thread is, but for its date, the PDF a thread that
// made none makes, the faces made in another order there (TrueType, CFF
// from a Type 1 face, its bold italic, a face of the same family in
// another style).
#include <gtest/gtest.h>

#include <QByteArray>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QRegularExpression>
#include <QString>

#include <string>
#include <thread>
#include <vector>

#include "runtime/printer/pdf_writer.h"
#include "runtime/wmf/metafile.h"

namespace {

using rt::wmf::FontSpec;
using rt::wmf::Page;
using rt::wmf::TextRun;

const FontSpec kFaces[] = {
    {.face = "Liberation Sans", .height = 111, .weight = 400, .italic = false},
    {.face = "Liberation Sans", .height = 111, .weight = 700, .italic = false},
    {.face = "Nimbus Sans", .height = 111, .weight = 400, .italic = false},
    {.face = "Nimbus Sans", .height = 150, .weight = 700, .italic = true},
    {.face = "Liberation Serif", .height = 200, .weight = 400, .italic = true},
};

Page pageIn(const FontSpec& face) {
  Page page;
  int y = 800;
  for (const char* text : {"Impresion de Libranzas", "Valor a Pagar 1,234,567", "Se\xF1ores: cr\xE9" "dito"}) {
    page.texts.push_back(TextRun{800, y, text, face, rt::wmf::HAlign::Left});
    y += 400;
  }
  return page;
}

// The PDF of each face, the faces made in the order given, the date left out.
std::vector<std::string> madeInOrder(bool reversed) {
  const std::size_t n = std::size(kFaces);
  std::vector<std::string> pdfs(n);
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = reversed ? n - 1 - k : k;
    rt::PdfWriter writer(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                     QPageLayout::Inch));
    writer.addPage(pageIn(kFaces[i]));
    pdfs[i] = QString::fromLatin1(writer.finish()).remove(QRegularExpression("/CreationDate \\([^)]*\\)")).toStdString();
  }
  return pdfs;
}

TEST(PdfFontReuse, APdfMadeAfterOthersOnAThreadIsThePdfAFreshThreadMakes) {
  std::vector<std::string> fresh;
  std::thread([&] { fresh = madeInOrder(/*reversed=*/true); }).join();
  for (int round = 0; round < 2; ++round) {
    const std::vector<std::string> again = madeInOrder(false);
    for (std::size_t i = 0; i < fresh.size(); ++i) EXPECT_EQ(again[i], fresh[i]) << kFaces[i].face << " " << i;
  }
}

}  // namespace
