// The main window: layout, entry behaviours, adding observations, settings at creation, report files.
#include "app/observation.h"
#include "app/uApp.h"
#include "app/uMain.h"
#include "browser/uObserwacje.h"
#include "settings/uKodyKomentarza.h"
#include "settings/uOpcje.h"
#include "settings/uOprogramie.h"
#include "tests/window_fakes.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace nocturo::test {
namespace {

using Kind = RecordingMessages::Kind;

class MainWindowTest : public WindowsTest {
protected:
  // Finds a descendant of fMain by object name and type W, defaulting to a plain QWidget; the
  // layout and caption loops skip a name when this returns no widget.
  template <class W = QWidget>
  static W* child(const char* name) { return childOf<W>(fMain, name); }
  static QLineEdit* ed(const char* name) { return child<QLineEdit>(name); }
  static QPlainTextEdit* memo(const char* name) { return child<QPlainTextEdit>(name); }
  static QPushButton* button(const char* name) { return child<QPushButton>(name); }
  // Tests compare the focus holder's object name rather than a pointer, and an empty string stands
  // for "nothing has focus".
  static QString focusName() {
    QWidget* w = QApplication::focusWidget();
    return w ? w->objectName() : QString();
  }
  // Shows the main window as start-up does and lets its show handler run; the settings are
  // complete by then, so no options dialog opens.
  void showMain() {
    settleSettings();
    showActive(fMain);
    // Delivers the events posted while showing, so that the show handler's focus and selection are
    // in place before a test checks them.
    QApplication::processEvents();
  }
  // Clicks four pixels in from the left edge at half the height, so the press lands inside any
  // widget whatever its size, near the start of a line edit's text.
  static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(4, w->height() / 2)); }
  // Clicks into the field and types over its selected text.
  static void fill(const char* name, const QString& text) {
    // Clicking first sends the focus in through the mouse, so click handlers such as placeholder
    // selection run as they would for a user; selectAll then makes the typed text replace whatever
    // is left.
    QLineEdit* e = ed(name);
    click(e);
    e->selectAll();
    typeText(e, text);
  }
};

