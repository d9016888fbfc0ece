// A host without Qt's GUI side cannot measure the report's fonts: opening a
// report says so instead of aborting inside Qt, and LNSTM turns that into
// an ended call with the reason shown.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <stdexcept>
#include <string>

#include "programs/host/language.h"
#include "runtime/report/report.h"

namespace {

TEST(ReportWithoutGui, OpeningAReportIsRefusedWithAReason) {
  rt::report::Report report;
  try {
    rt::report::ReportRun run(report);
    FAIL() << "a report opened without a GUI application";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("QGuiApplication"), std::string::npos) << e.what();
  }
}

}  // namespace

// Its own main: a core application only, as a console host would have.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QCoreApplication app(argc, argv);
  host::useUtf8Characters();  // as the lnstm command
  return RUN_ALL_TESTS();
}
