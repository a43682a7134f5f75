// The behaviours and services that every window shares.
#include "app/uApp.h"
#include "app/uEdits.h"
#include "app/uMain.h"
#include "app/uServices.h"
#include "browser/uObserwacje.h"
#include "core/error.h"
#include "settings/uKodyKomentarza.h"
#include "settings/uOpcje.h"
#include "settings/uOprogramie.h"
#include "tests/window_fakes.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>

#include <limits>

namespace nocturo::test {
namespace {

using Kind = RecordingMessages::Kind;

// A window with three edits set up as the forms' are: plain, upper case, auto-select.
class EditsTest : public WindowsTest {
protected:
  EditsTest() {
    auto* layout = new QVBoxLayout(&window);
    for (QLineEdit* e : {&plain, &upper, &autoSelect}) layout->addWidget(e);
    plain.setParent(&window);
    setUpFields(&window);
    makeUpperCase(&upper);
    makeAutoSelect(&autoSelect);
    window.resize(300, 120);
  }

  QWidget window;
  QLineEdit plain{&window}, upper{&window}, autoSelect{&window};
};

TEST_F(EditsTest, UpperCaseHoldsForTypedAndSetTextPolishIncludedAndKeepsTheCursor) {
  showActive(&window);
  upper.setFocus();
  typeText(&upper, QStringLiteral("ab"));
  typeText(&upper, QStringLiteral("ą"));
  EXPECT_EQ(upper.text(), QStringLiteral("ABĄ"));

  upper.setCursorPosition(1);
  typeText(&upper, QStringLiteral("ż"));
  EXPECT_EQ(upper.text(), QStringLiteral("AŻBĄ"));
  EXPECT_EQ(upper.cursorPosition(), 2);

  upper.setText(QStringLiteral("kod źć"));
  EXPECT_EQ(upper.text(), QStringLiteral("KOD ŹĆ"));
  plain.setText(QStringLiteral("ą"));
  EXPECT_EQ(plain.text(), QStringLiteral("ą"));
}

TEST_F(EditsTest, AutoSelectSelectsOnTabProgramAndTheClickThatGaveFocusOnly) {
  autoSelect.setText(QStringLiteral("RRRR"));
  showActive(&window);

  upper.setFocus();
  QTest::keyClick(&upper, Qt::Key_Tab);
  ASSERT_TRUE(autoSelect.hasFocus());
  EXPECT_EQ(autoSelect.selectedText(), QStringLiteral("RRRR"));
  typeText(&autoSelect, QStringLiteral("2026"));
  EXPECT_EQ(autoSelect.text(), QStringLiteral("2026"));

  plain.setFocus();
  autoSelect.setFocus();
  EXPECT_EQ(autoSelect.selectedText(), QStringLiteral("2026"));

  plain.setFocus();
  QTest::mouseClick(&autoSelect, Qt::LeftButton, {}, QPoint(5, autoSelect.height() / 2));
  ASSERT_TRUE(autoSelect.hasFocus());
  EXPECT_EQ(autoSelect.selectedText(), QStringLiteral("2026"));

  QTest::mouseClick(&autoSelect, Qt::LeftButton, {}, QPoint(2, autoSelect.height() / 2));
  EXPECT_FALSE(autoSelect.hasSelectedText());
  EXPECT_EQ(autoSelect.cursorPosition(), 0);

  // The plain edit keeps Qt's own behaviour: a program focus selects nothing.
  plain.setText(QStringLiteral("x"));
  plain.deselect();
  plain.setFocus();
  EXPECT_FALSE(plain.hasSelectedText());
}

// On X11 the text a click selects becomes the selection that a middle click pastes, as with any
// text selected by the mouse: the release that selects reaches the edit's own handling.
TEST_F(EditsTest, TheTextSelectedByAClickBecomesTheSelectionClipboard) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard->supportsSelection()) GTEST_SKIP() << "the platform has no selection clipboard (run on xcb)";
  autoSelect.setText(QStringLiteral("RRRR"));
  showActive(&window);
  plain.setFocus();
  clipboard->setText(QStringLiteral("before"), QClipboard::Selection);
  QTest::mouseClick(&autoSelect, Qt::LeftButton, {}, QPoint(5, autoSelect.height() / 2));
  EXPECT_EQ(autoSelect.selectedText(), QStringLiteral("RRRR"));
  EXPECT_EQ(clipboard->text(QClipboard::Selection), QStringLiteral("RRRR"));
}

