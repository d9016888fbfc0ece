// The lnstm command line (see options.h): one table of subcommands and
// their options, from which both the parser and the help texts are made,
// so the two cannot drift apart.
#include "programs/host/options.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <charconv>
#include <string_view>

#include "payroll/records/records.h"
#include "runtime/text/codepage.h"
#include "runtime/text/fixed_text.h"

namespace host {

namespace {

// Turns the program's arguments into a checked Command, or into a UsageError, and builds the help
// pages. parseCommandLine looks at the first argument: "help" and dashed arguments have their own
// readers, while a subcommand's name leads to its entry in a static table, whose options are
// handed to a Qt parser. Once parsing has succeeded and --help has been ruled out, readSubcommand
// copies the values into the Command and checks ranges, field widths and required options.
// helpText walks the same table to write the usage lines and the aligned option columns.
struct OptionSpec {
  const char* names;      // "db", or "h,help" for a short and a long name
  const char* valueName;  // nullptr: a switch
  const char* help;       // lines separated by '\n'
};

// The read functions below fetch values by option name, written again there as literals, so a
// renamed option must be renamed in both places. helpText reads the first character of epilogue
// without a null test: an entry with nothing to add needs "", not nullptr.
struct SubcommandSpec {
  const char* name;
  const char* synopsis;     // the usage line, without "lnstm "
  const char* summary;      // its line in the command's help
  const char* description;  // what it does, before the options
  std::vector<OptionSpec> options;
  const char* epilogue;     // after the options; may be empty
};

// Shared by the help of init-db, init-demo and desk and by the command's general help, so the
// wording has to suit all four.
constexpr const char* kDatabaseText =
    "DB es un archivo SQLite o un servidor: PostgreSQL como\n"
    "postgresql://usuario@servidor:puerto/base (una carpeta de sockets se da\n"
    "con ?host=/ruta), MariaDB o MySQL como mysql://usuario@servidor:puerto/base\n"
    "o mysql://usuario@/base?socket=/ruta, u ODBC como odbc:DSN=nombre u\n"
    "odbc:Driver={...};Server=...;Database=... (SQL Server, PostgreSQL, MySQL,\n"
    "MariaDB o SQLite). La contraseña se lee solo de PGPASSWORD o ~/.pgpass\n"
    "(PostgreSQL), de MYSQL_PWD o ~/.my.cnf (MariaDB, MySQL) o de la\n"
    "configuración del DSN (ODBC), nunca de la línea de órdenes ni de DB.\n";

// Closes both the help of print and the general help; print-all has its own list because its
// statuses sum up many statements.
constexpr const char* kExitText =
    "Estado de salida: 0 estado producido, 1 otra falla (sin base de datos, sin\n"
    "ese préstamo), 2 el estado terminó antes (falta la clase de préstamo, el\n"
    "empleado o el tipo de nómina, o se abandonó el diálogo del dispositivo),\n"
    "3 el usuario terminó la aplicación ante una sentencia SQL rechazada,\n"
    "4 producido pero su salida falló (la impresora, el archivo de Disco o las\n"
    "páginas de MetaFile no se escribieron; el motivo en la salida de errores),\n"
    "5 terminó por una falla de la base de datos o un valor rechazado, o\n"
    "siguió tras una sentencia SQL rechazada (--on-sql-error continue: el\n"
    "estado se hace con parte de sus datos), 64 línea de órdenes incorrecta.\n";

// The order of precedence in the last line is the order of the tests in exitStatusOf
// (print_all_command.cpp): other failure, interruption, data, output, ended early. A run with one
// failed output and one data failure therefore reports the data failure. Change the two together.
constexpr const char* kPrintAllExitText =
    "Estado de salida: 0 todos los estados producidos, 2 alguno terminó antes\n"
    "(falta la clase de préstamo, el empleado o el tipo de nómina), 4 la salida\n"
    "de alguno falló, 5 alguno falló por la base de datos (una falla, un valor\n"
    "rechazado, una sentencia SQL rechazada), 1 otra falla (sin base de datos,\n"
    "una carpeta o un manifiesto que no se pueden escribir, una carpeta en uso\n"
    "por otra ejecución, un préstamo que no se pudo cargar, una selección sin\n"
    "ningún préstamo), 130 interrumpido con Ctrl+C, 64 línea de órdenes\n"
    "incorrecta. Si hay varias causas, manda la primera de 1, 130, 5, 4, 2.\n";

// Copied into every subcommand's options and into those of the command itself, so that
// isSet("help") can be asked of whichever parser was built.
const OptionSpec kHelpOption{"h,help", nullptr, "muestra esta ayuda"};

// Built on the first call and constant from then on, so the pointers findSubcommand hands out stay
// valid for the rest of the program.
const std::vector<SubcommandSpec>& subcommandSpecs() {
  // Limits quoted in these texts (20 characters, 1 to 999 copies, 1 to 256 threads) are plain
  // words. The checks take theirs from the record fields or from the parse functions, so a changed
  // limit has to be changed here by hand. The order of the entries is the order of the general
  // help and of subcommands().
  static const std::vector<SubcommandSpec> subcommands = {
      {"init-db", "init-db DB", "crea el esquema de nómina vacío",
       "Crea en DB el esquema de nómina vacío: una tabla por archivo de nómina\n"
       "con las columnas que lee el estado.\n",
       {kHelpOption}, kDatabaseText},
      {"init-demo", "init-demo DB", "crea una base de datos de nómina de muestra",
       "Crea en DB el esquema de nómina y lo llena con una nómina de muestra:\n"
       "empleados, préstamos, movimientos y calendario.\n",
       {kHelpOption}, kDatabaseText},
      {"print", "print --db DB --employee CÓDIGO --loan NÚMERO [opciones]",
       "imprime el estado de un préstamo",
       "Imprime el estado del préstamo NÚMERO del empleado CÓDIGO: carga el\n"
       "préstamo y el registro de encabezado de página (MAM), fija la empresa y\n"
       "el usuario y llama a LNSTM. En un entorno gráfico aparecen el diálogo\n"
       "del dispositivo de salida, la ventana de progreso y la vista previa; con\n"
       "--batch no se abre ninguna ventana y cada mensaje va como una línea a la\n"
       "salida de errores. La empresa, el usuario, el registro MAM, la carpeta de\n"
       "salida y la impresora que se omitan se toman de la configuración\n"
       "guardada (en ~/.config/lnstm/); las opciones mandan sobre ella.\n",
       {
           {"db", "DB", "base de datos de la nómina"},
           {"employee", "CÓDIGO", "código del empleado (hasta 20 caracteres)"},
           {"loan", "NÚMERO", "número del préstamo (hasta 12 caracteres)"},
           {"company", "TEXTO", "empresa impresa en el estado"},
           {"user", "TEXTO", "usuario impreso en el estado (por omisión: $USER)"},
           {"mam", "CÓDIGO", "registro MAM del encabezado de página (hasta 12\ncaracteres; por omisión: el primero)"},
           {"batch", nullptr, "sin ventanas: el dispositivo sale de las opciones\nsiguientes"},
           {"dest", "DESTINO", "Impresora (por omisión), Disco (un archivo PDF por\nla impresora genérica) o MetaFile (imágenes de\npágina e índice)"},
           {"out", "BASE", "ruta base de los archivos de salida: para Disco el\narchivo PDF (por omisión\n~/lnstm/<empleado>_<préstamo>.pdf), para MetaFile\nBASE001.wmf… y BASE.wsy (por omisión\n~/lnstm/<empleado>_<préstamo>/estado)"},
           {"printer", "NOMBRE", "impresora (cola de CUPS)"},
           {"generic-printer", "NOMBRE", "impresora usada para Disco"},
           {"copies", "N", "número de copias (1 a 999)"},
           {"landscape", nullptr, "imprime en horizontal"},
           {"font", "\"Familia,puntos[,bold][,italic]\"", "reemplaza la fuente del estado"},
           {"preview", "print|leave", "respuesta de la vista previa (por omisión la que\nproduce el destino: print para Impresora y Disco,\nleave para MetaFile, que exporta sus páginas antes)"},
           {"on-sql-error", "end|continue", "respuesta a una sentencia SQL rechazada (por\nomisión end)"},
           {"cancel-device", nullptr, "se abandona el diálogo del dispositivo (--batch)"},
           kHelpOption,
       },
       kExitText},
      {"print-all", "print-all --db DB --out-dir CARPETA [opciones]",
       "produce los estados de los préstamos en una carpeta",
       "Produce en CARPETA el estado de cada préstamo de MSP, o de los del\n"
       "empleado, la clase de préstamo o el tipo de nómina dados, con varios\n"
       "hilos a la vez, cada uno con su propia conexión a la base de datos; cada\n"
       "estado se hace como lo hace print --batch. Disco escribe\n"
       "CARPETA/<empleado>_<préstamo>.pdf y MetaFile\n"
       "CARPETA/<empleado>_<préstamo>/estado001.wmf… y estado.wsy; en los nombres,\n"
       "todo carácter que no sea letra, dígito, '-' o '_' pasa a '_'. Un estado\n"
       "cuyo archivo ya existe se conserva (salvo con --force): una ejecución\n"
       "interrumpida se retoma y hace solo lo que falta. CARPETA/manifest.csv\n"
       "dice qué fue de cada estado. Ctrl+C deja de tomar préstamos, deja\n"
       "terminar los que están en curso y escribe el manifiesto.\n",
       {
           {"db", "DB", "base de datos de la nómina"},
           {"out-dir", "CARPETA", "carpeta de los estados y del manifiesto (se crea\nsi falta)"},
           {"dest", "DESTINO", "Disco (por omisión: un PDF por préstamo) o MetaFile\n(imágenes de página e índice por préstamo)"},
           {"employee", "CÓDIGO", "solo los préstamos de este empleado"},
           {"class", "CÓDIGO", "solo los préstamos de esta clase (hasta 4\ncaracteres)"},
           {"payroll-type", "CÓDIGO", "solo los préstamos de los empleados de este tipo\nde nómina (hasta 4 caracteres)"},
           {"jobs", "N", "hilos de trabajo (1 a 256; por omisión, uno por\nnúcleo)"},
           {"force", nullptr, "rehace también los estados cuyo archivo ya existe"},
           {"company", "TEXTO", "empresa impresa en los estados"},
           {"user", "TEXTO", "usuario impreso en los estados (por omisión: $USER)"},
           {"mam", "CÓDIGO", "registro MAM del encabezado de página (hasta 12\ncaracteres; por omisión: el primero)"},
           kHelpOption,
       },
       kPrintAllExitText},
      {"desk", "desk [--db DB]", "abre el escritorio de préstamos",
       "Abre el escritorio de préstamos: buscar un empleado, ver sus préstamos e\n"
       "imprimir sus estados. Sin argumentos, en un entorno gráfico, lnstm hace\n"
       "lo mismo.\n",
       {{"db", "DB", "base de datos que se abre al empezar"}, kHelpOption},
       kDatabaseText},
  };
  return subcommands;
}

// The comparison is exact, case included. An empty name matches no entry, which is how
// helpText("") arrives at the general help.
const SubcommandSpec* findSubcommand(std::string_view name) {
  for (const SubcommandSpec& s : subcommandSpecs())
    if (name == s.name) return &s;
  return nullptr;
}

// The length is passed along because a string_view need not end in a null character. Both
// directions go through UTF-8, so accented text survives the trip to Qt and back.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string str(const QString& s) { return s.toStdString(); }

// Blanks are not trimmed: "h,help" gives "h" and "help", but "h, help" would declare a name that
// starts with a blank.
QStringList namesOf(const OptionSpec& o) { return qs(o.names).split(','); }

// "  -h, --help", "  --db DB": the left column of an option's help.
std::string synopsisOf(const OptionSpec& o) {
  std::string out = "  ";
  const QStringList names = namesOf(o);
  for (qsizetype i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    // The length of the name picks the dashes: "h,help" becomes "  -h, --help".
    out += (names[i].size() == 1 ? "-" : "--") + str(names[i]);
  }
  if (o.valueName) out += std::string(" ") + o.valueName;
  return out;
}

// Options in two columns, the description starting at column 30 (on the
// next line when the option's own text is wider).
std::string optionsText(const std::vector<OptionSpec>& options) {
  constexpr std::size_t kColumn = 30;
  std::string out = "Opciones:\n";
  // Each option needs a non-empty help text, since its left column is written together with the
  // first help line; with an empty text the inner loop would not run and a narrow option would
  // vanish from the page.
  for (const OptionSpec& o : options) {
    std::string line = synopsisOf(o);
    // Counted in characters, not bytes: value names carry accents.
    const auto width = static_cast<std::size_t>(qs(line).size());
    // At least one blank must remain before the description. "  --on-sql-error end|continue" is 29
    // characters wide, so it stays on the line with a single blank after it; the --font option,
    // with its long value name, gets a line of its own and its description starts below.
    if (width + 1 > kColumn) {
      out += line + "\n";
      line = std::string(kColumn, ' ');
    } else {
      line += std::string(kColumn - width, ' ');
    }
    std::string_view help = o.help;
    for (bool first = true; !help.empty(); first = false) {
      const auto end = help.find('\n');
      // The first help line follows the option, or the blanks already set for a wide one; later
      // lines replace that prefix with 30 blanks to stay in the column.
      if (!first) line = std::string(kColumn, ' ');
      out += line + std::string(help.substr(0, end)) + "\n";
      // Without a further line break, substr above has taken the whole rest and the empty view
      // ends the loop. A text that ends in a line break adds no blank line.
      help = end == std::string_view::npos ? std::string_view() : help.substr(end + 1);
    }
  }
  return out;
}

void addOptions(QCommandLineParser& parser, const std::vector<OptionSpec>& options) {
  for (const OptionSpec& o : options) {
    // Giving Qt a value name is what makes the option take a value; without one it is declared as
    // a switch, matching the nullptr rule of the table.
    if (o.valueName) parser.addOption(QCommandLineOption(namesOf(o), qs(o.help), qs(o.valueName)));
    else parser.addOption(QCommandLineOption(namesOf(o), qs(o.help)));
  }
}

// Matches any of an option's names, short or long, but only in full: "hel" does not find "help".
const OptionSpec* findOption(const std::vector<OptionSpec>& options, const QString& name) {
  for (const OptionSpec& o : options)
    if (namesOf(o).contains(name)) return &o;
  return nullptr;
}

std::string dashed(const QString& name) { return (name.size() == 1 ? "-" : "--") + str(name); }

// Why the parser refused the arguments, in Spanish: the parser's own texts
// are English unless Qt's translations happen to be loaded, and the
// command's errors must not depend on that.
std::string refusal(const QCommandLineParser& parser, const QStringList& args,
                    const std::vector<OptionSpec>& options) {
  // Unknown names come first, and only the first of them is reported, to keep the reason to one
  // line.
  if (const QStringList unknown = parser.unknownOptionNames(); !unknown.isEmpty())
    return "opción desconocida '" + dashed(unknown.front()) + "'";
  // Starts at 1 because parseWith puts the program's name in front. The loop repeats enough of
  // Qt's reading to find the culprit: "--batch=yes" is reported as a switch given a value.
  for (qsizetype i = 1; i < args.size(); ++i) {
    const QString& arg = args[i];
    // Whatever follows a bare "--" is positional and cannot be a faulty option.
    if (arg == QLatin1String("--")) break;
    if (!arg.startsWith('-')) continue;
    // Strips one or two dashes and anything from the first '=' on, so "--db=x" is looked up as
    // "db".
    const QString name = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1).section('=', 0, 0);
    const OptionSpec* o = findOption(options, name);
    if (!o) continue;
    if (!o->valueName && arg.contains('=')) return "la opción " + dashed(name) + " no lleva valor";
    // Qt takes the next argument as the value whatever it looks like, so a value can be missing
    // only when the option is the last argument.
    if (o->valueName && !arg.contains('=') && i + 1 == args.size())
      return "la opción " + dashed(name) + " necesita un valor";
  }
  // Reached when none of the cases above explains the refusal; Qt's own text is better than no
  // reason.
  return str(parser.errorText());
}

// Parses the arguments of a subcommand (or of the command itself).
void parseWith(QCommandLineParser& parser, const std::vector<std::string>& args, std::size_t from,
               const std::vector<OptionSpec>& options) {
  // Qt skips the first element of the list as the program's name, so one has to be supplied.
  // Without it the first real argument would be lost.
  QStringList list{QStringLiteral("lnstm")};
  for (std::size_t i = from; i < args.size(); ++i) list << QString::fromStdString(args[i]);
  addOptions(parser, options);
  // parse() reports failure through its result, whereas process() would print Qt's message and end
  // the program itself.
  if (!parser.parse(list)) throw UsageError(refusal(parser, list, options));
}

// Gives an empty string for an option that was not given, and the last value for one given more
// than once.
std::string valueOf(const QCommandLineParser& p, const char* name) { return str(p.value(QString::fromLatin1(name))); }

// Keeps "not given" apart from "given empty": --company= yields an empty text, while leaving the
// option out yields nullopt and leaves room for a remembered setting.
std::optional<std::string> optionalValue(const QCommandLineParser& p, const char* name) {
  if (!p.isSet(QString::fromLatin1(name))) return std::nullopt;
  return valueOf(p, name);
}

int parseCopies(const std::string& text) {
  int n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // from_chars stops at the first character it cannot use, so the end is checked as well: "3x"
  // reads 3 but is refused. Empty text and numbers too large for an int come back as an error
  // code, and 0 or -1 fail the range test.
  if (ec != std::errc{} || end != text.data() + text.size() || n < 1 || n > 999)
    throw UsageError("--copies admite un número de 1 a 999, no '" + text + "'");
  return n;
}

// Only the three destinations there are; any other text would quietly
// print on the default printer. They are matched by the settings' own rule
// (payroll::parseDestination) and kept as written, as the dialog's batch
// form stores them.
std::string destinationOption(const std::string& text) {
  if (payroll::parseDestination(text)) return text;
  throw UsageError("--dest admite Impresora, Disco o MetaFile, no '" + text + "'");
}

std::string parseFontText(const std::string& text) {
  const auto font = payroll::parseFont(text);
  if (!font) throw UsageError("--font no válida: '" + text + "' (se espera \"Familia,puntos[,bold][,italic]\")");
  // Taken from the field's type, so the limit and the message follow the record if it is widened.
  // The family is measured after conversion from UTF-8, where an accented letter would count as
  // two.
  constexpr std::size_t kTypefaceWidth = decltype(payroll::SYF.TYPEFACE)::width;
  if (rt::fromUtf8(font->family).size() > kTypefaceWidth)
    throw UsageError("--font: el nombre de la fuente admite a lo sumo " + std::to_string(kTypefaceWidth) +
                     " caracteres");
  // The text is passed on as typed; parsing it here serves only to refuse a bad one early.
  return text;
}

// Returns the accepted value so that callers can turn it into their own type with one comparison,
// knowing that anything other than the first choice is the second. The match is exact, case
// included.
std::string choiceOf(const std::string& option, const std::string& value, const char* first, const char* second) {
  if (value == first || value == second) return value;
  throw UsageError(option + " admite " + first + " o " + second + ", no '" + value + "'");
}

// A key is looked up as its field holds it: a longer one would be cut and
// name another record, so it is refused. Its width counts Windows-1252
// characters, trailing blanks aside (keys compare without them).
void requireFits(const char* option, const std::string& value, std::size_t width) {
  if (rt::trimRight(rt::fromUtf8(value)).size() > width)
    throw UsageError(std::string(option) + " admite a lo sumo " + std::to_string(width) + " caracteres");
}

void readDevice(const QCommandLineParser& p, payroll::DeviceChoice& d) {
  // Destination, copies and font are touched only when given, so DeviceChoice's defaults stand
  // otherwise and the checks never see an empty text that nobody typed.
  if (p.isSet("dest")) d.destination = destinationOption(valueOf(p, "dest"));
  d.outputBase = valueOf(p, "out");
  d.printer = valueOf(p, "printer");
  d.genericPrinter = valueOf(p, "generic-printer");
  if (p.isSet("copies")) d.copies = parseCopies(valueOf(p, "copies"));
  d.landscape = p.isSet("landscape");
  if (p.isSet("font")) d.font = parseFontText(valueOf(p, "font"));
}

Command readPrint(const QCommandLineParser& p) {
  Command c;
  c.kind = Command::Kind::Print;
  PrintOptions& o = c.print;
  o.db = valueOf(p, "db");
  o.employee = valueOf(p, "employee");
  o.loan = valueOf(p, "loan");
  o.company = optionalValue(p, "company");
  o.user = optionalValue(p, "user");
  o.mam = optionalValue(p, "mam");
  o.batch = p.isSet("batch");
  // PrintOptions starts with a device in place, which makes this dereference valid;
  // --cancel-device may remove it only after this call.
  readDevice(p, *o.device);
  if (p.isSet("preview")) o.previewPrints = choiceOf("--preview", valueOf(p, "preview"), "print", "leave") == "print";
  if (p.isSet("on-sql-error"))
    o.onSqlError = choiceOf("--on-sql-error", valueOf(p, "on-sql-error"), "end", "continue") == "end"
                       ? rt::StopAnswer::EndApplication
                       : rt::StopAnswer::Continue;
  // An empty value counts as missing, so "--db=" is refused like no --db at all.
  if (o.db.empty()) throw UsageError("print necesita --db DB");
  if (o.employee.empty()) throw UsageError("print necesita --employee CÓDIGO");
  if (o.loan.empty()) throw UsageError("print necesita --loan NÚMERO");
  requireFits("--employee", o.employee, decltype(payroll::MSP.EMPLEADO)::capacity);
  requireFits("--loan", o.loan, decltype(payroll::MSP.N_PRESTAMO)::capacity);
  if (o.mam) requireFits("--mam", *o.mam, decltype(payroll::MAM.CODE)::capacity);
  // Comes last, so the device options are still checked: --cancel-device with --copies 0 is
  // refused for the copies.
  if (p.isSet("cancel-device")) {
    if (!o.batch) throw UsageError("--cancel-device es una opción de --batch");
    o.device.reset();
  }
  return c;
}

// Only the destinations that write files: one statement per file.
std::string fileDestinationOption(const std::string& text) {
  const std::optional<payroll::Destination> d = payroll::parseDestination(text);
  if (d && *d != payroll::Destination::Printer) return text;
  throw UsageError("print-all admite --dest Disco o MetaFile, no '" + text + "'");
}

// An unsigned target makes from_chars reject "-1" outright. An explicit 0 is refused too, although
// the jobs field uses 0 for one thread per core; leaving the option out is the way to ask for
// that.
unsigned parseJobs(const std::string& text) {
  unsigned n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc{} || end != text.data() + text.size() || n < 1 || n > 256)
    throw UsageError("--jobs admite un número de 1 a 256, no '" + text + "'");
  return n;
}

