// What came of one statement call, told once for every program: the
// outcome from the response, the fault and the stops gone on from, the
// exit status of `lnstm print` from the outcome, and the call itself
// (globals cleared before, stops counted during).
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <string>

#include "payroll/records/records.h"
#include "programs/call/exit_status.h"
#include "programs/call/statement_call.h"
#include "programs/host/print_command.h"
#include "runtime/windows/windows.h"

namespace {

using app::CallOutcome;
using payroll::CallFault;

struct CallCase {
  const char* name;
  std::uint8_t response;
  CallFault fault;
  bool wentOnAfterStop;
  CallOutcome outcome;
  int exitStatus;
};

class CallResults : public ::testing::TestWithParam<CallCase> {};

TEST_P(CallResults, OneOutcomeAndOneExitStatusPerCall) {
  const CallCase& c = GetParam();
  const CallOutcome outcome = app::outcomeOfCall(c.response, c.fault, c.wentOnAfterStop);
  EXPECT_EQ(outcome, c.outcome);
  EXPECT_EQ(app::exitStatusOf(outcome), c.exitStatus);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, CallResults,
    ::testing::Values(
        CallCase{"Produced", 1, CallFault::None, false, CallOutcome::Produced, app::kExitProduced},
        CallCase{"OutputFailed", 1, CallFault::Output, false, CallOutcome::OutputFailed, app::kExitOutputFailed},
        // A data fault is told only by a call that ended.
        CallCase{"ProducedWithDataFault", 1, CallFault::Data, false, CallOutcome::Produced, app::kExitProduced},
        CallCase{"EndedEarly", 2, CallFault::None, false, CallOutcome::EndedEarly, app::kExitEndedEarly},
        CallCase{"EndedOnData", 2, CallFault::Data, false, CallOutcome::DataFailure, app::kExitDataFailure},
        CallCase{"EndedWithOutputFault", 2, CallFault::Output, false, CallOutcome::EndedEarly,
                 app::kExitEndedEarly},
        // Went on after a refused SQL statement: whatever it did, on part of its data.
        CallCase{"ProducedAfterStop", 1, CallFault::None, true, CallOutcome::DataFailure, app::kExitDataFailure},
        CallCase{"OutputFailedAfterStop", 1, CallFault::Output, true, CallOutcome::DataFailure,
                 app::kExitDataFailure},
        CallCase{"EndedEarlyAfterStop", 2, CallFault::None, true, CallOutcome::DataFailure, app::kExitDataFailure},
        CallCase{"NoResponse", 0, CallFault::None, false, CallOutcome::NotRun, app::kExitFailure},
        CallCase{"NoResponseAfterStop", 0, CallFault::None, true, CallOutcome::NotRun, app::kExitFailure},
        CallCase{"UnknownResponse", 3, CallFault::None, false, CallOutcome::NotRun, app::kExitFailure}),
    [](const ::testing::TestParamInfo<CallCase>& param) { return std::string(param.param.name); });

TEST(CallResults, NeverCalledIsAFailureOfTheCommand) {
  EXPECT_EQ(app::exitStatusOf(CallOutcome::NotRun), app::kExitFailure);
  EXPECT_EQ(app::exitStatusOf(CallOutcome::Cancelled), app::kExitFailure);
}

class CallModule : public ::testing::Test {
 protected:
  void SetUp() override {
    rt::setInteractive(false);
    rt::setStopAnswer(rt::StopAnswer::Continue);
  }
  void TearDown() override {
    rt::setStopAnswer(rt::StopAnswer::EndApplication);
    payroll::GlobalResponse = 0;
    payroll::GlobalFault = CallFault::None;
    payroll::GlobalFigures = {};
  }
};

// A module that tells nothing has neither produced this statement nor
// printed it, whatever the call before it on the thread left.
TEST_F(CallModule, WhatAnEarlierCallLeftIsNotThisCallsResult) {
  payroll::GlobalResponse = 1;
  payroll::GlobalFigures.pages = 7;
  payroll::GlobalFigures.printed = true;
  EXPECT_EQ(app::callModule([] {}), CallOutcome::NotRun);
  EXPECT_EQ(payroll::GlobalFigures.pages, 0);
  EXPECT_FALSE(payroll::GlobalFigures.printed);
}

TEST_F(CallModule, AStopGoneOnFromDuringTheCallIsADataFailure) {
  struct Case {
    const char* name;
    bool stops;
    CallOutcome outcome;
  };
  for (const Case& c : {Case{"without a stop", false, CallOutcome::Produced},
                        Case{"after a stop gone on from", true, CallOutcome::DataFailure}}) {
    SCOPED_TRACE(c.name);
    const CallOutcome outcome = app::callModule([&c] {
      if (c.stops) rt::stop("Error en la sentencia SQL");
      payroll::GlobalResponse = 1;
    });
    EXPECT_EQ(outcome, c.outcome);
  }
}

// A stop before the call (another statement's) is not this call's.
TEST_F(CallModule, CountsOnlyTheStopsOfItsOwnCall) {
  const rt::ThreadStopCount outer;
  rt::stop("Error en la sentencia SQL");
  EXPECT_EQ(app::callModule([] { payroll::GlobalResponse = 1; }), CallOutcome::Produced);
  EXPECT_EQ(outer.goneOn(), 1);
}

// The desk's session tells what the command's exit status tells: a
// statement that went on after a refused SQL statement is a failure on the
// database in both, and what the call showed is kept with it.
TEST_F(CallModule, TheDesksSessionTellsWhatTheCommandsStatusTells) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string db = dir.filePath("demo.sqlite").toStdString();
  host::initDatabase(db, /*withDemo=*/true);
  struct Case {
    const char* name;
    std::function<void()> procedure;
    CallOutcome outcome;
    int exitStatus;
    const char* shown;
  };
  const Case cases[] = {
      {"produced", [] { payroll::GlobalResponse = 1; }, CallOutcome::Produced, app::kExitProduced, ""},
      {"produced after a stop",
       [] {
         rt::stop("Error en la sentencia SQL");
         payroll::GlobalResponse = 1;
       },
       CallOutcome::DataFailure, app::kExitDataFailure, "Error en la sentencia SQL"},
      {"ended early", [] { payroll::GlobalResponse = 2; }, CallOutcome::EndedEarly, app::kExitEndedEarly, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app::StatementSession session(db, c.procedure);
    const app::StatementResult r = session.print({"1001", "P-2021-001", std::nullopt, "Empresa", "usuario"});
    EXPECT_EQ(r.outcome, c.outcome) << r.message;
    EXPECT_EQ(app::exitStatusOf(r.outcome), c.exitStatus);
    EXPECT_NE(r.message.find(c.shown), std::string::npos) << r.message;
  }
}

}  // namespace
