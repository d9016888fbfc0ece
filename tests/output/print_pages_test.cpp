// Printing page images: through a private CUPS server into a queue's output
// file, and into PDF files, read back with poppler's tools.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cups/cups.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/printer/print_pages.h"
#include "runtime/wmf/metafile.h"
#include "runtime/wmf/stored_page.h"
#include "tests/support/cups_server.h"
#include "tests/support/file_damage.h"

namespace fs = std::filesystem;
using lnstm::test::CupsServer;
using lnstm::test::pdfPageCount;
using lnstm::test::pdfText;

namespace {

// Built in main(), before Qt first asks for printers.
[[maybe_unused]] const bool cupsRegistered = lnstm::test::registerSharedCupsServer();

rt::wmf::Page pageSaying(const std::string& text, int width = 8500, int height = 11000) {
  rt::wmf::Page page;
  page.width = width;
  page.height = height;
  rt::wmf::TextRun run;
  run.x = 1000;
  run.y = 1500;
  run.text = text;
  run.font.height = 300;
  page.texts.push_back(run);
  page.lines.push_back({1000, 2000, 7000, 2000, 10, 0});
  return page;
}

// The page images in files, as a report run keeps them past its bound.
rt::OutputOutcome printFiles(const std::vector<std::string>& files, const rt::PrinterSettings& settings,
                             bool landscape = false) {
  return rt::printPages(rt::wmf::inFiles(files), settings, landscape);
}

// An outcome as a line to compare: "done", or "failed: " and the reason.
std::string told(const rt::OutputOutcome& outcome) {
  return outcome.ok() ? "done" : "failed: " + outcome.reason;
}
std::string failedWith(const std::string& reason) { return "failed: " + reason; }

class PagesFixture : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return fs::path(dir_.path().toStdString()) / name; }

  std::vector<std::string> writePages(const std::vector<std::string>& texts) const {
    std::vector<std::string> files;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      files.push_back(path("page" + std::to_string(i + 1) + ".wmf"));
      rt::wmf::writeFile(pageSaying(texts[i]), files.back());
    }
    return files;
  }

  QTemporaryDir dir_;
};

class PrintToQueue : public PagesFixture {
 protected:
  void SetUp() override {
    LNSTM_REQUIRE_CUPS();
  }
  // A queue of its own for each test, so each output file holds one job.
  std::string newQueue() {
    const std::string name = std::string("q_") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    lnstm::test::sharedCupsServer()->addQueue(name);
    return name;
  }
};

TEST_F(PrintToQueue, PrintsEveryPageInTheCopiesAsked) {
  const std::string queue = newQueue();
  rt::PrinterSettings settings;
  settings.deviceName = queue;
  settings.copies = 2;

  EXPECT_EQ(told(printFiles(writePages({"Pagina uno", "Pagina dos"}), settings)), "done");

  ASSERT_TRUE(lnstm::test::sharedCupsServer()->waitForJobs());
  const fs::path out = lnstm::test::sharedCupsServer()->outputPath(queue);
  // The generic PDF queue makes the copies itself: two copies of two pages.
  EXPECT_EQ(pdfPageCount(out), 4);
  const std::string text = pdfText(out);
  EXPECT_NE(text.find("Pagina uno"), std::string::npos);
  EXPECT_NE(text.find("Pagina dos"), std::string::npos);
}

// In the queue a person finds the job by the loan and the employee.
TEST_F(PrintToQueue, TheJobCarriesTheDocumentsName) {
  const std::string queue = newQueue();
  rt::PrinterSettings settings;
  settings.deviceName = queue;
  settings.documentName = "Estado del préstamo P-2021-001 - 1001 Muñoz Peña, Ana";

  ASSERT_EQ(told(printFiles(writePages({"Pagina uno"}), settings)), "done");
  ASSERT_TRUE(lnstm::test::sharedCupsServer()->waitForJobs());

  cups_job_t* jobs = nullptr;
  const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
  std::vector<std::string> titles;
  for (int i = 0; i < count; ++i) titles.emplace_back(jobs[i].title ? jobs[i].title : "");
  cupsFreeJobs(count, jobs);
  ASSERT_EQ(titles.size(), 1u);
  EXPECT_EQ(titles[0], settings.documentName);
}

TEST_F(PrintToQueue, EmptyDeviceNameMeansTheDefaultPrinter) {
  const std::string queue = newQueue();
  rt::PrinterSettings settings;  // no device name
  int rc = 0;
  lnstm::test::runTool({"lpadmin", "-d", queue}, &rc);
  ASSERT_EQ(rc, 0);

  EXPECT_EQ(told(printFiles(writePages({"Pagina uno"}), settings)), "done");
  ASSERT_TRUE(lnstm::test::sharedCupsServer()->waitForJobs());
  EXPECT_EQ(pdfPageCount(lnstm::test::sharedCupsServer()->outputPath(queue)), 1);
}