TEST_F(EditsTest, OnlyTheEndsOfTheInsertedTextLoseTheirLineBreaksAndRunsInsideBecomeOneBlank) {
  const struct {
    const char* name;
    QString before;
    int selectionStart, selectionLength;  // the caret alone when the length is 0
    QString inserted;
    bool setByProgram;  // setText instead of an insertion
    QString after;
    int caret;
  } cases[] = {
      {"a line pasted after a word", "moon", 4, 0, "\nclouds\n", false, "moonclouds", 10},
      {"a run inside", "", 0, 0, "moon\r\n\r\nclouds\u2028", false, "moon clouds", 11},
      {"over a selection in the middle", "abXcd", 2, 1, "\u20281\u2029\n2\r", false, "ab1 2cd", 5},
      {"over a selection that it begins like", "moon", 0, 4, "moon\nclouds", false, "moon clouds", 11},
      {"nothing but line breaks", "ab", 1, 0, "\r\n\u2029", false, "ab", 1},
      {"Qt's frame markers", "", 0, 0, "\uFDD0r\uFDD0\uFDD1leo\uFDD1", false, "r leo", 5},
      {"the whole text set by the program", "ab", 2, 0, "ab\ncd\n", true, "ab cd", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plain.setText(c.before);
    plain.setSelection(c.selectionStart, c.selectionLength);
    if (c.setByProgram)
      plain.setText(c.inserted);
    else
      plain.insert(c.inserted);
    EXPECT_EQ(plain.text(), c.after);
    EXPECT_EQ(plain.cursorPosition(), c.caret);
  }
}

TEST_F(EditsTest, FocusGivenWhileTheWindowIsInactiveSelectsWhenItBecomesActive) {
  autoSelect.setText(QStringLiteral("RRRR"));
  autoSelect.setFocus();
  EXPECT_FALSE(autoSelect.hasSelectedText());
  showActive(&window);
  ASSERT_TRUE(autoSelect.hasFocus());
  EXPECT_EQ(autoSelect.selectedText(), QStringLiteral("RRRR"));
}

TEST_F(WindowsTest, GuardedShowsTheTextOfAnyExceptionAndReturns) {
  QWidget parent;
  bool after = false;
  guarded(&parent, [] { throw Error("Musisz podać rok."); });
  guarded(&parent, [] { throw std::runtime_error("disk full"); });
  guarded(&parent, [&] { after = true; });
  EXPECT_TRUE(after);
  ASSERT_EQ(messages.shown.size(), 2u);
  EXPECT_EQ(messages.texts(Kind::error), QStringList({QStringLiteral("Musisz podać rok."), "disk full"}));
  EXPECT_EQ(messages.shown[0].parent, &parent);
}

TEST_F(WindowsTest, WindowsAreCreatedHiddenWithTheirCaptions) {
  createWindows();
  const std::pair<QWidget*, QString> windows[] = {
      {fMain, QStringLiteral("Nocturo")},
      {fOprogramie, QStringLiteral("O programie Nocturo")},
      {fObserwacje, QStringLiteral("Nocturo - przeglądanie obserwacji")},
      {fOpcje, QStringLiteral("Nocturo - opcje programu")},
      {fKodyKomentarza, QStringLiteral("Nocturo - kody komentarza")},
  };
  for (const auto& [window, caption] : windows) {
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isWindow());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), caption);
  }
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(WindowsTest, ClosingAnotherWindowHidesItAndShowingAgainShowsTheSameObject) {
  createWindows();
  settleSettings();
  showActive(fMain);
  for (QWidget* window : {static_cast<QWidget*>(fObserwacje), static_cast<QWidget*>(fKodyKomentarza)}) {
    showNotModal(window);
    EXPECT_TRUE(window->isVisible());
    showNotModal(window);  // already visible: only raised
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(programEnding());
    showNotModal(window);
    EXPECT_TRUE(window->isVisible());
    window->close();
  }
  EXPECT_TRUE(fMain->isVisible());
}

