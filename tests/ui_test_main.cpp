// Window tests: one QApplication for the whole test program, on the offscreen platform, started
// as the program starts.
#include "core/file_write.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  nocturo::ignoreFileSizeSignal();
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
