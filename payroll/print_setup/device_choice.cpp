// A device choice and the SYF print settings it becomes: validation, the
// font text, the default output base and the filling of the settings (the
// running call's copy and the process-wide SYF).
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

#include "payroll/print_setup/print_setup.h"
#include "payroll/records/records.h"
#include "runtime/printer/printer.h"
#include "runtime/text/codepage.h"
#include "runtime/windows/windows.h"

namespace payroll {
namespace {

constexpr std::string_view kProcessName = "Impresion de Libranzas";
constexpr int kMaxCopies = 999;
constexpr std::size_t kOutputBaseWidth = 60;  // SYF.TMPFILE

// The weights the dialog offers: regular or bold.
constexpr std::int32_t kNormalWeight = 400;
constexpr std::int32_t kBoldWeight = 700;

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::vector<std::string_view> splitCommas(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto comma = text.find(',');
    parts.push_back(trimBlanks(text.substr(0, comma)));
    if (comma == std::string_view::npos) return parts;
    text.remove_prefix(comma + 1);
  }
}

// The Windows-1252 form of a UTF-8 text, when it has one.
std::optional<std::string> toCp1252(std::string_view utf8) {
  std::string cp = rt::fromUtf8(utf8);
  if (rt::toUtf8(cp) != utf8) return std::nullopt;
  return cp;
}

// A text that must fit a settings field of `width` characters whole.
std::optional<std::string> fieldError(std::string_view utf8, std::size_t width,
                                      std::string_view what) {
  const auto cp = toCp1252(utf8);
  if (!cp) return std::string(what) + " tiene caracteres no admitidos";
  if (cp->size() > width)
    return std::string(what) + " excede " + std::to_string(width) + " caracteres";
  return std::nullopt;
}

// The loan's own files when the choice names none (see loanOutputBase).
LoanOutputBase outputBaseOf(const DeviceChoice& choice) {
  if (!choice.outputBase.empty()) return {choice.outputBase, {}};
  return loanOutputBase(choice.destination, {}, bufferedLoanFileName());
}

void storeFont(PrintSettings& settings, const std::optional<std::string>& text) {
  settings.SLCFONT = 0;
  settings.TYPEFACE.clear();
  settings.FONTSIZE = 0;
  settings.FONTCOLOR = 0;
  settings.FONTSTYLE = 0;
  if (!text) return;
  const FontChoice font = *parseFont(*text);  // validated by the caller
  settings.SLCFONT = 1;
  settings.TYPEFACE = rt::fromUtf8(font.family);
  settings.FONTSIZE = font.points;
  settings.FONTCOLOR = 0;  // black: the dialog offers no colour
  settings.FONTSTYLE = (font.bold ? kBoldWeight : kNormalWeight) | (font.italic ? PrintSettings::kFontItalic : 0);
}

// Every field of the settings, from a validated choice.
PrintSettings settingsOf(const DeviceChoice& choice, const std::string& base) {
  PrintSettings settings;
  settings.PROCESO = kProcessName;
  settings.DESTINO = choice.destination;
  settings.GENPRINT = rt::fromUtf8(choice.genericPrinter);
  settings.TMPFILE = rt::fromUtf8(base);
  settings.NCOPIAS = static_cast<std::int16_t>(choice.copies);
  storeFont(settings, choice.font);
  settings.LANDSCAPE = choice.landscape ? 1 : 0;
  settings.SAVPRINTER = rt::fromUtf8(choice.printer);
  return settings;
}

}  // namespace

std::optional<FontChoice> parseFont(std::string_view text) {
  const auto parts = splitCommas(text);
  if (parts.size() < 2 || parts[0].empty()) return std::nullopt;
  FontChoice font;
  font.family = std::string(parts[0]);
  const std::string_view size = parts[1];
  const auto [end, ec] = std::from_chars(size.data(), size.data() + size.size(), font.points);
  if (ec != std::errc{} || end != size.data() + size.size()) return std::nullopt;
  if (font.points < 1 || font.points > 999) return std::nullopt;
  for (std::size_t i = 2; i < parts.size(); ++i) {
    const std::string flag = lower(parts[i]);
    if (flag == "bold") {
      font.bold = true;
    } else if (flag == "italic") {
      font.italic = true;
    } else {
      return std::nullopt;
    }
  }
  return font;
}

std::string fontText(const FontChoice& font) {
  std::string text = font.family + ',' + std::to_string(font.points);
  if (font.bold) text += ",bold";
  if (font.italic) text += ",italic";
  return text;
}

