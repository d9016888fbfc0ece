// The page export of the "MetaFile" destination: numbered page files that
// are byte for byte the page images (held in memory, or in files as past
// a run's memory bound), and the index that lists them; each case both
// with the pages written at the end and written as the report finishes
// them (by the export's writer thread), which must come to the same.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "runtime/files/new_file.h"
#include "runtime/report/page_queue.h"
#include "runtime/report/report.h"
#include "runtime/wmf/stored_page.h"
#include "statement/output/page_export.h"
#include "tests/support/file_damage.h"

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeAll(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A report's geometry, other than the statement's in every number.
rt::report::Geometry geometry() {
  rt::report::Geometry g;
  g.paperType = 9, g.paperWidth = 8268, g.paperHeight = 11693;
  g.detailX = 500, g.detailY = 1200, g.detailWidth = 7000, g.detailHeight = 9000;
  g.firstDetailHeight = 300;
  return g;
}

std::string indexOf(const std::vector<std::string>& names) {
  std::string text = "#REPORT,AT(500,1200,7000,9000),PAPER(9,8268,11693)#DETAIL,AT(,,,300)\r\n";
  for (const auto& name : names) text += name + "\r\n";
  return text;
}

enum class Storage { Files, Memory };
// When the export learns of the pages: all at its end (exportPages), or
// each as it is queued (a PageExport told of it, as the report tells it).
enum class Feeding { AtTheEnd, AsQueued };

// Page images in a folder of their own, or held in memory; the export
// goes beside them under the base "<folder>/out/ls".
class PageExport : public ::testing::TestWithParam<std::tuple<Storage, Feeding>> {
 protected:
  void SetUp() override { fs::create_directories(folder() / "out"); }

  fs::path folder() const { return fs::path(dir_.path().toStdString()); }
  std::string base() const { return (folder() / "out" / "ls").string(); }
  std::string page(int n) const { return lnstm::pageFileName(base(), n); }

  // Queues one page image per content; an entry without content names a
  // file that does not exist (held in memory: an image without bytes).
  void queuePages(const std::vector<std::optional<std::string>>& contents) {
    for (std::size_t i = 0; i < contents.size(); ++i) {
      if (std::get<Storage>(GetParam()) == Storage::Memory) {
        const std::string bytes = contents[i].value_or("");
        queue_.append(rt::wmf::StoredPage::held({bytes.begin(), bytes.end()}));
        continue;
      }
      const fs::path image = folder() / ("image" + std::to_string(i + 1) + ".wmf");
      if (contents[i]) writeAll(image, *contents[i]);
      queue_.append(image.string());
    }
  }

  std::int32_t exportPages(const std::string& base, lnstm::ExportShortfall* shortfall = nullptr) {
    if (std::get<Feeding>(GetParam()) == Feeding::AtTheEnd)
      return lnstm::exportPages(queue_, base, geometry(), shortfall);
    lnstm::PageExport exporting(base);
    for (const rt::wmf::StoredPage& image : queue_.images()) exporting.pageFinished(image);
    return exporting.finish(queue_, geometry(), shortfall);
  }

  std::vector<std::string> exportedFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder() / "out"))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  QTemporaryDir dir_;
  rt::PageQueue queue_;
};

TEST_P(PageExport, CopiesEveryPageAndListsItInTheIndex) {
  // Bytes a text copy would change: zero bytes, line ends, high bytes.
  const std::vector<std::string> images = {std::string("\xD7\xCD\xC6\x9A\0\r\n1", 8), "page two\n",
                                           std::string(5000, '\x03')};
  queuePages({images[0], images[1], images[2]});

  EXPECT_EQ(exportPages(base()), 3);

  for (int n = 1; n <= 3; ++n) EXPECT_EQ(readAll(page(n)), images[n - 1]) << n;
  EXPECT_EQ(readAll(base() + ".wsy"), indexOf({page(1), page(2), page(3)}));
  // Nothing else is left in the folder, no temporary file of the index.
  EXPECT_EQ(exportedFiles(),
            (std::vector<std::string>{"ls.wsy", "ls001.wmf", "ls002.wmf", "ls003.wmf"}));
}