// What cannot be printed whole is not printed at all, and says why.
TEST_F(PrintToQueue, RefusesWhatItCannotPrint) {
  const std::string queue = newQueue();
  lnstm::test::sharedCupsServer()->addQueue("rechaza");
  int rc = 0;
  lnstm::test::runTool({"cupsreject", "rechaza"}, &rc);
  ASSERT_EQ(rc, 0);
  enum class SecondPage { Sound, Damaged, Gone };
  struct Case {
    const char* what;
    std::string device;
    SecondPage secondPage;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"unknown printer", "no_existe", SecondPage::Sound, "La impresora no_existe no existe"},
      {"damaged page image", queue, SecondPage::Damaged, ": la imagen está dañada; no se imprimió nada"},
      {"page image gone from its file", queue, SecondPage::Gone, ": la imagen ya no existe; no se imprimió nada"},
      {"queue turning jobs away", "rechaza", SecondPage::Sound, "La impresora rechaza no acepta trabajos"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t jobsBefore = lnstm::test::sharedCupsServer()->allJobs().size();
    std::vector<std::string> files = writePages({"Pagina uno", "Pagina dos", "Pagina tres"});
    if (c.secondPage == SecondPage::Damaged) std::ofstream(files[1], std::ios::trunc) << "not a metafile";
    if (c.secondPage == SecondPage::Gone) fs::remove(files[1]);
    rt::PrinterSettings settings;
    settings.deviceName = c.device;

    const rt::OutputOutcome printed = printFiles(files, settings);

    EXPECT_FALSE(printed.ok());
    EXPECT_NE(printed.reason.find(c.error), std::string::npos) << printed.reason;
    if (c.secondPage != SecondPage::Sound) {
      EXPECT_EQ(printed.reason.rfind("No se pudo leer la página 2 (" + files[1] + ")", 0), 0u) << printed.reason;
    }
    EXPECT_EQ(lnstm::test::sharedCupsServer()->allJobs().size(), jobsBefore);
    EXPECT_FALSE(fs::exists(lnstm::test::sharedCupsServer()->outputPath(queue)));
    EXPECT_FALSE(fs::exists(lnstm::test::sharedCupsServer()->outputPath("rechaza")));
  }
}

// A queue that takes jobs, shown as taking them, whose server refuses the
// job itself when it comes (here its page quota, spent by the job before):
// the refusal is told with the server's reason, never passed as printed.
TEST_F(PrintToQueue, AJobTheServerRefusesIsToldWithItsReason) {
  const std::string queue = newQueue();
  int rc = 0;
  lnstm::test::runTool({"lpadmin", "-p", queue, "-o", "job-page-limit=1", "-o", "job-quota-period=86400"}, &rc);
  ASSERT_EQ(rc, 0);
  rt::PrinterSettings settings;
  settings.deviceName = queue;
  ASSERT_EQ(told(printFiles(writePages({"Pagina uno"}), settings)), "done");
  ASSERT_TRUE(lnstm::test::sharedCupsServer()->waitForJobs());
  const std::size_t jobsBefore = lnstm::test::sharedCupsServer()->allJobs().size();

  const rt::OutputOutcome printed = printFiles(writePages({"Pagina dos"}), settings);

  EXPECT_FALSE(printed.ok());
  EXPECT_EQ(printed.reason.rfind("La impresora " + queue + " no aceptó el trabajo: ", 0), 0u) << printed.reason;
  EXPECT_NE(printed.reason.find("; no se imprimió nada"), std::string::npos) << printed.reason;
  EXPECT_EQ(lnstm::test::sharedCupsServer()->allJobs().size(), jobsBefore);
}

using PrintToFile = PagesFixture;

