// The statement's output destinations: the printer set-up, the report
// set-up, and the finishing with its page export, preview and printing,
// on a Statement whose report is a small test layout of full-page bands.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "payroll/records/records.h"
#include "runtime/preview/print_preview.h"
#include "runtime/printer/printer.h"
#include "runtime/report/report.h"
#include "runtime/text/codepage.h"
#include "runtime/windows/windows.h"
#include "runtime/wmf/metafile.h"
#include "statement/output/page_export.h"
#include "statement/procedure/statement.h"
#include "tests/support/cups_server.h"

namespace fs = std::filesystem;
using lnstm::test::CupsServer;
using lnstm::test::pdfPageCount;
using lnstm::test::pdfText;

namespace {

[[maybe_unused]] const bool cupsRegistered = lnstm::test::registerSharedCupsServer();

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// One band fills a page, so each printBand is one page. The band has no
// label; its title is labelled (item 1), its footnote is not. Its paper
// and detail area are its own (those of the statement's page).
rt::report::Report testReport() {
  rt::report::Report report;
  report.paperType = rt::report::kPaperOfItsOwnSize;
  report.paperWidth = 8500, report.paperHeight = 11000;
  report.detailX = 354, report.detailY = 1604, report.detailWidth = 7781, report.detailHeight = 8875;
  rt::report::Band sheet;
  sheet.name = "Hoja";
  sheet.height = 8000;
  rt::report::Control labelled;
  labelled.label = "?STRING1";
  labelled.x = 500;
  labelled.y = 500;
  labelled.text = "Hoja de prueba";
  rt::report::Control unlabelled;
  unlabelled.x = 500;
  unlabelled.y = 1500;
  unlabelled.text = "Nota al pie";
  sheet.controls = {labelled, unlabelled};
  report.bands.push_back(sheet);
  return report;
}

class Output : public ::testing::Test {
 protected:
  void SetUp() override {
    rt::setInteractive(false);
    rt::setPreviewAnswer(false);
    SYF = payroll::PrintSettings{};
    payroll::SYF = payroll::PrintSettings{};
    rt::printer() = rt::PrinterSettings{};
  }
  void TearDown() override {
    rt::setPreviewAnswer(false);
    payroll::SYF = payroll::PrintSettings{};
    rt::printer() = rt::PrinterSettings{};
  }

  std::string path(const std::string& name) const { return (fs::path(dir_.path().toStdString()) / name).string(); }

  // The set-up, a statement of `pages` pages, and the finishing, as the
  // procedure runs them.
  void produce(int pages) {
    statement_.output().PrinterSetup();
    statement_.output().OpenReport(report_);
    statement_.output().ReportSetup();
    for (int i = 0; i < pages; ++i) statement_.output().reportRun()->printBand("Hoja");
    statement_.output().Finishing();
  }

