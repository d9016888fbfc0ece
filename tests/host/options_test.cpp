// The command line as the parser reads it: both forms of an option's
// value, the command lines refused (with their Spanish reasons), the
// destinations and keys it lets through, and the print options completed
// from the remembered settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programs/host/options.h"
#include "programs/host/print_command.h"

namespace {

using host::Command;
using host::parseCommandLine;
using Args = std::vector<std::string>;

// The smallest print command the parser accepts, with the extra arguments after it, so that a
// refusal in a test comes from those extras.
Args print(const Args& extra) {
  Args args{"print", "--db", "demo.sqlite", "--employee", "1001", "--loan", "P-2021-001"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

// Everything the parser fills, in one comparable text.
std::string describe(const Command& c) {
  // An optional that was not given shows as "-", so it can be told from one given empty. The first
  // field is the number of the command's kind: in the cases below 0 is help, 1 version, 2 init-db,
  // 3 init-demo, 4 print, 5 desk and 6 print-all.
  const host::PrintOptions& p = c.print;
  std::string out = std::to_string(static_cast<int>(c.kind)) + "|" + c.topic + "|" + c.db + "|" + p.db + "|" +
                    p.employee + "|" + p.loan + "|" + p.company.value_or("-") + "|" + p.user.value_or("-") + "|" +
                    p.mam.value_or("-") + "|" + (p.batch ? "batch" : "") + "|" + (p.previewPrints ? "print" : "") +
                    "|" + (p.onSqlError == rt::StopAnswer::Continue ? "continue" : "end");
  // Without a device there are no fields to read, so the text ends here; dereferencing it would be
  // undefined.
  if (!p.device) return out + "|abandoned";
  const payroll::DeviceChoice& d = *p.device;
  return out + "|" + d.destination + "|" + d.printer + "|" + d.genericPrinter + "|" + std::to_string(d.copies) +
         "|" + d.outputBase + "|" + d.font.value_or("-") + "|" + (d.landscape ? "landscape" : "");
}

TEST(CommandLine, ValuesReadTheSameWithEqualsOrASpace) {
  const Args spaced = {"print", "--db", "a b.sqlite", "--employee", "1001", "--loan", "P-1", "--company",
                       "Compañía Ñandú", "--user", "ana", "--mam", "M1", "--batch", "--dest", "MetaFile",
                       "--out", "/tmp/e", "--printer", "oficina", "--generic-printer", "PDF", "--copies", "3",
                       "--font", "Liberation Serif,12,bold", "--landscape", "--preview", "print",
                       "--on-sql-error", "continue"};
  Args joined;
  // Each option and its value become one argument, and the ++i inside skips the value just used.
  // The reference a was bound before i moves, so it still names the option.
  for (std::size_t i = 0; i < spaced.size(); ++i) {
    const std::string& a = spaced[i];
    // Options without a value are listed by hand; a new one added to the line above must be added
    // here too, or it would swallow the argument after it.
    const bool takesValue = a.starts_with("--") && a != "--batch" && a != "--landscape";
    joined.push_back(takesValue ? a + "=" + spaced[++i] : a);
  }
  const Command c = parseCommandLine(spaced);
  EXPECT_EQ(describe(c), describe(parseCommandLine(joined)));
  // Two equal readings could both be wrong, so the result is pinned as well. The two empty fields
  // after the 4 are the topic and the command's own db, which print leaves empty, as its database
  // is in the print options.
  EXPECT_EQ(describe(c),
            "4|||a b.sqlite|1001|P-1|Compañía Ñandú|ana|M1|batch|print|continue|MetaFile|oficina|PDF|3|/tmp/e|"
            "Liberation Serif,12,bold|landscape");
  // An empty value stays empty; a value may look like an option.
  EXPECT_EQ(parseCommandLine(print({"--company="})).print.company, std::optional<std::string>(""));
  // The argument after an option that takes a value is that value, even if it starts with dashes;
  // here the user is "--batch".
  EXPECT_EQ(parseCommandLine(print({"--user", "--batch"})).print.user, std::optional<std::string>("--batch"));
}

// Same notation as describe, for print-all: "-" is an optional not given, an empty field one given
// empty. The fields are kind, db, folder, destination, employee, class, payroll type, jobs, force,
// company, user and mam.
std::string describePrintAll(const Command& c) {
  const host::PrintAllOptions& o = c.printAll;
  return std::to_string(static_cast<int>(c.kind)) + "|" + o.db + "|" + o.outDir + "|" + o.destination + "|" +
         o.employee.value_or("-") + "|" + o.loanClass.value_or("-") + "|" + o.payrollType.value_or("-") + "|" +
         std::to_string(o.jobs) + "|" + (o.force ? "force" : "") + "|" + o.company.value_or("-") + "|" +
         o.user.value_or("-") + "|" + o.mam.value_or("-");
}

TEST(CommandLine, PrintAllReadsItsSelectionAndItsRun) {
  struct Case {
    Args args;
    std::string described;
  };
  // The first case shows what is left when only the required options are given: destination Disco,
  // 0 jobs and no filter. In the second, --user= shows as the empty field between Ñandú and 01,
  // and the destination keeps its lower case.
  const Case cases[] = {
      {{"print-all", "--db", "d.sqlite", "--out-dir", "estados"}, "6|d.sqlite|estados|Disco|-|-|-|0||-|-|-"},
      {{"print-all", "--db=d.sqlite", "--out-dir=e", "--dest", "metafile", "--employee", "1001", "--class", "LIBR",
        "--payroll-type=QUIN", "--jobs", "3", "--force", "--company", "Ñandú", "--user=", "--mam", "01"},
       "6|d.sqlite|e|metafile|1001|LIBR|QUIN|3|force|Ñandú||01"},
      {{"print-all", "--db", "d", "--out-dir", "e", "--jobs", "256", "--class", "ÑAND"}, "6|d|e|Disco|-|ÑAND|-|256||-|-|-"},
  };
  for (const Case& c : cases) EXPECT_EQ(describePrintAll(parseCommandLine(c.args)), c.described) << c.args[1];
  // Asking for help wins over the missing --db and --out-dir, which would otherwise be refused.
  EXPECT_EQ(parseCommandLine({"print-all", "--help"}).topic, "print-all");
}

// Pins the defaults of print: no company, user or mam, an SQL error ends the run, destination
// Impresora, one copy, no font and portrait paper.
TEST(CommandLine, OptionsLeftOutAreNotGiven) {
  const Command c = parseCommandLine(print({}));
  EXPECT_EQ(describe(c), "4|||demo.sqlite|1001|P-2021-001|-|-|-|||end|Impresora|||1||-|");
  // An abandoned dialog is an empty device, not a device with default values.
  EXPECT_FALSE(parseCommandLine(print({"--batch", "--cancel-device"})).print.device.has_value());
}

TEST(CommandLine, SubcommandsHelpAndVersion) {
  struct Case {
    Args args;
    std::string described;
  };
  // Each text covers only the first three fields: kind, topic and db. Help asked for inside an
  // order carries that order as its topic, even when the rest of the line is incomplete.
  const Case cases[] = {
      {{"init-db", "x.sqlite"}, "2||x.sqlite"},
      {{"init-demo", "postgresql://u@h:5432/n"}, "3||postgresql://u@h:5432/n"},
      {{"desk"}, "5||"},
      {{"desk", "--db=x.sqlite"}, "5||x.sqlite"},
      {{"--help"}, "0||"},
      {{"-h"}, "0||"},
      {{"help"}, "0||"},
      {{"help", "print"}, "0|print|"},
      {{"print", "--help"}, "0|print|"},
      {{"print", "-h", "--db", "x"}, "0|print|"},
      {{"init-db", "--help"}, "0|init-db|"},
      {{"init-demo", "-h"}, "0|init-demo|"},
      {{"desk", "--help"}, "0|desk|"},
      {{"--version"}, "1||"},
  };
  for (const Case& c : cases) {
    const std::string d = describe(parseCommandLine(c.args));
    // One character more than the expected text is compared, and it must be the separator. This
    // proves that the db field ends there: "2||x.sqlite" would not match a longer file name.
    EXPECT_EQ(d.substr(0, c.described.size() + 1), c.described + "|") << c.args.front();
  }
}

TEST(CommandLine, BadCommandLinesAreRefusedWithASpanishReason) {
  struct Case {
    Args args;
    std::string reason;
  };
  // The reasons are fragments searched for in the message, so a case may give just the part that
  // matters. When several required options are missing, the first one is named: with only --db,
  // print asks for --employee and not for --loan. An unknown option is named without its value, so
  // --bogus=1 is reported as --bogus.
  const Case cases[] = {
      {{}, "falta la orden"},
      {{"frobnicate"}, "orden desconocida 'frobnicate'"},
      {{"--bogus"}, "opción desconocida '--bogus'"},
      {print({"--bogus"}), "opción desconocida '--bogus'"},
      {print({"--bogus=1"}), "opción desconocida '--bogus'"},
      {print({"-x"}), "opción desconocida '-x'"},
      {{"init-db", "x", "--dest", "Disco"}, "opción desconocida '--dest'"},
      {{"desk", "--batch"}, "opción desconocida '--batch'"},
      {print({"--batch=yes"}), "la opción --batch no lleva valor"},
      {print({"--copies"}), "la opción --copies necesita un valor"},
      {{"print", "--db", "x"}, "print necesita --employee CÓDIGO"},
      {{"print", "--employee", "1", "--loan", "2"}, "print necesita --db DB"},
      {{"print", "--db", "x", "--employee", "1"}, "print necesita --loan NÚMERO"},
      {print({"stray"}), "argumento inesperado 'stray'"},
      {{"init-db"}, "init-db necesita una base de datos"},
      {{"init-demo", "a", "b"}, "argumento inesperado 'b'"},
      {{"help", "nope"}, "orden desconocida 'nope'"},
      {print({"--copies", "zero"}), "--copies admite un número de 1 a 999, no 'zero'"},
      {print({"--copies=1000"}), "--copies admite un número de 1 a 999"},
      {print({"--preview", "maybe"}), "--preview admite print o leave, no 'maybe'"},
      {print({"--on-sql-error", "retry"}), "--on-sql-error admite end o continue, no 'retry'"},
      {print({"--cancel-device"}), "--cancel-device es una opción de --batch"},
      // A destination that is none of the three would print on the default printer.
      {print({"--dest", "disco"}), "--dest admite Impresora, Disco o MetaFile, no 'disco'"},
      {print({"--dest=DISCO"}), "no 'DISCO'"},
      {print({"--dest", "Fax"}), "no 'Fax'"},
      {print({"--dest="}), "no ''"},
      {print({"--dest", " Disco"}), "no ' Disco'"},
      // A font given badly is a bad command line, not a statement that ends early.
      {print({"--font", "Arial"}), "--font no válida: 'Arial'"},
      {print({"--font=Arial,0"}), "--font no válida"},
      {print({"--font", "Arial,10,underlined"}), "--font no válida"},
      {print({"--font", std::string(21, 'f') + ",10"}), "--font: el nombre de la fuente admite a lo sumo 20 caracteres"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    try {
      // Only the exception matters, so the result is dropped. An accepted line is recorded as a
      // failure and the loop goes on to the remaining cases.
      parseCommandLine(c.args);
      ADD_FAILURE() << "accepted: " << joined;
    } catch (const host::UsageError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(c.reason), std::string::npos) << joined << "-> " << what;
      // The reason must fit on one line.
      EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    }
  }
}

// The three destinations, matched as the statement matches them, and
// stored as written: their case decides what the statement does.
TEST(CommandLine, DestinationsAreKeptAsWritten) {
  // Impresora and MetaFile are accepted in other cases too, but Disco only as spelled here; the
  // refusals above include disco and DISCO. Trailing blanks pass and are kept, while a leading one
  // is refused.
  for (const char* dest : {"Impresora", "impresora", "Disco", "Disco  ", "MetaFile", "METAFILE", "metafile"}) {
    EXPECT_EQ(parseCommandLine(print({"--dest", dest})).print.device->destination, dest);
  }
}

// A key longer than its record field would be cut, and could find another
// employee's loan: refused, naming the option and its width (in characters,
// an accented letter being one).
TEST(CommandLine, KeysLongerThanTheirFieldAreRefused) {
  struct Case {
    const char* option;
    std::size_t width;
  };
  // The widths are those of the record fields. Each ñ takes two bytes in UTF-8, so 20 of them are
  // 40 bytes and must still fit --employee; a limit counted in bytes would refuse them.
  for (const Case& c : {Case{"--employee", 20}, Case{"--loan", 12}, Case{"--mam", 12}}) {
    std::string fits;
    for (std::size_t i = 0; i < c.width; ++i) fits += "ñ";
    EXPECT_NO_THROW(parseCommandLine(print({c.option, fits}))) << c.option;
    EXPECT_NO_THROW(parseCommandLine(print({c.option, fits + "   "}))) << c.option << ": trailing blanks are no part of a key";
    try {
      // One character beyond the width and not a blank, so it cannot be dropped as padding: 21
      // characters for --employee, 13 for the other two.
      parseCommandLine(print({c.option, fits + "1"}));
      ADD_FAILURE() << c.option << " of " << c.width + 1 << " accepted";
    } catch (const host::UsageError& e) {
      // The whole message is compared here, not a fragment, so the option and its width must both
      // be right.
      EXPECT_EQ(std::string(e.what()), std::string(c.option) + " admite a lo sumo " + std::to_string(c.width) + " caracteres");
    }
  }
}

TEST(CommandLine, HelpTextsAreSpanishAndListEveryOption) {
  for (const std::string& topic : host::subcommands()) {
    const std::string text = host::helpText(topic);
    // rfind with position 0 can match only at the start, so 0 means that the text begins with this
    // usage line.
    EXPECT_EQ(text.rfind("Uso: lnstm " + topic, 0), 0u) << text;
    EXPECT_NE(text.find("Opciones:\n"), std::string::npos);
    EXPECT_NE(text.find("-h, --help"), std::string::npos);
  }
  const std::string printHelp = host::helpText("print");
  for (const char* option : {"--db DB", "--employee CÓDIGO", "--loan NÚMERO", "--company", "--user", "--mam",
                             "--batch", "--dest", "--out", "--printer", "--generic-printer", "--copies",
                             "--landscape", "--font", "--preview", "--on-sql-error", "--cancel-device"})
    EXPECT_NE(printHelp.find(option), std::string::npos) << option;
  EXPECT_EQ(host::usageText().rfind("Uso:\n", 0), 0u);
}

// What the command line leaves out comes from the remembered settings;
// what it gives stands.
TEST(RememberedSettings, FillWhatTheOptionsLeaveOut) {
  // Each remembered value differs from those the cases give, so a result shows which side it came
  // from. The folder ends in a slash, which must not be doubled in the paths built from it.
  app::UserSettings remembered;
  remembered.company = "Compañía Recordada";
  remembered.user = "clara";
  remembered.pageHeader = "M2";
  remembered.outputFolder = "/srv/estados/";
  remembered.printer = "contabilidad";

  struct Case {
    const char* what;
    Args extra;
    std::string company, user, mam, printer, outputBase;
  };
  // With no --out the path is made from the folder, the employee and the loan. Disco gets a single
  // file, 1001_P-2021-001.pdf; the others get a base name, estado, inside a folder
  // 1001_P-2021-001. The last case leaves company and user empty on purpose: given empty still
  // counts as given, so nothing is filled in.
  const Case cases[] = {
      {"all left out", {}, "Compañía Recordada", "clara", "M2", "contabilidad", "/srv/estados/1001_P-2021-001/estado"},
      {"Disco's file", {"--dest", "Disco"}, "Compañía Recordada", "clara", "M2", "contabilidad",
       "/srv/estados/1001_P-2021-001.pdf"},
      {"MetaFile's base", {"--dest", "metafile"}, "Compañía Recordada", "clara", "M2", "contabilidad",
       "/srv/estados/1001_P-2021-001/estado"},
      {"all given",
       {"--company", "Otra", "--user", "luis", "--mam", "M9", "--printer", "caja", "--out", "/tmp/x.pdf", "--dest",
        "Disco"},
       "Otra", "luis", "M9", "caja", "/tmp/x.pdf"},
      {"given empty", {"--company=", "--user="}, "", "", "M2", "contabilidad", "/srv/estados/1001_P-2021-001/estado"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const host::PrintOptions o = host::withRememberedSettings(parseCommandLine(print(c.extra)).print, remembered);
    // These three are optionals compared with plain strings. An optional without a value is
    // unequal even to "", so the case given empty also proves that the value is present.
    EXPECT_EQ(o.company, c.company);
    EXPECT_EQ(o.user, c.user);
    EXPECT_EQ(o.mam, c.mam);
    EXPECT_EQ(o.device->printer, c.printer);
    EXPECT_EQ(o.device->outputBase, c.outputBase);
  }

  // Nothing remembered: nothing filled in, the defaults of the statement stand.
  const host::PrintOptions bare = host::withRememberedSettings(parseCommandLine(print({})).print, {});
  // Here the optionals themselves must be without a value; an empty string in one of them would
  // count as given and fail.
  EXPECT_FALSE(bare.company || bare.user || bare.mam);
  EXPECT_EQ(bare.device->printer, "");
  EXPECT_EQ(bare.device->outputBase, "");
  // An abandoned device dialog stays abandoned.
  EXPECT_FALSE(host::withRememberedSettings(parseCommandLine(print({"--batch", "--cancel-device"})).print, remembered)
                   .device.has_value());
}

}  // namespace