TEST_P(PageExport, EmptyOrMissingImagesAreSkippedWithoutAGap) {
  queuePages({"first", "", std::nullopt, "fourth"});

  EXPECT_EQ(exportPages(base()), 2);

  EXPECT_EQ(readAll(page(1)), "first");
  EXPECT_EQ(readAll(page(2)), "fourth");
  EXPECT_FALSE(fs::exists(page(3)));
  EXPECT_EQ(readAll(base() + ".wsy"), indexOf({page(1), page(2)}));
}

// An export owns its page set: the pages of a longer earlier export go
// with its index; a page file after a gap is no longer that export's.
TEST_P(PageExport, ALongerEarlierExportsExtraPagesGoWithItsIndex) {
  for (int n = 1; n <= 5; ++n) writeAll(page(n), "old page " + std::to_string(n));
  writeAll(page(7), "after a gap");
  writeAll(base() + ".wsy", indexOf({page(1), page(2), page(3), page(4), page(5)}));
  queuePages({"new one", "new two"});

  EXPECT_EQ(exportPages(base()), 2);

  EXPECT_EQ(readAll(page(1)), "new one");
  EXPECT_EQ(readAll(page(2)), "new two");
  for (int n = 3; n <= 5; ++n) EXPECT_FALSE(fs::exists(page(n))) << page(n);
  EXPECT_EQ(readAll(page(7)), "after a gap");
  EXPECT_EQ(readAll(base() + ".wsy"), indexOf({page(1), page(2)}));
}

TEST_P(PageExport, WithoutAPageCopiedAnEarlierIndexStays) {
  const std::string earlier = indexOf({page(1)});
  writeAll(base() + ".wsy", earlier);
  queuePages({"", std::nullopt});

  EXPECT_EQ(exportPages(base()), 0);

  EXPECT_EQ(readAll(base() + ".wsy"), earlier);
  EXPECT_FALSE(fs::exists(page(1)));
}

// The files of an export under a base, as they are: every page file and
// the index, name and bytes.
std::map<std::string, std::string> exportAt(const std::string& base) {
  std::map<std::string, std::string> files;
  for (int n = 1; fs::exists(fs::symlink_status(lnstm::pageFileName(base, n))); ++n)
    files[lnstm::pageFileName(base, n)] = readAll(lnstm::pageFileName(base, n));
  if (fs::exists(base + ".wsy")) files[base + ".wsy"] = readAll(base + ".wsy");
  return files;
}

// An earlier export of `pages` pages under the base.
std::map<std::string, std::string> writeEarlierExport(const std::string& base, int pages) {
  std::vector<std::string> names;
  for (int n = 1; n <= pages; ++n) {
    names.push_back(lnstm::pageFileName(base, n));
    writeAll(names.back(), "earlier page " + std::to_string(n) + std::string(3000, 'e'));
  }
  writeAll(base + ".wsy", indexOf(names));
  return exportAt(base);
}

// A name the export cannot replace by a rename (a folder there) is found
// before anything changes: the earlier export stays whole, and the
// shortfall names the file.
TEST_P(PageExport, ANameThatCannotBeReplacedChangesNothing) {
  for (const std::string& blocked : {page(2), base() + ".wsy"}) {
    SCOPED_TRACE(blocked);
    fs::remove_all(folder() / "out");
    fs::create_directories(folder() / "out");
    const auto earlier = writeEarlierExport(base(), 1);
    fs::remove(blocked);
    fs::create_directories(blocked);
    queue_.free();
    queuePages({"one", "two", "three"});
    lnstm::ExportShortfall shortfall;

    EXPECT_EQ(exportPages(base(), &shortfall), 0);

    EXPECT_EQ(shortfall.error, EISDIR);
    EXPECT_EQ(shortfall.file, blocked);
    EXPECT_FALSE(shortfall.duringCommit);
    auto left = exportAt(base());
    left.erase(blocked);
    auto expected = earlier;
    expected.erase(blocked);
    EXPECT_EQ(left, expected);
    EXPECT_TRUE(fs::is_directory(blocked));
  }
}

