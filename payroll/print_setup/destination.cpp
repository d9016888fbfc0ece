// The destinations of the print settings: their names and the one rule by
// which a text names one, for the dialog, the command line and the
// statement alike.
#include <algorithm>
#include <iterator>

#include "payroll/print_setup/print_setup.h"
#include "runtime/text/fixed_text.h"

namespace payroll {
namespace {

struct NameRule {
  Destination destination;
  std::string_view name;
  bool anyCase;
};

// The case rule, one line per destination. SYF.DESTINO is shared with the
// application's other programs and has always been read so: "Disco" only
// in this exact case, so that a field holding "disco" or "DISCO" keeps
// printing on the printer as it always did instead of writing a file;
// "MetaFile" in any case, as the page export has always been run for it
// and scripts pass `--dest metafile`; "Impresora" in any case, as the
// command line has always taken it (the field means the printer for any
// text but the other two anyway). The names are plain ASCII.
constexpr NameRule kNameRules[] = {
    {Destination::Printer, "Impresora", true},
    {Destination::Disk, "Disco", false},
    {Destination::MetaFile, "MetaFile", true},
};

// A destination added to the type and to kDestinations needs its line here.
constexpr bool oneRulePerDestination() {
  if (std::size(kNameRules) != std::size(kDestinations)) return false;
  for (std::size_t i = 0; i < std::size(kNameRules); ++i)
    if (kNameRules[i].destination != kDestinations[i]) return false;
  return true;
}
static_assert(oneRulePerDestination(), "kNameRules: one line per destination, in the order of kDestinations");

// ASCII letters folded, whatever the process's locale: under some (a
// Turkish one) the C library would not fold 'i' to 'I'.
constexpr char foldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameLetters(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return foldAscii(x) == foldAscii(y); });
}

}  // namespace

std::string_view destinationName(Destination destination) {
  for (const NameRule& rule : kNameRules)
    if (rule.destination == destination) return rule.name;
  return kNameRules[0].name;
}

std::optional<Destination> parseDestination(std::string_view name) {
  const std::string_view text = rt::trimRight(name);
  for (const NameRule& rule : kNameRules)
    if (rule.anyCase ? sameLetters(text, rule.name) : text == rule.name) return rule.destination;
  return std::nullopt;
}

Destination destinationOf(std::string_view destino) {
  return parseDestination(destino).value_or(Destination::Printer);
}

}  // namespace payroll
