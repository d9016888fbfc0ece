// Writing and reading the manifest of a run of statements (manifest.h).
#include "programs/bulk/manifest.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

#include "runtime/files/files.h"
#include "runtime/files/new_file.h"

namespace app::bulk {
namespace {

constexpr std::string_view kHeader = "employee,loan,outcome,message,file,pages,lines,total_to_pay";
constexpr std::size_t kColumns = 8;

// The bidirectional controls, as UTF-8: U+061C, U+200E, U+200F, U+202A
// to U+202E, U+2066 to U+2069.
bool isBidiControl(std::string_view text, std::size_t at, std::size_t& length) {
  const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  if (byte(at) == 0xD8 && byte(at + 1) == 0x9C) {
    length = 2;
    return true;
  }
  if (byte(at) != 0xE2) return false;
  const unsigned second = byte(at + 1), third = byte(at + 2);
  length = 3;
  return (second == 0x80 && (third == 0x8E || third == 0x8F || (third >= 0xAA && third <= 0xAE))) ||
         (second == 0x81 && third >= 0xA6 && third <= 0xA9);
}

// The C0 controls but the tab and the line ends, which a cell may hold
// (quoted, where RFC 4180 wants it), and DEL as bytes; the C1 controls
// (U+0080 to U+009F) as UTF-8.
bool isControl(std::string_view text, std::size_t at, std::size_t& length) {
  const auto c = static_cast<unsigned char>(text[at]);
  length = 1;
  if (c == '\t' || c == '\r' || c == '\n') return false;
  if (c < 0x20 || c == 0x7F) return true;
  if (c == 0xC2 && at + 1 < text.size()) {
    const auto next = static_cast<unsigned char>(text[at + 1]);
    length = 2;
    return next >= 0x80 && next <= 0x9F;
  }
  return false;
}

// What a spreadsheet takes for the start of a formula (OWASP's list for
// CSV exports), and the quote that marks a cell guarded thus.
bool needsGuard(std::string_view cell) {
  return !cell.empty() && std::string_view("=+-@\t\r'").find(cell.front()) != std::string_view::npos;
}

// A text cell as written: cleaned, guarded.
std::string textCell(std::string_view value) {
  std::string cell = cellText(value);
  if (needsGuard(cell)) cell.insert(0, 1, '\'');
  return cell;
}

// A text cell as read: the guard taken off.
std::string unguarded(std::string cell) {
  if (!cell.empty() && cell.front() == '\'') cell.erase(0, 1);
  return cell;
}

void appendField(std::string& out, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

template <class Number>
std::string numberText(const std::optional<Number>& n) {
  return n ? std::to_string(*n) : std::string();
}

template <class Number>
bool readNumber(const std::string& text, std::optional<Number>& into) {
  if (text.empty()) {
    into.reset();
    return true;
  }
  Number n{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc{} || end != text.data() + text.size()) return false;
  into = n;
  return true;
}

std::optional<ManifestOutcome> outcomeNamed(std::string_view name) {
  for (const ManifestOutcome o : {ManifestOutcome::Produced, ManifestOutcome::EndedEarly, ManifestOutcome::Failed})
    if (name == outcomeName(o)) return o;
  return std::nullopt;
}

// The records of a CSV text, each a list of fields. A quoted field may
// hold line ends; a record ends at CRLF or LF outside quotes. A text cut
// inside a quoted field drops that last record.
std::vector<std::vector<std::string>> csvRecords(std::string_view text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false;
  bool fieldStarted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        quoted = false;
      }
      continue;
    }
    if (c == '"' && !fieldStarted) {
      quoted = true;
      fieldStarted = true;
    } else if (c == ',') {
      record.push_back(std::move(field));
      field.clear();
      fieldStarted = false;
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      record.push_back(std::move(field));
      records.push_back(std::move(record));
      record.clear();
      field.clear();
      fieldStarted = false;
    } else {
      field += c;
      fieldStarted = true;
    }
  }
  if (!quoted && (fieldStarted || !record.empty())) {
    record.push_back(std::move(field));
    records.push_back(std::move(record));
  }
  return records;
}

std::optional<ManifestRow> rowOf(std::vector<std::string>& fields) {
  if (fields.size() != kColumns) return std::nullopt;
  ManifestRow row;
  const auto outcome = outcomeNamed(fields[2]);
  if (!outcome) return std::nullopt;
  row.key = {unguarded(std::move(fields[0])), unguarded(std::move(fields[1]))};
  row.outcome = *outcome;
  row.message = unguarded(std::move(fields[3]));
  row.file = unguarded(std::move(fields[4]));
  if (!readNumber(fields[5], row.pages) || !readNumber(fields[6], row.lines) ||
      !readNumber(fields[7], row.totalToPay))
    return std::nullopt;
  return row;
}

}  // namespace

std::string cellText(std::string_view value) {
  std::string cell;
  cell.reserve(value.size());
  for (std::size_t at = 0; at < value.size();) {
    std::size_t length = 1;
    const bool dropped = isBidiControl(value, at, length) || isControl(value, at, length);
    if (!dropped) cell.append(value, at, length);
    at += length;
  }
  return cell;
}

const char* outcomeName(ManifestOutcome outcome) {
  switch (outcome) {
    case ManifestOutcome::Produced: return "produced";
    case ManifestOutcome::EndedEarly: return "ended early";
    case ManifestOutcome::Failed: return "failed";
  }
  return "failed";
}

std::string manifestText(const std::vector<ManifestRow>& rows) {
  std::string out(kHeader);
  out += "\r\n";
  for (const ManifestRow& r : rows) {
    const std::string fields[kColumns] = {textCell(r.key.employee), textCell(r.key.loan), outcomeName(r.outcome),
                                          textCell(r.message),      textCell(r.file),     numberText(r.pages),
                                          numberText(r.lines),      numberText(r.totalToPay)};
    for (std::size_t i = 0; i < kColumns; ++i) {
      if (i > 0) out += ',';
      appendField(out, fields[i]);
    }
    out += "\r\n";
  }
  return out;
}

std::map<payroll::data::LoanKey, ManifestRow> readManifest(const std::string& text) {
  std::map<payroll::data::LoanKey, ManifestRow> rows;
  for (std::vector<std::string>& fields : csvRecords(text))
    if (auto row = rowOf(fields)) rows.insert_or_assign(row->key, std::move(*row));
  return rows;
}

std::string writeManifest(const std::string& folder, const std::vector<ManifestRow>& rows) {
  const std::string path = folder + "/" + kManifestName;
  rt::files::NewFile file(path);
  const std::string text = manifestText(rows);
  if (file.open() && file.write(text) && file.finish() && file.putInPlace()) return {};
  return "No se pudo escribir el manifiesto " + path + ": " + rt::files::describe(file.error());
}

std::map<payroll::data::LoanKey, ManifestRow> loadManifest(const std::string& folder) {
  std::ifstream in(folder + "/" + kManifestName, std::ios::binary);
  if (!in) return {};
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return readManifest(text);
}

}  // namespace app::bulk
