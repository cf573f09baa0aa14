// Test main for the windows and the end-to-end tests: a QApplication on the offscreen platform (also when the tests
// are only listed at build time), with the fonts substituted as in the tool.
#include <gtest/gtest.h>

#include <QApplication>

#include "qt/fonts.h"
#include "qt/window_style.h"

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  tqm::qt::InstallFontSubstitutions();
  tqm::qt::InstallWindowStyle();
  return RUN_ALL_TESTS();
}