// A code the selection compares must be one its field can hold, or no
// loan would ever match it.
std::optional<std::string> codeOption(const QCommandLineParser& p, const char* name, std::size_t width) {
  std::optional<std::string> code = optionalValue(p, name);
  // The temporary string lives until the end of the whole call, so the pointer stays valid inside
  // requireFits.
  if (code) requireFits((std::string("--") + name).c_str(), *code, width);
  return code;
}

Command readPrintAll(const QCommandLineParser& p) {
  Command c;
  c.kind = Command::Kind::PrintAll;
  PrintAllOptions& o = c.printAll;
  o.db = valueOf(p, "db");
  o.outDir = valueOf(p, "out-dir");
  if (o.db.empty()) throw UsageError("print-all necesita --db DB");
  if (o.outDir.empty()) throw UsageError("print-all necesita --out-dir CARPETA");
  if (p.isSet("dest")) o.destination = fileDestinationOption(valueOf(p, "dest"));
  o.employee = codeOption(p, "employee", decltype(payroll::MSP.EMPLEADO)::capacity);
  o.loanClass = codeOption(p, "class", decltype(payroll::MSP.CLASE_PRE)::capacity);
  o.payrollType = codeOption(p, "payroll-type", decltype(payroll::EMP.TIPO_NOM)::capacity);
  if (p.isSet("jobs")) o.jobs = parseJobs(valueOf(p, "jobs"));
  o.force = p.isSet("force");
  o.company = optionalValue(p, "company");
  o.user = optionalValue(p, "user");
  o.mam = codeOption(p, "mam", decltype(payroll::MAM.CODE)::capacity);
  return c;
}

