// An independent reader of our page images: LibreOffice converts a page
// file to PDF and poppler's pdftotext must find the page's texts in it,
// accents included, so the records, the Windows-1252 bytes and the font
// charset are read by another program the way we mean them.
#include <string>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include "runtime/wmf/metafile.h"

namespace {

using rt::wmf::FontSpec;
using rt::wmf::HAlign;

rt::wmf::Page statementPage() {
  FontSpec title;
  title.height = 139;
  title.weight = 700;
  rt::wmf::Page page;
  page.texts = {
      {4026, 1188, "Impresion de Libranzas", title, HAlign::Center},
      {614, 2094, "Se\xF1ores", FontSpec{}, HAlign::Left},
      {614, 2792, "Los Autorizo para descontar de mi salario el valor del presente cr\xE9" "dito", FontSpec{},
       HAlign::Left},
      {625, 3427, "prestaciones sociales e indemnizaci\xF3n el saldo pendiente", FontSpec{}, HAlign::Left},
      {3000, 3800, "1,234,567", FontSpec{}, HAlign::Right},
  };
  page.lines = {{1323, 3700, 6240, 3700, 0, 0}};
  return page;
}

// Runs a program to its end; returns its standard output, or fails.
std::string run(const QString& program, const QStringList& args, int timeoutMs) {
  QProcess process;
  process.start(program, args);
  if (!process.waitForStarted()) {
    ADD_FAILURE() << program.toStdString() << " could not be started";
    return {};
  }
  if (!process.waitForFinished(timeoutMs)) {
    process.kill();
    process.waitForFinished();
    ADD_FAILURE() << program.toStdString() << " did not finish in " << timeoutMs / 1000 << " s";
    return {};
  }
  EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
  return process.readAllStandardOutput().toStdString();
}

TEST(MetafileByLibreOffice, PageConvertsToPdfWithItsTexts) {
  const QString soffice = QStandardPaths::findExecutable("soffice");
  const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
  ASSERT_FALSE(soffice.isEmpty()) << "LibreOffice (soffice) is not installed: apt-get install libreoffice-draw";
  ASSERT_FALSE(pdftotext.isEmpty()) << "pdftotext is not installed: apt-get install poppler-utils";

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString page = dir.filePath("page.wmf");
  rt::wmf::writeFile(statementPage(), page.toStdString());

  // A profile of its own lets LibreOffice run as root and beside others.
  run(soffice,
      {"-env:UserInstallation=" + QUrl::fromLocalFile(dir.filePath("profile")).toString(), "--headless",
       "--convert-to", "pdf", "--outdir", dir.path(), page},
      180'000);
  const QString pdf = dir.filePath("page.pdf");
  ASSERT_TRUE(QFile::exists(pdf)) << "LibreOffice wrote no PDF";

  const std::string text = run(pdftotext, {pdf, "-"}, 60'000);
  for (const char* expected : {"Impresion de Libranzas", "Se\xC3\xB1ores", "cr\xC3\xA9" "dito",
                               "indemnizaci\xC3\xB3n", "1,234,567"})
    EXPECT_NE(text.find(expected), std::string::npos) << "missing \"" << expected << "\" in:\n" << text;
}

}  // namespace
