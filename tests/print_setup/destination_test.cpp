// The destinations by name: which texts name which destination, and that
// the command line, the device dialog, the statement's output and the
// desk's status line all read one table of spellings the same way.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "payroll/print_setup/device_dialog.h"
#include "payroll/print_setup/print_setup.h"
#include "payroll/records/records.h"
#include "programs/desk/outcome_text.h"
#include "programs/host/options.h"
#include "runtime/preview/print_preview.h"
#include "runtime/printer/printer.h"
#include "runtime/report/report.h"
#include "runtime/windows/windows.h"
#include "statement/procedure/statement.h"

namespace {

namespace fs = std::filesystem;
using payroll::Destination;

struct Spelling {
  const char* text;
  std::optional<Destination> named;  // nullopt: no destination's name
};

// Every spelling the command line has taken, and texts near them that it
// refuses. The settings field reads a refused one as the printer.
const Spelling kSpellings[] = {
    {"Impresora", Destination::Printer},
    {"impresora", Destination::Printer},
    {"IMPRESORA", Destination::Printer},
    {"Impresora ", Destination::Printer},
    {"Disco", Destination::Disk},
    {"Disco    ", Destination::Disk},
    {"MetaFile", Destination::MetaFile},
    {"METAFILE", Destination::MetaFile},
    {"metafile", Destination::MetaFile},
    {"mEtAfIlE ", Destination::MetaFile},
    {"disco", std::nullopt},
    {"DISCO", std::nullopt},
    {"dISCO", std::nullopt},
    {" Disco", std::nullopt},
    {"Disco\t", std::nullopt},
    {"Disc", std::nullopt},
    {"Discos", std::nullopt},
    {" MetaFile", std::nullopt},
    {"Meta File", std::nullopt},
    {"MetaFiles", std::nullopt},
    {"metafıle", std::nullopt},  // a dotless ı, which no case folding makes an i here
    {"Pantalla", std::nullopt},
    {"Fax", std::nullopt},
    {"", std::nullopt},
    {"   ", std::nullopt},
};

Destination readAs(const Spelling& s) { return s.named.value_or(Destination::Printer); }

TEST(Destinations, EachTextNamesItsDestinationOrNone) {
  for (const Spelling& s : kSpellings) {
    SCOPED_TRACE(std::string("'") + s.text + "'");
    EXPECT_EQ(payroll::parseDestination(s.text), s.named);
    EXPECT_EQ(payroll::destinationOf(s.text), readAs(s));
  }
}

TEST(Destinations, EachNameIsReadBackAsItsDestination) {
  const struct {
    Destination destination;
    const char* name;
  } names[] = {{Destination::Printer, "Impresora"}, {Destination::Disk, "Disco"}, {Destination::MetaFile, "MetaFile"}};
  for (const auto& n : names) {
    EXPECT_EQ(payroll::destinationName(n.destination), n.name);
    EXPECT_EQ(payroll::parseDestination(n.name), n.destination);
  }
}

std::vector<std::string> printWith(const std::string& dest) {
  return {"print", "--db", "d.sqlite", "--employee", "1001", "--loan", "P-1", "--dest", dest};
}

std::vector<std::string> printAllWith(const std::string& dest) {
  return {"print-all", "--db", "d.sqlite", "--out-dir", "e", "--dest", dest};
}

bool accepted(const std::vector<std::string>& args) {
  try {
    (void)host::parseCommandLine(args);
    return true;
  } catch (const host::UsageError&) {
    return false;
  }
}

// print takes exactly the names; print-all those that write files; the
// preview answer left to the destination prints unless the pages were
// exported before it.
TEST(Destinations, TheCommandLineTakesTheNamesAndKeepsThemAsWritten) {
  for (const Spelling& s : kSpellings) {
    SCOPED_TRACE(std::string("'") + s.text + "'");
    EXPECT_EQ(accepted(printWith(s.text)), s.named.has_value());
    if (s.named) {
      EXPECT_EQ(host::parseCommandLine(printWith(s.text)).print.device->destination, s.text);
    }
    const bool writesFiles = s.named && *s.named != Destination::Printer;
    EXPECT_EQ(accepted(printAllWith(s.text)), writesFiles);
    if (writesFiles) {
      EXPECT_EQ(host::parseCommandLine(printAllWith(s.text)).printAll.destination, s.text);
    }
    EXPECT_EQ(host::previewPrintsFor(s.text), readAs(s) != Destination::MetaFile);
  }
}

// The dialog opens on the destination the statement would go to, and
// offers the fields that destination uses.
TEST(Destinations, TheDialogShowsTheDestinationTheSettingsName) {
  rt::setInteractive(false);
  for (const Spelling& s : kSpellings) {
    SCOPED_TRACE(std::string("'") + s.text + "'");
    payroll::PrintSettings settings;
    settings.DESTINO = s.text;
    settings.TMPFILE = "/tmp/lnstm-destinos/estado";
    const payroll::DeviceChoice opened = payroll::choiceFromSettings(settings);
    EXPECT_EQ(opened.destination, payroll::destinationName(readAs(s)));

    payroll::DeviceChoice given;
    given.destination = s.text;
    const payroll::DeviceDialog dialog(given);
    EXPECT_EQ(dialog.findChild<QComboBox*>("destination")->currentText().toStdString(),
              payroll::destinationName(readAs(s)));
    EXPECT_EQ(dialog.findChild<QComboBox*>("genericPrinter")->isEnabled(), readAs(s) == Destination::Disk);
    EXPECT_EQ(dialog.findChild<QLineEdit*>("outputBase")->isEnabled(), readAs(s) != Destination::Printer);
  }
}

// One band a page, so that each printBand is one page.
rt::report::Report onePageReport() {
  rt::report::Report report;
  rt::report::Band sheet;
  sheet.name = "Hoja";
  sheet.height = 8000;
  rt::report::Control title;
  title.x = 500;
  title.y = 500;
  title.text = "Hoja de prueba";
  sheet.controls = {title};
  report.bands.push_back(sheet);
  return report;
}

// A statement of one page for each spelling in the call's settings: the
// printer is pointed at the generic one and the file only for "Disco",
// the pages are exported only for "MetaFile".
TEST(Destinations, TheStatementGoesWhereTheSettingsSay) {
  rt::setInteractive(false);
  rt::setPreviewAnswer(false);
  const rt::report::Report layout = onePageReport();
  for (const Spelling& s : kSpellings) {
    SCOPED_TRACE(std::string("'") + s.text + "'");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string base = dir.filePath("estado").toStdString();
    rt::printer() = rt::PrinterSettings{"actual", false, "", 1, ""};
    lnstm::Statement statement;
    lnstm::Output& output = statement.output();
    output.settings().DESTINO = s.text;
    output.settings().GENPRINT = "generica";
    output.settings().TMPFILE = base;
    output.settings().NCOPIAS = 1;

    output.PrinterSetup();
    const bool disk = readAs(s) == Destination::Disk;
    EXPECT_EQ(rt::printer().printToFile, disk);
    EXPECT_EQ(rt::printer().deviceName, disk ? "generica" : "actual");

    output.OpenReport(layout);
    output.ReportSetup();
    output.reportRun()->printBand("Hoja");
    output.Finishing();
    const bool exported = readAs(s) == Destination::MetaFile;
    EXPECT_EQ(fs::exists(base + ".wsy"), exported);
    EXPECT_EQ(fs::exists(base + "001.wmf"), exported);
    EXPECT_EQ(output.locals().PAGES_COPIED, exported ? 1 : 0);
    EXPECT_FALSE(rt::printer().printToFile);  // given back
  }
  rt::printer() = rt::PrinterSettings{};
}

// The status line tells what the destination the statement went to does.
TEST(Destinations, TheDesksStatusLineTellsTheDestinationTheStatementWentTo) {
  for (const Spelling& s : kSpellings) {
    SCOPED_TRACE(std::string("'") + s.text + "'");
    app::StatementResult result;
    result.outcome = app::CallOutcome::Produced;
    result.delivery = {s.text, "/srv/e/estado", "oficina", true};
    const std::string told = app::describeStatement(result, QStringLiteral("1004"), QStringLiteral("P-1")).toStdString();
    EXPECT_EQ(told.find("escrito en el archivo /srv/e/estado") != std::string::npos, readAs(s) == Destination::Disk)
        << told;
    EXPECT_EQ(told.find("páginas exportadas en /srv/e/estado001.wmf") != std::string::npos,
              readAs(s) == Destination::MetaFile)
        << told;
    EXPECT_EQ(told.find("impreso en la impresora oficina") != std::string::npos, readAs(s) != Destination::Disk)
        << told;
  }
}

}  // namespace