// Names are replaced, never written through: a symbolic link at a page's
// or the index's name is replaced, and the file it points to stays.
TEST_P(PageExport, SymbolicLinksAtTheNamesAreReplacedNotFollowed) {
  const fs::path elsewhere = folder() / "ajeno.txt";
  writeAll(elsewhere, "not the export's");
  fs::create_symlink(elsewhere, page(1));
  fs::create_symlink(elsewhere, base() + ".wsy");
  queuePages({"one"});

  EXPECT_EQ(exportPages(base()), 1);

  EXPECT_FALSE(fs::is_symlink(page(1)));
  EXPECT_FALSE(fs::is_symlink(base() + ".wsy"));
  EXPECT_EQ(readAll(page(1)), "one");
  EXPECT_EQ(readAll(base() + ".wsy"), indexOf({page(1)}));
  EXPECT_EQ(readAll(elsewhere), "not the export's");
}

// Real damage: a disk that fills up at the first page, at the last page or
// at the index, a read-only file system and an immutable folder. The
// earlier export stays byte for byte, the shortfall says why, and nothing
// else is left on the disk.
TEST_P(PageExport, DamageLeavesTheEarlierExportByteForByte) {
  LNSTM_REQUIRE_ROOT();
  const std::string disk = (folder() / "disk").string();
  lnstm::test::SmallDisk small(disk, 128 * 1024);
  ASSERT_TRUE(small.mounted()) << small.error();
  // Three pages of one disk block each.
  const std::string block(4096, 'n');
  queuePages({"1" + block.substr(1), "2" + block.substr(1), "3" + block.substr(1)});

  struct Case {
    const char* what;
    std::string folder;        // where the earlier export lies
    std::string exportFolder;  // where the export writes (a view of it)
    std::size_t leftOnDisk;    // bytes free when the export starts
    int error;
  };
  const std::vector<Case> cases = {
      {"full at the first page", disk + "/a", disk + "/a", 0, ENOSPC},
      {"full at the last page", disk + "/b", disk + "/b", 2 * 4096, ENOSPC},
      {"full at the index", disk + "/c", disk + "/c", 3 * 4096, ENOSPC},
      {"read-only file system", disk + "/d", (folder() / "view").string(), 64 * 1024, EROFS},
      {"immutable folder", (folder() / "fixed").string(), (folder() / "fixed").string(), 64 * 1024, EPERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directories(c.folder);
    const auto earlier = writeEarlierExport(c.folder + "/ls", 2);
    const std::vector<std::string> names = lnstm::test::namesIn(c.folder);
    std::optional<lnstm::test::ReadOnlyView> view;
    if (c.exportFolder != c.folder) {
      view.emplace(c.folder, c.exportFolder);
      ASSERT_TRUE(view->mounted()) << view->error();
    }
    std::optional<lnstm::test::Immutable> immutable;
    if (c.error == EPERM) {
      immutable.emplace(c.folder);
      ASSERT_TRUE(immutable->set()) << immutable->error();
    }
    ASSERT_TRUE(small.fillLeaving(c.leftOnDisk));
    lnstm::ExportShortfall shortfall;

    EXPECT_EQ(exportPages(c.exportFolder + "/ls", &shortfall), 0);

    EXPECT_EQ(shortfall.error, c.error) << shortfall.reason();
    EXPECT_FALSE(shortfall.duringCommit);
    EXPECT_EQ(exportAt(c.folder + "/ls"), earlier);
    EXPECT_EQ(lnstm::test::namesIn(c.folder), names);
    EXPECT_EQ(small.freeBytes(), c.leftOnDisk) << "nothing of the new export stays on the disk";
  }
}

// An export killed at any moment: while the new files are written the
// earlier export stays byte for byte; once the commit began, an index, if
// there is one, is the old one with all its old pages or the new one with
// all its new pages. A kill between naming a finished file and renaming
// it leaves a whole copy under a hidden name, which the next export in
// the folder removes.
TEST_P(PageExport, AKilledExportLeavesNoIndexOfAnotherExport) {
  std::vector<std::optional<std::string>> fresh;
  for (int n = 1; n <= 12; ++n) fresh.push_back("new page " + std::to_string(n) + std::string(1 << 20, 'n'));
  queuePages(fresh);
  const std::string out = (folder() / "out").string();
  std::map<std::string, std::string> earlier;
  const auto runExport = [&] {
    fs::remove_all(out);
    fs::create_directories(out);
    earlier = writeEarlierExport(base(), 14);
    const pid_t child = ::fork();
    if (child == 0) {
      const bool whole = exportPages(base()) == 12;
      _exit(whole ? 0 : 1);
    }
    return child;
  };
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  ::waitpid(runExport(), &status, 0);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto whole = exportAt(base());

  for (int moment = 0; moment <= 12; ++moment) {
    SCOPED_TRACE("killed at " + std::to_string(moment) + "/10 of a whole export");
    const pid_t child = runExport();
    std::this_thread::sleep_for(took * moment / 10);
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);

    const auto left = exportAt(base());
    if (left.count(base() + ".wsy")) {
      const std::string index = left.at(base() + ".wsy");
      const auto& version = index == earlier.at(base() + ".wsy") ? earlier : whole;
      EXPECT_EQ(index, version.at(base() + ".wsy")) << "an index of neither export";
      for (const auto& [name, bytes] : version) EXPECT_EQ(left.at(name), bytes) << name;
    }
    for (const std::string& name : lnstm::test::namesIn(out)) {
      if (!rt::files::isTemporaryName(name)) continue;
      const std::string bytes = readAll(out + "/" + name);
      EXPECT_TRUE(std::any_of(whole.begin(), whole.end(), [&](const auto& f) { return f.second == bytes; }))
          << name << " is not a whole file of the new export";
    }
    rt::files::removeAbandonedTemporaries(out);
    for (const std::string& name : lnstm::test::namesIn(out)) EXPECT_FALSE(rt::files::isTemporaryName(name)) << name;
  }
}