TEST_F(MainWindowTest, LayoutPlacesEveryControlAtItsPlaceAndSize) {
  createWindows();
  showMain();
  EXPECT_EQ(fMain->windowTitle(), QStringLiteral("Nocturo"));
  // geometry().bottom() is the last row the menu bar covers, so adding 1 gives the first row below
  // it, where the central widget must begin.
  EXPECT_EQ(fMain->centralWidget()->size(), QSize(624, 626));
  EXPECT_EQ(fMain->centralWidget()->y(), fMain->menuBar()->geometry().bottom() + 1);
  // The window can be minimised and closed but has no maximise button.
  EXPECT_FALSE(fMain->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(fMain->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(fMain->windowFlags() & Qt::WindowCloseButtonHint);

  // A width of -1 marks a label whose size is left free; for those rows only the top-left corner
  // is compared.
  const struct {
    const char* name;
    QRect geometry;
  } places[] = {
      {"Panel1", {0, 0, 624, 200}},         {"Panel2", {0, 200, 624, 384}},
      {"Panel3", {0, 584, 624, 42}},        {"edAAVSOcode", {99, 24, 40, 21}},
      {"edYear", {272, 24, 40, 21}},        {"edMonth", {320, 24, 40, 21}},
      {"edDay", {368, 24, 40, 21}},         {"edHour", {440, 24, 40, 21}},
      {"edMinute", {488, 24, 40, 21}},      {"edSecond", {536, 24, 40, 21}},
      {"edStarIdentifier", {48, 80, 80, 21}}, {"edMag", {176, 80, 40, 21}},
      {"edPorow1", {224, 80, 40, 21}},      {"edPorow2", {272, 80, 40, 21}},
      {"edMapa", {368, 80, 64, 21}},        {"edKodKomentarza", {440, 80, 136, 21}},
      {"edUwagi", {88, 112, 488, 21}},      {"BitBtn1", {457, 152, 120, 30}},
      {"mVELTA", {16, 40, 200, 288}},       {"mAAVSO", {232, 40, 376, 288}},
      {"bbSendEmail", {16, 336, 75, 30}},   {"bbZapiszVELTA", {93, 336, 123, 30}},
      {"bbZapiszAAVSO", {504, 336, 104, 30}}, {"BitBtn2", {504, 8, 104, 30}},
      {"Label10", {48, 116, -1, -1}},       {"Label16", {16, 152, -1, -1}},
      {"Label17", {109, 166, -1, -1}},      {"Label18", {16, 10, -1, -1}},
      {"Label19", {232, 10, -1, -1}},
  };
  for (const auto& p : places) {
    QWidget* w = child(p.name);
    if (!w) continue;
    // The negative width from the table selects the position-only check; every other row must
    // match its whole rectangle.
    if (p.geometry.width() < 0)
      EXPECT_EQ(w->pos(), p.geometry.topLeft()) << p.name;
    else
      EXPECT_EQ(w->geometry(), p.geometry) << p.name;
  }

  // Each caption sits 16 pixels above its field and starts no further right than it; for example
  // edYear is at y=24, so Label3 must be at y=8.
  const struct {
    const char* name;
    const char* caption;
    const char* field;
  } captions[] = {
      {"Label1", "Twój kod AAVSO", "edAAVSOcode"}, {"Label3", "Rok", "edYear"},
      {"Label4", "Miesiąc", "edMonth"},            {"Label5", "Dzień", "edDay"},
      {"Label6", "Godzina", "edHour"},             {"Label7", "Minuta", "edMinute"},
      {"Label8", "Sekunda", "edSecond"},           {"Label11", "Nazwa gwiazdy", "edStarIdentifier"},
      {"Label12", "Mag", "edMag"},                 {"Label13", "Porów.1", "edPorow1"},
      {"Label14", "Porów.2", "edPorow2"},          {"Label15", "Mapa", "edMapa"},
      {"Label9", "Kod komentarza", "edKodKomentarza"},
  };
  for (const auto& c : captions) {
    QLabel* label = child<QLabel>(c.name);
    QLineEdit* field = ed(c.field);
    if (!label || !field) continue;
    EXPECT_EQ(label->text(), QString::fromUtf8(c.caption));
    EXPECT_EQ(label->y(), field->y() - 16) << c.name;
    EXPECT_LE(label->x(), field->x()) << c.name;
  }
  // Label9 shows a pointing hand because clicking it opens the comment-code window, as
  // MenusAndTheCommentCaptionShowTheOtherWindows checks.
  EXPECT_EQ(child<QLabel>("Label9")->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(child<QLabel>("Label2")->text(), QStringLiteral("Data UT:"));
  EXPECT_EQ(child<QLabel>("Label10")->text(), QStringLiteral("Uwagi: "));
  EXPECT_EQ(child<QLabel>("Label16")->text(), QStringLiteral("Nocturo"));
  EXPECT_EQ(child<QLabel>("Label17")->text(), QStringLiteral("raportowanie i magazynowanie obserwacji - v2.0.0"));

  const struct {
    const char* name;
    const char* text;
  } buttons[] = {{"BitBtn1", "Dodaj obserwację"}, {"bbSendEmail", "email"},
                 {"bbZapiszVELTA", "Zapisz VELTA/ZLK"}, {"bbZapiszAAVSO", "Zapisz AAVSO"},
                 {"BitBtn2", "Zamknij"}};
  for (const auto& b : buttons) {
    QPushButton* w = button(b.name);
    EXPECT_EQ(w->text(), QString::fromUtf8(b.text));
    // No button is default or auto-default, which is what lets Enter in a field add nothing (see
    // EnterAddsNothingAndEscClosesNothing).
    EXPECT_FALSE(w->isDefault() || w->autoDefault()) << b.name;
    EXPECT_FALSE(w->icon().isNull()) << b.name;
  }
  // The email button keeps its place in the layout table but stays hidden, and the Tab order test
  // shows focus skips it.
  EXPECT_TRUE(button("bbSendEmail")->isHidden());

  for (const char* name : {"mAAVSO", "mVELTA"}) {
    // Without wrapping each report line stays one visual line; Tab moves the focus instead of
    // inserting a tab, and the reports stay editable by hand.
    EXPECT_EQ(memo(name)->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_TRUE(memo(name)->tabChangesFocus());
    EXPECT_FALSE(memo(name)->isReadOnly());
  }
  EXPECT_EQ(memo("mVELTA")->toPlainText(), QString());

  // Each menu becomes one "heading: item, item" string so the whole menu bar is compared in one
  // assertion; every menu-bar action is assumed to carry a menu.
  QStringList menus;
  for (QAction* heading : fMain->menuBar()->actions()) {
    QStringList items;
    for (QAction* item : heading->menu()->actions()) items << item->text();
    menus << heading->text() + ": " + items.join(", ");
  }
  EXPECT_EQ(menus, QStringList({"Plik: Zamknij", QStringLiteral("Narzędzia: Przeglądanie obserwacji, Opcje"),
                                "Pomoc: O Programie"}));
  // The Close item carries Alt+F4, one of the ways of closing tested in
  // EveryWayOfClosingTheMainWindowEndsTheProgram.
  EXPECT_EQ(fMain->findChild<QAction*>("ZamknijProgram")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F4));
}

TEST_F(MainWindowTest, FieldsStartWithTheirTextsAndLimits) {
  createWindows();
  const struct {
    const char* name;
    const char* text;
    int limit;  // 0: no limit
  } fields[] = {
      {"edAAVSOcode", "", 0},      {"edYear", "RRRR", 4}, {"edMonth", "MM", 2},
      {"edDay", "DD", 2},          {"edHour", "gg", 2},   {"edMinute", "mm", 2},
      {"edSecond", "00", 2},       {"edStarIdentifier", "", 0}, {"edMag", "", 0},
      {"edPorow1", "", 0},         {"edPorow2", "", 0},   {"edMapa", "", 0},
      {"edKodKomentarza", "", 0},  {"edUwagi", "", 0},
  };
  // The window is shown after the table is built, so the texts checked are the ones present after
  // the show handler ran.
  showMain();
  for (const auto& f : fields) {
    QLineEdit* e = ed(f.name);
    EXPECT_EQ(e->text(), QString::fromUtf8(f.text)) << f.name;
    EXPECT_TRUE(e->isEnabled() && !e->isReadOnly()) << f.name;
    // Pasting rather than typing fills an unlimited field quickly; keeping all 40000 characters
    // shows that the field's maximum length was raised above Qt's default.
    if (f.limit == 0) {
      e->clear();
      pasteText(e, QString(40000, QLatin1Char('x')));  // beyond Qt's default limit of 32767
      EXPECT_EQ(e->text().size(), 40000) << f.name;
      continue;
    }
    // Six digits typed over the selected start text keep only the first limit characters: edYear
    // with limit 4 ends as "1234" and edMonth with limit 2 as "12".
    e->setFocus();
    e->selectAll();
    typeText(e, QStringLiteral("123456"));
    EXPECT_EQ(e->text(), QStringLiteral("123456").left(f.limit)) << f.name;
  }
}

TEST_F(MainWindowTest, TabVisitsTheControlsInOrderAndSkipsTheHiddenButton) {
  createWindows();
  showMain();
  // Each Tab is sent to whichever widget holds the focus at the time, so the list records the
  // chain of successors; its last entry returning to edAAVSOcode shows the cycle closes.
  ed("edAAVSOcode")->setFocus();
  const QStringList expected = {
      "edYear",  "edMonth", "edDay",   "edHour",   "edMinute", "edSecond",  "edStarIdentifier",
      "edMag",   "edPorow1", "edPorow2", "edMapa", "edKodKomentarza", "edUwagi", "BitBtn1",
      "mAAVSO",  "mVELTA",  "bbZapiszVELTA", "bbZapiszAAVSO", "BitBtn2", "edAAVSOcode"};
  QStringList visited;
  for (int i = 0; i < expected.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited << focusName();
  }
  EXPECT_EQ(visited, expected);
}

TEST_F(MainWindowTest, TabIntoTheCodeOrTheNotesSelectsNothingAndPutsTheCaretAtTheEnd) {
  createWindows();
  showMain();
  ed("edAAVSOcode")->setText(QStringLiteral("ABC"));
  ed("edUwagi")->setText(QStringLiteral("chmury"));
  // Each field is entered both forwards and with Shift+Tab; a line edit entered by Tab normally
  // has all its text selected, which these two fields must not do.
  const struct {
    const char* from;
    Qt::KeyboardModifiers modifiers;
    const char* to;
  } ways[] = {{"edYear", Qt::ShiftModifier, "edAAVSOcode"}, {"BitBtn2", Qt::NoModifier, "edAAVSOcode"},
              {"edKodKomentarza", Qt::NoModifier, "edUwagi"}, {"BitBtn1", Qt::ShiftModifier, "edUwagi"}};
  for (const auto& w : ways) {
    QLineEdit* e = ed(w.to);
    // The caret starts at 1, so finding it at the end afterwards shows that entering the field
    // moved it there.
    e->setCursorPosition(1);
    child(w.from)->setFocus();
    QTest::keyClick(child(w.from), Qt::Key_Tab, w.modifiers);
    // ASSERT stops the loop, so that a wrong focus is not followed by caret checks on a field that
    // was never entered.
    ASSERT_EQ(focusName(), QString::fromLatin1(w.to)) << w.from;
    EXPECT_FALSE(e->hasSelectedText()) << w.from;
    EXPECT_EQ(e->cursorPosition(), e->text().size()) << w.from;
  }
  // Typing after the last entry appends to the notes ("chmury" plus " nisko"), which confirms the
  // caret really sits at the end.
  typeText(ed("edUwagi"), QStringLiteral(" nisko"));
  EXPECT_EQ(ed("edUwagi")->text(), QStringLiteral("chmury nisko"));
}

TEST_F(MainWindowTest, UpperCaseFieldsTurnTypedAndSetLettersIntoCapitals) {
  createWindows();
  showMain();
  const struct {
    const char* name;
    bool upper;
  } fields[] = {{"edAAVSOcode", true}, {"edStarIdentifier", true}, {"edMapa", true},
                {"edKodKomentarza", true}, {"edMag", false}, {"edUwagi", false}};
  // Both typing and setText are checked, with Polish letters, so capitals cover more than ASCII;
  // edMag and edUwagi keep the text exactly as given.
  for (const auto& f : fields) {
    QLineEdit* e = ed(f.name);
    e->setFocus();
    e->selectAll();
    typeText(e, QStringLiteral("ab ąż"));
    EXPECT_EQ(e->text(), f.upper ? QStringLiteral("AB ĄŻ") : QStringLiteral("ab ąż")) << f.name;
    e->setText(QStringLiteral("xyzś"));
    EXPECT_EQ(e->text(), f.upper ? QStringLiteral("XYZŚ") : QStringLiteral("xyzś")) << f.name;
  }
}

TEST_F(MainWindowTest, ShowingTheWindowPutsTheFocusOnTheSelectedYear) {
  createWindows();
  showMain();
  EXPECT_EQ(focusName(), QStringLiteral("edYear"));
  // The start text "RRRR" is selected, so the first typed digits replace it, as the next lines
  // show with "2026".
  EXPECT_EQ(ed("edYear")->selectedText(), QStringLiteral("RRRR"));
  typeText(ed("edYear"), QStringLiteral("2026"));
  EXPECT_EQ(ed("edYear")->text(), QStringLiteral("2026"));
}

TEST_F(MainWindowTest, AChangedYearTakesTheFocusOnlyWhileTheWindowIsShown) {
  createWindows();
  ed("edYear")->setText(QStringLiteral("1999"));  // not shown yet: nothing moves
  showMain();
  // A click moves the focus to edMag; a programmatic change of the year then pulls the focus back
  // and selects the whole new text.
  click(ed("edMag"));
  ed("edYear")->setText(QStringLiteral("2000"));
  EXPECT_EQ(focusName(), QStringLiteral("edYear"));
  EXPECT_EQ(ed("edYear")->selectedText(), QStringLiteral("2000"));
}

TEST_F(MainWindowTest, ClickingIntoAPlaceholderSelectsItAndASecondClickPlacesTheCaret) {
  createWindows();
  showMain();
  QLineEdit* month = ed("edMonth");
  click(month);
  EXPECT_EQ(focusName(), QStringLiteral("edMonth"));
  EXPECT_EQ(month->selectedText(), QStringLiteral("MM"));
  // A second click near the right edge of the field that already has focus clears the selection
  // and puts the caret after both characters, so the selecting happens only on the click that
  // enters the field.
  QTest::mouseClick(month, Qt::LeftButton, {}, QPoint(month->width() - 3, month->height() / 2));
  EXPECT_FALSE(month->hasSelectedText());
  EXPECT_EQ(month->cursorPosition(), 2);

  // Entering the next field by Tab selects its start text too.
  QTest::keyClick(month, Qt::Key_Tab);
  EXPECT_EQ(ed("edDay")->selectedText(), QStringLiteral("DD"));
}

TEST_F(MainWindowTest, EnterAddsNothingAndEscClosesNothing) {
  createWindows();
  showMain();
  fill("edStarIdentifier", QStringLiteral("SS CYG"));
  QTest::keyClick(ed("edStarIdentifier"), Qt::Key_Return);
  QTest::keyClick(ed("edStarIdentifier"), Qt::Key_Escape);
  // Neither key showed a message, hid the window or began ending the program.
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_TRUE(fMain->isVisible());
  EXPECT_FALSE(programEnding());
}

// The database file is made before the windows, and its path is set after createWindows because
// creation reads the path from the settings, so setting it earlier would not last.
class AddObservationTest : public MainWindowTest {
protected:
  AddObservationTest() {
    createObservationDatabase(database());
    createWindows();
    fMain->ZConnection1().setDatabasePath(database().string());
    showMain();
  }
  std::filesystem::path database() const { return dir / "obserwacje.sqlite"; }
  std::vector<StoredValues> rows() const { return storedObservations(database()); }
  // A report ending in a newline splits into a final empty element, which is why each expected
  // list below ends with "".
  static QStringList lines(const char* name) { return memo(name)->toPlainText().split('\n'); }
  // The entry `in` (at 2026-03-14 21:05:30) is the one stored row and the last line of both reports;
  // the VELTA/ZLK report held the lines `velta` before.
  void expectOneAdded(const ObservationInput& in, QStringList velta = {}) const {
    // Google Test evaluates the streamed text only when the expectation fails, so front() is
    // called only when a message exists.
    EXPECT_TRUE(messages.shown.empty()) << messages.shown.front().text.toStdString();
    // Derives the stored row and both report lines from the input and this fixed timestamp,
    // matching the date that fillDate types.
    const ObservationValues expected = observationValues(in, {2026, 3, 14, 21, 5, 30});
    EXPECT_EQ(rows(), std::vector<StoredValues>{expected.stored});
    // With no settings file the AAVSO report starts with eight empty header lines; the new line
    // follows them, then the trailing empty element.
    EXPECT_EQ(lines("mAAVSO"), QStringList({"", "", "", "", "", "", "", "", QString::fromStdString(expected.aavsoLine), ""}));
    velta << QString::fromStdString(expected.veltaLine) << QString();
    EXPECT_EQ(lines("mVELTA"), velta);
  }
  // Each date part goes through fill, so the same click-and-type handlers run as when a user types
  // it.
  static void fillDate() {
    const std::pair<const char*, const char*> date[] = {{"edYear", "2026"}, {"edMonth", "3"},
        {"edDay", "14"}, {"edHour", "21"}, {"edMinute", "5"}, {"edSecond", "30"}};
    for (const auto& [name, text] : date) fill(name, QString::fromLatin1(text));
  }
};

TEST_F(AddObservationTest, ATypedObservationIsStoredReportedAndTheEntryReset) {
  fill("edAAVSOcode", QStringLiteral("abc"));
  fillDate();
  fill("edStarIdentifier", QStringLiteral("ss cyg"));
  fill("edMag", QStringLiteral("8,5"));
  fill("edPorow1", QStringLiteral("84"));
  // One digit typed into a comparison field becomes "90" in the expected input, while the
  // two-digit "84" stays as typed.
  fill("edPorow2", QStringLiteral("9"));
  fill("edMapa", QStringLiteral("x123"));
  fill("edKodKomentarza", QStringLiteral("bz"));
  fill("edUwagi", QStringLiteral("zachmurzenie, księżyc"));
  // Text typed by hand into the VELTA report stays above the new line, so adding an observation
  // appends without clearing the report.
  memo("mVELTA")->setPlainText(QStringLiteral("wpisane ręcznie"));
  click(button("BitBtn1"));

  // The lower-case code, star, map and comment code come back in capitals, while the notes and the
  // comma in "8,5" keep what was typed.
  expectOneAdded({"2026", "3", "14", "21", "5", "30", "SS CYG", "8,5", "84", "90", "X123", "BZ",
                  "zachmurzenie, księżyc", "ABC"},
                 {QStringLiteral("wpisane ręcznie")});

  // After adding, the date fields return to their start texts and the observation fields are
  // emptied, but the observer's code is kept for the next entry.
  const std::pair<const char*, const char*> reset[] = {
      {"edYear", "RRRR"}, {"edMonth", "MM"}, {"edDay", "DD"}, {"edHour", "gg"}, {"edMinute", "mm"},
      {"edSecond", "00"}, {"edStarIdentifier", ""}, {"edMag", ""}, {"edPorow1", ""}, {"edPorow2", ""},
      {"edMapa", ""}, {"edKodKomentarza", ""}, {"edUwagi", ""}, {"edAAVSOcode", "ABC"}};
  for (const auto& [name, text] : reset) EXPECT_EQ(ed(name)->text(), QString::fromLatin1(text)) << name;
  // The focus goes back to the year with its start text selected, ready for the next observation.
  EXPECT_EQ(focusName(), QStringLiteral("edYear"));
  EXPECT_EQ(ed("edYear")->selectedText(), QStringLiteral("RRRR"));
}

TEST_F(AddObservationTest, PastedLineBreaksReachNeitherTheReportsNorTheDatabase) {
  fillDate();
  const std::pair<const char*, const char*> pasted[] = {
      {"edAAVSOcode", "ab1x\n"}, {"edStarIdentifier", "ss\uFDD0cyg\r\n"}, {"edMag", "\n8.5"},
      {"edPorow1", "84\u2029"}, {"edPorow2", "\u20289"}, {"edMapa", "x123\uFDD1"},
      {"edUwagi", "moon\nclouds\uFDD1"}};
  for (const auto& [name, text] : pasted) {
    click(ed(name));
    ed(name)->selectAll();
    pasteText(ed(name), QString::fromUtf8(text));
  }
  click(button("BitBtn1"));

  const ObservationInput in{"2026", "3", "14", "21", "5", "30", "SS CYG", "8.5", "84", "90", "X123", "", "moon clouds", "AB1X"};
  expectOneAdded(in);
  // Each line is one line in the saved files too.
  fileDialogs.saveAnswers = {QString::fromStdString((dir / "aavso.txt").string()),
                             QString::fromStdString((dir / "velta.txt").string())};
  // The save answers are used in order, so the AAVSO save must come first to receive aavso.txt.
  click(button("bbZapiszAAVSO"));
  click(button("bbZapiszVELTA"));
  const ObservationValues values = observationValues(in, {2026, 3, 14, 21, 5, 30});
  // The eight empty header lines and the observation each end with CR LF in the file.
  EXPECT_EQ(readFileBytes(dir / "aavso.txt"), "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n" + values.aavsoLine + "\r\n");
  EXPECT_EQ(readFileBytes(dir / "velta.txt"), values.veltaLine + "\r\n");
}

TEST_F(AddObservationTest, ARefusedEntryShowsItsMessageAndMovesTheFocus) {
  click(button("BitBtn1"));
  // An entry without a star name is refused with an information message, not an error.
  EXPECT_EQ(messages.texts(Kind::information), QStringList({QStringLiteral("Musisz podać nazwę gwiazdy.")}));
  EXPECT_EQ(messages.shown[0].parent, fMain);
  EXPECT_EQ(focusName(), QStringLiteral("edStarIdentifier"));
  EXPECT_TRUE(rows().empty());
  // Nine elements are the eight header newlines plus the trailing empty element, so nothing was
  // appended.
  EXPECT_EQ(lines("mAAVSO").size(), 9);
}

// The date fields still hold their start texts, so converting "RRRR" to a number fails and its
// error is shown; the filled fields stay and nothing is stored or reported.
TEST_F(AddObservationTest, AFailingConversionShowsAnErrorAndKeepsTheEntry) {
  fill("edStarIdentifier", QStringLiteral("R LEO"));
  fill("edMag", QStringLiteral("7.1"));
  fill("edPorow1", QStringLiteral("70"));
  click(button("BitBtn1"));
  EXPECT_EQ(messages.texts(Kind::error), QStringList({QStringLiteral("\"RRRR\" is an invalid integer")}));
  EXPECT_EQ(ed("edStarIdentifier")->text(), QStringLiteral("R LEO"));
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(memo("mVELTA")->toPlainText(), QString());
}

TEST_F(AddObservationTest, TheExitRuleOfAComparisonFieldRunsBeforeTheButtonsClick) {
  for (const char* field : {"edPorow1", "edPorow2"}) {
    // Messages are cleared for each field, so onShown and the checks see only this iteration's
    // refusal.
    messages.shown.clear();
    fill(field, QStringLiteral("5"));
    QString seen;
    // onShown runs while the message is shown, so "50" in seen proves the field's exit rule ran
    // before the button's handler refused the entry.
    messages.onShown = [&](const RecordingMessages::Shown&) { seen = ed(field)->text(); };
    click(button("BitBtn1"));  // refused: no star name
    EXPECT_EQ(seen, QStringLiteral("50")) << field;
    EXPECT_EQ(ed(field)->text(), QStringLiteral("50")) << field;
  }
  // The callback captures the loop variable field by reference, and that variable ends with the
  // loop, so the callback is removed before more messages come.
  messages.onShown = nullptr;

  // The refused clicks left "50" in edPorow2, and the stored row keeps it, while "8" in edPorow1
  // becomes "80".
  fillDate();
  fill("edStarIdentifier", QStringLiteral("T UMA"));
  fill("edMag", QStringLiteral("9.0"));
  fill("edPorow1", QStringLiteral("8"));
  click(button("BitBtn1"));
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0].por1, "80");
  EXPECT_EQ(rows()[0].por2, "50");
}

TEST_F(AddObservationTest, AFailedStoreShowsTheDatabaseErrorAndKeepsTheEntry) {
  // The database path points into a folder that does not exist, so storing the row fails.
  fMain->ZConnection1().setDatabasePath((dir / "no-such-folder" / "x.sqlite").string());
  fillDate();
  fill("edStarIdentifier", QStringLiteral("T UMA"));
  fill("edMag", QStringLiteral("9.0"));
  fill("edPorow1", QStringLiteral("85"));
  click(button("BitBtn1"));
  ASSERT_EQ(messages.texts(Kind::error).size(), 1);
  // The database error is shown with an "SQL Error: " prefix, and both the star and the date stay
  // in the entry.
  EXPECT_TRUE(messages.texts(Kind::error)[0].startsWith("SQL Error: ")) << messages.shown[0].text.toStdString();
  EXPECT_EQ(ed("edStarIdentifier")->text(), QStringLiteral("T UMA"));
  EXPECT_EQ(ed("edYear")->text(), QStringLiteral("2026"));
}

TEST_F(MainWindowTest, AppendingAfterAHandTypedLineStartsANewLine) {
  createWindows();
  memo("mVELTA")->setPlainText(QStringLiteral("ręcznie"));
  // The hand-typed text has no line end, so the first appended line starts on a new line; each
  // appended line, even the empty one, ends with a newline.
  fMain->appendReportLine(Report::mVELTA, "SS CYG 2461114.3785 8.5 ABC");
  fMain->appendReportLine(Report::mVELTA, "");
  EXPECT_EQ(memo("mVELTA")->toPlainText(), QStringLiteral("ręcznie\nSS CYG 2461114.3785 8.5 ABC\n\n"));
}

// The code is read in capitals; header keys line1 to line8 give eight lines, and missing keys give
// empty ones, so line2 and line4 to line8 are blank; the database path is read but the connection
// stays closed.
TEST_F(MainWindowTest, CreationReadsTheCodeTheHeaderLinesAndTheDatabasePath) {
  writeSettings("[AAVSOCode]\ncode=abc\n[AAVSOmemo]\nline1=#TYPE=VISUAL\nline3=#SOFTWARE=Nocturo ąę\n"
                "[DATABASE]\npath=/data/obserwacje.sqlite\n");
  createWindows();
  EXPECT_EQ(ed("edAAVSOcode")->text(), QStringLiteral("ABC"));
  EXPECT_EQ(memo("mAAVSO")->toPlainText(),
            QStringLiteral("#TYPE=VISUAL\n\n#SOFTWARE=Nocturo ąę\n\n\n\n\n\n"));
  EXPECT_EQ(fMain->ZConnection1().databasePath(), "/data/obserwacje.sqlite");
  EXPECT_FALSE(fMain->ZConnection1().isOpen());
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(MainWindowTest, HeaderLinesHoldingLineBreaksStayOneLineEachInTheReportAndItsFile) {
  writeSettings("[AAVSOCode]\ncode=abc\n[AAVSOmemo]\nline1=#TYPE=Visual\nline3=#SOFTWARE=a\u2028b\n"
                "line4=\u2029#DELIM=,\uFDD0\nline5=x\uFDD0\uFDD1y\nline8=\uFDD1\n"
                "[DATABASE]\npath=o.sqlite\n");
  createWindows();
  showMain();
  // Nine blocks are the eight header lines plus the empty block after the last newline, so no
  // header line was split.
  EXPECT_EQ(memo("mAAVSO")->document()->blockCount(), 9);
  fileDialogs.saveAnswers = {QString::fromStdString((dir / "aavso.txt").string())};
  click(button("bbZapiszAAVSO"));
  // Going by these bytes, a break inside a line becomes one space ("a b"), two adjacent breaks
  // also become one space ("x y"), breaks at either end vanish, and line8 ends empty.
  EXPECT_EQ(readFileBytes(dir / "aavso.txt"), "#TYPE=Visual\r\n\r\n#SOFTWARE=a b\r\n#DELIM=,\r\nx y\r\n\r\n\r\n\r\n");
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(MainWindowTest, WithoutASettingsFileTheReportGetsEightEmptyLines) {
  createWindows();
  EXPECT_EQ(ed("edAAVSOcode")->text(), QString());
  // Without a settings file there is no code or database path, but the report still gets its eight
  // empty header lines.
  EXPECT_EQ(memo("mAAVSO")->toPlainText(), QString(8, QLatin1Char('\n')));
  EXPECT_EQ(fMain->ZConnection1().databasePath(), "");
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(MainWindowTest, AnUnreadableSettingsFileIsShownAndStartUpGoesOn) {
  // A folder at the settings path makes the file unreadable.
  std::filesystem::create_directory(settings());  // a folder where the file should be
  createWindows();
  ASSERT_FALSE(messages.texts(Kind::error).isEmpty());
  // The error names the settings path; the AAVSO report stays empty instead of getting eight
  // lines, yet the options dialog exists and the window still shows with the focus on the year.
  EXPECT_TRUE(messages.texts(Kind::error)[0].contains(QString::fromStdString(settings().string())));
  EXPECT_EQ(memo("mAAVSO")->toPlainText(), QString());
  ASSERT_NE(fOpcje, nullptr);
  showMain();
  EXPECT_EQ(focusName(), QStringLiteral("edYear"));
}

TEST_F(MainWindowTest, MenusAndTheCommentCaptionShowTheOtherWindows) {
  createWindows();
  showMain();
  // A second click on the caption shows the same comment-code window again rather than a new
  // top-level one.
  click(child<QLabel>("Label9"));
  EXPECT_TRUE(fKodyKomentarza->isVisible());
  click(child<QLabel>("Label9"));
  EXPECT_EQ(QApplication::topLevelWidgets().count(fKodyKomentarza), 1);
  fKodyKomentarza->close();

  fMain->findChild<QAction*>("MenuItem5")->trigger();
  EXPECT_TRUE(fObserwacje->isVisible());
  fObserwacje->close();

  // Options and About must open modally, so trigger() runs the dialog's own event loop and returns
  // only after the dialog closes.
  const std::pair<const char*, QDialog*> modal[] = {{"MenuItem6", fOpcje}, {"ManuOProgramie", fOprogramie}};
  for (const auto& [action, dialog] : modal) {
    bool wasModal = false;
    // The zero-delay timer fires inside the dialog's event loop; it checks that the dialog is the
    // active modal widget and then closes it so trigger() can return; d copies the pointer, since
    // a structured binding cannot be captured in C++17.
    QTimer::singleShot(0, dialog, [&, d = dialog] {
      wasModal = d->isVisible() && QApplication::activeModalWidget() == d;
      d->close();
    });
    fMain->findChild<QAction*>(action)->trigger();
    EXPECT_TRUE(wasModal) << action;
    EXPECT_FALSE(dialog->isVisible()) << action;
  }
  EXPECT_FALSE(programEnding());
}

TEST_F(MainWindowTest, EveryWayOfClosingTheMainWindowEndsTheProgram) {
  // Closing by button, menu item, Alt+F4 and close() each end the program; every way gets fresh
  // windows, and unsaved VELTA text brings up no question.
  const std::function<void()> ways[] = {
      [] { click(fMain->findChild<QPushButton*>("BitBtn2")); },
      [] { fMain->findChild<QAction*>("ZamknijProgram")->trigger(); },
      [] { QTest::keyClick(fMain, Qt::Key_F4, Qt::AltModifier); },
      [] { fMain->close(); },
  };
  int way = 0;
  for (const auto& close : ways) {
    createWindows();
    showMain();
    fMain->appendReportLine(Report::mVELTA, "unsaved");
    close();
    EXPECT_TRUE(programEnding()) << way++;
    EXPECT_TRUE(messages.shown.empty());
    destroyWindows();
  }
}

// Each save test shows a fresh window, and target turns a file name into a full path inside the
// test folder.
class SaveReportTest : public MainWindowTest {
protected:
  SaveReportTest() {
    createWindows();
    showMain();
  }
  QString target(const std::string& name) const { return QString::fromStdString((dir / name).string()); }
};

// The AAVSO code is read in capitals at click time, so the first name carries "XYZ" and the
// second, with the code cleared, none.
TEST_F(SaveReportTest, TheDialogOpensInExportWithBothTypesAndADatedDefaultName) {
  ed("edAAVSOcode")->setText(QStringLiteral("xyz"));
  click(button("bbZapiszAAVSO"));
  ed("edAAVSOcode")->clear();
  click(button("bbZapiszVELTA"));
  ASSERT_EQ(fileDialogs.saveRequests.size(), 2u);
  QString date = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
  // The short date format may contain slashes, which would make the default name a path; they
  // become dashes.
  date.replace('/', '-');
  const QString names[] = {"aavsoXYZ_" + date, "velta_" + date};
  for (int i = 0; i < 2; ++i) {
    const SaveFileRequest& r = fileDialogs.saveRequests[i];
    EXPECT_EQ(r.startFolder, QDir::currentPath() + "/export");
    EXPECT_EQ(r.filters, QStringList({"Text file (*.txt)", "dat file (*.dat)"}));
    EXPECT_EQ(r.selectedFilter, 0);
    EXPECT_EQ(r.defaultSuffix, QStringLiteral("txt"));
    EXPECT_EQ(r.defaultName, names[i]);
    EXPECT_FALSE(r.defaultName.contains('/'));
  }
  // With no save answers both dialogs are cancelled: the title stays and the folder still holds
  // only the settings file.
  EXPECT_EQ(fMain->windowTitle(), QStringLiteral("Nocturo"));  // both cancelled
  std::vector<std::filesystem::path> written;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) written.push_back(entry.path());
  EXPECT_EQ(written, std::vector<std::filesystem::path>{settings()});
}

TEST_F(SaveReportTest, TheReportIsWrittenWithCrLfInUtf8WithoutBomAndTheCaptionShowsThePath) {
  fMain->appendReportLine(Report::mAAVSO, "SS CYG,2461114.3785,8.5,na,84,90,X123,księżyc\u00a0nisko");
  fMain->appendReportLine(Report::mAAVSO, "T UMA,2461114.5,9.0,na,80,na,na,na");
  // The older, longer content must be gone afterwards, so the file is overwritten from the start
  // and not partly.
  writeFileBytes(dir / "aavso.txt", "old content that is longer than nothing at all");
  fileDialogs.saveAnswers = {target("aavso.txt"), target("velta.txt")};
  click(button("bbZapiszAAVSO"));
  // Every line, the eight empty headers included, ends with CR LF, the non-breaking space is
  // written as UTF-8, and no BOM comes first.
  EXPECT_EQ(readFileBytes(dir / "aavso.txt"),
            "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nSS CYG,2461114.3785,8.5,na,84,90,X123,księżyc\u00a0nisko\r\n"
            "T UMA,2461114.5,9.0,na,80,na,na,na\r\n");
  EXPECT_EQ(fMain->windowTitle(), target("aavso.txt"));

  click(button("bbZapiszVELTA"));
  // An empty VELTA report writes an empty file and still puts its path in the title.
  EXPECT_EQ(readFileBytes(dir / "velta.txt"), "");
  EXPECT_EQ(fMain->windowTitle(), target("velta.txt"));

  click(button("bbZapiszAAVSO"));  // cancelled
  EXPECT_EQ(fMain->windowTitle(), target("velta.txt"));
  EXPECT_TRUE(messages.shown.empty());
  // Ten newlines are the eight header lines plus the two appended lines, so saving does not change
  // the report.
  EXPECT_EQ(memo("mAAVSO")->toPlainText().count('\n'), 10);
}

// A widget's window title treats "[*]" as the modified marker, so the title the window system gets
// is checked to hold each path literally.
TEST_F(SaveReportTest, TheCaptionShowsAPathHoldingTheModifiedMarkerExactly) {
  for (const char* name : {"a[*]b.txt", "[*][*]c[*].txt", "[[*]*]"}) {
    fileDialogs.saveAnswers = {target(name)};
    click(button("bbZapiszVELTA"));
    EXPECT_EQ(fMain->windowHandle()->title(), target(name));
  }
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SaveReportTest, AHandTypedLastLineEndsTheFileWithoutALineEnd) {
  memo("mVELTA")->setFocus();
  typeText(memo("mVELTA"), QStringLiteral("a"));
  QTest::keyClick(memo("mVELTA"), Qt::Key_Return);
  typeText(memo("mVELTA"), QStringLiteral("żb"));
  // Shift+Return in a QPlainTextEdit inserts a line separator inside the block, and it too is
  // written as CR LF.
  QTest::keyClick(memo("mVELTA"), Qt::Key_Return, Qt::ShiftModifier);
  typeText(memo("mVELTA"), QStringLiteral("c"));
  fileDialogs.saveAnswers = {target("v.dat")};
  click(button("bbZapiszVELTA"));
  // The last line was typed without a line end, so the file ends with "c" and no CR LF.
  EXPECT_EQ(readFileBytes(dir / "v.dat"), "a\r\nżb\r\nc");
}

TEST_F(SaveReportTest, AFileThatCannotBeWrittenShowsAnErrorNamingItAndKeepsTheCaption) {
  std::filesystem::create_directory(dir / "folder");
  // One path has a missing folder and the other is a folder itself; neither can be opened as a
  // file.
  const QString paths[] = {target("missing/aavso.txt"), target("folder")};
  for (const QString& path : paths) {
    messages.shown.clear();
    fileDialogs.saveAnswers = {path};
    click(button("bbZapiszAAVSO"));
    ASSERT_EQ(messages.texts(Kind::error).size(), 1) << path.toStdString();
    // The error names the path in double quotes and the title stays "Nocturo"; afterwards the
    // missing folder has not been created and the folder stays empty.
    EXPECT_TRUE(messages.texts(Kind::error)[0].contains("\"" + path + "\"")) << messages.shown[0].text.toStdString();
    EXPECT_EQ(fMain->windowTitle(), QStringLiteral("Nocturo"));
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "folder"));
}

TEST_F(SaveReportTest, AWriteThatFailsIsShownAndTheEarlierFileKeepsItsBytes) {
  // A file-size limit makes the write fail part of the way through, as a full disk does.
  for (int i = 0; i < 100; ++i) fMain->appendReportLine(Report::mVELTA, "2461114.3785 SS CYG 8.5 84 90 TST");
  writeFileBytes(dir / "velta.txt", "earlier report");
  fileDialogs.saveAnswers = {target("velta.txt")};
  // The lambda runs in a child process, so the 1024-byte limit on file size holds only there while
  // the parent keeps checking the files.
  EXPECT_TRUE(passesInChildProcess([&] {
    // One hundred lines of about 35 bytes each pass 1024 bytes, so the write fails part of the way
    // through.
    limitFileSize(1024);
    click(button("bbZapiszVELTA"));
    EXPECT_EQ(messages.texts(Kind::error),
              QStringList{"Unable to write file \"" + target("velta.txt") + "\": File too large"});
    EXPECT_EQ(fMain->windowTitle(), QStringLiteral("Nocturo"));
  }));
  // After the failure the earlier report keeps its bytes, and the folder holds only the settings
  // and velta.txt, with no extra file left behind.
  EXPECT_EQ(readFileBytes(dir / "velta.txt"), "earlier report");
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::filesystem::path>{settings(), dir / "velta.txt"}));
}

} // namespace
} // namespace nocturo::test
