#pragma once

// The program's five windows, created once and reached through these process-wide pointers,
// and the ways a window is shown and the program ended.

#include <QDialog>

#include <optional>
#include <string>

class QShowEvent;
class QTranslator;
class QWidget;

namespace nocturo {

class TfMain;
class TfOprogramie;
class TfObserwacje;
class TfOpcje;
class TfKodyKomentarza;

extern TfMain* fMain;                      // main window
extern TfOprogramie* fOprogramie;          // about box
extern TfObserwacje* fObserwacje;          // browser window
extern TfOpcje* fOpcje;                    // options dialog
extern TfKodyKomentarza* fKodyKomentarza;  // comment-code picker

// Loads Qt's own Polish texts (standard buttons, file dialogs) into the translator and installs it
// in the application; the program's own texts are Polish already. Without Qt's translations on the
// machine Qt's texts stay English. The translator must outlive the windows.
void usePolishQtTexts(QTranslator& translator);

// Sets the program icon and creates the five windows in the order above; each runs its FormCreate
// where it has one. No window is shown.
void createWindows();
// Deletes the five windows and clears the program-ending state, so tests can create them anew.
void destroyWindows();

// Ends the program: quits the message loop; modal dialogs asked for afterwards return at once.
void endProgram();
// True once endProgram has run (until destroyWindows).
bool programEnding();

// Shows the dialog modally and returns its result; returns QDialog::Rejected at once when the
// program is ending.
int showModal(QDialog* dialog);
// Shows the window not modally, or brings it to the front when it is visible already.
void showNotModal(QWidget* window);

// Places the window so that its centre lies on the main window's centre.
void centreOverMainWindow(QWidget* window);

// A dialog that opens over the main window. Each showing the program asks for (not one the window
// system gives back, as after minimising) centres it on the main window and then runs FormShow.
class CentredDialog : public QDialog {
  Q_OBJECT

public:
  using QDialog::QDialog;
  // Show handler.
  virtual void FormShow() = 0;

protected:
  void showEvent(QShowEvent* event) override;
};

// The settings file beside the executable, or the path a test has set.
std::string settingsFilePath();
// Tests: use this settings file instead of the one beside the executable; nullopt restores it.
void setSettingsFilePath(std::optional<std::string> path);

} // namespace nocturo
