// The main of the test programs that draw, measure or show with Qt's GUI
// side: one QApplication, offscreen unless the environment names a
// platform, and UTF-8 characters whatever the locale the tests run in, as
// the lnstm command has them. A test program that defines its own main
// does not use this one.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>

#include "programs/host/language.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (!host::useUtf8Characters()) {
    std::fprintf(stderr, "no UTF-8 locale (C.UTF-8) could be set for the tests\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
