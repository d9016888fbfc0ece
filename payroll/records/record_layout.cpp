// Compile-time check of the record layouts: every field the statement uses
// must lie at the offset, and have the width, that the data files define.
#include <cstddef>

#include "payroll/records/records.h"

namespace payroll {
namespace {

// Expands to two asserts because each catches what the other misses: a field that grows at the
// expense of the reserved bytes after it keeps its offset, and one that is pushed along keeps its
// width. The last assert has no semicolon, so each use supplies it.
#define FIELD_AT(rec, field, offset, size)                                   \
  static_assert(offsetof(rec, field) == (offset), #rec "." #field " moved"); \
  static_assert(sizeof(rec::field) == (size), #rec "." #field " resized")

FIELD_AT(MSPRecord, EMPLEADO, 0, 21);
FIELD_AT(MSPRecord, N_PRESTAMO, 21, 13);
FIELD_AT(MSPRecord, DESCRIPCION, 34, 31);
FIELD_AT(MSPRecord, F_PRESTAMO, 65, 4);
FIELD_AT(MSPRecord, F_APROBADO, 69, 4);
FIELD_AT(MSPRecord, CLASE_PRE, 73, 5);
FIELD_AT(MSPRecord, F_INICIO, 78, 4);
// 82 is not a multiple of 8, so this holds only while Real has an alignment of 1; an aligned
// 8-byte member would be padded to 88 and shift all that follows.
FIELD_AT(MSPRecord, VALOR, 82, 8);
FIELD_AT(MSPRecord, DEBT_TOTAL, 90, 8);
FIELD_AT(MSPRecord, PAID_TOTAL, 98, 8);
FIELD_AT(MSPRecord, PLAZO, 106, 4);
FIELD_AT(MSPRecord, AMORTIZACION, 110, 4);
// AMORTIZACION ends at 110 + 4 = 114; the 13 reserved bytes after it bring INT_MODE to 127.
FIELD_AT(MSPRecord, INT_MODE, 127, 2);
FIELD_AT(MSPRecord, I, 129, 8);
FIELD_AT(MSPRecord, NONEXEMPT, 137, 8);
FIELD_AT(MSPRecord, INT_DAYS, 145, 4);
FIELD_AT(MSPRecord, INSTALLMENT, 167, 8);
FIELD_AT(MSPRecord, FACTOR, 175, 8);
FIELD_AT(MSPRecord, DAY_BASIS, 185, 2);
FIELD_AT(MSPRecord, FORMAPAGO, 187, 17);

FIELD_AT(EMPRecord, CODE, 0, 21);
FIELD_AT(EMPRecord, SURNAMES, 21, 161);
FIELD_AT(EMPRecord, NAMES, 182, 213);
FIELD_AT(EMPRecord, TIPO_NOM, 395, 5);
static_assert(offsetof(EMPRecord, CLASE_NOM) == 400, "EMPRecord.CLASE_NOM moved");
// A lower bound, not an exact width: the record declares 11 bytes, against 5 in
// PCDRecord.CLASE_NOM.
static_assert(sizeof(EMPRecord::CLASE_NOM) > 5, "EMPRecord.CLASE_NOM must hold more than PCD's 4");

FIELD_AT(CMPRecord, CODE, 0, 5);
FIELD_AT(CMPRecord, DESCRIPCION, 5, 31);
// The upper bound is the room before the next field: 46 + 23 = 69, where INS_CONCEPT starts.
static_assert(offsetof(CMPRecord, INT_CONCEPT) == 46 && sizeof(CMPRecord::INT_CONCEPT) <= 23);
static_assert(offsetof(CMPRecord, INS_CONCEPT) == 69 && sizeof(CMPRecord::INS_CONCEPT) <= 13);
FIELD_AT(CMPRecord, INS_FLOOR, 82, 8);

FIELD_AT(TNMRecord, CODE, 0, 5);
FIELD_AT(TNMRecord, INS_DIVISOR, 36, 8);
FIELD_AT(TNMRecord, INS_FACTOR_A, 44, 8);
FIELD_AT(TNMRecord, INS_FACTOR_B, 52, 8);

FIELD_AT(FPFRecord, CODE, 0, 17);
FIELD_AT(FPFRecord, DESCRIPCION, 17, 31);

FIELD_AT(CPTRecord, CODE, 0, 5);
static_assert(offsetof(CPTRecord, DESCRIPCION) == 5 && sizeof(CPTRecord::DESCRIPCION) > 31);

FIELD_AT(MAMRecord, DESCRIPCION, 13, 21);

FIELD_AT(LIBRecord, FECHA, 43, 4);
// At most 7 bytes fit here, as 57 + 7 = 64 is where VALOR starts.
static_assert(offsetof(LIBRecord, CONCEPTO) == 57 && sizeof(LIBRecord::CONCEPTO) <= 7);
FIELD_AT(LIBRecord, VALOR, 64, 8);
FIELD_AT(LIBRecord, VALOR_ALT, 72, 8);
FIELD_AT(LIBRecord, VAL_POR, 80, 2);
FIELD_AT(LIBRecord, ESTADO, 82, 2);
FIELD_AT(LIBRecord, TIPO, 84, 2);
FIELD_AT(LIBRecord, VALOR_P, 86, 8);

FIELD_AT(CPRRecord, Ano, 10, 5);
FIELD_AT(CPRRecord, MES, 15, 3);
// The width is not asserted here, but F_INICIAL at 203 moves if PERIODO alone is resized.
static_assert(offsetof(CPRRecord, PERIODO) == 18);
FIELD_AT(CPRRecord, F_INICIAL, 203, 4);
FIELD_AT(CPRRecord, F_FINAL, 207, 4);

FIELD_AT(PCDRecord, TIPO_NOM, 0, 5);
FIELD_AT(PCDRecord, CLASE_NOM, 5, 5);
FIELD_AT(PCDRecord, EMPLEADO, 10, 21);
FIELD_AT(PCDRecord, N_PRESTAMO, 31, 13);
FIELD_AT(PCDRecord, ANO, 70, 5);
FIELD_AT(PCDRecord, MES, 75, 3);
FIELD_AT(PCDRecord, PERIODO, 78, 3);
FIELD_AT(PCDRecord, CAPITAL_OFFSET, 89, 8);
FIELD_AT(PCDRecord, CAPITAL_GROSS, 97, 8);
// Nothing follows INTEREST, so only the width assert notices a resize.
FIELD_AT(PCDRecord, INTEREST, 105, 8);

#undef FIELD_AT

}  // namespace
}  // namespace payroll
