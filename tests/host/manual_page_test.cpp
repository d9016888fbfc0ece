// The manual page and the shell completions against the command's own
// help: every order with the same usage line and the same options (names
// and values, in the help's order), every exit status the command gives,
// every environment variable its sources read. The bash completion is run
// through bash-completion as an interactive shell would run it.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <set>
#include <string>

#include "programs/host/options.h"
#include "runtime/windows/windows.h"

namespace {

// A file that will not open is a non-fatal failure, since gtest's ASSERT macros need a void
// function. The caller then goes on with an empty text, so later comparisons may fail too; the
// first message is the one that names the file.
QString readSource(const QString& relative) {
  QFile file(QStringLiteral(LNSTM_SOURCE_DIR "/") + relative);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relative.toStdString();
  return QString::fromUtf8(file.readAll());
}

// A line of the page as it reads: font changes dropped, escaped minus
// signs and backslashes as typed.
QString plain(QString line) {
  // Font changes go first, so that what they split is whole again: \fB\-\-db\fR \fIDB\fR becomes
  // \-\-db DB, and after the next step --db DB, as the help prints it.
  static const QRegularExpression font(QStringLiteral(R"(\\f[BIRP])"));
  line.remove(font);
  line.replace(QStringLiteral("\\-"), QStringLiteral("-"));
  // Backslashes are undone last. Done before the minus signs, a typed \\- would turn into \- and
  // then lose its backslash as well; in this order it ends as \-.
  line.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
  return line;
}

struct Manual {
  QMap<QString, QString> sections;             // .SH title: its lines
  QMap<QString, QString> usage;                // order: its .SS heading
  QMap<QString, QStringList> orderOptions;     // order: the .TP items of its .SS
  QStringList orders;                          // in the page's order
  // The item is the line right after a .TP, with its escapes undone here because sections keeps
  // raw lines. A title the page lacks gives an empty text and so an empty list, not a failure.
  QStringList items(const QString& section) const {  // the .TP items of a section
    QStringList out;
    const QStringList lines = sections.value(section).split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
      if (lines[i] == QLatin1String(".TP")) out << plain(lines[i + 1]);
    return out;
  }
};

// One pass over the page, with the current section and order as its state. A .SS heading inside
// ÓRDENES opens an order and the next .SH closes it, so the .TP items of later sections are not
// added to the last order.
Manual readManual() {
  Manual m;
  QString section;
  QString order;
  const QStringList lines = readSource(QStringLiteral("packaging/lnstm.1.in")).split('\n');
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString& line = lines[i];
    if (line.startsWith(QLatin1String(".SH "))) {
      // The title is a key for items(), so the quotes that a title of several words needs in the
      // page are dropped.
      section = line.mid(4).remove('"');
      order.clear();
    } else if (line.startsWith(QLatin1String(".SS ")) && section == QString::fromUtf8("ÓRDENES")) {
      const QString heading = plain(line.mid(4)).remove('"');
      // The heading starts with the command's name, so the order is its second word: "lnstm print
      // --db DB" gives "print".
      order = heading.section(' ', 1, 1);
      m.orders << order;
      m.usage[order] = heading;
    } else if (line == QLatin1String(".TP") && !order.isEmpty() && i + 1 < lines.size()) {
      m.orderOptions[order] << plain(lines[i + 1]);
    }
    // Runs after the branches above, so a .SH line is stored under the title it opens. Lines
    // before the first .SH end up under an empty title.
    m.sections[section] += line + "\n";
  }
  return m;
}

// The help's option column: "--db DB", "-h, --help". The description
// starts at column 30, or on the next line when the option is wider.
QStringList helpOptions(const QString& help) {
  QStringList out;
  // The options run from their heading to the first blank line. Without that heading the text is
  // empty and so is the list, which the order test checks before comparing.
  const QString options = help.section(QStringLiteral("\nOpciones:\n"), 1).section(QStringLiteral("\n\n"), 0, 0);
  for (const QString& line : options.split('\n')) {
    if (!line.startsWith(QLatin1String("  -"))) continue;
    // Columns count from 0: index 29 must be the blank before the description and index 30 its
    // first letter. The size check comes first to keep both indexes in range. A line that fails
    // the test holds only the option and is kept whole.
    const bool described = line.size() > 30 && line[29] == ' ' && line[30] != ' ';
    out << (described ? line.left(30) : line).trimmed();
  }
  return out;
}

