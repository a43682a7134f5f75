#pragma once

// Services that every window uses for modal boxes and file dialogs, replaceable by tests, and the
// guard that every slot runs its body through.

#include <QString>
#include <QStringList>

#include <exception>
#include <utility>

class QWidget;

namespace nocturo {

// Modal message boxes, each with the parent as owner window.
class MessageService {
public:
  virtual ~MessageService() = default;
  // A box with the text and one OK button; returns when it is closed.
  virtual void information(QWidget* parent, const QString& text) = 0;
  // An error box with the text and one OK button; returns when it is closed.
  virtual void error(QWidget* parent, const QString& text) = 0;
  // A question with OK and Cancel; true for OK.
  virtual bool question(QWidget* parent, const QString& text) = 0;
};

// The message service in use: the QMessageBox one unless a test has installed another.
MessageService& messages();
// Installs a service (the caller keeps ownership); nullptr restores the QMessageBox one.
void setMessageService(MessageService* service);

// What a save dialog opens with.
struct SaveFileRequest {
  QString startFolder;        // shown first; need not exist
  QStringList filters;        // Qt name filters, e.g. "Text file (*.txt)"
  int selectedFilter = 0;     // index into filters
  QString defaultName;        // file name proposed in the name field
  QString defaultSuffix;      // added to a name confirmed without one, e.g. "txt"
};

// What an open-file dialog opens with. Any file name is accepted, also one of a file that does not exist.
struct OpenFileRequest {
  QString fileName;           // proposed name (a path or a bare name)
};

// Modal file dialogs. Neither changes the process's current directory.
class FileDialogService {
public:
  virtual ~FileDialogService() = default;
  // The full path confirmed in a save dialog, or an empty text on cancel. Overwrites without asking.
  virtual QString saveFileName(QWidget* parent, const SaveFileRequest& request) = 0;
  // The full path chosen in an open-file dialog, or an empty text on cancel.
  virtual QString openFileName(QWidget* parent, const OpenFileRequest& request) = 0;
};

// The file-dialog service in use: the QFileDialog one unless a test has installed another.
FileDialogService& fileDialogs();
// Installs a service (the caller keeps ownership); nullptr restores the QFileDialog one.
void setFileDialogService(FileDialogService* service);

// Runs a slot's body. An exception (nocturo::Error or any std::exception) ends the body; its text
// is shown in the modal error box over parent and the program goes on.
template <class Body>
void guarded(QWidget* parent, Body&& body) {
  try {
    std::forward<Body>(body)();
  } catch (const std::exception& e) {
    messages().error(parent, QString::fromUtf8(e.what()));
  } catch (...) {
    messages().error(parent, QStringLiteral("Unknown error"));
  }
}

} // namespace nocturo