// Every page stays open until all are written, so a statement of more
// pages than the desktop's usual limit of 1024 open files must still export.
TEST_P(PageExport, MorePagesThanTheOpenFileLimitStillExport) {
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  low.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  queuePages(std::vector<std::optional<std::string>>(150, std::string("page")));

  const std::int32_t exported = exportPages(base());
  ::setrlimit(RLIMIT_NOFILE, &saved);

  EXPECT_EQ(exported, 150);
  EXPECT_EQ(readAll(page(150)), "page");
  EXPECT_EQ(exportedFiles().size(), 151u);
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<Storage, Feeding>>& tested) {
  const Storage storage = std::get<Storage>(tested.param);
  const Feeding feeding = std::get<Feeding>(tested.param);
  return std::string(storage == Storage::Files ? "InFiles" : "HeldInMemory") +
         (feeding == Feeding::AtTheEnd ? "_AtTheEnd" : "_AsQueued");
}

INSTANTIATE_TEST_SUITE_P(Storages, PageExport,
                         ::testing::Combine(::testing::Values(Storage::Files, Storage::Memory),
                                            ::testing::Values(Feeding::AtTheEnd, Feeding::AsQueued)),
                         caseName);

// A statement that ends on the way (a data failure, the clerk's Esc)
// drops its export: pages already written as they were finished are
// let go, the earlier export stays byte for byte and nothing of the new
// one stays on the disk. Into a folder that does not exist nothing is
// written early, so no folder is left behind either.
TEST(PageExportDropped, LeavesTheEarlierExportAndNothingElse) {
  LNSTM_REQUIRE_ROOT();
  QTemporaryDir dir;
  const std::string disk = dir.path().toStdString() + "/disk";
  lnstm::test::SmallDisk small(disk, 512 * 1024);
  ASSERT_TRUE(small.mounted()) << small.error();
  const std::string base = disk + "/out/ls";
  fs::create_directories(disk + "/out");
  const auto earlier = writeEarlierExport(base, 3);
  const std::size_t freeBefore = small.freeBytes();
  const std::string block(8192, 'p');
  {
    lnstm::PageExport exporting(base);
    for (int n = 1; n <= 40; ++n)
      exporting.pageFinished(rt::wmf::StoredPage::held({block.begin(), block.end()}));
  }
  EXPECT_EQ(exportAt(base), earlier);
  EXPECT_EQ(lnstm::test::namesIn(disk + "/out"), (std::vector<std::string>{"ls.wsy", "ls001.wmf", "ls002.wmf",
                                                                          "ls003.wmf"}));
  EXPECT_EQ(small.freeBytes(), freeBefore);

  const std::string missing = disk + "/nueva/ls";
  {
    lnstm::PageExport exporting(missing);
    exporting.pageFinished(rt::wmf::StoredPage::held({block.begin(), block.end()}));
  }
  EXPECT_FALSE(fs::exists(disk + "/nueva"));
}