Command readSubcommand(const SubcommandSpec& subcommand, const QCommandLineParser& p) {
  const QStringList positional = p.positionalArguments();
  const std::string name = subcommand.name;
  // These three take everything through options, so a stray word is an error. A new subcommand
  // needs a branch here, or it would fall to the code below, which expects one database and treats
  // any name but init-db as init-demo.
  if (name == "print" || name == "print-all" || name == "desk") {
    if (!positional.isEmpty()) throw UsageError("argumento inesperado '" + str(positional.front()) + "'");
    if (name == "print") return readPrint(p);
    if (name == "print-all") return readPrintAll(p);
    Command c;
    c.kind = Command::Kind::Desk;
    c.db = valueOf(p, "db");
    return c;
  }
  if (positional.isEmpty()) throw UsageError(name + " necesita una base de datos");
  if (positional.size() > 1) throw UsageError("argumento inesperado '" + str(positional[1]) + "'");
  Command c;
  c.kind = name == "init-db" ? Command::Kind::InitDb : Command::Kind::InitDemo;
  c.db = str(positional.front());
  return c;
}

Command helpOn(const std::string& topic) {
  Command c;
  c.kind = Command::Kind::Help;
  c.topic = topic;
  return c;
}

// "lnstm --help", "lnstm --version": the options of the command itself.
Command parseTopLevel(const std::vector<std::string>& args) {
  const std::vector<OptionSpec> options = {kHelpOption, {"version", nullptr, "muestra la versión"}};
  QCommandLineParser parser;
  parseWith(parser, args, 0, options);
  // Tested before the positional arguments, so "lnstm --help print" shows the general help instead
  // of refusing "print".
  if (parser.isSet("help")) return helpOn("");
  if (parser.isSet("version")) {
    Command c;
    c.kind = Command::Kind::Version;
    return c;
  }
  if (!parser.positionalArguments().isEmpty())
    throw UsageError("argumento inesperado '" + str(parser.positionalArguments().front()) + "'");
  // Reached when parsing left neither an option nor a word, as with a lone "--".
  throw UsageError("falta la orden");
}

