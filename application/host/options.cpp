/*
 * Turns the argument list into a Command, or throws UsageError with the reason that main prints
 * before exiting with 64. The first argument picks the command; for print, a loop hands the
 * remaining ones to a chain of option tests that fill PrintOptions, and the checks that involve
 * several options wait until the loop is over. One reader with a single position is passed along,
 * so an option that takes a value consumes two arguments. It runs before the QApplication exists,
 * because main chooses the Qt platform from the result.
 */
#include "application/host/options.h"

#include <charconv>
#include <map>
#include <string_view>

#include "payroll_data/records/records.h"
#include "runtime/text/codepage.h"
#include "runtime/text/fixed_text.h"

namespace host {

namespace {

// Holds a reference, so the argument vector must outlive the reader. take() does not check the
// end: callers test done() first, as value() does.
class ArgReader {
 public:
  explicit ArgReader(const std::vector<std::string>& args) : args_(args) {}
  bool done() const { return pos_ >= args_.size(); }
  const std::string& take() { return args_[pos_++]; }
  // The next argument is taken whatever it looks like: "--user --batch" makes "--batch" the user
  // name and leaves batch off.
  std::string value(const std::string& option) {
    if (done()) throw UsageError("option " + option + " needs a value");
    return take();
  }

 private:
  const std::vector<std::string>& args_;
  std::size_t pos_ = 0;
};

int parseCopies(const std::string& text) {
  int n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // from_chars stops at the first character that is no digit, so "12x" parses as 12 but is refused
  // because end falls short of the text. A number too large for int sets ec.
  if (ec != std::errc{} || end != text.data() + text.size() || n < 1 || n > 999)
    throw UsageError("--copies takes a number from 1 to 999, not '" + text + "'");
  return n;
}

// A key is looked up as its field holds it: a longer one would be cut and
// name another record, so it is refused. Its width counts Windows-1252
// characters, trailing blanks aside (keys compare without them).
template <class Field>
std::string parseKey(const std::string& option, const std::string& text) {
  constexpr std::size_t width = Field::capacity;
  // Counting after the conversion makes "ñ", two bytes in UTF-8, one character. The text itself is
  // returned unconverted, trailing blanks included.
  if (rt::trimRight(rt::fromUtf8(text)).size() > width)
    throw UsageError(option + " takes at most " + std::to_string(width) + " characters");
  return text;
}

// The destination is passed on as written: its case matters to the
// statement ("Disco" exactly, "MetaFile" in any case).
std::string parseDestination(const std::string& text) {
  // size() counts bytes; which destination the text names is not checked here.
  if (text.empty() || text.size() > 9) throw UsageError("--dest takes a destination of 1 to 9 characters");
  return text;
}

void parsePrintOption(const std::string& opt, ArgReader& in, PrintOptions& p) {
  // device must hold a value here. It does by default, and parsePrint resets it only after the
  // last option is read.
  payroll::DeviceChoice& d = *p.device;
  // A repeated option overwrites the earlier value, so the last one wins.
  if (opt == "--db") p.db = in.value(opt);
  else if (opt == "--employee") p.employee = parseKey<decltype(payroll::MSPRecord::EMPLEADO)>(opt, in.value(opt));
  else if (opt == "--loan") p.loan = parseKey<decltype(payroll::MSPRecord::N_PRESTAMO)>(opt, in.value(opt));
  else if (opt == "--company") p.company = in.value(opt);
  else if (opt == "--user") p.user = in.value(opt);
  else if (opt == "--mam") p.mam = parseKey<decltype(payroll::MAMRecord::CODE)>(opt, in.value(opt));
  else if (opt == "--batch") p.batch = true;
  else if (opt == "--dest") d.destination = parseDestination(in.value(opt));
  else if (opt == "--out") d.outputBase = in.value(opt);
  else if (opt == "--printer") d.printer = in.value(opt);
  else if (opt == "--generic-printer") d.genericPrinter = in.value(opt);
  else if (opt == "--copies") d.copies = parseCopies(in.value(opt));
  else if (opt == "--landscape") d.landscape = true;
  else if (opt == "--font") d.font = in.value(opt);
  else if (opt == "--preview") {
    // This answer and that of --on-sql-error are accepted without --batch too, but
    // configureWindows passes them on only in a batch run.
    const std::string v = in.value(opt);
    if (v == "print") p.previewPrints = true;
    else if (v == "leave") p.previewPrints = false;
    else throw UsageError("--preview takes print or leave, not '" + v + "'");
  } else if (opt == "--on-sql-error") {
    const std::string v = in.value(opt);
    if (v == "end") p.onSqlError = rt::StopAnswer::EndApplication;
    else if (v == "continue") p.onSqlError = rt::StopAnswer::Continue;
    else throw UsageError("--on-sql-error takes end or continue, not '" + v + "'");
  } else {
    throw UsageError("unknown option '" + opt + "'");
  }
}

Command parsePrint(ArgReader& in) {
  Command c;
  c.kind = Command::Kind::Print;
  // Only noted in the loop, so that --cancel-device may stand before or after --batch and the
  // device options.
  bool cancel = false;
  while (!in.done()) {
    const std::string opt = in.take();
    if (opt == "--cancel-device") cancel = true;
    else parsePrintOption(opt, in, c.print);
  }
  // An empty value counts as missing: --db "" is refused like no --db at all.
  if (c.print.db.empty()) throw UsageError("print needs --db DB");
  if (c.print.employee.empty()) throw UsageError("print needs --employee CODE");
  if (c.print.loan.empty()) throw UsageError("print needs --loan NUMBER");
  if (cancel) {
    if (!c.print.batch) throw UsageError("--cancel-device is a batch option");
    // The empty optional stands for the abandoned dialog; device options given alongside are
    // dropped with it.
    c.print.device.reset();
  }
  return c;
}

}  // namespace

Command parseCommandLine(const std::vector<std::string>& args) {
  ArgReader in(args);
  if (in.done()) throw UsageError("no command given");
  const std::string verb = in.take();
  Command c;
  // A new Command already has kind Help, so it is returned as it is; arguments after the verb are
  // ignored.
  if (verb == "-h" || verb == "--help" || verb == "help") return c;
  if (verb == "--version") {
    c.kind = Command::Kind::Version;
    return c;
  }
  if (verb == "init-db" || verb == "init-demo") {
    c.kind = verb == "init-db" ? Command::Kind::InitDb : Command::Kind::InitDemo;
    if (in.done()) throw UsageError(verb + " needs a database");
    c.db = in.take();
    // Exactly one database is taken, so a stray argument stops the command before any schema is
    // created.
    if (!in.done()) throw UsageError("unexpected argument '" + in.take() + "'");
    return c;
  }
  if (verb == "print") return parsePrint(in);
  throw UsageError("unknown command '" + verb + "'");
}

// The key widths and the copies range are plain text here, while parseKey takes its widths from
// the record fields: a change there must be repeated by hand.
std::string usageText() {
  return R"(usage:
  lnstm init-db DB            create the empty payroll schema
  lnstm init-demo DB          create a sample payroll database
  lnstm print --db DB --employee CODE --loan NUMBER [options]
  lnstm --help | --version

DB is a SQLite file or postgresql://user@host:port/dbname (the password is
read from PGPASSWORD or ~/.pgpass, never from the command line).

print options:
  --company TEXT              company name printed on the statement
  --user TEXT                 user name printed on the statement
  --mam CODE                  MAM record of the page header (default: the first)
  --batch                     no windows: device from the options below,
                              messages on standard error
  --dest DEST                 Impresora (default), Disco or MetaFile
  --out BASE                  base path of the output files
  --printer NAME              printer (CUPS queue)
  --generic-printer NAME      printer used for Disco
  --copies N                  number of copies (1-999)
  --landscape                 print landscape
  --font "Family,points[,bold][,italic]"
                              replace the statement's font
  --preview print|leave       the answer of the print preview (default leave)
  --on-sql-error end|continue the answer to a refused SQL statement (default end)
  --cancel-device             the device dialog is abandoned

--employee, --loan and --mam take at most 20, 12 and 12 characters.

exit status: 0 statement produced, 2 statement ended early, 3 the user ended
the application, 5 a failure of the database or a value in it that its
column cannot hold, 1 any other failure, 64 a bad command line.
)";
}

}  // namespace host