TEST_F(WindowsTest, ShowModalWaitsForTheDialogUntilTheProgramEnds) {
  createWindows();
  QTimer::singleShot(0, fOprogramie, [] { fOprogramie->accept(); });
  EXPECT_EQ(showModal(fOprogramie), QDialog::Accepted);

  // A dialog that ends the program closes itself with everything else.
  QTimer::singleShot(0, fOpcje, [] { endProgram(); });
  showModal(fOpcje);
  EXPECT_TRUE(programEnding());
  EXPECT_FALSE(fOpcje->isVisible());

  // Afterwards a modal dialog returns at once, without showing.
  EXPECT_EQ(showModal(fOprogramie), QDialog::Rejected);
  EXPECT_FALSE(fOprogramie->isVisible());
}

// The length limit of the main window's date and time fields; the other fields take no practical limit.
int dateOrTimeLimit(const QString& field) {
  if (field == QLatin1String("edYear")) return 4;
  const QStringList twoDigits = {"edMonth", "edDay", "edHour", "edMinute", "edSecond"};
  return twoDigits.contains(field) ? 2 : std::numeric_limits<int>::max();
}

TEST_F(WindowsTest, EveryFieldOfTheProgramHoldsOneLineHoweverTheTextArrives) {
  createWindows();
  settleSettings();
  showActive(fMain);
  const std::pair<const char*, std::function<void(QLineEdit*, const QString&)>> ways[] = {
      {"set by the program", [](QLineEdit* e, const QString& text) { e->setText(text); }},
      {"pasted", [](QLineEdit* e, const QString& text) {
         e->clear();
         pasteText(e, text);
       }},
      {"dropped", [](QLineEdit* e, const QString& text) {
         e->clear();
         QMimeData data;
         data.setText(text);
         QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(e, &enter);
         QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(e, &drop);
       }},
  };
  int fields = 0;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    for (QLineEdit* e : window->findChildren<QLineEdit*>()) {
      ++fields;
      for (const auto& [way, enter] : ways) {
        enter(e, QStringLiteral("\n1\r\n\u2028\u2029\uFDD0\uFDD12\r"));
        // A date or time field keeps as much of the one line as its limit lets in.
        EXPECT_EQ(e->text(), QStringLiteral("1 2").left(dateOrTimeLimit(e->objectName()))) << e->objectName().toStdString() << ", " << way;
      }
    }
  }
  EXPECT_EQ(fields, 16);  // the main window's fourteen and the options dialog's two
}

TEST_F(WindowsTest, PastedLineBreaksNeverCountAgainstAFieldsLimit) {
  createWindows();
  settleSettings();
  showActive(fMain);
  QApplication::processEvents();
  const struct {
    const char* field;
    QString pasted;
    QString after;
  } cases[] = {
      {"edYear", "\n2009", "2009"},
      {"edMonth", "\r\n12", "12"},
      {"edDay", "\u2029\uFDD0" "31\uFDD1\u2028", "31"},
      {"edYear", "\n20\n09", "20 0"},  // a break inside the text is a blank, which counts
      {"edHour", "\r\n123\r\n", "12"},
  };
  for (const auto& c : cases) {
    QLineEdit* e = fMain->findChild<QLineEdit*>(c.field);
    e->setFocus();
    e->selectAll();  // the placeholder
    pasteText(e, c.pasted);
    EXPECT_EQ(e->text(), c.after) << c.field;
    // The field is full: a key adds nothing and leaves what the paste put there.
    typeText(e, QStringLiteral("7"));
    EXPECT_EQ(e->text(), c.after) << c.field;
    e->setText(QStringLiteral("RRRR").left(dateOrTimeLimit(c.field)));
  }
}