// "lnstm help" and "lnstm help print".
Command parseHelp(const std::vector<std::string>& args) {
  // args[0] is "help" itself, so two elements are the most there can be and args[2] is the first
  // one too many.
  if (args.size() > 2) throw UsageError("argumento inesperado '" + args[2] + "'");
  if (args.size() == 1) return helpOn("");
  if (!findSubcommand(args[1])) throw UsageError("orden desconocida '" + args[1] + "'");
  return helpOn(args[1]);
}

}  // namespace

bool previewPrintsFor(std::string_view destination) {
  using payroll::Destination;
  switch (payroll::destinationOf(destination)) {
    case Destination::Printer:
    case Destination::Disk: return true;
    case Destination::MetaFile: return false;
  }
  // Covers a value outside the three enumerators, which is answered like a printed destination.
  return true;
}

Command parseCommandLine(const std::vector<std::string>& args) {
  if (args.empty()) throw UsageError("falta la orden");
  const std::string& verb = args.front();
  if (verb == "help") return parseHelp(args);
  if (verb.starts_with('-')) return parseTopLevel(args);
  const SubcommandSpec* subcommand = findSubcommand(verb);
  if (!subcommand) throw UsageError("orden desconocida '" + verb + "'");
  QCommandLineParser parser;
  parseWith(parser, args, 1, subcommand->options);
  // Asked before readSubcommand, so "lnstm print --help" works without --db, --employee or --loan.
  // The parsing itself has already happened, so an unknown option beside --help is still an error.
  if (parser.isSet("help")) return helpOn(verb);
  return readSubcommand(*subcommand, parser);
}

