/*
 * Implements the test fakes declared in the header. RecordingMessages and ScriptedFileDialogs
 * record each call and answer from their queues. WindowsTest installs both fakes and the temporary
 * settings path when a test starts, and removes them in reverse order when it ends, after
 * destroying the windows. ModalScript checks for the active modal widget every 5 ms and runs the
 * next answer inside that dialog. typeText and pasteText drive a widget through key events and the
 * clipboard.
 */
#include "tests/window_fakes.h"

#include "app/uApp.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QWidget>

namespace nocturo::test {

void RecordingMessages::information(QWidget* parent, const QString& text) {
  shown.push_back({Kind::information, text, parent});
  // onShown receives the record just pushed, while the call is still in progress.
  if (onShown) onShown(shown.back());
}

void RecordingMessages::error(QWidget* parent, const QString& text) {
  shown.push_back({Kind::error, text, parent});
  if (onShown) onShown(shown.back());
}

bool RecordingMessages::question(QWidget* parent, const QString& text) {
  shown.push_back({Kind::question, text, parent});
  if (onShown) onShown(shown.back());
  // Once the queue is used up, every question is answered yes.
  if (answers.empty()) return true;
  const bool answer = answers.front();
  answers.pop_front();
  return answer;
}

QStringList RecordingMessages::texts(Kind kind) const {
  QStringList result;
  for (const Shown& s : shown)
    if (s.kind == kind) result << s.text;
  return result;
}

namespace {
// An empty deque gives an empty QString, which the file-dialog fakes return as a cancel.
QString takeFront(std::deque<QString>& answers) {
  if (answers.empty()) return {};
  QString answer = answers.front();
  answers.pop_front();
  return answer;
}
} // namespace

QString ScriptedFileDialogs::saveFileName(QWidget*, const SaveFileRequest& request) {
  saveRequests.push_back(request);
  return takeFront(saveAnswers);
}

QString ScriptedFileDialogs::openFileName(QWidget*, const OpenFileRequest& request) {
  openRequests.push_back(request);
  return takeFront(openAnswers);
}

WindowsTest::WindowsTest() {
  setMessageService(&messages);
  setFileDialogService(&fileDialogs);
  setSettingsFilePath(settings().string());
}

WindowsTest::~WindowsTest() {
  // The windows go first, while the fake services and the settings path are still installed.
  destroyWindows();
  setSettingsFilePath(std::nullopt);
  setFileDialogService(nullptr);
  setMessageService(nullptr);
}

void WindowsTest::writeSettings(const std::string& iniText) const { writeFileBytes(settings(), iniText); }

void WindowsTest::settleSettings() const {
  // Anything already at the path, such as a test's own file or a directory, is left as it is.
  if (!std::filesystem::exists(settings()))
    writeSettings("[AAVSOCode]\ncode=TST\n[DATABASE]\npath=" + (dir / "obserwacje.sqlite").string() + "\n");
}

void WindowsTest::createWindows() { nocturo::createWindows(); }

void WindowsTest::showActive(QWidget* window) {
  window->show();
  window->activateWindow();
  QApplication::setActiveWindow(window);
  // A failed ASSERT_TRUE returns only from showActive, not from the calling test.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  QApplication::processEvents();
}

ModalScript::ModalScript(std::deque<Answer> answers) : answers_(std::move(answers)) {
  timer_ = startTimer(5);
}

ModalScript::~ModalScript() { killTimer(timer_); }

void ModalScript::poll() {
  QWidget* modal = QApplication::activeModalWidget();
  // running_ keeps a timer tick inside an answer's nested event loop from answering again.
  if (running_ || !modal || !modal->isVisible()) return;
  shown.push_back(modal);
  if (answers_.empty()) {
    unexpected.push_back(modal);
    modal->close();
    return;
  }
  Answer answer = std::move(answers_.front());
  answers_.pop_front();
  running_ = true;
  answer(modal);
  running_ = false;
  // A dialog still open and modal after its answer is recorded and closed.
  if (modal->isVisible() && QApplication::activeModalWidget() == modal) {
    leftOpen.push_back(modal);
    modal->close();
  }
}

void typeText(QWidget* widget, const QString& text) {
  for (const QChar ch : text) {
    // Non-ASCII characters are sent as an unknown key that carries the character as its text.
    if (ch.unicode() < 128)
      QTest::keyClick(widget, ch.toLatin1());
    else
      QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
  }
}

void pasteText(QWidget* widget, const QString& text) {
  QGuiApplication::clipboard()->setText(text);
  QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier);
}

} // namespace nocturo::test
