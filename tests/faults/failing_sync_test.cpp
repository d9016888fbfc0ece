// Syncs that fail under the lnstm command, by a preloaded library
// (tests/preload/failing_sync.cpp), as a failing disk makes them fail:
// for "Disco", for "MetaFile" (its pages held in memory, and copied from
// page image files) and for the manifest of print-all. A sync of a new
// file that fails is reported (exit 4; print-all: its manifest failure,
// exit 1), the earlier output stays byte for byte and no temporary file
// is left; a sync of the folder that fails after the renames is reported
// too, over the whole new output (print-all: in its manifest, which does
// not tell the earlier files as kept). In every run, failing or not, no file
// gets a name while bytes written to it are not yet synced.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <string>
#include <vector>

#include "tests/faults/child_run.h"
#include "tests/faults/output_files.h"
#include "tests/faults/statement_runs.h"
#include "tests/support/cups_server.h"

namespace {

using namespace lnstm::faults;

enum class Failing {
  Nothing,
  FilesInFolder,  // the syncs of the files written in the output folder
  Folder,         // the sync of the output folder itself
};

struct SyncCase {
  std::string name;
  std::string dest;        // "Disco", "MetaFile" or "print-all" (its statements as PDFs)
  bool copiedPages;        // MetaFile: every page image in a file (LNSTM_PAGE_MEMORY=0)
  Failing failing;
  int spared;              // the failing syncs that succeed first
  int status;
  std::vector<std::string> says;
};

void PrintTo(const SyncCase& c, std::ostream* out) { *out << c.name; }

const std::string kDiskError = "error de lectura o escritura";

std::vector<SyncCase> syncCases() {
  std::vector<SyncCase> cases{
      {"Disco_NothingFails", "Disco", false, Failing::Nothing, 0, 0, {}},
      {"Disco_FileSyncFails", "Disco", false, Failing::FilesInFolder, 0, 4, {"estado\\.pdf", kDiskError}},
      {"Disco_FolderSyncFails", "Disco", false, Failing::Folder, 0, 4, {"estado\\.pdf", kDiskError}},
      {"PrintAll_NothingFails", "print-all", false, Failing::Nothing, 0, 0, {}},
      {"PrintAll_ManifestSyncFails", "print-all", false, Failing::FilesInFolder, 0, 1, {"manifiesto", kDiskError}},
      {"PrintAll_FolderSyncFails", "print-all", false, Failing::Folder, 0, 4, {kDiskError}},
  };
  for (const bool copied : {false, true}) {
    const std::string m = copied ? "MetaFile_CopiedPages_" : "MetaFile_HeldPages_";
    cases.push_back({m + "NothingFails", "MetaFile", copied, Failing::Nothing, 0, 0, {}});
    cases.push_back({m + "FirstPageSyncFails", "MetaFile", copied, Failing::FilesInFolder, 0, 4, {"estado001", kDiskError}});
    cases.push_back({m + "SecondPageSyncFails", "MetaFile", copied, Failing::FilesInFolder, 1, 4, {"estado002", kDiskError}});
    cases.push_back({m + "IndexSyncFails", "MetaFile", copied, Failing::FilesInFolder, 2, 4, {"estado\\.wsy", kDiskError}});
    cases.push_back({m + "FolderSyncFails", "MetaFile", copied, Failing::Folder, 0, 4, {"salida", kDiskError}});
  }
  return cases;
}

class FailingSync : public ::testing::TestWithParam<SyncCase> {
 protected:
  fs::path scratch() const { return fs::path(scratch_.path().toStdString()); }
  fs::path folder() const { return scratch() / "salida"; }
  fs::path log() const { return scratch() / "nombrados.log"; }

  // The statement of a demo loan into the output folder: print, or
  // print-all of every demo loan.
  std::vector<std::string> args(const DemoLoan& loan, bool force) const {
    const SyncCase& c = GetParam();
    if (c.dest == "print-all") {
      std::vector<std::string> a{"print-all", "--db", db_, "--out-dir", folder().string(), "--dest", "Disco",
                                 "--jobs", "4"};
      if (force) a.push_back("--force");
      return a;
    }
    return printArgs(db_, loan, c.dest, c.dest == "Disco" ? folder() / "estado.pdf" : folder() / "estado");
  }

  // The new output is the whole two-page statement.
  ::testing::AssertionResult wholeNewOutput() const {
    const SyncCase& c = GetParam();
    if (c.dest == "print-all") return ::testing::AssertionSuccess();  // its own tests check the statements
    if (c.dest == "Disco") {
      const int pages = lnstm::test::pdfPageCount(folder() / "estado.pdf");
      if (pages == 2) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure() << "a PDF of " << pages << " pages";
    }
    ExportTexts texts;
    if (auto read = readExport(folder() / "estado.wsy", texts); !read) return read;
    if (texts.size() != 2) return ::testing::AssertionFailure() << texts.size() << " pages";
    return ::testing::AssertionSuccess();
  }

  QTemporaryDir scratch_{shortScratchTemplate()};
  ChildRun child_{scratch()};
  std::string db_ = [this] {
    const fs::path copy = scratch() / "payroll.sqlite";
    fs::copy_file(demoDatabase(), copy);
    return copy.string();
  }();
};

TEST_P(FailingSync, IsReportedAndLosesNothing) {
  const SyncCase& c = GetParam();
  fs::create_directories(folder());
  if (c.copiedPages) child_.setEnv("LNSTM_PAGE_MEMORY", "0");
  child_.setEnv("LD_PRELOAD", LNSTM_FAILING_SYNC);
  child_.setEnv("LNSTM_SYNC_LOG", log().string());
  // The earlier output: a shorter statement, so that a new one is told apart.
  const Outcome earlier = child_.run(args(kOnePage, false));
  ASSERT_TRUE(endedWith(earlier, 0));
  const FolderState before = folderState(folder());

  const std::string at = fs::canonical(folder()).string();
  if (c.failing != Failing::Nothing) child_.setEnv("LNSTM_SYNC_FAIL", c.failing == Failing::Folder ? at : at + "/*");
  child_.setEnv("LNSTM_SYNC_FAIL_AFTER", std::to_string(c.spared));
  const Outcome r = child_.run(args(kTwoPages, true));

  EXPECT_TRUE(endedWith(r, c.status));
  EXPECT_EQ(readWholeFile(log()), "") << "files named before they were synced";
  EXPECT_EQ(temporariesIn(folder()), std::vector<std::string>{});
  if (c.status == 0) {
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(wholeNewOutput());
    return;
  }
  if (c.dest == "print-all" && c.failing == Failing::Folder) {
    // Each statement is told in the manifest: its PDF renamed over the
    // earlier one, the folder's sync failed; not as the earlier run's
    // file kept, which it has replaced.
    const std::string manifest = readWholeFile(folder() / "manifest.csv");
    for (const std::string& said : c.says) EXPECT_NE(manifest.find(said), std::string::npos) << manifest;
    EXPECT_EQ(manifest.find("se conserv"), std::string::npos) << manifest;
    return;
  }
  EXPECT_TRUE(saysOneLine(r, c.says));
  if (c.failing == Failing::Folder) {
    EXPECT_TRUE(wholeNewOutput()) << "renamed before the folder's sync failed";
  } else {
    EXPECT_TRUE(unchanged(before, folderState(folder()))) << "the earlier output";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FailingSync, ::testing::ValuesIn(syncCases()),
                         [](const ::testing::TestParamInfo<SyncCase>& tested) { return tested.param.name; });

}  // namespace
