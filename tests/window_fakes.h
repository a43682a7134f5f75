#pragma once

// Recording replacements of the message and file-dialog services, and a fixture that builds the
// program's five windows on a temporary settings file, for window tests.

#include "app/uServices.h"
#include "tests/test_support.h"

#include <QObject>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>


namespace nocturo::test {

// Records every box instead of showing it. question() answers from `answers` in turn, then true.
// onShown, when set, runs inside each box (e.g. to check what the window looks like meanwhile).
class RecordingMessages : public MessageService {
public:
  enum class Kind { information, error, question };
  struct Shown {
    Kind kind;
    QString text;
    QWidget* parent;
  };

  void information(QWidget* parent, const QString& text) override;
  void error(QWidget* parent, const QString& text) override;
  bool question(QWidget* parent, const QString& text) override;

  QStringList texts(Kind kind) const;  // the texts shown of one kind, in order

  std::vector<Shown> shown;
  std::deque<bool> answers;
  std::function<void(const Shown&)> onShown;
};

// Records every file dialog and answers from the queues in turn; an empty queue answers cancel.
class ScriptedFileDialogs : public FileDialogService {
public:
  QString saveFileName(QWidget* parent, const SaveFileRequest& request) override;
  QString openFileName(QWidget* parent, const OpenFileRequest& request) override;

  std::vector<SaveFileRequest> saveRequests;
  std::vector<OpenFileRequest> openRequests;
  std::deque<QString> saveAnswers;
  std::deque<QString> openAnswers;
};

// Installs the fakes and a settings file in a temporary folder (nothing written there unless the
// test writes settings()). createWindows() builds the five windows; they are destroyed at the end.
class WindowsTest : public ::testing::Test {
protected:
  WindowsTest();
  ~WindowsTest() override;

  std::filesystem::path settings() const { return dir / "nocturo.ini"; }
  void writeSettings(const std::string& iniText) const;
  // Writes an observer code and a database path unless a settings file (or something else) is
  // there already, so that showing the main window opens no options dialog.
  void settleSettings() const;
  void createWindows();
  // Shows the window and waits until it is active, so that focus changes are delivered.
  static void showActive(QWidget* window);

  TempDir dir;
  RecordingMessages messages;
  ScriptedFileDialogs fileDialogs;
};

// Plays the answers to the modal dialogs that open while it lives: each modal dialog that opens
// gets the next answer, run inside the dialog's own event loop, and every answer ends that showing.
// A dialog with no answer left (`unexpected`) or left open by its answer (`leftOpen`) is recorded
// and closed, so that a test never waits for a user.
class ModalScript : public QObject {
public:
  using Answer = std::function<void(QWidget* dialog)>;
  explicit ModalScript(std::deque<Answer> answers = {});
  ~ModalScript() override;

  void add(Answer answer) { answers_.push_back(std::move(answer)); }

  std::vector<QWidget*> shown;       // every modal dialog that opened, in order
  std::vector<QWidget*> unexpected;
  std::vector<QWidget*> leftOpen;

protected:
  void timerEvent(QTimerEvent*) override { poll(); }

private:
  void poll();

  std::deque<Answer> answers_;
  bool running_ = false;
  int timer_ = 0;
};

// The window's child control of that name; a test failure when there is none.
template <class W = QWidget>
W* childOf(const QWidget* window, const char* name) {
  W* w = window->findChild<W*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// Types text into the widget with key events; Polish and other non-ASCII letters included.
void typeText(QWidget* widget, const QString& text);

// Puts the text on the clipboard and pastes it into the widget with Ctrl+V.
void pasteText(QWidget* widget, const QString& text);

} // namespace nocturo::test
