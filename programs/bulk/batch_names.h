// The names of the files a run of statements writes into a folder, the
// same whether the desk or lnstm print-all runs it: "Disco" writes
// <employee>_<loan>.pdf, "MetaFile" the pages <employee>_<loan>/estado001.wmf…
// and their index <employee>_<loan>/estado.wsy. The codes are made safe for
// a file name (payroll::safeFileName); two loans whose names would meet
// (case aside) get "_2", "_3"… rather than one replacing the other.
#pragma once

#include <QString>

#include <vector>

#include "payroll/data/loan_selection.h"

namespace app::bulk {

enum class BatchFormat { Pdf, PageImages };  // "Disco", "MetaFile"

// Any character other than a letter, a digit, '-' and '_' becomes '_'.
QString safeFileName(const QString& code);

// The output base of each loan, in the order given, relative to the
// folder: the PDF file or the pages' base path.
std::vector<QString> outputNames(BatchFormat format, const std::vector<payroll::data::LoanKey>& loans);

// The same in `folder`.
std::vector<QString> outputBases(const QString& folder, BatchFormat format,
                                 const std::vector<payroll::data::LoanKey>& loans);

}  // namespace app::bulk
