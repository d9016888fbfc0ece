// The module as a host sees it: one exported procedure, and calls on two
// threads at once that each work on their own thread's records and their
// own device choice.
#include <gtest/gtest.h>

#include <QApplication>

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <latch>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "payroll/data/data_library.h"
#include "payroll/print_setup/print_setup.h"
#include "payroll/records/records.h"
#include "runtime/dates/day_number.h"
#include "runtime/preview/print_preview.h"
#include "runtime/text/codepage.h"
#include "runtime/windows/windows.h"
#include "runtime/wmf/metafile.h"
#include "statement/output/page_export.h"
#include "statement/procedure/lnstm.h"
#include "tests/procedure/loan_fixture.h"
#include "tests/support/cups_server.h"

namespace {

TEST(Module, ExportsLnstmAndNothingElseOfItsOwn) {
  QProcess nm;
  nm.start("nm", {"-D", "--defined-only", QStringLiteral(LNSTM_BINARY_DIR "/lib/liblnstm.so")});
  ASSERT_TRUE(nm.waitForFinished(30000));
  ASSERT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();
  QStringList symbols;
  for (const QString& line : QString::fromLocal8Bit(nm.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
    symbols << line.section(' ', -1);
  EXPECT_EQ(symbols, QStringList{"LNSTM"});
}

namespace fs = std::filesystem;

[[maybe_unused]] const bool cupsRegistered = lnstm::test::registerSharedCupsServer();

struct ThreadOutcome {
  std::uint8_t response = 0;
  std::string employee;
  std::string payrollType;
  std::string error;
};

// One call of the statement on the calling thread, on a connection of its
// own; `device`, when given, is this thread's own answer to the device
// dialog. With `start` the call waits for the other threads there, its
// loan loaded, so that the calls run through their phases side by side.
ThreadOutcome printOnThread(const std::string& db, const char* employee, const char* loan,
                            const std::optional<payroll::DeviceChoice>& device = std::nullopt,
                            std::latch* start = nullptr) {
  ThreadOutcome out;
  try {
    namespace data = payroll::data;
    if (device) payroll::setThreadBatchDevice(*device);
    data::open(db);
    data::clear(data::File::MSP);
    payroll::MSP.EMPLEADO = employee;
    payroll::MSP.N_PRESTAMO = loan;
    lnstm::test::require(data::fetch(data::Key::MSPLLAVE));
    if (start) start->arrive_and_wait();
    lnstm::runStatement();
    out.response = payroll::GlobalResponse;
    out.employee = payroll::EMP.CODE.str();
    out.payrollType = payroll::TNM.CODE.str();
    data::close();
  } catch (const std::exception& e) {
    out.error = e.what();
  }
  payroll::clearThreadBatchDevice();
  return out;
}

// The same, on a thread of its own started now, joined before it returns.
ThreadOutcome printAlone(const std::string& db, const char* employee, const char* loan,
                         const payroll::DeviceChoice& device) {
  ThreadOutcome out;
  std::thread([&] { out = printOnThread(db, employee, loan, device); }).join();
  return out;
}

// The fixture's database with a second employee, on a payroll type of its
// own, and a loan of that employee in 40 installments (the fixture's own
// loan has 10), whose statement runs to more pages.
void addSecondLoan() {
  namespace data = payroll::data;
  lnstm::test::ExampleLoan second = lnstm::test::exampleLoan();
  second.payrollType.CODE = "MENS";
  second.employee.CODE = "E300";
  second.employee.SURNAMES = "Garc\xED" "a";
  second.employee.NAMES = "Bego\xF1" "a";
  second.employee.TIPO_NOM = "MENS";
  second.loan.EMPLEADO = "E300";
  second.loan.N_PRESTAMO = "L-2";
  second.loan.INSTALLMENT = 25000.0;
  lnstm::test::placeInBuffers(second);
  for (data::File file : {data::File::TNM, data::File::EMP, data::File::MSP}) lnstm::test::insertRecord(file);
}

TEST(Module, TwoThreadsPrintTwoLoansAtOnceEachWithItsOwnLookups) {
  testfixture::LoanDatabase fixture;
  fixture.createLoanDatabase();
  addSecondLoan();
  payroll::data::close();

  rt::setInteractive(false);
  payroll::setBatchDevice(payroll::DeviceChoice{});
  rt::setPreviewAnswer(false);

  ThreadOutcome first, second;
  std::thread a([&] { first = printOnThread(fixture.path(), testfixture::kEmployee, testfixture::kLoan); });
  std::thread b([&] { second = printOnThread(fixture.path(), "E300", "L-2"); });
  a.join();
  b.join();

  EXPECT_EQ(first.error, "");
  EXPECT_EQ(second.error, "");
  EXPECT_EQ(first.response, 1);
  EXPECT_EQ(second.response, 1);
  EXPECT_EQ(first.employee, testfixture::kEmployee);
  EXPECT_EQ(first.payrollType, "QUIN");
  EXPECT_EQ(second.employee, "E300");
  EXPECT_EQ(second.payrollType, "MENS");
  payroll::clearBatchDevice();
}

std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Two runs of a statement printed at different moments differ in the print
// date and time of the page header and in nothing else. These are the
// texts on the lines of "Fecha :" and "Hora :" of the header, right of them.
std::vector<std::string> printStampOf(const rt::wmf::Page& page) {
  std::vector<std::string> stamp;
  for (const char* label : {"Fecha :", "Hora :"}) {
    const auto found = std::find_if(page.texts.begin(), page.texts.end(),
                                    [&](const rt::wmf::TextRun& r) { return r.text == label; });
    if (found == page.texts.end()) continue;
    for (const rt::wmf::TextRun& r : page.texts)
      if (r.y == found->y && r.x > found->x) stamp.push_back(r.text);
  }
  return stamp;
}

// A page file's bytes with the print stamp blotted out (the same length,
// so that everything else stays where it was).
std::string unstampedPage(const std::string& file) {
  std::string bytes = readBytes(file);
  for (const std::string& text : printStampOf(rt::wmf::readFile(file)))
    replaceAll(bytes, text, std::string(text.size(), '#'));
  return bytes;
}

// Every exported page and the index of a "MetaFile" export under `base`
// are byte for byte those of the export under `reference`, but for the
// print stamp and the base named in the index.
void expectSameExport(const std::string& base, const std::string& reference) {
  int pages = 0;
  for (int n = 1; fs::exists(lnstm::pageFileName(reference, n)); ++n, ++pages) {
    SCOPED_TRACE(n);
    ASSERT_TRUE(fs::exists(lnstm::pageFileName(base, n)));
    EXPECT_EQ(printStampOf(rt::wmf::readFile(lnstm::pageFileName(base, n))).size(), 2u);
    EXPECT_EQ(unstampedPage(lnstm::pageFileName(base, n)), unstampedPage(lnstm::pageFileName(reference, n)));
  }
  EXPECT_GE(pages, 1);
  EXPECT_FALSE(fs::exists(lnstm::pageFileName(base, pages + 1)));
  std::string index = readBytes(lnstm::indexFileName(base));
  replaceAll(index, base, reference);
  EXPECT_EQ(index, readBytes(lnstm::indexFileName(reference)));
}

// What a PDF shows, read by poppler: pages and paper, fonts, and its text
// with the print stamp of the page headers blotted out. (The file's own
// bytes hold its creation time.)
struct PdfContent {
  int pages = 0;
  std::string paper, fonts, text;
  friend bool operator==(const PdfContent&, const PdfContent&) = default;
};

std::string lineWith(const std::string& text, const std::string& key) {
  const auto at = text.find(key);
  if (at == std::string::npos) return {};
  return text.substr(at, text.find('\n', at) - at);
}

// The word after `label` on each line of `text` that holds `label` (and
// `lineKey`), replaced by `mark`.
std::string blotWordAfter(const std::string& text, const std::string& label, const std::string& lineKey,
                          const std::string& mark) {
  std::string out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const auto at = line.find(label);
    if (at != std::string::npos && line.find(lineKey) != std::string::npos) {
      const auto word = line.find_first_not_of(' ', at + label.size());
      if (word != std::string::npos) line.replace(word, line.find(' ', word) - word, mark);
    }
    out += line + '\n';
  }
  return out;
}

// Font names without their subset tags (ABCDEF+), which are chosen afresh
// for each file.
std::string withoutSubsetTags(std::string fonts) {
  for (auto plus = fonts.find('+'); plus != std::string::npos; plus = fonts.find('+', plus + 1)) {
    if (plus < 6) continue;
    const std::string tag = fonts.substr(plus - 6, 6);
    if (std::all_of(tag.begin(), tag.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
      fonts.erase(plus - 6, 7);
      plus -= 6;
    }
  }
  return fonts;
}

PdfContent pdfContent(const fs::path& pdf) {
  PdfContent c;
  c.pages = lnstm::test::pdfPageCount(pdf);
  c.paper = lineWith(lnstm::test::runTool({"pdfinfo", pdf.string()}), "Page size:");
  c.fonts = withoutSubsetTags(lnstm::test::runTool({"pdffonts", pdf.string()}));
  c.text = blotWordAfter(lnstm::test::pdfText(pdf), "Fecha :", "Korvanet", "<fecha>");
  c.text = blotWordAfter(c.text, "Hora :", "Hora :", "<hora>");
  return c;
}

// Where one run of the two statements went: thread A's PDF, thread B's
// page-export base and B's print queue.
struct RunOutputs {
  fs::path pdf;
  std::string base;
  std::string queue;
};

RunOutputs outputsIn(const fs::path& folder, const std::string& queue) {
  return {folder / "a.pdf", (folder / "b/estado").string(), queue};
}

void setOutputs(payroll::DeviceChoice& disco, payroll::DeviceChoice& metafile, const RunOutputs& out) {
  disco.outputBase = out.pdf.string();
  metafile.outputBase = out.base;
  metafile.printer = out.queue;
}

// A's PDF holds A's loan, landscape, two copies, in its font; B's export
// and print hold B's loan, upright, one copy, in the report's font; the
// folder holds nothing else; and each is the same as printed alone.
void expectOwnOutputs(const fs::path& folder, const RunOutputs& out, const RunOutputs& alone) {
  const auto* cups = lnstm::test::sharedCupsServer();
  const PdfContent pdfA = pdfContent(out.pdf);
  EXPECT_NE(pdfA.text.find("Garc\u00eda Bego\u00f1a"), std::string::npos) << pdfA.text;
  EXPECT_EQ(pdfA.text.find("Mu\u00f1oz"), std::string::npos);
  EXPECT_NE(pdfA.paper.find("792 x 612"), std::string::npos) << pdfA.paper;
  EXPECT_EQ(pdfA.pages % 2, 0);
  EXPECT_NE(pdfA.fonts.find("LiberationMono"), std::string::npos) << pdfA.fonts;

  const rt::wmf::Page firstPageB = rt::wmf::readFile(lnstm::pageFileName(out.base, 1));
  EXPECT_EQ(firstPageB.width, 8500);
  for (const rt::wmf::TextRun& r : firstPageB.texts) {
    EXPECT_NE(r.font.face, "Liberation Mono") << r.text;
    EXPECT_EQ(r.text.find("Garc\xED" "a"), std::string::npos);
  }
  const PdfContent printedB = pdfContent(cups->outputPath(out.queue));
  EXPECT_NE(printedB.text.find("Mu\u00f1oz Pe\u00f1a"), std::string::npos);
  EXPECT_EQ(printedB.text.find("Garc\u00eda"), std::string::npos);

  std::vector<std::string> written, expected{"a.pdf", "b", "b/estado.wsy"};
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    written.push_back(fs::relative(entry.path(), folder).string());
  for (int n = 1; n <= printedB.pages; ++n)
    expected.push_back(fs::relative(lnstm::pageFileName(out.base, n), folder).string());
  std::sort(written.begin(), written.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(written, expected);

  expectSameExport(out.base, alone.base);
  EXPECT_NE(pdfA.text.find("<hora>"), std::string::npos) << pdfA.text;
  EXPECT_EQ(pdfA, pdfContent(alone.pdf));
  EXPECT_EQ(printedB, pdfContent(cups->outputPath(alone.queue)));
}

// Thread A asks for "Disco" into its file, two copies, landscape, a font
// of its own; thread B at the same time for "MetaFile" under its base, one
// copy, upright, the report's font, printing on its own queue. Each output
// is what its own thread asked for, and the same as when that statement is
// printed alone. A's statement has more pages than B's, so that pages of A
// exported under B's base would show whichever export came last. The two
// run side by side three times over, each time into folders of their own.
TEST(Module, TwoThreadsEachSendTheirStatementWhereTheirOwnDeviceChoiceSays) {
  LNSTM_REQUIRE_CUPS();
  auto* cups = lnstm::test::sharedCupsServer();
  testfixture::LoanDatabase fixture;
  fixture.createLoanDatabase();
  addSecondLoan();
  payroll::data::close();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const fs::path root = dir.path().toStdString();

  payroll::DeviceChoice disco;
  disco.destination = "Disco";
  disco.copies = 2;
  disco.landscape = true;
  disco.font = "Liberation Mono,9";
  payroll::DeviceChoice metafile;
  metafile.destination = "MetaFile";

  rt::setInteractive(false);
  rt::setPreviewAnswer(true);  // both print from the preview
  payroll::clearBatchDevice();

  // Each statement alone first, one after the other (which also has the
  // fonts loaded, so that the calls below run side by side from the start).
  fs::create_directories(root / "solo");
  cups->addQueue("solo");
  const RunOutputs alone = outputsIn(root / "solo", "solo");
  setOutputs(disco, metafile, alone);
  EXPECT_EQ(printAlone(fixture.path(), "E300", "L-2", disco).response, 1);
  EXPECT_EQ(printAlone(fixture.path(), testfixture::kEmployee, testfixture::kLoan, metafile).response, 1);
  ASSERT_TRUE(cups->waitForJobs());

  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    const std::string name = "juntos" + std::to_string(round);
    fs::create_directories(root / name);
    cups->addQueue(name);
    const RunOutputs together = outputsIn(root / name, name);
    setOutputs(disco, metafile, together);
    ThreadOutcome first, second;
    std::latch start(2);
    std::thread a([&] { first = printOnThread(fixture.path(), "E300", "L-2", disco, &start); });
    std::thread b([&] {
      second = printOnThread(fixture.path(), testfixture::kEmployee, testfixture::kLoan, metafile, &start);
    });
    a.join();
    b.join();
    ASSERT_EQ(first.error, "");
    ASSERT_EQ(second.error, "");
    EXPECT_EQ(first.response, 1);
    EXPECT_EQ(second.response, 1);
    ASSERT_TRUE(cups->waitForJobs());
    expectOwnOutputs(root / name, together, alone);
  }
  rt::setPreviewAnswer(false);
}

}  // namespace
