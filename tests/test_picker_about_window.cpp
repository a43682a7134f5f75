// The comment-code picker and the about box over the real windows.
#include "app/uApp.h"
#include "app/uMain.h"
#include "settings/comment_codes.h"
#include "settings/uKodyKomentarza.h"
#include "settings/uOprogramie.h"
#include "tests/window_fakes.h"

#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace nocturo::test {
namespace {

using Kind = RecordingMessages::Kind;

// Clicks 4 px from the left edge at half height, so on a label it lands on the start of the text.
void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(4, w->height() / 2)); }

class PickerTest : public WindowsTest {
protected:
  // Each picker test starts from fresh windows with settled settings and the main window active.
  PickerTest() {
    createWindows();
    settleSettings();
    showActive(fMain);
  }
  static QListWidget* list() { return fKodyKomentarza->CheckListBox1(); }
  static QPushButton* button(const char* name) {
    return fKodyKomentarza->findChild<QPushButton*>(QString::fromLatin1(name));
  }
  static QLineEdit* field() { return fMain->edKodKomentarza(); }
  // Opens the picker as the main window's caption does.
  static void open() {
    // Label9 of the main window is the caption that opens the picker.
    click(fMain->findChild<QLabel*>("Label9"));
    ASSERT_TRUE(fKodyKomentarza->isVisible());
  }
  // Ticks the letters by clicking their tick boxes, in the order given.
  static void tick(const QString& letters) {
    // Each letter must match exactly one row. The click at 8 px from the row's left edge targets
    // the tick box rather than the text.
    for (const QChar letter : letters) {
      const QList<QListWidgetItem*> found = list()->findItems(QString(letter), Qt::MatchExactly);
      ASSERT_EQ(found.size(), 1) << letter.toLatin1();
      const QRect row = list()->visualItemRect(found[0]);
      QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, QPoint(row.x() + 8, row.center().y()));
    }
  }
  // Collects the checked letters in list order, whatever order they were ticked in.
  static QString ticked() {
    QString letters;
    for (int i = 0; i < list()->count(); ++i)
      if (list()->item(i)->checkState() == Qt::Checked) letters += list()->item(i)->text();
    return letters;
  }
};

TEST_F(PickerTest, LayoutShowsElevenCodesWithTheirDescriptionsAndTwoButtons) {
  open();
  EXPECT_EQ(fKodyKomentarza->windowTitle(), QStringLiteral("Nocturo - kody komentarza"));
  EXPECT_EQ(fKodyKomentarza->size(), QSize(321, 230));
  EXPECT_EQ(list()->geometry(), QRect(0, 0, 40, 176));
  EXPECT_EQ(button("BitBtn2")->geometry(), QRect(144, 192, 75, 30));
  EXPECT_EQ(button("BitBtn1")->geometry(), QRect(236, 192, 75, 30));
  EXPECT_EQ(button("BitBtn2")->text(), QStringLiteral("Wstaw"));
  EXPECT_EQ(button("BitBtn1")->text(), QStringLiteral("Anuluj"));
  for (const char* name : {"BitBtn1", "BitBtn2"}) {
    EXPECT_FALSE(button(name)->icon().isNull()) << name;
    EXPECT_FALSE(button(name)->isDefault()) << name;
  }

  // Expected y of Label1 to Label11, one per row. The rows are 15 px high, so 11 rows take 165 px
  // and fit in the 176 px list.
  const int tops[] = {2, 18, 33, 48, 63, 78, 93, 108, 122, 138, 154};
  ASSERT_EQ(list()->count(), 11);
  for (int i = 0; i < 11; ++i) {
    SCOPED_TRACE(i);
    const QListWidgetItem* item = list()->item(i);
    EXPECT_EQ(item->text().toStdString(), kCommentCodes[size_t(i)].letter);
    EXPECT_TRUE(item->flags() & Qt::ItemIsUserCheckable);
    EXPECT_EQ(item->checkState(), Qt::Unchecked);
    const QRect row = list()->visualItemRect(item);
    EXPECT_EQ(row.height(), 15);
    EXPECT_TRUE(list()->viewport()->rect().contains(row)) << "visible without scrolling";
    // Labels are numbered from 1, so row i pairs with Label(i+1).
    const auto* label = fKodyKomentarza->findChild<QLabel*>(QStringLiteral("Label%1").arg(i + 1));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text().toStdString(), kCommentCodes[size_t(i)].description);
    EXPECT_EQ(label->pos(), QPoint(48, tops[i]));
    EXPECT_LT(label->geometry().right(), 321) << "the whole description shows";
  }

  // The picker must be active for Tab to move focus inside it.
  showActive(fKodyKomentarza);
  list()->setFocus();
  QStringList visited;
  // Three Tab presses from the list make the full cycle: Wstaw, Anuluj, then back to the list.
  for (int i = 0; i < 3; ++i) {
    QTest::keyClick(fKodyKomentarza->focusWidget(), Qt::Key_Tab);
    visited << fKodyKomentarza->focusWidget()->objectName();
  }
  EXPECT_EQ(visited, QStringList({"BitBtn2", "BitBtn1", "CheckListBox1"}));
}

