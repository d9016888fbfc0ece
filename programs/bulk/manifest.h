// The manifest of a run of statements: DIR/manifest.csv, one row per
// statement the run accounts for.
//
// RFC 4180, UTF-8 without a byte-order mark, lines ended by CRLF, a header
// row, and a field quoted (its quotes doubled) when it holds a comma, a
// quote or a line end. The columns:
//
//   employee      MSP.EMPLEADO
//   loan          MSP.N_PRESTAMO
//   outcome       produced | ended early | failed
//   message       what the statement said (its messages joined by "; "),
//                 or why it could not run; empty when there was nothing
//   file          the statement's file, relative to the manifest's folder
//                 (the PDF, or the index of the page images); empty when
//                 none was written
//   pages, lines  the statement's pages and schedule lines
//   total_to_pay  the amount to pay it shows, in whole units
//
// The last three are empty unless the statement was produced (and for a
// file kept from an earlier run whose manifest did not tell them).
//
// The text cells (employee, loan, message, file) hold texts from the
// database, which a spreadsheet opening the manifest must neither run nor
// reorder: the bidirectional controls (U+200E, U+200F, U+061C, U+202A to
// U+202E, U+2066 to U+2069) and the control characters (C0, DEL, C1) are
// removed, all but the tab and the line ends, which RFC 4180 lets a cell
// hold; a cell that then begins with "=", "+", "-", "@", a tab, a carriage
// return or "'" gets a "'" before it, which reading the manifest takes off
// again. The numbers (pages, lines, total_to_pay) are
// written by the program as plain integers, a negative one with its
// minus sign: a spreadsheet reads such a cell as the number it is.
//
// The manifest is written whole under a temporary name and renamed over
// the old one (runtime/files/new_file.h), so a reader, or a run killed
// meanwhile, sees one complete manifest or the one before.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "payroll/data/loan_selection.h"

namespace app::bulk {

inline constexpr const char* kManifestName = "manifest.csv";

enum class ManifestOutcome { Produced, EndedEarly, Failed };

struct ManifestRow {
  payroll::data::LoanKey key;
  ManifestOutcome outcome = ManifestOutcome::Failed;
  std::string message;
  std::string file;
  std::optional<std::int32_t> pages;
  std::optional<std::int32_t> lines;
  std::optional<std::int64_t> totalToPay;
  friend bool operator==(const ManifestRow&, const ManifestRow&) = default;
};

// The text a cell keeps of a value: the controls removed as above (the
// leading "'" aside). A loan's key
// is found in a manifest read back by its cells' texts.
std::string cellText(std::string_view value);

// "produced", "ended early", "failed".
const char* outcomeName(ManifestOutcome outcome);

// The manifest's text: the header and the rows in the order given.
std::string manifestText(const std::vector<ManifestRow>& rows);

// The rows of a manifest's text, by loan; rows that do not read (a wrong
// number of fields, an unknown outcome, a figure that is no number) and
// the header are left out. A text cut short in the middle of a row loses
// that row only.
std::map<payroll::data::LoanKey, ManifestRow> readManifest(const std::string& text);

// Writes the manifest in the folder whole, in place of the one there.
// Empty on success, else why it was not written (Spanish).
std::string writeManifest(const std::string& folder, const std::vector<ManifestRow>& rows);

// The rows of the folder's manifest, if it has one that can be read.
std::map<payroll::data::LoanKey, ManifestRow> loadManifest(const std::string& folder);

}  // namespace app::bulk