// Run again over its earlier export, an export frees the earlier pages
// by the time it is done, whether it held them to the end of its commit
// (a disk with room to spare) or freed each as its name went (a small
// one): the disk holds one export, not two.
TEST(PageExportRerun, FreesTheEarlierExportsSpaceByTheTimeItIsDone) {
  LNSTM_REQUIRE_ROOT();
  for (const std::size_t size : {std::size_t{2} << 20, std::size_t{64} << 20}) {
    SCOPED_TRACE(size);
    QTemporaryDir dir;
    const std::string disk = dir.path().toStdString() + "/disk";
    lnstm::test::SmallDisk small(disk, size);
    ASSERT_TRUE(small.mounted()) << small.error();
    const std::string base = disk + "/out/ls";
    fs::create_directories(disk + "/out");
    const auto exportOf = [&](char fill) {
      rt::PageQueue queue;
      const std::string block(8192, fill);
      for (int n = 1; n <= 40; ++n) queue.append(rt::wmf::StoredPage::held({block.begin(), block.end()}));
      return lnstm::exportPages(queue, base, geometry(), nullptr);
    };
    ASSERT_EQ(exportOf('a'), 40);
    const std::size_t freeWithOne = small.freeBytes();
    ASSERT_EQ(exportOf('b'), 40);
    EXPECT_EQ(small.freeBytes(), freeWithOne);
    EXPECT_EQ(readAll(lnstm::pageFileName(base, 40)), std::string(8192, 'b'));
  }
}

// With no descriptor left to hold the earlier pages by (the hard limit of
// open files reached), the export still replaces them, each freed as its
// name is taken.
TEST(PageExportRerun, ReplacesTheEarlierExportAtTheOpenFileLimit) {
  LNSTM_REQUIRE_ROOT();  // the hard limit is lowered and raised again
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString() + "/ls";
  const auto earlier = writeEarlierExport(base, 150);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low{};
  low.rlim_cur = low.rlim_max = 190;  // the new pages and the index, not the earlier pages too
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  rt::PageQueue queue;
  for (int n = 1; n <= 150; ++n) {
    const std::string bytes = "new page " + std::to_string(n);
    queue.append(rt::wmf::StoredPage::held({bytes.begin(), bytes.end()}));
  }
  const std::int32_t exported = lnstm::exportPages(queue, base, geometry(), nullptr);
  ::setrlimit(RLIMIT_NOFILE, &saved);

  EXPECT_EQ(exported, 150);
  EXPECT_EQ(readAll(lnstm::pageFileName(base, 1)), "new page 1");
  EXPECT_EQ(readAll(lnstm::pageFileName(base, 150)), "new page 150");
  EXPECT_EQ(exportAt(base).size(), earlier.size());
}

TEST(PageFileName, HasAtLeastThreeDigits) {
  const struct {
    int number;
    const char* name;
  } cases[] = {{1, "/tmp/ls001.wmf"}, {42, "/tmp/ls042.wmf"}, {999, "/tmp/ls999.wmf"},
               {1000, "/tmp/ls1000.wmf"}};
  for (const auto& c : cases) EXPECT_EQ(lnstm::pageFileName("/tmp/ls", c.number), c.name);
}

}  // namespace
