// The names the printing and the layout of the statement share: the bands
// the printing prints by name, and the pictures of the report variables,
// which the printing formats and reads back and the layout shows.
#pragma once

#include <string_view>

namespace lnstm {

namespace bands {
inline constexpr std::string_view kPageHeader = "PageHeader";
inline constexpr std::string_view kEmployee = "EmployeeBand";
inline constexpr std::string_view kLoan = "LoanBand";
inline constexpr std::string_view kSchedule = "ScheduleBand";
inline constexpr std::string_view kClosing = "ClosingBand";
inline constexpr std::string_view kPageFooter = "PageFooter";
}  // namespace bands

// A total is read back by the picture it was formatted with, so the two
// must never differ: each report variable has its picture here only.
namespace pictures {
inline constexpr std::string_view kExempt = "n9";               // RPT.VLR_EXC
inline constexpr std::string_view kAmountToPay = "n11";         // RPT.VALOR
inline constexpr std::string_view kCapitalTotal = "n12b";       // RPT.V_KT
inline constexpr std::string_view kInterestTotal = "n11b";      // RPT.V_IT
inline constexpr std::string_view kInsuranceTotal = "n11b";     // RPT.V_ST
inline constexpr std::string_view kInstallmentTotal = "n13b";   // RPT.VTOTAL
inline constexpr std::string_view kInstallment = "n12b";        // RPT.CUOTA
}  // namespace pictures

}  // namespace lnstm
