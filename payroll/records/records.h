// The payroll records and globals the loan statement reads and writes.
//
// Each file of the payroll application has one record buffer per thread:
// a fixed-layout block whose fields lie at the byte offsets the data files
// define. The statement reads and writes the fields in place and the report
// binds some of them directly. Fields the statement does not use are kept
// as reserved bytes so that every used field sits at its offset; the
// static_asserts in record_layout.cpp fail the build if one moves.
//
// The buffers, GlobalRequest and GlobalResponse exist once per thread; the
// GLO globals and the SYF print settings once per process. All of them are
// defined in the application's shared library (libpayroll); the statement
// module only declares them.
//
// GLO and SYF are shared by every thread, so a call of the statement never
// works on them directly: it takes its own copies when it starts, works on
// those, and publishes what it sets (the print date and time, the device
// chosen) back to GLO and SYF under lockGlobals(). A host whose calls run
// on more than one thread reads and writes GLO and SYF under that lock too.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "runtime/dates/day_number.h"
#include "runtime/text/fixed_text.h"
#include "runtime/values/stored.h"

// Exported from libpayroll even when the including target hides its own
// symbols (the statement module does).
#define PAYROLL_API __attribute__((visibility("default")))

namespace payroll {

using rt::Byte;
using rt::CString;
using rt::Long;
using rt::Real;
using rt::Short;
using rt::StoredDate;
using rt::String;

template <std::size_t N>
using Reserved = unsigned char[N];

// Loan master: the loan to print, filled by the host.
struct MSPRecord {
  CString<21> EMPLEADO;      //   0
  CString<13> N_PRESTAMO;    //  21
  CString<31> DESCRIPCION;   //  34
  StoredDate F_PRESTAMO;     //  65
  StoredDate F_APROBADO;     //  69
  CString<5> CLASE_PRE;      //  73
  StoredDate F_INICIO;       //  78
  Real VALOR;                //  82
  Real DEBT_TOTAL;           //  90
  Real PAID_TOTAL;           //  98
  Long PLAZO;                // 106
  Long AMORTIZACION;         // 110
  Reserved<13> reserved114{};
  CString<2> INT_MODE;       // 127
  Real I;                    // 129
  Real NONEXEMPT;            // 137
  Long INT_DAYS;             // 145
  Reserved<18> reserved149{};
  Real INSTALLMENT;          // 167
  Real FACTOR;               // 175
  Reserved<2> reserved183{};
  CString<2> DAY_BASIS;      // 185
  CString<17> FORMAPAGO;     // 187
};

// Employee.
struct EMPRecord {
  CString<21> CODE;          //   0
  CString<161> SURNAMES;     //  21
  CString<213> NAMES;        // 182
  CString<5> TIPO_NOM;       // 395
  CString<11> CLASE_NOM;     // 400
};

// Loan class.
struct CMPRecord {
  CString<5> CODE;           //   0
  CString<31> DESCRIPCION;   //   5
  Reserved<10> reserved36{};
  CString<23> INT_CONCEPT;   //  46
  CString<13> INS_CONCEPT;   //  69
  Real INS_FLOOR;            //  82
};

// Payroll type.
struct TNMRecord {
  CString<5> CODE;           //   0
  Reserved<31> reserved5{};
  Real INS_DIVISOR;          //  36
  Real INS_FACTOR_A;         //  44
  Real INS_FACTOR_B;         //  52
};

// Payment form.
struct FPFRecord {
  CString<17> CODE;          //   0
  CString<31> DESCRIPCION;   //  17
};

// Payroll concept.
struct CPTRecord {
  CString<5> CODE;           //   0
  CString<41> DESCRIPCION;   //   5
};

// The record whose description the page header prints; its key is CODE.
struct MAMRecord {
  CString<13> CODE;          //   0
  CString<21> DESCRIPCION;   //  13
};

// Loan ledger: one movement of a loan.
struct LIBRecord {
  CString<21> EMPLEADO;      //   0
  CString<13> N_PRESTAMO;    //  21
  Reserved<9> reserved34{};
  StoredDate FECHA;          //  43
  Reserved<10> reserved47{};
  CString<7> CONCEPTO;       //  57
  Real VALOR;                //  64
  Real VALOR_ALT;            //  72
  CString<2> VAL_POR;        //  80
  CString<2> ESTADO;         //  82
  CString<2> TIPO;           //  84
  Real VALOR_P;              //  86
};

// Payroll calendar: one payroll period.
struct CPRRecord {
  CString<5> TIPO_NOM;       //   0
  CString<5> CLASE_NOM;      //   5
  CString<5> Ano;            //  10
  CString<3> MES;            //  15
  CString<3> PERIODO;        //  18
  Reserved<182> reserved21{};
  StoredDate F_INICIAL;      // 203
  StoredDate F_FINAL;        // 207
};

// Per-period deduction made by payroll for a loan.
struct PCDRecord {
  CString<5> TIPO_NOM;       //   0
  CString<5> CLASE_NOM;      //   5
  CString<21> EMPLEADO;      //  10
  CString<13> N_PRESTAMO;    //  31
  Reserved<26> reserved44{};
  CString<5> ANO;            //  70
  CString<3> MES;            //  75
  CString<3> PERIODO;        //  78
  Reserved<8> reserved81{};
  Real CAPITAL_OFFSET;       //  89
  Real CAPITAL_GROSS;        //  97
  Real INTEREST;             // 105
};

// Clearing a buffer: texts blank, numbers and dates zero.
template <class Record>
void clearRecord(Record& r) { r = Record{}; }

// Application globals, once per process (GLO) and once per call.
struct Globals {
  CString<101> EMPRESA;      // company name, set by the host
  CString<31> USUARIO;       // user name, set by the host
  std::int32_t FECHA = 0;    // print date (day number), set by the statement
  std::int32_t HORA = 0;     // print time, set by the statement
};

// Print settings filled by the output-device dialog, once per process
// (SYF) and once per call.
struct PrintSettings {
  String<25> PROCESO;        // blank after the dialog: the user abandoned it
  String<9> DESTINO;         // "Disco", "MetaFile" or a printer destination
  String<30> SAVPRINTER;     // printer device to return to
  CString<31> GENPRINT;      // printer device used for disk output
  String<60> TMPFILE;        // base path of the output files
  std::int16_t NCOPIAS = 1;  // number of copies
  std::uint8_t SLCFONT = 0;  // not 0: override the report's font
  String<20> TYPEFACE;       // typeface of the override
  std::int32_t FONTSIZE = 0;   // points
  std::int32_t FONTCOLOR = 0;  // 0x00BBGGRR
  std::int32_t FONTSTYLE = 0;  // weight (100..900) plus the flags below
  // The parts of FONTSTYLE: the weight in the low twelve bits, then one
  // flag each for italic, underline and strike-out.
  static constexpr std::int32_t kFontWeightBits = 0x0FFF;
  static constexpr std::int32_t kFontItalic = 0x1000;
  static constexpr std::int32_t kFontUnderline = 0x2000;
  static constexpr std::int32_t kFontStrikeOut = 0x4000;
  std::uint8_t LANDSCAPE = 0;  // not 0: print landscape
};

// The buffers of the calling thread.
PAYROLL_API extern thread_local MSPRecord MSP;
PAYROLL_API extern thread_local EMPRecord EMP;
PAYROLL_API extern thread_local CMPRecord CMP;
PAYROLL_API extern thread_local TNMRecord TNM;
PAYROLL_API extern thread_local FPFRecord FPF;
PAYROLL_API extern thread_local CPTRecord CPT;
PAYROLL_API extern thread_local MAMRecord MAM;
PAYROLL_API extern thread_local LIBRecord LIB;
PAYROLL_API extern thread_local CPRRecord CPR;
PAYROLL_API extern thread_local PCDRecord PCD;

PAYROLL_API extern thread_local std::uint8_t GlobalRequest;
PAYROLL_API extern thread_local std::uint8_t GlobalResponse;

// Why a call's outcome is not the plain one GlobalResponse gives, for a
// host that must tell the cases apart (the lnstm command's exit status).
// The module sets it to None when a call starts. Data: the call ended
// (GlobalResponse 2) because the database failed or a record held a value
// its column cannot hold. Output: the statement was produced
// (GlobalResponse 1) but printing it, writing its file ("Disco") or
// exporting its pages ("MetaFile") failed.
enum class CallFault : std::uint8_t { None = 0, Data = 1, Output = 2 };
PAYROLL_API extern thread_local CallFault GlobalFault;

// What the statement of a call came to, for a host that lists the
// statements it produced (lnstm print-all's manifest): its pages, its
// schedule lines (the installments printed, the opening balance line
// aside) and the amount to pay it shows, in whole units (none when the
// amount overflowed its picture), and whether the preview was answered
// "print" (the pages sent to the printer, or to the "Disco" file; left,
// nothing was printed, and only "MetaFile" pages were written). The module
// clears it when a call starts and fills it as the statement is printed;
// it means something only when GlobalResponse is 1.
struct CallFigures {
  std::int32_t pages = 0;
  std::int32_t lines = 0;
  std::optional<std::int64_t> totalToPay;
  bool printed = false;
};
PAYROLL_API extern thread_local CallFigures GlobalFigures;

PAYROLL_API extern Globals GLO;
PAYROLL_API extern PrintSettings SYF;

// The lock of GLO and SYF (one for both), held while it lives.
[[nodiscard]] PAYROLL_API std::unique_lock<std::mutex> lockGlobals();

// The print settings the call running on this thread works on, which the
// output-device dialog fills; nullptr when no call runs on this thread.
PAYROLL_API PrintSettings* callSettings();

// Makes `settings` the calling thread's call settings for as long as it
// lives (a call of the statement holds one); the previous ones, if any,
// come back when it goes.
class PAYROLL_API CallSettingsScope {
 public:
  explicit CallSettingsScope(PrintSettings& settings);
  ~CallSettingsScope();
  CallSettingsScope(const CallSettingsScope&) = delete;
  CallSettingsScope& operator=(const CallSettingsScope&) = delete;

 private:
  PrintSettings* previous_;
};

}  // namespace payroll