std::string helpText(const std::string& topic) {
  // A topic that names no subcommand, the empty one included, falls through to the general help;
  // parseHelp refuses unknown names before they get here.
  if (const SubcommandSpec* subcommand = findSubcommand(topic)) {
    std::string out = std::string("Uso: lnstm ") + subcommand->synopsis + "\n\n" + subcommand->description + "\n" +
                      optionsText(subcommand->options);
    if (*subcommand->epilogue) out += std::string("\n") + subcommand->epilogue;
    return out;
  }
  std::string out = "Uso:\n";
  for (const SubcommandSpec& s : subcommandSpecs()) {
    std::string line = std::string("  lnstm ") + s.synopsis;
    // Summaries start at column 30 with at least two blanks before them. "  lnstm init-demo DB" is
    // 20 characters and gets 10 blanks; the usage line of print is too wide, so its summary goes
    // on the next line. As in optionsText, the width is counted in characters because CÓDIGO and
    // NÚMERO carry accents.
    if (qs(line).size() + 2 > 30) {
      out += line + "\n" + std::string(30, ' ') + s.summary + "\n";
    } else {
      out += line + std::string(30 - static_cast<std::size_t>(qs(line).size()), ' ') + s.summary + "\n";
    }
  }
  out += "  lnstm --help | --version\n\n";
  out +=
      "Imprime el estado de un préstamo de libranza (\"Impresion de Libranzas\")\n"
      "con el módulo liblnstm.so, como lo hace la aplicación de nómina. Sin\n"
      "argumentos, en un entorno gráfico, abre el escritorio de préstamos.\n\n";
  out += kDatabaseText;
  out += "\nLa ayuda de cada orden: lnstm ORDEN --help (o lnstm help ORDEN).\n\n";
  out += kExitText;
  return out;
}

std::string usageText() { return helpText(""); }

std::vector<std::string> subcommands() {
  std::vector<std::string> names;
  for (const SubcommandSpec& s : subcommandSpecs()) names.emplace_back(s.name);
  return names;
}

}  // namespace host