std::string defaultOutputBase(std::string_view destination, std::string_view folder, std::string_view loanName) {
  std::string base = folder.empty() ? QDir::homePath().toStdString() + "/lnstm" : std::string(folder);
  while (!base.empty() && base.back() == '/') base.pop_back();
  const bool disk = destinationOf(destination) == Destination::Disk;
  if (loanName.empty()) return base + (disk ? "/estado.pdf" : "/estado");
  // The pages of a loan go into a folder of its own, as in bulk, where
  // their numbered names cannot meet another loan's.
  return base + "/" + std::string(loanName) + (disk ? ".pdf" : "/estado");
}

std::string safeFileName(std::string_view code) {
  // Counted in UTF-16 units, as the statements in bulk have always named
  // their files: a character beyond them becomes "__".
  QString safe = QString::fromUtf8(code.data(), static_cast<qsizetype>(code.size()));
  for (QChar& c : safe)
    if (!c.isLetterOrNumber() && c != u'-' && c != u'_') c = u'_';
  return safe.toStdString();
}

std::string loanFileName(std::string_view employee, std::string_view loan) {
  if (trimBlanks(employee).empty() && trimBlanks(loan).empty()) return {};
  return safeFileName(employee) + "_" + safeFileName(loan);
}

std::string bufferedLoanFileName() {
  return loanFileName(rt::toUtf8(MSP.EMPLEADO.trimmed()), rt::toUtf8(MSP.N_PRESTAMO.trimmed()));
}

LoanOutputBase loanOutputBase(std::string_view destination, std::string_view folder, std::string_view loanName) {
  const std::string common = defaultOutputBase(destination, folder);
  if (loanName.empty()) return {common, {}};
  std::string own = defaultOutputBase(destination, folder, loanName);
  if (!fieldError(own, kOutputBaseWidth, "")) return {std::move(own), {}};
  // A common base that does not fit either is refused with its reason.
  if (fieldError(common, kOutputBaseWidth, "")) return {common, {}};
  return {common, "La ruta de salida del préstamo (" + own + ") excede los " + std::to_string(kOutputBaseWidth) +
                      " caracteres de la configuración de impresión o tiene caracteres no admitidos; se usa " +
                      common};
}

namespace {

// Why the settings cannot hold a choice; nullopt when they can.
std::optional<std::string> choiceFault(const DeviceChoice& choice) {
  // The destination is stored as given: the statement reads it by
  // destinationOf, and any other text means plain printing.
  if (choice.destination.empty()) return std::string("Falta el destino");
  if (auto e = fieldError(choice.destination, 9, "El destino")) return e;
  if (choice.copies < 1 || choice.copies > kMaxCopies)
    return "El número de copias debe estar entre 1 y " + std::to_string(kMaxCopies);
  if (auto e = fieldError(choice.printer, 30, "El nombre de la impresora")) return e;
  if (auto e = fieldError(choice.genericPrinter, 30, "El nombre de la impresora genérica")) return e;
  if (auto e = fieldError(outputBaseOf(choice).base, kOutputBaseWidth, "La ruta de salida")) return e;
  if (choice.font) {
    const auto font = parseFont(*choice.font);
    if (!font) return "Fuente no válida: " + *choice.font;
    if (auto e = fieldError(font->family, 20, "El nombre de la fuente")) return e;
  }
  return std::nullopt;
}

}  // namespace

DeviceOutcome checkDeviceChoice(const DeviceChoice& choice) {
  if (std::optional<std::string> fault = choiceFault(choice))
    return {DeviceOutcome::Status::Refused, std::move(*fault)};
  return {};
}

DeviceOutcome applyDeviceChoice(const DeviceChoice& choice) {
  if (DeviceOutcome checked = checkDeviceChoice(choice); checked.refused()) return checked;
  const LoanOutputBase chosenBase = outputBaseOf(choice);
  const std::string& base = chosenBase.base;
  if (!chosenBase.note.empty()) rt::reportLine(chosenBase.note);
  // The default folder may not exist yet, and the destinations that write
  // files would then fail without a word, so it is made for them here.
  const bool defaultBase = choice.outputBase.empty() || choice.outputBase == defaultOutputBase(choice.destination);
  if (defaultBase && destinationOf(choice.destination) != Destination::Printer)
    QDir().mkpath(QFileInfo(QString::fromStdString(base)).absolutePath());

  const PrintSettings chosen = settingsOf(choice, base);
  // The call works on its own copy; SYF gets the same, for the host to
  // read after the call.
  if (PrintSettings* call = callSettings()) *call = chosen;
  {
    const auto lock = lockGlobals();
    SYF = chosen;
  }
  rt::printer().deviceName = choice.printer;
  return {};
}

}  // namespace payroll
