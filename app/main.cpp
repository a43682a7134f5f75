#include "app/uApp.h"
#include "app/uMain.h"
#include "core/file_write.h"

#include <QApplication>

int main(int argc, char** argv) {
  nocturo::ignoreFileSizeSignal();
  QApplication app(argc, argv);
  nocturo::createWindows();
  nocturo::fMain->show();
  const int result = QApplication::exec();
  nocturo::destroyWindows();
  return result;
}