  QTemporaryDir dir_;
  rt::report::Report report_ = testReport();
  lnstm::Statement statement_;
  // The settings the device dialog would have filled for this call.
  payroll::PrintSettings& SYF = statement_.output().settings();
};

TEST_F(Output, OnlyDiscoInItsExactCaseSwitchesThePrinter) {
  const struct {
    const char* destino;
    bool disk;
  } cases[] = {{"Disco", true}, {"Disco    ", true}, {"disco", false}, {"DISCO", false},
               {" Disco", false}, {"MetaFile", false}, {"Impresora", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.destino);
    SYF.DESTINO = c.destino;
    SYF.SAVPRINTER = "previa";
    SYF.GENPRINT = "generica";
    SYF.TMPFILE = "/tmp/salida/ls";
    SYF.NCOPIAS = 3;
    rt::printer() = rt::PrinterSettings{"actual", false, "", 1, ""};

    statement_.output().PrinterSetup();

    const rt::PrinterSettings& p = rt::printer();
    EXPECT_EQ(p.copies, 3);
    if (c.disk) {
      EXPECT_EQ(SYF.SAVPRINTER.view(), "actual" + std::string(24, ' '));
      EXPECT_EQ(payroll::SYF.SAVPRINTER.view(), SYF.SAVPRINTER.view());  // where the host reads it
      EXPECT_EQ(p.deviceName, "generica");
      EXPECT_TRUE(p.printToFile);
      EXPECT_EQ(p.fileName, "/tmp/salida/ls");
    } else {
      EXPECT_EQ(SYF.SAVPRINTER.str(), "previa");
      EXPECT_EQ(p.deviceName, "actual");
      EXPECT_FALSE(p.printToFile);
      EXPECT_EQ(p.fileName, "");
    }
  }
}

TEST_F(Output, TheDeviceToReturnToIsCutToItsField) {
  SYF.DESTINO = "Disco";
  rt::printer().deviceName = std::string(40, 'x');
  statement_.output().PrinterSetup();
  EXPECT_EQ(SYF.SAVPRINTER.view(), std::string(30, 'x'));
}

TEST_F(Output, TheChosenFontReplacesTheFontOfLabelledItemsOnly) {
  SYF.SLCFONT = 1;
  SYF.TYPEFACE = "Liberation Mono";
  SYF.FONTSIZE = 12;
  SYF.FONTCOLOR = 0x000000FF;               // red
  SYF.FONTSTYLE = 700 | 0x1000 | 0x2000;    // bold, italic, underlined
  statement_.output().OpenReport(report_);
  statement_.output().ReportSetup();
  statement_.output().reportRun()->printBand("Hoja");
  statement_.output().reportRun()->completePage();

  ASSERT_EQ(statement_.output().pages().records(), 1u);
  const rt::wmf::Page page = statement_.output().pages().image(1).page();
  ASSERT_EQ(page.texts.size(), 2u);
  const rt::wmf::FontSpec& chosen = page.texts[0].font;
  EXPECT_EQ(chosen.face, "Liberation Mono");
  EXPECT_EQ(chosen.weight, 700);
  EXPECT_TRUE(chosen.italic);
  EXPECT_TRUE(chosen.underline);
  EXPECT_FALSE(chosen.strikeOut);
  EXPECT_EQ(chosen.color, 0x000000FFu);
  EXPECT_EQ(chosen.height, 167);  // 12 points in thousandths of an inch
  EXPECT_EQ(page.texts[1].font, rt::wmf::FontSpec{});  // the report's own font
}

// What the settings leave blank comes from the font the layout states for
// itself, never from the engine's: a layout in another font than the
// engine's shows which one the replacement fell back on.
TEST_F(Output, TheChosenFontTakesWhatItLeavesBlankFromTheLayoutsFont) {
  const struct {
    const char* name;
    const char* typeface;
    std::int32_t points;
    std::int32_t weight;
    const char* face;
    int height;  // thousandths of an inch
    int wantWeight;
  } cases[] = {
      {"blank typeface", "", 12, 700, "Liberation Serif", 167, 700},
      {"no size", "Liberation Mono", 0, 700, "Liberation Mono", 139, 700},
      {"no weight", "Liberation Mono", 12, 0, "Liberation Mono", 167, 300},
      {"all blank", "", 0, 0, "Liberation Serif", 139, 300},
  };
  rt::report::Report layout = testReport();
  layout.font.face = "Liberation Serif";
  layout.font.points = 10;
  layout.font.weight = 300;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lnstm::Statement statement;
    payroll::PrintSettings& settings = statement.output().settings();
    settings.SLCFONT = 1;
    settings.TYPEFACE = c.typeface;
    settings.FONTSIZE = c.points;
    settings.FONTSTYLE = c.weight;
    statement.output().OpenReport(layout);
    statement.output().ReportSetup();
    statement.output().reportRun()->printBand("Hoja");
    statement.output().reportRun()->completePage();

    ASSERT_EQ(statement.output().pages().records(), 1u);
    const rt::wmf::Page page = statement.output().pages().image(1).page();
    ASSERT_EQ(page.texts.size(), 2u);
    const rt::wmf::FontSpec& chosen = page.texts[0].font;
    EXPECT_EQ(chosen.face, c.face);
    EXPECT_EQ(chosen.height, c.height);
    EXPECT_EQ(chosen.weight, c.wantWeight);
  }
}

TEST_F(Output, DiscoPrintsTheStatementIntoTheFileWhenAsked) {
  SYF.DESTINO = "Disco";
  SYF.TMPFILE = path("estado.pdf");
  SYF.NCOPIAS = 1;
  rt::printer().deviceName = "actual_before";
  SYF.LANDSCAPE = 1;
  rt::setPreviewAnswer(true);

  produce(2);

  EXPECT_EQ(statement_.output().locals().PRINT_REQUESTED, 1);
  EXPECT_EQ(pdfPageCount(path("estado.pdf")), 2);
  EXPECT_NE(pdfText(path("estado.pdf")).find("Hoja de prueba"), std::string::npos);
  const std::string info = lnstm::test::runTool({"pdfinfo", path("estado.pdf")});
  EXPECT_NE(info.find("792 x 612"), std::string::npos) << info;  // landscape letter
  // The printer goes back to the device saved by the set-up.
  EXPECT_EQ(rt::printer().deviceName, "actual_before");
  EXPECT_FALSE(rt::printer().printToFile);
  EXPECT_EQ(statement_.output().pages().records(), 0u);
  EXPECT_FALSE(statement_.output().reportRun()->isOpen());
}