TEST_F(PickerTest, WstawReplacesTheFieldWithTheTickedLettersInListOrderAndHides) {
  const struct {
    QString ticks;  // in the order they are ticked
    QString inserted;
  } cases[] = {
      {"", ""},
      {"ZB", "BZ"},
      {"VIZSKYDLWUB", "BUWLDYKSZIV"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ticks.toStdString());
    open();
    // The ticks are cleared before each case because ticks survive hiding, as a later test shows.
    for (int i = 0; i < list()->count(); ++i) list()->item(i)->setCheckState(Qt::Unchecked);
    tick(c.ticks);
    // The field is set after ticking, so a pass proves Wstaw overwrites the field rather than
    // appending to it.
    field()->setText(QStringLiteral("QQ"));  // typed meanwhile: replaced, never extended
    click(button("BitBtn2"));
    EXPECT_EQ(field()->text(), c.inserted);
    EXPECT_FALSE(fKodyKomentarza->isVisible());
  }
  // No message box may appear in any case.
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(PickerTest, AnulujEscAndTheCloseBoxKeepTheFieldAndTheTicks) {
  // Four ways of leaving the picker without inserting; each must leave both the field and the
  // ticks alone.
  const std::pair<const char*, std::function<void()>> ways[] = {
      {"Anuluj", [] { click(button("BitBtn1")); }},
      {"Esc in the list", [] { QTest::keyClick(list(), Qt::Key_Escape); }},
      {"Esc on Wstaw", [] { QTest::keyClick(button("BitBtn2"), Qt::Key_Escape); }},
      {"close box", [] { fKodyKomentarza->close(); }},
  };
  // The field is set once, and every way below must leave "U" in it.
  field()->setText(QStringLiteral("U"));
  for (const auto& [name, close] : ways) {
    SCOPED_TRACE(name);
    open();
    showActive(fKodyKomentarza);
    tick(QStringLiteral("W"));  // changed just before
    close();
    EXPECT_FALSE(fKodyKomentarza->isVisible());
    EXPECT_EQ(field()->text(), QStringLiteral("U"));
    // Row 2 holds W, the third letter in table order. Unticking it lets the next way start again
    // from no ticks.
    list()->item(2)->setCheckState(Qt::Unchecked);
  }
  // Ticks made before Anuluj are still there on reopening: D and Z read back as "DZ".
  open();
  tick(QStringLiteral("DZ"));
  click(button("BitBtn1"));
  open();
  EXPECT_EQ(ticked(), QStringLiteral("DZ"));
  // Cancelling must not end the program.
  EXPECT_FALSE(programEnding());
}

TEST_F(PickerTest, ClickingADescriptionTicksNothingAndTypedLettersTickNothing) {
  open();
  // Label1 is a description, not a tick box, so clicking it must tick nothing.
  click(fKodyKomentarza->findChild<QLabel*>("Label1"));
  EXPECT_EQ(ticked(), QString());
  // Letters typed into the field do not tick rows: Wstaw with nothing ticked empties the field.
  field()->setText(QStringLiteral("BU"));
  click(button("BitBtn2"));
  EXPECT_EQ(field()->text(), QString());
}

TEST_F(PickerTest, TicksSurviveHidingAndAnAddedObservation) {
  // The main window is pointed at a fresh database so that adding an observation can succeed.
  createObservationDatabase(dir / "obserwacje.sqlite");
  fMain->ZConnection1().setDatabasePath((dir / "obserwacje.sqlite").string());
  open();
  tick(QStringLiteral("SB"));
  click(button("BitBtn2"));
  ASSERT_EQ(field()->text(), QStringLiteral("BS"));

  // Each entry field the add needs, with valid text. The magnitude is written with a decimal
  // comma.
  const std::pair<const char*, const char*> entry[] = {
      {"edAAVSOcode", "ABC"}, {"edYear", "2026"}, {"edMonth", "3"}, {"edDay", "14"}, {"edHour", "21"},
      {"edMinute", "5"}, {"edSecond", "30"}, {"edStarIdentifier", "SS CYG"}, {"edMag", "8,5"},
      {"edPorow1", "84"}, {"edPorow2", "9"}, {"edMapa", "X123"}};
  for (const auto& [name, text] : entry)
    fMain->findChild<QLineEdit*>(QString::fromLatin1(name))->setText(QString::fromLatin1(text));
  // This is the main window's BitBtn1, not the picker's button of the same name.
  click(fMain->findChild<QPushButton*>("BitBtn1"));
  // Any message shown would mean the add failed; its text is printed to help diagnose it.
  ASSERT_TRUE(messages.shown.empty()) << messages.shown.front().text.toStdString();
  // The picker's letters are stored in the komkod column of the added row.
  ASSERT_EQ(queryRows(dir / "obserwacje.sqlite", "SELECT komkod FROM obserwacje"),
            std::vector<std::vector<std::string>>{{"BS"}});
  // The add clears the field, but the picker keeps B and S ticked, so Wstaw restores "BS".
  EXPECT_EQ(field()->text(), QString());

  open();
  EXPECT_EQ(ticked(), QStringLiteral("BS"));
  click(button("BitBtn2"));
  EXPECT_EQ(field()->text(), QStringLiteral("BS"));
}

class AboutTest : public WindowsTest {
protected:
  template <class W = QWidget>
  static W* child(const char* name) { return childOf<W>(fOprogramie, name); }
  static QString codeLine() { return child<QLabel>("Label7")->text(); }
  // Opens the box from the menu and runs the answer inside it; the answer ends with OK.
  void showAbout(std::function<void()> answer = [] {}) {
    // The script callback runs while the about box is shown modally. The answer runs first, then
    // OK is clicked only if the answer left the box open.
    ModalScript script;
    script.add([&](QWidget* dialog) {
      EXPECT_EQ(dialog, fOprogramie);
      answer();
      if (fOprogramie->isVisible()) click(child("Button1"));
    });
    // Triggering the menu action must show the about box exactly once and leave no modal open.
    fMain->findChild<QAction*>("ManuOProgramie")->trigger();
    EXPECT_EQ(script.shown, std::vector<QWidget*>{fOprogramie});
    EXPECT_TRUE(script.leftOpen.empty());
    EXPECT_FALSE(fOprogramie->isVisible());
  }
};

TEST_F(AboutTest, LayoutNamesTheProgramAndContinuesTheCodeSentenceOnItsLine) {
  createWindows();
  settleSettings();
  showActive(fMain);
  EXPECT_EQ(codeLine(), QStringLiteral("???"));
  showAbout([&] {
    EXPECT_EQ(fOprogramie->windowTitle(), QStringLiteral("O programie Nocturo"));
    EXPECT_EQ(fOprogramie->size(), QSize(403, 317));
    // The box is centred on the main window.
    EXPECT_EQ(fOprogramie->frameGeometry().center(), fMain->frameGeometry().center());
    EXPECT_TRUE(fOprogramie->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(fOprogramie->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

    const struct {
      const char* name;
      QString text;
      QPoint place;
    } labels[] = {
        {"Label1", "Nocturo", {24, 24}},
        {"Label2", "Program do raportowania i magazynowania obserwacji gwiazd zmiennych.", {24, 59}},
        {"Label3", "Wersja 2.0.0", {24, 88}},
        {"Label6", "Program zarejestrowany dla obserwatora z kodem AAVSO: ", {24, 176}},
    };
    for (const auto& l : labels) {
      EXPECT_EQ(child<QLabel>(l.name)->text(), l.text) << l.name;
      EXPECT_EQ(child<QLabel>(l.name)->pos(), l.place) << l.name;
    }
    for (const auto& [name, place] : {std::pair{"Label4", QPoint(24, 112)}, std::pair{"Label5", QPoint(24, 152)},
                                      std::pair{"Label8", QPoint(24, 200)}}) {
      EXPECT_FALSE(child<QLabel>(name)->text().isEmpty()) << name;
      EXPECT_EQ(child<QLabel>(name)->pos(), place) << name;
    }
    // Label8 holds exactly two lines.
    EXPECT_EQ(child<QLabel>("Label8")->text().count('\n'), 1);
    // The build date must read as dd.mm.yyyy, the form polishBuildDate produces.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Data kompilacji: \\d\\d\\.\\d\\d\\.\\d{4}$"))
                    .match(child<QLabel>("Label4")->text())
                    .hasMatch())
        << child<QLabel>("Label4")->text().toStdString();
    EXPECT_TRUE(child<QLabel>("Label5")->font().bold());
    const QFont title = child<QLabel>("Label1")->font();
    EXPECT_TRUE(title.bold());
    EXPECT_EQ(title.pixelSize(), 24);
    for (const char* name : {"Label1", "Label2"})
      EXPECT_EQ(child<QLabel>(name)->palette().color(QPalette::WindowText), QColor(Qt::darkBlue)) << name;
    const QLabel* sentence = child<QLabel>("Label6");
    // Label7 starts one pixel right of Label6 at the same y, so the code reads as the end of the
    // sentence.
    EXPECT_EQ(child<QLabel>("Label7")->pos(), QPoint(sentence->geometry().right() + 1, sentence->y()));
    for (const QLabel* label : fOprogramie->findChildren<QLabel*>())
      EXPECT_LT(label->geometry().right(), 403) << label->objectName().toStdString();
    EXPECT_LT(child("Label2")->geometry().bottom(), child("Label3")->y());

    auto* ok = child<QPushButton>("Button1");
    EXPECT_EQ(ok->geometry(), QRect(160, 280, 81, 25));
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    EXPECT_FALSE(ok->isDefault());
    EXPECT_FALSE(ok->autoDefault());
    EXPECT_EQ(fOprogramie->focusWidget(), ok);
    QTest::keyClick(ok, Qt::Key_Tab);
    // Tab keeps the focus on OK, the only control that takes the focus.
    EXPECT_EQ(fOprogramie->focusWidget(), ok) << "the only control that takes the focus";

    // Esc closes nothing; the button keeps its distance to the bottom edge.
    QTest::keyClick(ok, Qt::Key_Escape);
    EXPECT_TRUE(fOprogramie->isVisible());
    // Growing the height from 317 to 400 moves OK from y 280 to 363, keeping its 37 px gap to the
    // bottom. The size is then restored.
    fOprogramie->resize(403, 400);
    EXPECT_EQ(ok->geometry(), QRect(160, 363, 81, 25));
    fOprogramie->resize(403, 317);
  });
  // The close box closes it as well.
  showAbout([] { fOprogramie->close(); });
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(AboutTest, EveryShowingReadsTheStoredCodeAsTheFileGivesIt) {
  createWindows();
  // With no settings written yet, the line is just the point.
  showAbout();
  EXPECT_EQ(codeLine(), QStringLiteral("."));

  // The spaces around the value are trimmed, so " abc " shows as "abc".
  writeSettings("[AAVSOCode]\ncode = abc \n");
  showAbout();
  EXPECT_EQ(codeLine(), QStringLiteral("abc."));

  // Unsaved text in the main window's code field is ignored, because the file is read at each
  // showing.
  fMain->edAAVSOcode()->setText(QStringLiteral("UNSAVED"));
  writeSettings("[AAVSOCode]\ncode=Ż12\n");  // edited outside the program
  showAbout();
  EXPECT_EQ(codeLine(), QStringLiteral("Ż12."));
  EXPECT_TRUE(messages.shown.empty());

  // Shown as written, not taken for markup.
  writeSettings("[AAVSOCode]\ncode=<b>AB</b>\n");
  showAbout();
  const QLabel* line = child<QLabel>("Label7");
  EXPECT_EQ(codeLine(), QStringLiteral("<b>AB</b>."));
  // The label is wide enough for the whole literal text.
  EXPECT_GE(line->width(), line->fontMetrics().horizontalAdvance(codeLine()));

  // A file that cannot be read: the error is shown and the line stays as it was.
  std::filesystem::remove(settings());
  std::filesystem::create_directory(settings());
  showAbout();
  EXPECT_EQ(codeLine(), QStringLiteral("<b>AB</b>."));
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].kind, Kind::error);
  EXPECT_EQ(messages.shown[0].parent, fOprogramie);
}

} // namespace
} // namespace nocturo::test
