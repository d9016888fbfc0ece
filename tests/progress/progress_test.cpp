// The thermometer through the phases of a statement, and the progress
// window in its Qt and its text form.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <cstdint>

#include "runtime/windows/windows.h"
#include "statement/procedure/statement.h"
#include "statement/progress/progress_window.h"
#include "statement/progress/thermometer.h"

namespace {

using lnstm::ProgressWindow;
using lnstm::Statement;

TEST(ThermometerPercent, DividesFirstAndDropsTheFraction) {
  struct Case { std::int32_t done, total; int pct; };
  const Case cases[] = {
      {29, 100, 29},      // binary floating point would give 28
      {57, 100, 57},
      {2, 3, 66},         // dropped, not rounded
      {1, 3, 33},
      {1, 1000, 0},
      {7, 7, 100},
      {0, 0, 0},          // no steps: stays 0
      {5, 0, 0},
      {5, -3, 0},
      {8, 7, 100},        // held at 100
      {1000, 1, 100},     // never wraps in the byte it is kept in
      {2147483647, 2147483647, 100},
  };
  for (const auto& c : cases)
    EXPECT_EQ(lnstm::thermometerPercent(c.done, c.total), c.pct) << c.done << " of " << c.total;
}

struct Phases : ::testing::Test {
  void SetUp() override {
    rt::setInteractive(false);
    s.progress().OpenProgress();
  }
  // A phase as the procedure starts it, then `steps` steps.
  long runPhase(std::int32_t total, std::int32_t steps) {
    s.progress().StartPhase(total);
    const long before = s.progress().window().redrawCount();
    for (std::int32_t i = 0; i < steps; ++i) s.progress().AdvanceProgress();
    return s.progress().window().redrawCount() - before;
  }
  Statement s;
};

TEST_F(Phases, OpensAtZeroWithThePrintingTitle) {
  EXPECT_TRUE(s.progress().window().isOpen());
  EXPECT_EQ(s.progress().locals().PCT_SHOWN, 0);
  EXPECT_EQ(s.progress().window().title(), "Generando Reporte");
}

TEST_F(Phases, ShowThePercentageOfEachPhase) {
  struct Case { std::int32_t total, steps; int pct; long redraws; };
  const Case cases[] = {
      {0, 50, 0, 0},              // nothing to count against: stays 0, never redrawn
      {100, 29, 29, 29},
      {3, 2, 66, 2},
      {7, 20, 100, 7},            // past 100 the steps only count
      {100000, 100500, 100, 100}, // one redraw per percent, however many steps
      {1, 1, 100, 1},
  };
  for (const auto& c : cases) {
    Statement fresh;
    fresh.progress().OpenProgress();
    fresh.progress().StartPhase(c.total);
    for (std::int32_t i = 0; i < c.steps; ++i) fresh.progress().AdvanceProgress();
    SCOPED_TRACE(testing::Message() << c.steps << " of " << c.total);
    EXPECT_EQ(fresh.progress().locals().RECS_CYCLE, c.steps);
    EXPECT_EQ(fresh.progress().locals().PCT, c.pct);
    EXPECT_EQ(fresh.progress().locals().PCT_SHOWN, c.pct);
    EXPECT_EQ(fresh.progress().window().redrawCount(), c.redraws);
    EXPECT_LE(fresh.progress().window().redrawCount(), 101);
  }
}

TEST_F(Phases, TheNextPhaseStartsWhereTheBarStands) {
  EXPECT_EQ(runPhase(40, 45), 40);
  EXPECT_EQ(s.progress().locals().PCT_SHOWN, 100);

  // The printing phase: PCT back to 0 while the bar still shows 100 ...
  s.progress().StartPhase(1000);
  EXPECT_EQ(s.progress().locals().PCT_SHOWN, 100);
  // ... until a step computes another value.
  const long before = s.progress().window().redrawCount();
  s.progress().AdvanceProgress();
  EXPECT_EQ(s.progress().locals().PCT, 0);
  EXPECT_EQ(s.progress().locals().PCT_SHOWN, 0);
  EXPECT_EQ(s.progress().window().redrawCount() - before, 1);
  for (int i = 1; i < 1000; ++i) s.progress().AdvanceProgress();
  EXPECT_EQ(s.progress().locals().PCT_SHOWN, 100);
  EXPECT_EQ(s.progress().window().redrawCount() - before, 101);  // 0, then 1..100
}

TEST_F(Phases, APhaseAtOneHundredStaysThereIntoTheNextWithTheSameTotal) {
  runPhase(10, 10);
  // Next phase of the same size: its first step computes 10, not 100.
  EXPECT_EQ(runPhase(10, 1), 1);
  EXPECT_EQ(s.progress().locals().PCT_SHOWN, 10);
}

TEST(TextForm, WritesNothingWhenStandardErrorIsNotATerminal) {
  rt::setInteractive(false);
  std::uint8_t pct = 0;
  testing::internal::CaptureStderr();  // a file, not a terminal
  {
    ProgressWindow w(pct);
    w.open();
    w.setTitle("Buscando Libranza");
    pct = 50;
    w.redraw();
    w.close();
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

struct QtForm : ::testing::Test {
  void SetUp() override { rt::setInteractive(true); }
  void TearDown() override { rt::setInteractive(false); }
};

TEST_F(QtForm, TheBarShowsTheBoundVariableAfterRedraw) {
  std::uint8_t pct = 0;
  ProgressWindow w(pct);
  EXPECT_EQ(w.widget(), nullptr);  // prepared, not shown
  w.open();
  QWidget* window = w.widget();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Progress..."));
  auto* bar = window->findChild<QProgressBar*>(QStringLiteral("PROGRESS:THERMOMETER"));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 100);

  pct = 42;
  EXPECT_EQ(bar->value(), 0);  // the variable alone does not move the bar
  w.redraw();
  EXPECT_EQ(bar->value(), 42);
  pct = 100;
  w.redraw();
  EXPECT_EQ(bar->value(), 100);
}

TEST_F(QtForm, TitleAndTextsAreConvertedAndTheWindowStaysUp) {
  std::uint8_t pct = 0;
  ProgressWindow w(pct);
  w.open();
  w.setTitle("Generando Compromisos \xF1");
  w.setText(ProgressWindow::Control::UserString, "Pr\xE9stamo");
  QWidget* window = w.widget();
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Generando Compromisos ñ"));
  auto* user = window->findChild<QLabel*>(QStringLiteral("PROGRESS:USERSTRING"));
  auto* pctText = window->findChild<QLabel*>(QStringLiteral("PROGRESS:PCTTEXT"));
  ASSERT_NE(user, nullptr);
  ASSERT_NE(pctText, nullptr);
  EXPECT_EQ(user->text(), QStringLiteral("Préstamo"));
  EXPECT_TRUE(pctText->text().isEmpty());

  auto* cancel = window->findChild<QPushButton*>(QStringLiteral("PROGRESS:CANCEL"));
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
  cancel->click();
  EXPECT_FALSE(window->close());  // the statement releases it, not the user
  EXPECT_TRUE(window->isVisible());
}

}  // namespace