// Qt's own buttons and dialogs speak Polish; the texts the program fixes in English stay as they are.
TEST_F(WindowsTest, QtsOwnTextsArePolishAndTheProgramsOwnStayExactly) {
  QTranslator translator;
  usePolishQtTexts(translator);
  setMessageService(nullptr);
  setFileDialogService(nullptr);
  QStringList seen;
  ModalScript script({[&](QWidget* dialog) {
                        auto* box = qobject_cast<QMessageBox*>(dialog);
                        ASSERT_NE(box, nullptr);
                        seen << box->text() << box->button(QMessageBox::Ok)->text()
                             << box->button(QMessageBox::Cancel)->text();
                        box->reject();
                      },
                      [&](QWidget* dialog) {
                        auto* files = qobject_cast<QFileDialog*>(dialog);
                        ASSERT_NE(files, nullptr);
                        seen << files->windowTitle() << files->labelText(QFileDialog::LookIn)
                             << files->labelText(QFileDialog::FileName) << files->labelText(QFileDialog::Reject);
                        files->reject();
                      }});
  EXPECT_FALSE(nocturo::messages().question(nullptr, QStringLiteral("Delete record?")));
  EXPECT_EQ(nocturo::fileDialogs().saveFileName(nullptr, SaveFileRequest{}), QString());
  EXPECT_EQ(seen, QStringList({"Delete record?", "OK", "Anuluj",  //
                               "Save file as", "Szukaj w:", "Nazwa &pliku:", "Anuluj"}));
}

TEST_F(WindowsTest, ABoxForAWindowNotShownOpensOverTheMainWindowOrInTheMiddleOfTheScreen) {
  setMessageService(nullptr);  // the real boxes
  std::filesystem::create_directory(settings());  // unreadable: every create handler fails
  std::vector<std::pair<QString, QPoint>> boxes;  // the text and the centre of each box
  ModalScript script;
  for (int i = 0; i < 4; ++i)
    script.add([&](QWidget* box) {
      boxes.emplace_back(static_cast<QMessageBox*>(box)->text(), box->frameGeometry().center());
      box->close();
    });
  createWindows();
  ASSERT_EQ(boxes.size(), 3u);  // the main window's, the browser's and the options dialog's
  fMain->show();  // the show handler reads the settings file again
  QApplication::processEvents();
  ASSERT_EQ(boxes.size(), 4u);

  // The last box is Qt's own over the shown main window, which stands in the middle of the screen;
  // the three boxes shown before the main window stand at the same place, give or take the few
  // pixels by which a main window taller than the test screen is moved.
  const int fewPixels = 8;
  EXPECT_LE((fMain->frameGeometry().center() - fMain->screen()->availableGeometry().center()).manhattanLength(),
            fewPixels);
  const QPoint overMain = boxes[3].second;
  EXPECT_TRUE(fMain->frameGeometry().contains(overMain));
  for (int i = 0; i < 3; ++i)
    EXPECT_LE((boxes[i].second - overMain).manhattanLength(), fewPixels) << boxes[i].first.toStdString();
  EXPECT_TRUE(script.unexpected.empty());
}

TEST_F(WindowsTest, BrowserTakesItsDatabasePathFromTheSettingsFile) {
  writeSettings("[DATABASE]\npath=/data/obserwacje.sqlite\n");
  createWindows();
  EXPECT_EQ(fObserwacje->ZConnection1().databasePath(), "/data/obserwacje.sqlite");
  EXPECT_FALSE(fObserwacje->ZConnection1().isOpen());
}

} // namespace
} // namespace nocturo::test
