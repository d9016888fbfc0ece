// The page export of the "MetaFile" destination: numbered page files that
// are byte-for-byte copies of the page images, and the index that lists
// them.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/report/page_queue.h"
#include "statement/output/page_export.h"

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

std::string indexOf(const std::vector<std::string>& names) {
  std::string text = std::string(lnstm::kIndexHeader) + "\r\n";
  for (const auto& name : names) text += name + "\r\n";
  return text;
}

// Page images in a folder of their own; the export goes beside them under
// the base "<folder>/out/ls".
class PageExport : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(folder() / "out"); }

  fs::path folder() const { return fs::path(dir_.path().toStdString()); }
  std::string base() const { return (folder() / "out" / "ls").string(); }
  std::string page(int n) const { return lnstm::pageFileName(base(), n); }

  // Queues one page image per content; an entry without content names a
  // file that does not exist.
  void queuePages(const std::vector<std::optional<std::string>>& contents) {
    for (std::size_t i = 0; i < contents.size(); ++i) {
      const fs::path image = folder() / ("image" + std::to_string(i + 1) + ".wmf");
      if (contents[i]) writeAll(image, *contents[i]);
      queue_.append(image.string());
    }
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

TEST_F(PageExport, CopiesEveryPageAndListsItInTheIndex) {
  // Bytes a text copy would change: zero bytes, line ends, high bytes.
  const std::vector<std::string> images = {std::string("\xD7\xCD\xC6\x9A\0\r\n1", 8), "page two\n",
                                           std::string(5000, '\x03')};
  queuePages({images[0], images[1], images[2]});

  EXPECT_EQ(lnstm::exportPages(queue_, base()), 3);

  for (int n = 1; n <= 3; ++n) EXPECT_EQ(readAll(page(n)), images[n - 1]) << n;
  EXPECT_EQ(readAll(base() + ".wsy"), indexOf({page(1), page(2), page(3)}));
  // Nothing else is left in the folder, no temporary file of the index.
  EXPECT_EQ(exportedFiles(),
            (std::vector<std::string>{"ls.wsy", "ls001.wmf", "ls002.wmf", "ls003.wmf"}));
}

TEST_F(PageExport, EmptyOrMissingImagesAreSkippedWithoutAGap) {
  queuePages({"first", "", std::nullopt, "fourth"});

  EXPECT_EQ(lnstm::exportPages(queue_, base()), 2);

  EXPECT_EQ(readAll(page(1)), "first");
  EXPECT_EQ(readAll(page(2)), "fourth");
  EXPECT_FALSE(fs::exists(page(3)));
  EXPECT_EQ(readAll(base() + ".wsy"), indexOf({page(1), page(2)}));
}

TEST_F(PageExport, ALongerEarlierExportKeepsItsExtraFiles) {
  for (int n = 1; n <= 5; ++n) writeAll(page(n), "old page " + std::to_string(n));
  writeAll(base() + ".wsy", indexOf({page(1), page(2), page(3), page(4), page(5)}));
  queuePages({"new one", "new two"});

  EXPECT_EQ(lnstm::exportPages(queue_, base()), 2);

  EXPECT_EQ(readAll(page(1)), "new one");
  EXPECT_EQ(readAll(page(2)), "new two");
  for (int n = 3; n <= 5; ++n) EXPECT_EQ(readAll(page(n)), "old page " + std::to_string(n));
  EXPECT_EQ(readAll(base() + ".wsy"), indexOf({page(1), page(2)}));
}

TEST_F(PageExport, WithoutAPageCopiedAnEarlierIndexStays) {
  const std::string earlier = indexOf({page(1)});
  writeAll(base() + ".wsy", earlier);
  queuePages({"", std::nullopt});

  EXPECT_EQ(lnstm::exportPages(queue_, base()), 0);

  EXPECT_EQ(readAll(base() + ".wsy"), earlier);
  EXPECT_FALSE(fs::exists(page(1)));
}

// A page file that cannot be written is not listed: the index would name a
// file that does not hold this export's page.
TEST_F(PageExport, APageThatCouldNotBeCopiedIsNotListed) {
  fs::create_directories(page(2));  // a folder stands where page 2 goes
  queuePages({"one", "two", "three"});

  EXPECT_EQ(lnstm::exportPages(queue_, base()), 3);

  EXPECT_EQ(readAll(page(3)), "three");
  EXPECT_EQ(readAll(base() + ".wsy"), indexOf({page(1), page(3)}));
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
