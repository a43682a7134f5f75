/*
 * Keeps the five process-wide windows and the program-ending state. createWindows and
 * destroyWindows bracket the event loop. endProgram sets the ending flag, closes the open modal
 * dialogs and quits, after which showModal refuses every dialog. settingsFilePath gives a test's
 * path or one derived from the running executable.
 */
#include "app/uApp.h"

#include "app/uMain.h"
#include "browser/uObserwacje.h"
#include "settings/settings_file.h"
#include "settings/uKodyKomentarza.h"
#include "settings/uOpcje.h"
#include "settings/uOprogramie.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QShowEvent>
#include <QTranslator>

static void initResources() { Q_INIT_RESOURCE(nocturo); }

namespace nocturo {

TfMain* fMain = nullptr;
TfOprogramie* fOprogramie = nullptr;
TfObserwacje* fObserwacje = nullptr;
TfOpcje* fOpcje = nullptr;
TfKodyKomentarza* fKodyKomentarza = nullptr;

namespace {
// Set by endProgram and cleared only by destroyWindows.
bool ending = false;
std::optional<std::string> settingsOverride;
} // namespace

void usePolishQtTexts(QTranslator& translator) {
  if (translator.load(QLocale(QLocale::Polish, QLocale::Poland), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(&translator);
}

void createWindows() {
  initResources();
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/nocturo.png")));
  fMain = new TfMain;
  fOprogramie = new TfOprogramie;
  fObserwacje = new TfObserwacje;
  fOpcje = new TfOpcje;
  fKodyKomentarza = new TfKodyKomentarza;
}

void destroyWindows() {
  // Deleted in reverse creation order, the main window last.
  delete fKodyKomentarza;
  delete fOpcje;
  delete fObserwacje;
  delete fOprogramie;
  delete fMain;
  fKodyKomentarza = nullptr;
  fOpcje = nullptr;
  fObserwacje = nullptr;
  fOprogramie = nullptr;
  fMain = nullptr;
  // Cleared so that windows created anew, as tests do, can show modal dialogs again.
  ending = false;
}

void endProgram() {
  if (ending) return;
  ending = true;
  // The modal dialogs open at this moment close first, so their handlers return and the program
  // ends without waiting for the user.
  QWidget* last = nullptr;
  while (QWidget* modal = QApplication::activeModalWidget()) {
    // Stops when a dialog refuses to close, or is still the active modal widget after closing,
    // which would otherwise repeat forever.
    if (modal == last || !modal->close()) break;
    last = modal;
  }
  QCoreApplication::quit();
}

bool programEnding() { return ending; }

int showModal(QDialog* dialog) {
  if (ending) return QDialog::Rejected;
  return dialog->exec();
}

void showNotModal(QWidget* window) {
  window->show();
  window->raise();
  window->activateWindow();
}

void centreOverMainWindow(QWidget* window) {
  if (!fMain) return;
  // Shifts the window by the offset between the two frame centres.
  window->move(fMain->frameGeometry().center() - window->frameGeometry().center() + window->pos());
}

void CentredDialog::showEvent(QShowEvent* event) {
  // Centring happens before the base show handling and FormShow after it. A spontaneous show, such
  // as restoring after minimising, does neither.
  if (!event->spontaneous()) centreOverMainWindow(this);
  QDialog::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

std::string settingsFilePath() {
  if (settingsOverride) return *settingsOverride;
  std::string executable = runningExecutablePath();
  // Used only when runningExecutablePath gives an empty path.
  if (executable.empty()) executable = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
  return settingsPathFor(executable);
}

void setSettingsFilePath(std::optional<std::string> path) { settingsOverride = std::move(path); }

} // namespace nocturo