QString helpOf(const std::string& order) { return QString::fromStdString(host::helpText(order)); }

// Only the names: "--db", "-h", "--help".
QSet<QString> namesIn(const QStringList& synopses) {
  // A name counts only at the start or after a comma and a blank, so the value is left out: "-h,
  // --help" gives both names, "--db DB" only --db.
  QSet<QString> names;
  static const QRegularExpression name(QStringLiteral(R"((?:^|, )(--?[a-z][a-z-]*))"));
  for (const QString& s : synopses)
    for (auto it = name.globalMatch(s); it.hasNext();) names << it.next().captured(1);
  return names;
}

// Lists and sets as readable texts, for the comparisons' messages.
std::string text(const QStringList& list) { return list.join('\n').toStdString(); }
// A QSet has no fixed order, so the names are sorted; equal sets then give equal texts.
std::string text(const QSet<QString>& set) {
  QStringList list(set.begin(), set.end());
  list.sort();
  return text(list);
}

QStringList helpOrders() {
  QStringList orders;
  for (const std::string& o : host::subcommands()) orders << QString::fromStdString(o);
  return orders;
}

// Lists are compared as joined text, so the order of the items and any repeated one count, both
// for the orders and for the options with their values. The usage is the help's first line without
// its "Uso: ".
TEST(ManualPage, HasEveryOrderWithItsUsageAndTheOptionsOfItsHelp) {
  const Manual m = readManual();
  EXPECT_EQ(text(m.orders), text(helpOrders()));
  for (const QString& order : helpOrders()) {
    SCOPED_TRACE(order.toStdString());
    const QString help = helpOf(order.toStdString());
    EXPECT_EQ(m.usage.value(order).toStdString(),
              help.section('\n', 0, 0).mid(QStringLiteral("Uso: ").size()).toStdString());
    const QStringList options = helpOptions(help);
    // Two empty lists would compare equal, so a help whose options could not be found must stop
    // the test here.
    ASSERT_FALSE(options.isEmpty());
    EXPECT_EQ(text(m.orderOptions.value(order)), text(options));
  }
}

TEST(ManualPage, HasTheCommandsOwnOptions) {
  const Manual m = readManual();
  // "  lnstm --help | --version", the help's last usage line.
  const QString usage = helpOf("").section(QStringLiteral("\n\n"), 0, 0).split('\n').last();
  // Makes sure the last usage line is the one meant; otherwise the names below would be taken from
  // some other line.
  ASSERT_TRUE(usage.startsWith(QLatin1String("  lnstm --"))) << usage.toStdString();
  QSet<QString> helpNames;
  static const QRegularExpression name(QStringLiteral("--[a-z-]+"));
  for (auto it = name.globalMatch(usage); it.hasNext();) helpNames << it.next().captured();
  QSet<QString> pageNames = namesIn(m.items(QStringLiteral("OPCIONES")));
  // The usage line gives only the long form, so the short one is taken out of the page's names
  // before the comparison.
  pageNames.remove(QStringLiteral("-h"));
  EXPECT_EQ(text(pageNames), text(helpNames));
}

TEST(ManualPage, GivesEveryExitStatusOfTheCommand) {
  // As sets, the two are compared both ways: a status missing from the page fails, and so does one
  // the page gives but this list lacks.
  const std::set<int> statuses = {host::kExitProduced,     host::kExitFailure,    host::kExitEndedEarly,
                                  rt::kStoppedStatus,      host::kExitOutputFailed, host::kExitDataFailure,
                                  host::kExitInterrupted, host::kExitUsage};
  std::set<int> page;
  for (const QString& item : readManual().items(QStringLiteral("ESTADO DE SALIDA"))) {
    bool ok = false;
    // What follows the macro's blank must be a number and nothing else: ".B 0" gives 0, while
    // further words after the number make toInt fail and the item is reported.
    page.insert(item.section(' ', 1).toInt(&ok));
    EXPECT_TRUE(ok) << item.toStdString();
  }
  EXPECT_EQ(page, statuses);
}

