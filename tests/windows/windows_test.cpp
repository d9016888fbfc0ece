// The message box and the stop operation in both forms, and the rule that
// keeps Qt windows to the QApplication's thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "runtime/windows/windows.h"
#include "tests/support/modal.h"

namespace {

using lnstm::test::whenModalShown;

// Runs the message box and the stop operation in batch form, reading what they say from standard
// error or a ThreadMessages sink, and in Qt form, where a callback reads the box and clicks one of
// its buttons. The callback has to be registered with whenModalShown before the call under test,
// which does not return until the box is closed. Interactive mode, the stop answer and the end
// handler outlive a single test, so the fixtures and tests set them again before or after use.
// Buttons are looked up by their visible label, and a missing label gives a null pointer that the
// caller checks.
QPushButton* buttonWithText(QMessageBox* box, const QString& text) {
  for (QAbstractButton* b : box->buttons())
    if (b->text() == text) return qobject_cast<QPushButton*>(b);
  return nullptr;
}

// SetUp turns interactive mode off even when an earlier test left it on, as the thread test below
// does. TearDown restores the stop answer even if a failed assertion ends a test early.
struct BatchForm : ::testing::Test {
  void SetUp() override { rt::setInteractive(false); }
  void TearDown() override { rt::setStopAnswer(rt::StopAnswer::EndApplication); }
};

TEST_F(BatchForm, MessageBoxWritesTheTextAsOneUtf8Line) {
  struct Case { std::string cp1252, line; };
  // Byte F1 becomes ñ, ED becomes í and 80 becomes €. The literal is split after \xED because the
  // following "a" would be read as another hex digit. An empty text still writes its line end.
  const Case cases[] = {
      {"Clase de Prestamo no encontrado", "Clase de Prestamo no encontrado\n"},
      {"Compa\xF1\xED" "a \x80 1", "Compañía € 1\n"},
      {"", "\n"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    rt::messageBox(c.cp1252);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
  }
}

TEST_F(BatchForm, StopAnswersFromTheSetting) {
  // The sink is opened before both stops, so it also shows that the stop that throws reports its
  // text first.
  const rt::ThreadMessages said;
  rt::setStopAnswer(rt::StopAnswer::Continue);
  EXPECT_NO_THROW(rt::stop("ERROR relation \"lib\" does not exist"));
  rt::setStopAnswer(rt::StopAnswer::EndApplication);
  EXPECT_THROW(rt::stop("x"), rt::EndApplication);
  ASSERT_EQ(said.lines().size(), 2u);
  EXPECT_EQ(said.text(), "ERROR relation \"lib\" does not exist\nx\n");
  for (const auto& line : said.lines()) EXPECT_EQ(line.kind, rt::MessageKind::Stop);
}

TEST_F(BatchForm, WindowsOnlyOnTheApplicationThreadInInteractiveMode) {
  EXPECT_FALSE(rt::windowsAvailable());
  rt::setInteractive(true);
  EXPECT_TRUE(rt::windowsAvailable());
  // Starts as true so that the check below passes only if the thread really stored false.
  bool elsewhere = true;
  std::string line;
  std::thread([&] {
    elsewhere = rt::windowsAvailable();
    // Away from the Qt thread the box must not open (it would never close).
    const rt::ThreadMessages said;
    rt::messageBox("Empleado no localizado");
    line = said.text();
  }).join();
  EXPECT_FALSE(elsewhere);
  EXPECT_EQ(line, "Empleado no localizado\n");
}

// A sink takes its own thread's lines only, the innermost one while
// sinks nest; when the last ends, the lines go to standard error again.
TEST_F(BatchForm, MessagesGoToTheThreadsInnermostSinkThenToStandardError) {
  std::string otherThread;
  {
    // "uno" and "tres" are said while this is the innermost sink of the thread; "dos" goes to the
    // nested one alone and must not appear here.
    const rt::ThreadMessages outer;
    rt::messageBox("uno");
    {
      const rt::ThreadMessages inner;
      rt::reportLine("dos");
      std::thread([&] {
        const rt::ThreadMessages own;
        rt::messageBox("de otro hilo");
        // Copied out because the sink ends with the thread's function.
        otherThread = own.text();
      }).join();
      EXPECT_EQ(inner.text(), "dos\n");
      EXPECT_EQ(inner.lines()[0].kind, rt::MessageKind::Message);
    }
    rt::messageBox("tres");
    EXPECT_EQ(outer.text(), "uno\ntres\n");
  }
  EXPECT_EQ(otherThread, "de otro hilo\n");
  testing::internal::CaptureStderr();
  rt::messageBox("cuatro");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "cuatro\n");
}

// A type of its own, so that catching it proves the handler ran and its exception came through
// endApplication.
struct HandlerRan {};

TEST(EndApplication, RunsTheHostsHandler) {
  rt::setEndHandler([] { throw HandlerRan{}; });
  EXPECT_THROW(rt::endApplication(), HandlerRan);
  rt::setEndHandler(nullptr);
}

TEST(EndApplicationDeathTest, ExitsWithTheStoppedStatusByDefault) {
  // The threadsafe style starts the test program afresh for the child process instead of
  // continuing from a bare fork, which is unreliable once other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  rt::setEndHandler(nullptr);
  EXPECT_EXIT(rt::endApplication(), testing::ExitedWithCode(rt::kStoppedStatus), "");
}

struct QtForm : ::testing::Test {
  void SetUp() override { rt::setInteractive(true); }
  void TearDown() override { rt::setInteractive(false); }
};

// A failure is told as a warning (the statement's messages) or an error,
// never as plain information, under the application's name.
TEST_F(QtForm, MessageBoxHasTheTextTheIconOneOkButtonAndTheApplicationsName) {
  struct Case { std::optional<rt::MessageIcon> given; QMessageBox::Icon shown; };
  const Case cases[] = {{std::nullopt, QMessageBox::Warning},
                        {rt::MessageIcon::Warning, QMessageBox::Warning},
                        {rt::MessageIcon::Error, QMessageBox::Critical}};
  for (const Case& c : cases) {
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    qsizetype buttons = 0;
    // A failed ASSERT in here leaves only the callback, not the test, so the values are copied to
    // locals and compared after the box has closed.
    whenModalShown([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      text = box->text();
      title = box->windowTitle();
      icon = box->icon();
      buttons = box->buttons().size();
      box->button(QMessageBox::Ok)->click();
    });
    if (c.given) rt::messageBox("Tipo de n\xF3mina no localizado", *c.given);
    else rt::messageBox("Tipo de n\xF3mina no localizado");
    EXPECT_EQ(text, QStringLiteral("Tipo de nómina no localizado"));
    // Without this check, an empty title would match an empty application name.
    EXPECT_FALSE(title.isEmpty());
    EXPECT_EQ(title, QGuiApplication::applicationDisplayName());
    EXPECT_EQ(icon, c.shown);
    EXPECT_EQ(buttons, 1);
  }
}

TEST_F(QtForm, StopGoesOnOrEndsAsTheUserChooses) {
  struct Case { QString button; bool ends; };
  const Case cases[] = {{"Continuar", false}, {"Terminar la aplicación", true}};
  for (const auto& c : cases) {
    QString text;
    whenModalShown([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      text = box->text();
      QPushButton* b = buttonWithText(box, c.button);
      ASSERT_NE(b, nullptr);
      b->click();
    });
    bool ended = false;
    // The click only answers the box; the exception leaves rt::stop itself, so one try block
    // serves both the answer that goes on and the one that ends.
    try {
      rt::stop("SQL rechazado");
    } catch (const rt::EndApplication&) {
      ended = true;
    }
    EXPECT_EQ(ended, c.ends) << c.button.toStdString();
    EXPECT_EQ(text, QStringLiteral("SQL rechazado"));
  }
}

}  // namespace
