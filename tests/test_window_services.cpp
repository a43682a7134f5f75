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

#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace nocturo::test {
namespace {

using Kind = RecordingMessages::Kind;

// A window with three edits: plain, upper case, auto-select.
class EditsTest : public WindowsTest {
protected:
  EditsTest() {
    auto* layout = new QVBoxLayout(&window);
    for (QLineEdit* e : {&plain, &upper, &autoSelect}) layout->addWidget(e);
    plain.setParent(&window);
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

TEST_F(WindowsTest, BrowserTakesItsDatabasePathFromTheSettingsFile) {
  writeSettings("[DATABASE]\npath=/data/obserwacje.sqlite\n");
  createWindows();
  EXPECT_EQ(fObserwacje->ZConnection1().databasePath(), "/data/obserwacje.sqlite");
  EXPECT_FALSE(fObserwacje->ZConnection1().isOpen());
}

} // namespace
} // namespace nocturo::test
