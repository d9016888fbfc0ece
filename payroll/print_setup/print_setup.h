// The application's print-setup library: the output-device dialog, the
// destinations it offers (the one type the statement and the programs read
// SYF.DESTINO by), and the result of storing a choice.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace payroll {

// Where a statement goes beyond the preview: the printer, a PDF file
// through the generic printer ("Disco"), or the page images exported as
// numbered files with an index ("MetaFile"). A destination added here
// goes into kDestinations, its name rule into destination.cpp (a static
// assertion checks the two agree) and its steps into the statement's
// stepsOf (statement/output/destinations.cpp, a switch the compiler
// checks).
enum class Destination : std::uint8_t { Printer, Disk, MetaFile };

// Every destination, in the order the dialog offers them.
inline constexpr Destination kDestinations[] = {Destination::Printer, Destination::Disk, Destination::MetaFile};

// The name the dialog shows and stores: "Impresora", "Disco", "MetaFile".
std::string_view destinationName(Destination destination);

// The destination a name stands for; nullopt when it names none. Trailing
// blanks never count (the settings field is blank-padded), leading ones
// do. "Disco" is matched in this exact case only, "MetaFile" and
// "Impresora" in any case (see kNameRules in destination.cpp for why).
std::optional<Destination> parseDestination(std::string_view name);

// The destination the settings field SYF.DESTINO holds: a name as
// parseDestination reads it, and any other text (another case of "Disco",
// a printer destination of another program) plain printing.
Destination destinationOf(std::string_view destino);

// What the dialog asks the user, and what the non-interactive form takes
// from the command line. Texts are UTF-8 here; they are stored into the
// SYF settings in Windows-1252, like every text of the records.
struct DeviceChoice {
  // Stored as given, and read by destinationOf.
  std::string destination{destinationName(Destination::Printer)};
  std::string printer;                    // a CUPS queue; empty: the default
  std::string genericPrinter;             // device used for "Disco"
  int copies = 1;                         // 1..999 (the dialog offers 1..99)
  std::string outputBase;                 // base path of output files; empty: the loan's own (loanOutputBase)
  std::optional<std::string> font;        // "Family,points[,bold][,italic]"
  bool landscape = false;
};

// Shows the output-device dialog and fills the SYF print settings and the
// calling thread's printer device of the run time. Cancelled, it leaves
// SYF.PROCESO blank. The settings filled are those of the call running on
// this thread (callSettings(), which the dialog also opens with), and the
// process-wide SYF gets the same under its lock.
// In non-interactive mode (a batch choice set) no window opens: the
// settings come from the choice given; a choice that cannot be stored
// (see checkDeviceChoice) is reported on standard error and counts as
// abandoned. With neither a batch choice nor a window to show, the dialog
// counts as abandoned too.
void O_GETDEV();

// Switches O_GETDEV to its non-interactive form for the whole process;
// std::nullopt stands for a dialog the user abandons.
void setBatchDevice(std::optional<DeviceChoice> choice);
void clearBatchDevice();  // back to the interactive dialog
// The same for the calling thread only, before the process's choice: a
// host that runs calls on several threads gives each thread its device.
void setThreadBatchDevice(std::optional<DeviceChoice> choice);
void clearThreadBatchDevice();  // back to the process's choice

// What checking or storing a device choice came to: the choice is (or
// was) stored, or it is refused and the message says why, in Spanish for
// the user (UTF-8, one line).
struct [[nodiscard]] DeviceOutcome {
  enum class Status : std::uint8_t { Ok, Refused };
  Status status = Status::Ok;
  std::string message;  // empty when ok

  bool ok() const noexcept { return status == Status::Ok; }
  bool refused() const noexcept { return status == Status::Refused; }
};

// Whether the settings can hold a choice: refused for an empty
// destination, copies outside 1..999, a font text that does not parse.
// The settings are fixed-width fields, so a value they would cut (a
// destination over 9 characters, a base path over 60, a printer name over
// 30, a typeface over 20) is refused rather than stored cut; so is a text
// with a character that Windows-1252 cannot hold.
DeviceOutcome checkDeviceChoice(const DeviceChoice& choice);

// Fills the SYF settings from a choice (what both forms end with):
// PROCESO "Impresion de Libranzas", DESTINO, GENPRINT, TMPFILE, NCOPIAS,
// the font override, LANDSCAPE, and SAVPRINTER and rt::printer().deviceName
// set to the chosen printer. The running call's settings and the
// process-wide SYF both get every field. A choice checkDeviceChoice
// refuses is refused with its reason, the settings left as they were.
DeviceOutcome applyDeviceChoice(const DeviceChoice& choice);

// The output base when the choice gives none, in `folder` (<home>/lnstm
// when empty), for the destination a name stands for (destinationOf).
// Without a loan's name (`loanName` empty): for "Disco" the
// PDF file "<folder>/estado.pdf", for the others "<folder>/estado" (so
// "MetaFile" writes estado001.wmf, ..., estado.wsy). With one (see
// loanFileName), the loan's own files, so that one loan's statement never
// replaces another's: "<folder>/<name>.pdf" for "Disco",
// "<folder>/<name>/estado" for the others. The default folder is created
// when it is applied for "Disco" or "MetaFile".
std::string defaultOutputBase(std::string_view destination = {}, std::string_view folder = {},
                              std::string_view loanName = {});

// A code made fit for a file name: any character other than a letter, a
// digit, '-' and '_' becomes '_' (UTF-8 in and out).
std::string safeFileName(std::string_view code);
// The name of a loan's statement files, "<employee>_<loan>" made safe, as
// the statements in bulk name them; empty when both codes are blank.
std::string loanFileName(std::string_view employee, std::string_view loan);
// That name for the loan in the calling thread's loan master buffer (MSP).
std::string bufferedLoanFileName();

// The default output base of a loan (defaultOutputBase with its name)
// when it fits the 60 characters of the settings; else the folder's
// common one, and `note` says so (Spanish, one line; empty too when the
// common one does not fit either, which the settings refuse). A choice
// without a base gets the one of the loan in the buffers, in <home>/lnstm,
// the note told as a line of the non-interactive forms.
struct LoanOutputBase {
  std::string base;
  std::string note;  // empty: the loan's own name
};
LoanOutputBase loanOutputBase(std::string_view destination, std::string_view folder, std::string_view loanName);

// The replacement font of the report, as the font text spells it.
struct FontChoice {
  std::string family;
  int points = 0;
  bool bold = false;
  bool italic = false;
  friend bool operator==(const FontChoice&, const FontChoice&) = default;
};
// "Family,points[,bold][,italic]": points a whole number 1..999, the flags
// in any order and case; blanks around the parts are ignored.
std::optional<FontChoice> parseFont(std::string_view text);
std::string fontText(const FontChoice& font);

}  // namespace payroll
