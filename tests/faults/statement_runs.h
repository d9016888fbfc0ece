// The statement runs of the output tests of tests/faults: a demo database
// made once per test program, the command line that prints one of its
// loans, and what a run must have said.
#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <mutex>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/faults/child_run.h"

namespace lnstm::faults {

// The statement keeps output paths of at most 60 characters, so the
// scratch folders have short names.
inline QString shortScratchTemplate() {
  const QString temp = QDir::tempPath();
  return (temp.size() > 20 ? QStringLiteral("/tmp") : temp) + QStringLiteral("/lnf-XXXXXX");
}

// The sample database of `lnstm init-demo`, made the first time it is
// asked for and kept for the test program's life; cases copy it.
inline const fs::path& demoDatabase() {
  static QTemporaryDir folder(shortScratchTemplate());
  static fs::path made;
  static std::once_flag once;
  std::call_once(once, [] {
    const fs::path at(folder.path().toStdString());
    ChildRun child(at);
    const Outcome r = child.run({"init-demo", (at / "demo.sqlite").string()});
    if (!r.exited || r.status != 0) throw std::runtime_error("lnstm init-demo failed: " + r.describe());
    made = at / "demo.sqlite";
  });
  return made;
}

// Demo loans: one of two pages, one of one.
struct DemoLoan {
  std::string employee, loan;
};
inline const DemoLoan kTwoPages{"1001", "P-2021-001"};
inline const DemoLoan kOnePage{"1003", "P-2022-001"};

inline std::vector<std::string> printArgs(const std::string& db, const DemoLoan& loan, const std::string& dest,
                                          const fs::path& out) {
  std::vector<std::string> args{"print", "--db", db, "--employee", loan.employee, "--loan", loan.loan,
                                "--batch", "--dest", dest, "--out", out.string()};
  if (dest == "Disco") args.insert(args.end(), {"--preview", "print"});
  return args;
}

inline ::testing::AssertionResult endedWith(const Outcome& r, int status) {
  if (r.exited && r.status == status) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected exit " << status << ", got " << r.describe();
}

// One line on standard error holding every pattern (in any case).
inline ::testing::AssertionResult saysOneLine(const Outcome& r, const std::vector<std::string>& patterns) {
  const std::string& e = r.err;
  if (e.empty() || e.back() != '\n' || std::count(e.begin(), e.end(), '\n') != 1)
    return ::testing::AssertionFailure() << "not one line of message on stderr: " << r.describe();
  for (const std::string& p : patterns)
    if (!std::regex_search(e, std::regex(p, std::regex::icase)))
      return ::testing::AssertionFailure() << "the message does not name /" << p << "/: " << r.describe();
  return ::testing::AssertionSuccess();
}

// The hidden temporary names of new files (runtime/files/new_file.h) in a
// folder: there should be none once a run has ended.
inline std::vector<std::string> temporariesIn(const fs::path& folder) {
  static const std::regex temporary(R"(\.lnstm-[A-Za-z0-9]{6}\.tmp)");
  std::vector<std::string> found;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
    if (std::regex_match(entry.path().filename().string(), temporary)) found.push_back(entry.path().string());
  return found;
}

}  // namespace lnstm::faults