TEST_F(PrintToFile, WritesEveryPageOfEveryCopy) {
  rt::PrinterSettings settings;
  settings.printToFile = true;
  settings.fileName = path("estado.pdf");
  settings.copies = 2;

  EXPECT_EQ(told(printFiles(writePages({"Pagina uno", "Pagina dos", "Pagina tres"}), settings)), "done");

  EXPECT_EQ(pdfPageCount(settings.fileName), 6);
  const std::string text = pdfText(settings.fileName);
  for (const char* expected : {"Pagina uno", "Pagina dos", "Pagina tres"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
}

// Pages held in memory and pages in files, mixed as a run past its bound
// leaves them, make the same PDF as the same pages all in files.
TEST_F(PrintToFile, PagesHeldInMemoryPrintAsPagesInFiles) {
  const std::vector<std::string> texts = {"Pagina uno", "Pagina dos", "Pagina tres"};
  const std::vector<std::string> files = writePages(texts);
  std::vector<rt::wmf::StoredPage> mixed;
  mixed.push_back(rt::wmf::StoredPage::held(rt::wmf::encode(pageSaying(texts[0]))));
  mixed.push_back(rt::wmf::StoredPage::held(rt::wmf::encode(pageSaying(texts[1]))));
  mixed.push_back(rt::wmf::StoredPage::inFile(files[2]));
  rt::PrinterSettings settings;
  settings.printToFile = true;
  settings.copies = 2;
  settings.fileName = path("files.pdf");
  ASSERT_EQ(told(printFiles(files, settings)), "done");
  settings.fileName = path("mixed.pdf");
  ASSERT_EQ(told(rt::printPages(mixed, settings)), "done");

  // Every word with its box; the head, which dates the file, apart.
  const auto words = [](const std::string& pdf) {
    std::istringstream lines(lnstm::test::runTool({"pdftotext", "-bbox", pdf, "-"}));
    std::string kept;
    for (std::string line; std::getline(lines, line);)
      if (line.find("<word") != std::string::npos || line.find("<page") != std::string::npos) kept += line + "\n";
    return kept;
  };
  EXPECT_EQ(pdfPageCount(path("mixed.pdf")), 6);
  EXPECT_NE(words(path("mixed.pdf")).find("Pagina"), std::string::npos);
  EXPECT_EQ(words(path("mixed.pdf")), words(path("files.pdf")));
}

TEST_F(PrintToFile, PaperFollowsThePageAndTheLandscapeFlag) {
  struct Case {
    int width, height;
    bool landscape;
    std::string pageSize;  // as pdfinfo shows it, in points
  };
  const std::vector<Case> cases = {
      {8500, 11000, false, "612 x 792"},
      {8500, 11000, true, "792 x 612"},
      {11000, 8500, false, "792 x 612"},
      {6000, 9000, false, "432 x 648"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pageSize + (c.landscape ? " landscape" : ""));
    const std::string image = path("paper.wmf");
    rt::wmf::writeFile(pageSaying("Pagina", c.width, c.height), image);
    rt::PrinterSettings settings;
    settings.printToFile = true;
    settings.fileName = path("paper.pdf");

    ASSERT_EQ(told(printFiles({image}, settings, c.landscape)), "done");

    const std::string info = lnstm::test::runTool({"pdfinfo", settings.fileName});
    EXPECT_NE(info.find("Page size:       " + c.pageSize), std::string::npos) << info;
  }
}

TEST_F(PrintToFile, AFileThatCannotBeWrittenIsAnError) {
  const std::string plainFile = path("plain.txt");
  std::ofstream(plainFile) << "x";
  struct Case {
    std::string target;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"", "No se indicó el archivo de impresión; no se imprimió nada"},
      {plainFile + "/estado.pdf", "No se puede escribir el archivo " + plainFile +
                                      "/estado.pdf: una parte de la ruta no es una carpeta"},
      {plainFile + "/sub/estado.pdf", "No se puede escribir el archivo " + plainFile +
                                          "/sub/estado.pdf: una parte de la ruta no es una carpeta"},
      {dir_.path().toStdString(),  // a folder, not a file
       "No se puede escribir el archivo " + dir_.path().toStdString() + ": hay una carpeta con ese nombre"},
  };
  const std::vector<std::string> pages = writePages({"Pagina uno"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    rt::PrinterSettings settings;
    settings.printToFile = true;
    settings.fileName = c.target;

    EXPECT_EQ(told(printFiles(pages, settings)), failedWith(c.error));
    if (!c.target.empty()) {
      EXPECT_FALSE(fs::is_regular_file(c.target));
    }
  }
}

// A page image that does not read, the first or one read while the PDF
// is being written: the earlier PDF stays byte for byte, no temporary
// file is left, and the user is told which page and why.
TEST_F(PrintToFile, APageThatDoesNotReadKeepsTheEarlierFileAndSaysWhy) {
  struct Case {
    const char* what;
    int page;      // 1-based
    bool damaged;  // else gone from its file
    std::string why;
  };
  const std::vector<Case> cases = {
      {"first page damaged", 1, true, "la imagen está dañada"},
      {"last page damaged", 3, true, "la imagen está dañada"},
      {"middle page gone", 2, false, "la imagen ya no existe"},
  };
  const std::string earlier = "%PDF-1.4 an earlier statement\n%%EOF\n";
  fs::create_directories(path("out"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lnstm::test::writeBytes(path("out/estado.pdf"), earlier);
    std::vector<std::string> files = writePages({"Pagina uno", "Pagina dos", "Pagina tres"});
    const std::string& harmed = files[static_cast<std::size_t>(c.page - 1)];
    if (c.damaged) std::ofstream(harmed, std::ios::trunc) << "not a metafile";
    else fs::remove(harmed);
    rt::PrinterSettings settings;
    settings.printToFile = true;
    settings.fileName = path("out/estado.pdf");
    settings.copies = 2;

    EXPECT_EQ(told(printFiles(files, settings)),
              failedWith("No se pudo leer la página " + std::to_string(c.page) + " (" + harmed + "): " + c.why +
                         "; no se imprimió nada"));

    EXPECT_EQ(lnstm::test::bytesOf(settings.fileName), earlier);
    EXPECT_EQ(lnstm::test::namesIn(path("out")), std::vector<std::string>{"estado.pdf"});
  }
}

// A folder that is not there is made, as the page export makes its own.
TEST_F(PrintToFile, AMissingFolderIsMade) {
  rt::PrinterSettings settings;
  settings.printToFile = true;
  settings.fileName = path("nueva/carpeta/estado.pdf");

  EXPECT_EQ(told(printFiles(writePages({"Pagina uno"}), settings)), "done");

  EXPECT_EQ(pdfPageCount(settings.fileName), 1);
}

// The file at the name is replaced, whatever it is: a symbolic link is
// not followed, so the file it points to is not overwritten.
TEST_F(PrintToFile, ASymbolicLinkAtTheNameIsReplacedNotFollowed) {
  const std::string elsewhere = path("ajeno.txt");
  std::ofstream(elsewhere) << "not the statement's";
  fs::create_symlink(elsewhere, path("estado.pdf"));
  rt::PrinterSettings settings;
  settings.printToFile = true;
  settings.fileName = path("estado.pdf");

  EXPECT_EQ(told(printFiles(writePages({"Pagina uno"}), settings)), "done");

  EXPECT_FALSE(fs::is_symlink(settings.fileName));
  EXPECT_EQ(pdfPageCount(settings.fileName), 1);
  EXPECT_EQ(lnstm::test::bytesOf(elsewhere), "not the statement's");
}

// Real damage: a full disk, a read-only file system, an immutable folder.
// The earlier PDF stays byte for byte, the user is told why, and no
// temporary file is left.
TEST_F(PrintToFile, AnEarlierFileStaysWhenTheNewOneCannotBeWritten) {
  LNSTM_REQUIRE_ROOT();
  lnstm::test::SmallDisk disk(path("disk"), 256 * 1024);
  ASSERT_TRUE(disk.mounted()) << disk.error();
  const std::string earlier = "%PDF-1.4 an earlier statement\n%%EOF\n";
  for (const char* folder : {"disk/full", "disk/ro", "fixed"}) {
    fs::create_directories(path(folder));
    lnstm::test::writeBytes(path(folder) + "/estado.pdf", earlier);
  }
  lnstm::test::ReadOnlyView view(path("disk/ro"), path("view"));
  ASSERT_TRUE(view.mounted()) << view.error();
  lnstm::test::Immutable immutable(path("fixed"));
  ASSERT_TRUE(immutable.set()) << immutable.error();
  // Many pages of text with many copies: more than the disk has left.
  std::vector<std::string> texts;
  for (int i = 0; i < 20; ++i) texts.push_back("Pagina " + std::to_string(i) + std::string(200, 'x'));
  const std::vector<std::string> pages = writePages(texts);
  ASSERT_TRUE(disk.fillLeaving(16 * 1024));

  struct Case {
    std::string folder;
    std::string error;
  };
  const std::vector<Case> cases = {
      {path("disk/full"), "No se pudo escribir el archivo " + path("disk/full") +
                              "/estado.pdf: no queda espacio en el disco"},
      {path("view"), "No se puede escribir el archivo " + path("view") + "/estado.pdf: el disco es de solo lectura"},
      {path("fixed"), "No se puede escribir el archivo " + path("fixed") +
                          "/estado.pdf: no hay permiso para escribir"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    rt::PrinterSettings settings;
    settings.printToFile = true;
    settings.fileName = c.folder + "/estado.pdf";
    settings.copies = 20;

    EXPECT_EQ(told(printFiles(pages, settings)), failedWith(c.error));

    EXPECT_EQ(lnstm::test::bytesOf(settings.fileName), earlier);
    EXPECT_EQ(lnstm::test::namesIn(c.folder), std::vector<std::string>{"estado.pdf"});
  }
  EXPECT_EQ(disk.freeBytes(), 16u * 1024);
}

}  // namespace