TEST_F(Output, LeavingThePreviewPrintsNothing) {
  SYF.DESTINO = "Disco";
  SYF.TMPFILE = path("estado.pdf");
  rt::printer().deviceName = "actual_before";

  produce(2);

  EXPECT_EQ(statement_.output().locals().PRINT_REQUESTED, 0);
  EXPECT_FALSE(fs::exists(path("estado.pdf")));
  EXPECT_EQ(rt::printer().deviceName, "actual_before");
  EXPECT_FALSE(rt::printer().printToFile);
}

// An output that failed is told in one line and marked beside the
// response, for the host to tell it apart; one that worked is not.
TEST_F(Output, AnOutputThatFailsIsToldAndMarked) {
  std::ofstream(path("archivo")) << "no es una carpeta";
  struct Case {
    const char* what;
    std::string destino, printer, file;
    std::string shown;  // the start of the message; empty: none
  };
  const std::vector<Case> cases = {
      {"Disco, a folder that cannot be made", "Disco", "", path("archivo/estado.pdf"),
       "No se puede escribir el archivo " + path("archivo/estado.pdf") + ": una parte de la ruta no es una carpeta"},
      {"unknown printer", "Impresora", "no_existe", "", "La impresora no_existe no existe; no se imprimió nada"},
      {"Disco, a folder that is made", "Disco", "", path("nueva/estado.pdf"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    payroll::GlobalFault = payroll::CallFault::None;
    lnstm::Statement statement;
    statement.output().settings().DESTINO = c.destino;
    statement.output().settings().TMPFILE = c.file;
    rt::printer().deviceName = c.printer;
    rt::setPreviewAnswer(true);

    const rt::ThreadMessages said;
    statement.output().PrinterSetup();
    statement.output().OpenReport(report_);
    statement.output().ReportSetup();
    statement.output().reportRun()->printBand("Hoja");
    statement.output().Finishing();
    const std::string shown = said.text();

    if (c.shown.empty()) {
      EXPECT_EQ(shown, "");
      EXPECT_EQ(payroll::GlobalFault, payroll::CallFault::None);
      EXPECT_EQ(pdfPageCount(c.file), 1);
    } else {
      EXPECT_EQ(shown.rfind(c.shown, 0), 0u) << shown;
      EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 1) << shown;
      EXPECT_EQ(payroll::GlobalFault, payroll::CallFault::Output);
    }
    EXPECT_FALSE(rt::printer().printToFile);
  }
  payroll::GlobalFault = payroll::CallFault::None;
}

// The print file's folder is made, as the page export makes its own, and
// the document carries the loan and the employee as its title; the title
// does not outlive the call.
TEST_F(Output, DiscoMakesAMissingFolderAndTitlesTheDocument) {
  payroll::clearRecord(payroll::MSP);
  payroll::clearRecord(payroll::EMP);
  payroll::MSP.EMPLEADO = "1001";
  payroll::MSP.N_PRESTAMO = "P-2021-001";
  payroll::EMP.SURNAMES = "Mu\xF1oz Pe\xF1""a";
  payroll::EMP.NAMES = "Ana";
  SYF.DESTINO = "Disco";
  SYF.TMPFILE = path("nueva/e.pdf");
  rt::setPreviewAnswer(true);

  produce(1);

  EXPECT_EQ(pdfPageCount(path("nueva/e.pdf")), 1);
  const std::string info = lnstm::test::runTool({"pdfinfo", path("nueva/e.pdf")});
  EXPECT_NE(info.find("Estado del préstamo P-2021-001 - 1001 Muñoz Peña, Ana"), std::string::npos) << info;
  EXPECT_EQ(rt::printer().documentName, "");
  payroll::clearRecord(payroll::MSP);
  payroll::clearRecord(payroll::EMP);
}

TEST_F(Output, MetaFileInAnyCaseExportsThePages) {
  const struct {
    const char* destino;
    bool exports;
  } cases[] = {{"MetaFile", true}, {"METAFILE", true}, {"metafile ", true}, {"Disco", false},
               {"Impresora", false}};
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.destino);
    const std::string base = path("ls" + std::to_string(++run));
    lnstm::Statement statement;
    statement.output().settings().DESTINO = c.destino;
    statement.output().settings().TMPFILE = base;
    statement.output().PrinterSetup();
    statement.output().OpenReport(report_);
    statement.output().ReportSetup();
    for (int i = 0; i < 3; ++i) statement.output().reportRun()->printBand("Hoja");

    statement.output().Finishing();

    EXPECT_EQ(statement.output().locals().PAGES_COPIED, c.exports ? 3 : 0);
    EXPECT_EQ(fs::exists(base + ".wsy"), c.exports);
    if (!c.exports) continue;
    // The header line tells the report's own geometry: its detail band
    // is 8000 high.
    std::string index = "#REPORT,AT(354,1604,7781,8875),PAPER(256,8500,11000)#DETAIL,AT(,,,8000)\r\n";
    for (int n = 1; n <= 3; ++n) {
      const std::string name = lnstm::pageFileName(base, n);
      index += name + "\r\n";
      EXPECT_NO_THROW(rt::wmf::readFile(name)) << name;  // a whole page image
    }
    EXPECT_EQ(readAll(base + ".wsy"), index);
    // The page images themselves are gone with the closed report.
    EXPECT_EQ(statement.output().pages().records(), 0u);
  }
}

