// The manifest of a run of statements: RFC 4180 as spreadsheets and
// scripts read it, read back as written, cells a spreadsheet would run or
// reorder made harmless, and a manifest cut short by a killed writer
// losing only its last row.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <fstream>
#include <string>
#include <vector>

#include "programs/bulk/manifest.h"

namespace {

using app::bulk::ManifestRow;
using app::bulk::ManifestOutcome;

std::vector<ManifestRow> sampleRows() {
  return {
      {{"1001", "P-2021-001"}, ManifestOutcome::Produced, "", "1001_P-2021-001.pdf", 2, 22, 3067698},
      {{"1002", "P,2"}, ManifestOutcome::EndedEarly, "Clase de Prestamo no encontrado", "", {}, {}, {}},
      {{"Muñoz \"el 2\"", "Ñ-1"}, ManifestOutcome::Failed, "El valor 'abc' de LIB.VALOR no es un numero; otro\r\nmás", "", {}, {}, {}},
      {{"20/7", "P 1"}, ManifestOutcome::Produced, "", "20_7_P_1/estado.wsy", 1, 0, -5},
  };
}

TEST(Manifest, QuotesOnlyWhatMustBeQuotedAndEndsLinesWithCrLf) {
  const std::string text = app::bulk::manifestText(sampleRows());
  EXPECT_EQ(text,
            "employee,loan,outcome,message,file,pages,lines,total_to_pay\r\n"
            "1001,P-2021-001,produced,,1001_P-2021-001.pdf,2,22,3067698\r\n"
            "1002,\"P,2\",ended early,Clase de Prestamo no encontrado,,,,\r\n"
            "\"Muñoz \"\"el 2\"\"\",Ñ-1,failed,\"El valor 'abc' de LIB.VALOR no es un numero; otro\r\nmás\",,,,\r\n"
            "20/7,P 1,produced,,20_7_P_1/estado.wsy,1,0,-5\r\n");
}

TEST(Manifest, ReadsBackWhatItWrites) {
  const std::vector<ManifestRow> rows = sampleRows();
  const auto read = app::bulk::readManifest(app::bulk::manifestText(rows));
  ASSERT_EQ(read.size(), rows.size());
  for (const ManifestRow& r : rows) {
    ASSERT_TRUE(read.contains(r.key)) << r.key.employee;
    EXPECT_EQ(read.at(r.key), r);
  }
}

// Codes and messages from the database as a spreadsheet would take them:
// a formula, a sign, a mention, a leading tab or line end, right-to-left
// overrides and other controls. Each cell as written, and the row read
// back as the cells keep it (controls gone, the guard taken off).
TEST(Manifest, CellsASpreadsheetWouldRunOrReorderAreNeutralized) {
  struct Case {
    std::string value;
    std::string written;  // the cell in the text (quoted when it must be)
    std::string kept;     // what reading it back gives
  };
  const Case cases[] = {
      {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0", "=cmd|' /C calc'!A0"},
      {"+1", "'+1", "+1"},
      {"-2", "'-2", "-2"},
      {"@x", "'@x", "@x"},
      {"\tT", "'\tT", "\tT"},
      {"\r1", "\"'\r1\"", "\r1"},
      {"'ya", "''ya", "'ya"},
      {"R\u202E21", "R21", "R21"},
      {"\u2066=x\u2069", "'=x", "=x"},                     // an isolate does not hide a formula
      {"a\u200Eb\u200Fc\u061Cd\u202Ae", "abcde", "abcde"},
      {std::string("N\0U\x01L\x7F", 6) + "\u0085L", "NULL", "NULL"},  // C0, DEL and C1 controls
      {"P-1", "P-1", "P-1"},                                   // a sign inside is no formula
      {"Muñoz", "Muñoz", "Muñoz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const ManifestRow row{{c.value, "1"}, ManifestOutcome::Failed, c.value, c.value, {}, {}, {}};
    const std::string text = app::bulk::manifestText({row});
    const std::string line = text.substr(text.find("\r\n") + 2);
    EXPECT_EQ(line, c.written + ",1,failed," + c.written + "," + c.written + ",,,\r\n");
    EXPECT_EQ(app::bulk::cellText(c.value), c.kept);
    const auto read = app::bulk::readManifest(text);
    ASSERT_EQ(read.size(), 1u);
    const ManifestRow& back = read.begin()->second;
    EXPECT_EQ(back.key.employee, c.kept);
    EXPECT_EQ(back.message, c.kept);
    EXPECT_EQ(back.file, c.kept);
  }
  // Figures are the program's integers, a negative amount a plain number.
  const ManifestRow negative{{"1", "1"}, ManifestOutcome::Produced, "", "1_1.pdf", 1, 1, -250};
  EXPECT_TRUE(app::bulk::manifestText({negative}).ends_with(",1_1.pdf,1,1,-250\r\n"));
}

TEST(Manifest, ATextCutShortLosesOnlyItsLastRowAndBadRowsAreLeftOut) {
  const std::string whole = app::bulk::manifestText(sampleRows());
  // Cut inside the quoted message of the third row: two rows remain.
  const std::string cut = whole.substr(0, whole.find("no es un numero"));
  EXPECT_EQ(app::bulk::readManifest(cut).size(), 2u);

  const std::string odd =
      "employee,loan,outcome,message,file,pages,lines,total_to_pay\r\n"
      "A,1,produced,,a.pdf,two,1,1\r\n"       // a figure that is no number
      "B,1,maybe,,b.pdf,1,1,1\r\n"            // no such outcome
      "C,1,produced,,c.pdf,1,1\r\n"           // a field short
      "D,1,produced,,d.pdf,1,1,1\n";          // LF alone ends a row too
  const auto read = app::bulk::readManifest(odd);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read.begin()->first.employee, "D");
}

TEST(Manifest, IsWrittenWholeInPlaceOfTheOldOne) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string folder = dir.path().toStdString();
  ASSERT_EQ(app::bulk::writeManifest(folder, sampleRows()), "");
  ASSERT_EQ(app::bulk::writeManifest(folder, {sampleRows().front()}), "");
  EXPECT_EQ(app::bulk::loadManifest(folder).size(), 1u);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"manifest.csv"});

  // A folder that takes no file: the reason, and nothing written.
  EXPECT_NE(app::bulk::writeManifest(folder + "/missing", sampleRows()), "");
}

}  // namespace
