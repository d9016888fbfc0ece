// The column tables of the payroll files (see field_map.h).
#include "payroll/data/field_map.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

#include "payroll/records/records.h"

namespace payroll::data::detail {
namespace {

// Offset of a member in its record, measured on a cleared record.
template <class R, class T>
std::size_t offsetIn(T R::*member) {
  // A pointer to member carries no offset the language lets one read, so the distance is taken
  // between two addresses inside a real object. The probe is built once for each pair of record
  // and member type, and serves every member of that type.
  static const R probe{};
  return static_cast<std::size_t>(reinterpret_cast<const unsigned char*>(&(probe.*member)) -
                                  reinterpret_cast<const unsigned char*>(&probe));
}

// The overloads of column choose the kind from the member's declared type, so a table row cannot
// state a kind the record contradicts. For texts N is deduced from the CString and becomes the
// width, terminator included: a CString<11> gives width 11 and room for 10 characters.
template <class R, std::size_t N>
Field column(std::string_view name, rt::CString<N> R::*member) {
  return {name, FieldKind::Text, offsetIn(member), N, DateUse::Printed};
}
// DateUse has no meaning for a number; Printed only fills the place.
template <class R>
Field column(std::string_view name, rt::Real R::*member) {
  return {name, FieldKind::Real, offsetIn(member), sizeof(rt::Real), DateUse::Printed};
}
template <class R>
Field column(std::string_view name, rt::Long R::*member) {
  return {name, FieldKind::Long, offsetIn(member), sizeof(rt::Long), DateUse::Printed};
}
// A date that is only printed.
template <class R>
Field column(std::string_view name, rt::StoredDate R::*member) {
  // A date listed through column is marked as printed only. One that feeds the schedule must go
  // through scheduleDate instead: both calls compile, so the choice in the tables below is the
  // only thing that sets the mark.
  return {name, FieldKind::Date, offsetIn(member), sizeof(rt::StoredDate), DateUse::Printed};
}
// A date whose day number becomes a key of the schedule (see DateUse).
template <class R>
Field scheduleDate(std::string_view name, rt::StoredDate R::*member) {
  return {name, FieldKind::Date, offsetIn(member), sizeof(rt::StoredDate), DateUse::ScheduleKey};
}

// The address that Field::offset counts from: buffer() plus offset is the first byte of the field
// in the live record.
template <class R>
unsigned char* bytesOf(R& record) {
  return reinterpret_cast<unsigned char*>(&record);
}

// The list is built on the first call and never changed afterwards. Table keeps a span over it and
// findField returns pointers into it, so it has to stay a static that is returned by reference.
// Each row pairs a column name with a member by hand; the compiler checks the member's type but
// not that the name belongs to it.
const std::vector<Field>& mspFields() {
  static const std::vector<Field> f = {
      column("EMPLEADO", &MSPRecord::EMPLEADO),
      column("N_PRESTAMO", &MSPRecord::N_PRESTAMO),
      column("DESCRIPCION", &MSPRecord::DESCRIPCION),
      column("F_PRESTAMO", &MSPRecord::F_PRESTAMO),
      column("F_APROBADO", &MSPRecord::F_APROBADO),
      column("CLASE_PRE", &MSPRecord::CLASE_PRE),
      scheduleDate("F_INICIO", &MSPRecord::F_INICIO),
      column("VALOR", &MSPRecord::VALOR),
      column("DEBT_TOTAL", &MSPRecord::DEBT_TOTAL),
      column("PAID_TOTAL", &MSPRecord::PAID_TOTAL),
      column("PLAZO", &MSPRecord::PLAZO),
      column("AMORTIZACION", &MSPRecord::AMORTIZACION),
      column("INT_MODE", &MSPRecord::INT_MODE),
      column("I", &MSPRecord::I),
      column("NONEXEMPT", &MSPRecord::NONEXEMPT),
      column("INT_DAYS", &MSPRecord::INT_DAYS),
      column("INSTALLMENT", &MSPRecord::INSTALLMENT),
      column("FACTOR", &MSPRecord::FACTOR),
      column("DAY_BASIS", &MSPRecord::DAY_BASIS),
      column("FORMAPAGO", &MSPRecord::FORMAPAGO),
  };
  return f;
}

const std::vector<Field>& empFields() {
  static const std::vector<Field> f = {
      column("CODE", &EMPRecord::CODE),
      column("SURNAMES", &EMPRecord::SURNAMES),
      column("NAMES", &EMPRecord::NAMES),
      column("TIPO_NOM", &EMPRecord::TIPO_NOM),
      column("CLASE_NOM", &EMPRecord::CLASE_NOM),
  };
  return f;
}

const std::vector<Field>& cmpFields() {
  static const std::vector<Field> f = {
      column("CODE", &CMPRecord::CODE),
      column("DESCRIPCION", &CMPRecord::DESCRIPCION),
      column("INT_CONCEPT", &CMPRecord::INT_CONCEPT),
      column("INS_CONCEPT", &CMPRecord::INS_CONCEPT),
      column("INS_FLOOR", &CMPRecord::INS_FLOOR),
  };
  return f;
}

// CODE is the key; the divisor and both factors take their kind from the record like any other
// column.
const std::vector<Field>& tnmFields() {
  static const std::vector<Field> f = {
      column("CODE", &TNMRecord::CODE),
      column("INS_DIVISOR", &TNMRecord::INS_DIVISOR),
      column("INS_FACTOR_A", &TNMRecord::INS_FACTOR_A),
      column("INS_FACTOR_B", &TNMRecord::INS_FACTOR_B),
  };
  return f;
}

const std::vector<Field>& fpfFields() {
  static const std::vector<Field> f = {
      column("CODE", &FPFRecord::CODE),
      column("DESCRIPCION", &FPFRecord::DESCRIPCION),
  };
  return f;
}

const std::vector<Field>& cptFields() {
  static const std::vector<Field> f = {
      column("CODE", &CPTRecord::CODE),
      column("DESCRIPCION", &CPTRecord::DESCRIPCION),
  };
  return f;
}

const std::vector<Field>& mamFields() {
  static const std::vector<Field> f = {
      column("CODE", &MAMRecord::CODE),
      column("DESCRIPCION", &MAMRecord::DESCRIPCION),
  };
  return f;
}

// FECHA is a schedule key here, and the table has no primary key, so nothing in this mapping
// identifies a single row.
const std::vector<Field>& libFields() {
  static const std::vector<Field> f = {
      column("EMPLEADO", &LIBRecord::EMPLEADO),
      column("N_PRESTAMO", &LIBRecord::N_PRESTAMO),
      scheduleDate("FECHA", &LIBRecord::FECHA),
      column("CONCEPTO", &LIBRecord::CONCEPTO),
      column("VALOR", &LIBRecord::VALOR),
      column("VALOR_ALT", &LIBRecord::VALOR_ALT),
      column("VAL_POR", &LIBRecord::VAL_POR),
      column("ESTADO", &LIBRecord::ESTADO),
      column("TIPO", &LIBRecord::TIPO),
      column("VALOR_P", &LIBRecord::VALOR_P),
  };
  return f;
}

// Both ends of the period are schedule keys. The year is spelled Ano here and ANO in PCD;
// findField ignores case, so a result column written either way is found in both.
const std::vector<Field>& cprFields() {
  static const std::vector<Field> f = {
      column("TIPO_NOM", &CPRRecord::TIPO_NOM),
      column("CLASE_NOM", &CPRRecord::CLASE_NOM),
      column("Ano", &CPRRecord::Ano),
      column("MES", &CPRRecord::MES),
      column("PERIODO", &CPRRecord::PERIODO),
      scheduleDate("F_INICIAL", &CPRRecord::F_INICIAL),
      scheduleDate("F_FINAL", &CPRRecord::F_FINAL),
  };
  return f;
}

// The first seven columns are the ones kPeriodDeduction names; renaming one means changing both
// places.
const std::vector<Field>& pcdFields() {
  static const std::vector<Field> f = {
      column("TIPO_NOM", &PCDRecord::TIPO_NOM),
      column("CLASE_NOM", &PCDRecord::CLASE_NOM),
      column("EMPLEADO", &PCDRecord::EMPLEADO),
      column("N_PRESTAMO", &PCDRecord::N_PRESTAMO),
      column("ANO", &PCDRecord::ANO),
      column("MES", &PCDRecord::MES),
      column("PERIODO", &PCDRecord::PERIODO),
      column("CAPITAL_OFFSET", &PCDRecord::CAPITAL_OFFSET),
      column("CAPITAL_GROSS", &PCDRecord::CAPITAL_GROSS),
      column("INTEREST", &PCDRecord::INTEREST),
  };
  return f;
}

// Constant-initialised, so usable before this file's dynamic initialisation.
constexpr std::array<std::string_view, 1> kCode = {"CODE"};
// Serves both as the primary key of MSP and as the fields of MSPLLAVE. The key lists hold plain
// names, and nothing here checks them against the field lists.
constexpr std::array<std::string_view, 2> kLoan = {"EMPLEADO", "N_PRESTAMO"};
constexpr std::array<std::string_view, 7> kPeriodDeduction = {
    "TIPO_NOM", "CLASE_NOM", "EMPLEADO", "N_PRESTAMO", "ANO", "MES", "PERIODO"};
// An empty span, used for the tables without a primary key and for a key that keyFieldsOf does not
// know.
constexpr std::span<const std::string_view> kNone{};

// The buffers are reached through functions, not stored addresses, because each thread has its own
// record: the list is built once, by whichever thread comes first, and a stored address would tie
// every thread to that one's buffer. The lambdas capture nothing, which is what lets them become
// plain function pointers.
const std::vector<Table>& tables() {
  // In the order of File.
  static const std::vector<Table> t = {
      {File::MSP, "MSP", mspFields(), kLoan, sizeof(MSPRecord), [] { return bytesOf(MSP); }, [] { clearRecord(MSP); }},
      {File::EMP, "EMP", empFields(), kCode, sizeof(EMPRecord), [] { return bytesOf(EMP); }, [] { clearRecord(EMP); }},
      {File::CMP, "CMP", cmpFields(), kCode, sizeof(CMPRecord), [] { return bytesOf(CMP); }, [] { clearRecord(CMP); }},
      {File::TNM, "TNM", tnmFields(), kCode, sizeof(TNMRecord), [] { return bytesOf(TNM); }, [] { clearRecord(TNM); }},
      {File::FPF, "FPF", fpfFields(), kCode, sizeof(FPFRecord), [] { return bytesOf(FPF); }, [] { clearRecord(FPF); }},
      {File::CPT, "CPT", cptFields(), kCode, sizeof(CPTRecord), [] { return bytesOf(CPT); }, [] { clearRecord(CPT); }},
      {File::LIB, "LIB", libFields(), kNone, sizeof(LIBRecord), [] { return bytesOf(LIB); }, [] { clearRecord(LIB); }},
      {File::CPR, "CPR", cprFields(), kNone, sizeof(CPRRecord), [] { return bytesOf(CPR); }, [] { clearRecord(CPR); }},
      {File::PCD, "PCD", pcdFields(), kPeriodDeduction, sizeof(PCDRecord), [] { return bytesOf(PCD); }, [] { clearRecord(PCD); }},
      {File::MAM, "MAM", mamFields(), kCode, sizeof(MAMRecord), [] { return bytesOf(MAM); }, [] { clearRecord(MAM); }},
  };
  return t;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  // Names of different length are unequal, so a prefix never matches.
  return std::ranges::equal(a, b, [](char x, char y) {
    // The casts matter: tolower is undefined for a negative char, which a byte above 127 can be
    // where char is signed.
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

// The file's numeric value is the row index, so a file added to the enum needs its row at the same
// place: LIB is the seventh row and is found only while File::LIB is 6. A value past the last row
// makes at() throw std::out_of_range.
const Table& tableOf(File file) { return tables().at(static_cast<std::size_t>(file)); }

std::span<const Table> allTables() { return tables(); }

// The fields come in key order, and values for a key must be given in that same order. For
// MSPLLAVE that is EMPLEADO, then N_PRESTAMO.
KeyFields keyFieldsOf(Key key) {
  switch (key) {
    case Key::MSPLLAVE: return {File::MSP, kLoan};
    case Key::EMPLLAVE: return {File::EMP, kCode};
    case Key::CMPLLAVE: return {File::CMP, kCode};
    case Key::TNMLLAVE: return {File::TNM, kCode};
    case Key::FPFLLAVE: return {File::FPF, kCode};
    case Key::CPTLLAVE: return {File::CPT, kCode};
    case Key::PCDLLAVE: return {File::PCD, kPeriodDeduction};
    case Key::MAMLLAVE: return {File::MAM, kCode};
  }
  // Reached only by a value outside the cases above; the empty field list, not the file, tells
  // that there is no key.
  return {File::MSP, kNone};
}

// The pointer leads into a static list and stays valid for the rest of the program. The search is
// linear and the first match wins.
const Field* findField(const Table& table, std::string_view column) {
  for (const Field& f : table.fields)
    if (equalIgnoringCase(f.name, column)) return &f;
  return nullptr;
}

}  // namespace payroll::data::detail
