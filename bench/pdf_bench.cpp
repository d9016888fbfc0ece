// The "Disco" PDF of a statement's pages: this build's PDF writer against
// Qt's own PDF engine (QPdfWriter at a printer's 1200 dots per inch, the
// pages drawn by the metafile player, as the statement's PDF was made
// before the writer), on the same pages in one run: the median time of
// making the document in memory and its size.
//
//   pdf_bench INDEX.wsy [RUNS]    the pages of a "MetaFile" export (default 9 runs)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <QBuffer>
#include <QGuiApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "runtime/printer/pdf_writer.h"
#include "runtime/wmf/metafile.h"

namespace {

std::vector<rt::wmf::Page> pagesOf(const std::string& index) {
  std::ifstream in(index);
  std::vector<rt::wmf::Page> pages;
  std::string line;
  std::getline(in, line);  // the report's header line
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();  // the index ends its lines as Windows does
    if (!line.empty()) pages.push_back(rt::wmf::readFile(line));
  }
  return pages;
}

QPageLayout letter() {
  return QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Inch);
}

QByteArray throughWriter(const std::vector<rt::wmf::Page>& pages) {
  rt::PdfWriter writer(letter());
  for (const auto& page : pages) writer.addPage(page);
  return writer.finish();
}

QByteArray throughQt(const std::vector<rt::wmf::Page>& pages) {
  QByteArray pdf;
  QBuffer buffer(&pdf);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setResolution(1200);
  writer.setPageLayout(letter());
  QPainter painter(&writer);
  const QRectF paper = letter().fullRectPixels(1200);
  rt::wmf::Player player(painter);
  bool first = true;
  for (const auto& page : pages) {
    if (!first) writer.newPage();
    first = false;
    player.play(page, paper);
  }
  painter.end();
  return pdf;
}

struct Candidate {
  const char* name;
  std::function<QByteArray()> make;
  std::vector<double> ms;
  qsizetype bytes = 0;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "uso: pdf_bench INDICE.wsy [VECES]\n");
    return 64;
  }
  const std::vector<rt::wmf::Page> pages = pagesOf(argv[1]);
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
  std::printf("%zu pages, %d runs of each, alternated\n", pages.size(), runs);
  std::vector<Candidate> candidates = {{"lnstm PdfWriter", [&] { return throughWriter(pages); }, {}, 0},
                                       {"Qt QPdfWriter", [&] { return throughQt(pages); }, {}, 0}};
  // Alternated run by run, so that a busy machine weighs on both alike.
  for (int r = 0; r < runs; ++r)
    for (Candidate& c : candidates) {
      const auto start = std::chrono::steady_clock::now();
      c.bytes = c.make().size();
      c.ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
  for (const Candidate& c : candidates)
    std::printf("%-16s median %8.2f ms  %9lld bytes\n", c.name, median(c.ms), static_cast<long long>(c.bytes));
  return 0;
}
