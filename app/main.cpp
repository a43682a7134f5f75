/*
 * Runs the program: Qt's Polish texts, the windows created, the main one shown, the event loop,
 * then the windows deleted.
 */
#include "app/uApp.h"
#include "app/uMain.h"
#include "core/file_write.h"

#include <QApplication>
#include <QTranslator>

int main(int argc, char** argv) {
  nocturo::ignoreFileSizeSignal();
  QApplication app(argc, argv);
  QTranslator qtPolish;
  nocturo::usePolishQtTexts(qtPolish);
  nocturo::createWindows();
  nocturo::fMain->show();
  const int result = QApplication::exec();
  nocturo::destroyWindows();
  return result;
}
