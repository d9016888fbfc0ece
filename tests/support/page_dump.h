// The pages of a statement as a stable, readable text, and its comparison
// with a reviewed golden file.
//
// A page image holds positioned text runs and lines; the dump lists them,
// top to bottom and left to right, one a line: where each stands (its
// reference point, thousandths of an inch), its alignment, its font and
// its text (UTF-8, between quotes so that blanks show). A test compares
// the dump of what it printed with the golden file, byte for byte; with
// LNSTM_UPDATE_GOLDEN=1 in the environment it writes the golden file
// instead, to be reviewed before it is committed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/report/page_queue.h"
#include "runtime/wmf/metafile.h"

namespace lnstm::test {

// The pages a report run queued, read back from their images in order.
std::vector<rt::wmf::Page> readPages(const rt::PageQueue& queue);

// The first text run on the page that is exactly `text`; nullptr when none.
const rt::wmf::TextRun* findText(const rt::wmf::Page& page, const std::string& text);

std::string dumpPage(const rt::wmf::Page& page);

// Every page, each under a heading that numbers it.
std::string dumpPages(const std::vector<rt::wmf::Page>& pages);

// Succeeds when `text` is the golden file's content. With
// LNSTM_UPDATE_GOLDEN=1 the file is written with `text` (its folder made)
// and the comparison succeeds.
::testing::AssertionResult matchesGolden(const std::string& text, const std::string& goldenPath);

}  // namespace lnstm::test
