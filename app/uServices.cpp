#include "app/uServices.h"

#include "app/uApp.h"
#include "app/uMain.h"

#include <QFileDialog>
#include <QMessageBox>

namespace nocturo {
namespace {

// A box opens over its window. One for a window that is not shown (an error in the create handler
// of a window at start-up) opens over the main window instead, or in the middle of the screen
// while that is not shown either; Qt would place it over the hidden window's unset position.
QWidget* shownOwner(QWidget* parent) {
  if (parent && parent->window()->isVisible()) return parent;
  if (fMain && fMain->isVisible()) return fMain;
  return nullptr;
}

// Message texts are shown as plain text: an SQL error or a stored code that looks like markup is
// shown exactly as it stands.
int showBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
            QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
  QMessageBox box(icon, title, text, buttons, shownOwner(parent));
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(defaultButton);
  return box.exec();
}

class QtMessages : public MessageService {
public:
  void information(QWidget* parent, const QString& text) override {
    if (!programEnding())
      showBox(parent, QMessageBox::Information, title(), text, QMessageBox::Ok, QMessageBox::Ok);
  }
  void error(QWidget* parent, const QString& text) override {
    if (!programEnding())
      showBox(parent, QMessageBox::Critical, QStringLiteral("Błąd"), text, QMessageBox::Ok, QMessageBox::Ok);
  }
  bool question(QWidget* parent, const QString& text) override {
    if (programEnding()) return false;
    return showBox(parent, QMessageBox::Question, title(), text, QMessageBox::Ok | QMessageBox::Cancel,
                   QMessageBox::Cancel) == QMessageBox::Ok;
  }

private:
  static QString title() { return QStringLiteral("Nocturo"); }
};

class QtFileDialogs : public FileDialogService {
public:
  QString saveFileName(QWidget* parent, const SaveFileRequest& r) override {
    if (programEnding()) return {};
    QFileDialog dialog(parent, QStringLiteral("Save file as"), r.startFolder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters(r.filters);
    if (r.selectedFilter >= 0 && r.selectedFilter < r.filters.size())
      dialog.selectNameFilter(r.filters.at(r.selectedFilter));
    dialog.setDefaultSuffix(r.defaultSuffix);
    dialog.selectFile(r.defaultName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
  }

  QString openFileName(QWidget* parent, const OpenFileRequest& r) override {
    if (programEnding()) return {};
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!r.fileName.isEmpty()) dialog.selectFile(r.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
  }
};

QtMessages qtMessages;
QtFileDialogs qtFileDialogs;
MessageService* currentMessages = &qtMessages;
FileDialogService* currentFileDialogs = &qtFileDialogs;

} // namespace

MessageService& messages() { return *currentMessages; }
void setMessageService(MessageService* service) { currentMessages = service ? service : &qtMessages; }

FileDialogService& fileDialogs() { return *currentFileDialogs; }
void setFileDialogService(FileDialogService* service) {
  currentFileDialogs = service ? service : &qtFileDialogs;
}

} // namespace nocturo