// A base in a folder that does not exist yet: the folder is made, the pages
// land. A base no folder can be made for: the user is told the pages were
// not written, instead of an export that looks finished.
TEST_F(Output, MetaFileMakesTheFolderOrSaysThePagesWereNotWritten) {
  SYF.DESTINO = "MetaFile";
  SYF.TMPFILE = path("nueva/carpeta/estado");
  const rt::ThreadMessages said;
  produce(2);
  EXPECT_EQ(said.text(), "");
  EXPECT_TRUE(fs::exists(path("nueva/carpeta/estado002.wmf")));
  EXPECT_TRUE(fs::exists(path("nueva/carpeta/estado.wsy")));

  std::ofstream(path("archivo")) << "no es una carpeta";
  lnstm::Statement blocked;
  blocked.output().settings().DESTINO = "MetaFile";
  blocked.output().settings().TMPFILE = path("archivo/estado");
  blocked.output().PrinterSetup();
  blocked.output().OpenReport(report_);
  blocked.output().ReportSetup();
  blocked.output().reportRun()->printBand("Hoja");
  const rt::ThreadMessages saidBlocked;
  blocked.output().Finishing();
  const std::string shown = saidBlocked.text();
  EXPECT_EQ(shown, "No se pudieron exportar las páginas en " + path("archivo/estado") +
                       ": una parte de la ruta no es una carpeta (" + path("archivo") + ")\n");
  EXPECT_FALSE(fs::exists(path("archivo/estado.wsy")));
}

// The settings hold Windows-1252; the files must land on the system's
// (UTF-8) paths, accents included.
TEST_F(Output, OutputPathsWithAccentsAreTheSystemsOwnPaths) {
  fs::create_directory(path("año"));
  SYF.DESTINO = "MetaFile";
  SYF.TMPFILE = rt::fromUtf8(path("año/estado"));
  produce(1);
  EXPECT_TRUE(fs::exists(path("año/estado001.wmf")));
  EXPECT_TRUE(fs::exists(path("año/estado.wsy")));

  lnstm::Statement disco;
  disco.output().settings().DESTINO = "Disco";
  disco.output().settings().TMPFILE = rt::fromUtf8(path("año/estado.pdf"));
  rt::setPreviewAnswer(true);
  disco.output().PrinterSetup();
  disco.output().OpenReport(report_);
  disco.output().ReportSetup();
  disco.output().reportRun()->printBand("Hoja");
  disco.output().Finishing();
  EXPECT_EQ(pdfPageCount(path("año/estado.pdf")), 1);
}

TEST_F(Output, PrintingThroughAQueueMakesTheCopiesAsked) {
  LNSTM_REQUIRE_CUPS();
  lnstm::test::sharedCupsServer()->addQueue("libranzas");
  SYF.DESTINO = "Impresora";
  SYF.SAVPRINTER = "libranzas";
  SYF.NCOPIAS = 2;
  rt::printer().deviceName = "libranzas";
  rt::setPreviewAnswer(true);

  produce(3);

  ASSERT_TRUE(lnstm::test::sharedCupsServer()->waitForJobs());
  const fs::path out = lnstm::test::sharedCupsServer()->outputPath("libranzas");
  EXPECT_EQ(pdfPageCount(out), 6);
  EXPECT_NE(pdfText(out).find("Hoja de prueba"), std::string::npos);
  EXPECT_EQ(rt::printer().deviceName, "libranzas");
  EXPECT_EQ(rt::printer().copies, 2);
}

}  // namespace