// Every variable the product reads by name (getenv and Qt's forms), and
// the command's own LNSTM_* ones wherever their names are kept.
TEST(ManualPage, GivesEveryEnvironmentVariableTheProgramReads) {
  QSet<QString> read;
  // The raw string needs its own delimiter, re, because the pattern itself contains a closing
  // parenthesis followed by a quote, which would end a plain one.
  static const QRegularExpression getenv(
      QStringLiteral(R"re((?:getenv|qgetenv|qEnvironmentVariable\w*)\("([A-Z_][A-Z0-9_]*)")re"));
  // Catches a name kept in a constant and read through it, which the pattern above cannot see. The
  // quotes must enclose the name alone, so a longer message that mentions it does not count.
  static const QRegularExpression own(QStringLiteral(R"re("(LNSTM_[A-Z0-9_]+)")re"));
  for (const char* folder : {"payroll", "programs", "runtime", "statement"}) {
    QDirIterator it(QStringLiteral(LNSTM_SOURCE_DIR "/") + folder, {"*.cpp", "*.h"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile file(it.next());
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      const QString source = QString::fromUtf8(file.readAll());
      for (const QRegularExpression* pattern : {&getenv, &own})
        for (auto m = pattern->globalMatch(source); m.hasNext();) read << m.next().captured(1);
    }
  }
  // A name known to be in the sources shows that the scan worked. With wrong folders or patterns
  // the set would be empty and the loop at the end would pass without checking anything.
  ASSERT_TRUE(read.contains(QStringLiteral("LNSTM_MODULE")));
  QSet<QString> page;
  // One item may name several variables: the font macro is cut off, then blanks, quotes and commas
  // part the rest, so .BR A ", " B gives A and B.
  for (const QString& item : readManual().items(QStringLiteral("ENTORNO")))
    for (const QString& name : QString(item).remove(QRegularExpression(QStringLiteral("^\\.B[R]? "))).split(
             QRegularExpression(QStringLiteral(R"([ ",]+)")), Qt::SkipEmptyParts))
      page << name;
  // Checked in one direction only: a variable on the page that the scan does not find is no
  // failure.
  for (const QString& name : read) EXPECT_TRUE(page.contains(name)) << name.toStdString() << " is not in ENTORNO";
}

// The zsh completion: each order's branch names the options of its help
// (-h and --help through the list every order shares).
TEST(ShellCompletion, ZshOffersTheOptionsOfEachOrdersHelp) {
  const QString zsh = readSource(QStringLiteral("packaging/_lnstm"));
  QMap<QString, QString> branches;  // order: the text of its case branch
  // Relies on the script's layout: the order names indented by four blanks and the closing ;; by
  // six. The lazy match stops at the first such ;; and the dot must match newlines, as a branch
  // spans several lines.
  static const QRegularExpression branch(QStringLiteral(R"(\n    ([a-z|-]+)\)\n(.*?)\n      ;;)"),
                                         QRegularExpression::DotMatchesEverythingOption);
  for (auto it = branch.globalMatch(zsh); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    // A branch written for several orders, parted by |, gives its text to each of them.
    for (const QString& order : m.captured(1).split('|')) branches[order] = m.captured(2);
  }
  for (const QString& order : helpOrders()) {
    SCOPED_TRACE(order.toStdString());
    // Must come before the lookups below, since operator[] would quietly add an empty branch for a
    // missing order.
    ASSERT_TRUE(branches.contains(order));
    QSet<QString> names;
    static const QRegularExpression option(QStringLiteral(R"('(--[a-z][a-z-]*)[=\[])"));
    for (auto it = option.globalMatch(branches[order]); it.hasNext();) names << it.next().captured(1);
    if (branches[order].contains(QLatin1String("$help"))) names << "-h" << "--help";
    EXPECT_EQ(text(names), text(namesIn(helpOptions(helpOf(order.toStdString())))));
  }
}

// Runs the bash completion for a command line typed up to its end.
class BashCompletion : public ::testing::Test {
 protected:
  static constexpr const char* kFramework = "/usr/share/bash-completion/bash_completion";
  // A fatal failure in SetUp keeps gtest from running the test's body, so a missing framework is
  // reported once and by its path.
  void SetUp() override {
    ASSERT_TRUE(QFile::exists(kFramework)) << kFramework << " is missing (bash-completion, scripts/install-deps)";
  }
  // Sets the COMP_ variables that bash would set itself, then calls the completion function and
  // prints its candidates. The line is passed as $1 instead of being pasted into the script, so it
  // needs no quoting. Reading into an array drops a trailing blank, so an empty word is added:
  // "lnstm print --dest " gives four words and COMP_CWORD 3.
  static QStringList complete(const QString& line) {
    const QString script =
        QStringLiteral(
            "source %1\nsource %2\n"
            "COMP_LINE=\"$1\"; COMP_POINT=${#COMP_LINE}\n"
            "read -ra COMP_WORDS <<< \"$COMP_LINE\"; [[ $COMP_LINE == *' ' ]] && COMP_WORDS+=('')\n"
            "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
            "_lnstm; printf '%s\\n' \"${COMPREPLY[@]}\"\n")
            .arg(QString::fromLatin1(kFramework), QStringLiteral(LNSTM_SOURCE_DIR "/packaging/lnstm.bash-completion"));
    QProcess bash;
    bash.start(QStringLiteral("bash"), {QStringLiteral("-c"), script, QStringLiteral("bash"), line});
    EXPECT_TRUE(bash.waitForFinished(30000));
    EXPECT_EQ(bash.exitCode(), 0) << bash.readAllStandardError().toStdString();
    // With no candidates printf still prints one empty line; skipping empty parts turns it into an
    // empty list. Sorting makes the result independent of the order in which bash offers the
    // words.
    QStringList words = QString::fromUtf8(bash.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    words.sort();
    return words;
  }
};

TEST_F(BashCompletion, OffersTheOrdersAndTheCommandsOptions) {
  EXPECT_EQ(text(complete("lnstm ")),
            text((QStringList{"desk", "help", "init-db", "init-demo", "print", "print-all"})));
  EXPECT_EQ(text(complete("lnstm print-")), text(QStringList{"print-all"}));
  EXPECT_EQ(text(complete("lnstm --")), text((QStringList{"--help", "--version"})));
  EXPECT_EQ(text(complete("lnstm help p")), text((QStringList{"print", "print-all"})));
}

TEST_F(BashCompletion, OffersTheOptionsOfEachOrdersHelp) {
  for (const QString& order : helpOrders()) {
    SCOPED_TRACE(order.toStdString());
    // The lone dash asks for short and long names alike. The candidates stay a list, so one
    // offered twice would not match the set from the help.
    const QStringList offered = complete("lnstm " + order + " -");
    EXPECT_EQ(text(offered), text(namesIn(helpOptions(helpOf(order.toStdString())))));
  }
}

TEST_F(BashCompletion, OffersTheValuesAnOptionTakes) {
  EXPECT_EQ(text(complete("lnstm print --dest ")), text((QStringList{"Disco", "Impresora", "MetaFile"})));
  // An option without a value in between must not shift which option the last word belongs to.
  EXPECT_EQ(text(complete("lnstm print --batch --dest M")), text(QStringList{"MetaFile"}));
  EXPECT_EQ(text(complete("lnstm print-all --dest ")), text((QStringList{"Disco", "MetaFile"})));
  EXPECT_EQ(text(complete("lnstm print --preview ")), text((QStringList{"leave", "print"})));
  EXPECT_EQ(text(complete("lnstm print --on-sql-error ")), text((QStringList{"continue", "end"})));
  // A free value has nothing to offer; file names must not appear in its place.
  EXPECT_EQ(text(complete("lnstm print --employee ")), text(QStringList{}));
}

TEST_F(BashCompletion, OffersFilesAndFolders) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkdir("estados"));
  // An empty file is enough, as only its name is completed.
  QFile db(dir.filePath("nomina.sqlite"));
  ASSERT_TRUE(db.open(QIODevice::WriteOnly));
  db.close();
  const QString base = dir.path() + "/";
  EXPECT_EQ(text(complete("lnstm init-demo " + base + "n")), text(QStringList{base + "nomina.sqlite"}));
  EXPECT_EQ(text(complete("lnstm print --db " + base + "n")), text(QStringList{base + "nomina.sqlite"}));
  EXPECT_EQ(text(complete("lnstm print --out " + base)),
            text((QStringList{base + "estados", base + "nomina.sqlite"})));
  // Only the folder may be offered here, whereas --out above offers the file as well.
  EXPECT_EQ(text(complete("lnstm print-all --out-dir " + base)), text(QStringList{base + "estados"}));
}

}  // namespace
