// The options dialog over the real windows, and the first run that leads through it.
#include "app/uApp.h"
#include "app/uEdits.h"
#include "app/uMain.h"
#include "browser/uObserwacje.h"
#include "settings/options.h"
#include "settings/uOpcje.h"
#include "tests/window_fakes.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>

#include <sqlite3.h>

namespace nocturo::test {
namespace {

using Kind = RecordingMessages::Kind;

// The shared message texts are decoded from UTF-8 with their given size, so they compare equal to
// what the dialog shows.
const QString kCodeMessage = QString::fromUtf8(kMissingCodeMessage.data(), qsizetype(kMissingCodeMessage.size()));
const QString kPathMessage = QString::fromUtf8(kMissingPathMessage.data(), qsizetype(kMissingPathMessage.size()));

// The fixture works over the real windows that createWindows builds: fOpcje, fMain and
// fObserwacje. The helpers are static, so the capture-less answers that ModalScript runs inside a
// modal dialog can call them.
class OptionsWindowTest : public WindowsTest {
protected:
  template <class W = QWidget>
  static W* child(const char* name) { return childOf<W>(fOpcje, name); }
  static QLineEdit* code() { return fOpcje->edKodAAVSO(); }
  static QLineEdit* path() { return fOpcje->FileNameEdit1(); }
  // Clicks 4 pixels in from the left edge at half the height, a point inside each button this is
  // used on.
  static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(4, w->height() / 2)); }
  static void zapisz() { click(child<QPushButton>("bbZapisz")); }
  static void anuluj() { click(child<QPushButton>("bbAnuluj")); }
  // The report's second line, the one a save replaces. value(1) gives an empty string when the
  // memo has only one line.
  static QString secondReportLine() { return fMain->mAAVSO()->toPlainText().split('\n').value(1); }

  // Shows the main window as start-up does; its show handler runs with the script's answers.
  static void startProgram() {
    fMain->show();
    // A second pass also handles events queued while the first pass ran, before the test checks
    // anything.
    QApplication::processEvents();
    QApplication::processEvents();
  }
  // Opens the dialog from the menu and runs the answer inside it.
  static void openFromMenu(ModalScript& script, ModalScript::Answer answer) {
    // The answer is queued before the trigger, because the dialog runs modally inside the trigger
    // and takes its answer from the script.
    script.add(std::move(answer));
    fMain->findChild<QAction*>("MenuItem6")->trigger();
  }

  // A file name inside the test's temporary folder.
  std::string database(const std::string& name) const { return (dir / name).string(); }
};

TEST_F(OptionsWindowTest, LayoutPlacesEveryControlAndTheDialogHasNoDefaultOrCancelButton) {
  createWindows();
  settleSettings();
  startProgram();
  ModalScript script;
  openFromMenu(script, [&](QWidget*) {
    EXPECT_EQ(fOpcje->windowTitle(), QStringLiteral("Nocturo - opcje programu"));
    // The client area is 347 by 173, and the dialog opens centred on the main window.
    EXPECT_EQ(fOpcje->size(), QSize(347, 173));
    EXPECT_EQ(fOpcje->frameGeometry().center(), fMain->frameGeometry().center());
    const struct {
      const char* name;
      QRect geometry;
    } places[] = {
        {"Panel1", {0, 0, 347, 129}},         {"Panel2", {0, 129, 347, 44}},
        {"FileNameEdit1", {150, 48, 148, 21}}, {"FileNameEdit1Button", {298, 48, 23, 21}},
        {"edKodAAVSO", {150, 93, 48, 21}},
        {"bbZapisz", {247, 88, 75, 30}},      {"bbAnuluj", {248, 8, 75, 30}},
    };
    for (const auto& p : places) EXPECT_EQ(child(p.name)->geometry(), p.geometry) << p.name;
    // Captions stand at their places, as wide as their texts, clear of the fields beside them.
    const struct {
      const char* name;
      QPoint place;
      int end;
    } captions[] = {{"Label1", {24, 16}, 347}, {"Label3", {23, 51}, 150}, {"Label2", {23, 96}, 150}};
    // Captions size to their text, so only their top left corner is fixed. Their right edge must
    // stop before the field column at 150, or before the dialog's width for the title.
    for (const auto& c : captions) {
      EXPECT_EQ(child(c.name)->pos(), c.place) << c.name;
      EXPECT_LT(child(c.name)->geometry().right(), c.end) << c.name;
    }
    EXPECT_EQ(child<QLabel>("Label1")->text(), QStringLiteral("Konfiguracja programu Nocturo"));
    EXPECT_TRUE(child<QLabel>("Label1")->font().bold());
    EXPECT_EQ(child<QLabel>("Label1")->font().pixelSize(), 19);
    EXPECT_EQ(child<QLabel>("Label3")->text(), QStringLiteral("Ścieżka do bazy danych: "));
    EXPECT_EQ(child<QLabel>("Label2")->text(), QStringLiteral("Twój kod AAVSO: "));
    EXPECT_EQ(child<QPushButton>("bbZapisz")->text(), QStringLiteral("Zapisz"));
    EXPECT_EQ(child<QPushButton>("bbAnuluj")->text(), QStringLiteral("Anuluj"));
    for (const char* name : {"bbZapisz", "bbAnuluj"}) {
      EXPECT_FALSE(child<QPushButton>(name)->isDefault()) << name;
      EXPECT_FALSE(child<QPushButton>(name)->autoDefault()) << name;
      EXPECT_FALSE(child<QPushButton>(name)->icon().isNull()) << name;
    }
    EXPECT_FALSE(child<QToolButton>("FileNameEdit1Button")->icon().isNull());
    for (QLineEdit* field : {code(), path()}) {  // no limit: longer than Qt's default of 32767
      pasteText(field, QString(40000, QLatin1Char('x')));
      EXPECT_EQ(field->text().size(), 40000) << field->objectName().toStdString();
      field->clear();
    }

    // Shown with the focus in the code field; Tab goes Zapisz, code, path, Anuluj.
    EXPECT_EQ(fOpcje->focusWidget(), code());
    QStringList visited;
    // Four Tab presses go once round the four focusable controls and end back at the code field.
    for (int i = 0; i < 4; ++i) {
      QTest::keyClick(fOpcje->focusWidget(), Qt::Key_Tab);
      visited << fOpcje->focusWidget()->objectName();
    }
    EXPECT_EQ(visited, QStringList({"FileNameEdit1", "bbAnuluj", "bbZapisz", "edKodAAVSO"}));

    // Resizing moves no control: the panels keep their heights at the top and the bottom.
    fOpcje->resize(500, 300);
    QApplication::processEvents();
    // Panel1 keeps its 129 at the top, and Panel2 keeps its 44 at the bottom: 300 - 44 = 256.
    EXPECT_EQ(child("Panel1")->geometry(), QRect(0, 0, 500, 129));
    EXPECT_EQ(child("Panel2")->geometry(), QRect(0, 256, 500, 44));
    // The buttons keep fixed places inside their panels, so the larger dialog leaves them where
    // they were.
    EXPECT_EQ(child("bbAnuluj")->geometry(), QRect(248, 8, 75, 30));
    EXPECT_EQ(child("bbZapisz")->geometry(), QRect(247, 88, 75, 30));
    fOpcje->resize(347, 173);
    fOpcje->close();
  });
  // The script saw exactly one dialog, and the answer closed it.
  EXPECT_EQ(script.shown, std::vector<QWidget*>{fOpcje});
  EXPECT_TRUE(script.leftOpen.empty());
}

// The first-run rows, driven through the main window's show handler and the real dialog.
TEST_F(OptionsWindowTest, AFirstRunLeadsThroughTheDialogAndNoSecondDialogFollowsASave) {
  createWindows();
  ModalScript script;
  // The answer makes three saves. The first is refused for the empty code and the second for the
  // empty path, which is why two information messages show in that order. The third saves and
  // hides the dialog.
  script.add([&](QWidget* dialog) {
    ASSERT_EQ(dialog, fOpcje);
    EXPECT_EQ(fOpcje->focusWidget(), code());
    EXPECT_EQ(code()->text(), QString());
    EXPECT_EQ(path()->text(), QString());
    zapisz();
    typeText(code(), QStringLiteral("abc"));
    zapisz();
    path()->setText(QString::fromStdString(database("obserwacje.sqlite")));
    zapisz();
    EXPECT_FALSE(fOpcje->isVisible());
  });
  startProgram();

  EXPECT_EQ(script.shown, std::vector<QWidget*>{fOpcje});
  EXPECT_TRUE(script.leftOpen.empty());
  EXPECT_EQ(messages.texts(Kind::information), QStringList({kCodeMessage, kPathMessage}));
  EXPECT_EQ(messages.shown[0].parent, fOpcje);
  // The code field upper-cases what is typed, so the file holds ABC although abc was typed.
  EXPECT_EQ(readFileBytes(settings()), "[AAVSOCode]\r\ncode=ABC\r\n\r\n[AAVSOmemo]\r\nline2=#OBSCODE=ABC\r\n\r\n"
                                       "[DATABASE]\r\npath=" + database("obserwacje.sqlite") + "\r\n");
  EXPECT_EQ(fMain->edAAVSOcode()->text(), QStringLiteral("ABC"));
  // The empty report of eight lines gets the header as its second line.
  EXPECT_EQ(fMain->mAAVSO()->toPlainText(), QStringLiteral("\n#OBSCODE=ABC\n\n\n\n\n\n\n"));
  EXPECT_EQ(fMain->ZConnection1().databasePath(), database("obserwacje.sqlite"));
  EXPECT_EQ(fObserwacje->ZConnection1().databasePath(), database("obserwacje.sqlite"));
  // A first run that saves goes on to the main window, and its focus lands on the year field.
  EXPECT_FALSE(programEnding());
  EXPECT_EQ(fMain->focusWidget(), fMain->findChild<QLineEdit*>("edYear"));
}

TEST_F(OptionsWindowTest, PastedLineBreaksReachNeitherTheSettingsFileNorTheOtherWindows) {
  const struct {
    QString code, path;  // as pasted
    std::string savedCode, savedPath;
  } cases[] = {
      {"ab2y\n[DATABASE]\npath=/tmp/elsewhere.sqlite", "/db/o.sqlite",
       "AB2Y [DATABASE] PATH=/TMP/ELSEWHERE.SQLITE", "/db/o.sqlite"},
      {"AB1X\n", "\r\n/db/o b.sqlite\r\n", "AB1X", "/db/o b.sqlite"},
      {"\uFDD0ab\uFDD1c\uFDD0", "/db/o.sqlite\uFDD1", "AB C", "/db/o.sqlite"},
  };
  // Each case starts with no settings file, saves during a first run, and then checks that a fresh
  // start reads the same values back without any message.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.savedCode);
    std::filesystem::remove(settings());
    createWindows();
    // The only answer pastes both fields and saves. No second dialog is expected because both
    // values are then set.
    ModalScript script({[&](QWidget*) {
      pasteText(code(), c.code);
      pasteText(path(), c.path);
      zapisz();
    }});
    startProgram();
    EXPECT_TRUE(script.leftOpen.empty());
    EXPECT_EQ(readFileBytes(settings()), "[AAVSOCode]\r\ncode=" + c.savedCode + "\r\n\r\n[AAVSOmemo]\r\nline2=#OBSCODE=" +
                                             c.savedCode + "\r\n\r\n[DATABASE]\r\npath=" + c.savedPath + "\r\n");
    const QString code = QString::fromStdString(c.savedCode);
    EXPECT_EQ(fMain->edAAVSOcode()->text(), code);
    EXPECT_EQ(fMain->mAAVSO()->toPlainText(), "\n#OBSCODE=" + code + "\n\n\n\n\n\n\n");
    EXPECT_EQ(fMain->ZConnection1().databasePath(), c.savedPath);
    destroyWindows();

    // The next start reads the same back.
    createWindows();
    EXPECT_EQ(fMain->edAAVSOcode()->text(), code);
    EXPECT_EQ(fMain->mAAVSO()->toPlainText(), "\n#OBSCODE=" + code + "\n\n\n\n\n\n\n");
    EXPECT_EQ(fMain->ZConnection1().databasePath(), c.savedPath);
    EXPECT_TRUE(messages.shown.empty());
    destroyWindows();
  }
}

TEST_F(OptionsWindowTest, ASaveChangesOnlyTheSecondLineOfTheReportAndKeepsTheRestAsTheUserLeftIt) {
  writeSettings("[AAVSOCode]\ncode=OLD\n[DATABASE]\npath=o.sqlite\n");
  createWindows();
  startProgram();
  QPlainTextEdit* report = fMain->mAAVSO();
  for (int i = 0; i < 100; ++i) fMain->appendReportLine(Report::mAAVSO, "line " + std::to_string(i));
  // The user types at the end of a line far down and scrolls.
  QTextCursor caret(report->document()->findBlockByNumber(60));
  caret.movePosition(QTextCursor::EndOfBlock);
  report->setTextCursor(caret);
  typeText(report, QStringLiteral("x"));
  report->verticalScrollBar()->setValue(40);
  const QString typed = memoText(report);
  // The save must add exactly one undo step and keep the caret and the scroll position where the
  // user left them.
  const int undoSteps = report->document()->availableUndoSteps();

  ModalScript script;
  openFromMenu(script, [](QWidget*) {
    typeText(code(), QStringLiteral("nowy"));
    zapisz();
  });
  QStringList expected = typed.split('\n');
  expected[1] = QStringLiteral("#OBSCODE=NOWY");
  EXPECT_EQ(memoText(report), expected.join('\n'));
  EXPECT_EQ(report->verticalScrollBar()->value(), 40);
  EXPECT_EQ(report->textCursor().blockNumber(), 60);
  EXPECT_EQ(report->textCursor().positionInBlock(), 8);  // after "line 52x"
  EXPECT_EQ(report->document()->availableUndoSteps(), undoSteps + 1);
  // The first undo reverts only the header change, and the second reverts the typed x.
  report->undo();
  EXPECT_EQ(memoText(report), typed);
  report->undo();
  EXPECT_FALSE(memoText(report).contains(QLatin1Char('x')));
}

TEST_F(OptionsWindowTest, TheDialogOpensOnceOrTwiceByWhatTheSettingsLackAndWhatTheUserDoes) {
  struct Case {
    const char* name;
    std::string settings;  // empty: no file
    std::vector<ModalScript::Answer> answers;
    size_t dialogs;
    bool ends;
  };
  const auto closeBoxAfterTyping = [](QWidget*) {
    typeText(code(), QStringLiteral("xyz"));
    fOpcje->close();
  };
  // dialogs counts the showings. A code typed and then left with the close box, or a path of
  // blanks saved, leads to a second showing. Anuluj with a code in the field ends the asking
  // without ending the program.
  const Case cases[] = {
      {"both missing, Anuluj with an empty code ends the program", "", {[](QWidget*) { anuluj(); }}, 1, true},
      {"code set, path missing: Anuluj closes the one dialog", "[AAVSOCode]\ncode=ABC\n",
       {[](QWidget*) {
         EXPECT_EQ(code()->text(), QStringLiteral("ABC"));
         anuluj();
       }},
       1, false},
      {"both missing, the close box after typing a code: asked again", "",
       {closeBoxAfterTyping, closeBoxAfterTyping}, 2, false},
      {"both missing, a path of blanks saved: asked again for the path", "",
       {[](QWidget*) {
          typeText(code(), QStringLiteral("abc"));
          path()->setText(QStringLiteral("   "));
          zapisz();
        },
        [](QWidget*) {
          EXPECT_EQ(code()->text(), QStringLiteral("ABC"));
          anuluj();
        }},
       2, false},
      {"both set: no dialog", "[AAVSOCode]\ncode=ABC\n[DATABASE]\npath=o.sqlite\n", {}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(settings());
    if (!c.settings.empty()) writeSettings(c.settings);
    createWindows();
    // The script takes the answers in order; a dialog with no answer left, or one left open, fails
    // the checks below.
    ModalScript script({c.answers.begin(), c.answers.end()});
    startProgram();
    EXPECT_EQ(script.shown.size(), c.dialogs);
    EXPECT_TRUE(script.unexpected.empty());
    EXPECT_TRUE(script.leftOpen.empty());
    EXPECT_EQ(programEnding(), c.ends);
    EXPECT_FALSE(fOpcje->isVisible());
    destroyWindows();
  }
}

TEST_F(OptionsWindowTest, ClosingADialogOpenedFromTheMenuAsksForNothingAgain) {
  writeSettings("[AAVSOCode]\ncode=ABC\n");  // the path is missing
  createWindows();
  // The first-run dialog for the missing path is cancelled, and then the dialogs behind MenuItem6
  // and ManuOProgramie are closed. Three showings in all means no further dialog followed any of
  // the closes.
  ModalScript script({[](QWidget*) { anuluj(); }});
  startProgram();
  for (const char* action : {"MenuItem6", "ManuOProgramie"}) {
    script.add([](QWidget* dialog) { dialog->close(); });
    fMain->findChild<QAction*>(action)->trigger();
    QApplication::processEvents();
  }
  EXPECT_EQ(script.shown.size(), 3u);
  EXPECT_TRUE(script.unexpected.empty());
}

TEST_F(OptionsWindowTest, ASavePushesIntoTheMainWindowAndBothConnections) {
  writeSettings("[AAVSOCode]\ncode=OLD\n[DATABASE]\npath=old.sqlite\n");
  createWindows();
  startProgram();
  // A report cut down to one line makes the save add the header as a new second line, ending with
  // a line break.
  fMain->mAAVSO()->setPlainText(QStringLiteral("#TYPE=VISUAL"));  // edited down to one line
  ModalScript script;
  openFromMenu(script, [&](QWidget*) {
    // The dialog opens with the stored code selected, so typing replaces it.
    EXPECT_EQ(code()->selectedText(), QStringLiteral("OLD"));
    typeText(code(), QStringLiteral("nowy"));
    path()->setText(QStringLiteral("  /db/o b.sqlite  "));
    zapisz();
  });
  EXPECT_TRUE(script.leftOpen.empty());
  EXPECT_EQ(fMain->edAAVSOcode()->text(), QStringLiteral("NOWY"));
  EXPECT_EQ(fMain->mAAVSO()->toPlainText(), QStringLiteral("#TYPE=VISUAL\n#OBSCODE=NOWY\n"));
  // Both connections get the trimmed path, while the field keeps the blanks as typed.
  EXPECT_EQ(fMain->ZConnection1().databasePath(), "/db/o b.sqlite");
  EXPECT_EQ(fObserwacje->ZConnection1().databasePath(), "/db/o b.sqlite");
  EXPECT_EQ(path()->text(), QStringLiteral("  /db/o b.sqlite  "));

  // An emptied report gets the header line as its only line; a longer one has its second replaced
  // and every other character kept, a no-break space included. The header line ends with a line
  // end also in place of a last line typed without one.
  for (const auto& [before, after] : {std::pair{"", "#OBSCODE=NOWY\n"},
                                      std::pair{"a\nb\nc\n", "a\n#OBSCODE=NOWY\nc\n"},
                                      std::pair{"A\nB", "A\n#OBSCODE=NOWY\n"},
                                      std::pair{"a\u00a0b\nx\n", "a\u00a0b\n#OBSCODE=NOWY\n"}}) {
    fMain->mAAVSO()->setPlainText(QString::fromUtf8(before));
    openFromMenu(script, [](QWidget*) { zapisz(); });
    EXPECT_EQ(memoText(fMain->mAAVSO()), QString::fromUtf8(after));
  }
  EXPECT_TRUE(messages.shown.empty());
}

// A file name in Latin-2 bytes is a valid path on Linux, but no UTF-8 text the field could show.
TEST_F(OptionsWindowTest, ASaveWritesBackThePathTheUserDidNotEditByteForByte) {
  const std::string latin2 = (dir / "\xB3\xF3" "d\xBC.sqlite").string();  // "łódź"
  const auto settingsWith = [](const std::string& code, const std::string& path) {
    return "[AAVSOCode]\r\ncode=" + code + "\r\n\r\n[AAVSOmemo]\r\nline2=#OBSCODE=" + code +
           "\r\n\r\n[DATABASE]\r\npath=" + path + "\r\n";
  };
  // The settings file holds the path as raw bytes. A save that leaves the path field untouched
  // writes those same bytes back and pushes them, not the field's text.
  writeSettings(settingsWith("OLD", latin2));
  createWindows();
  startProgram();
  ModalScript script;
  openFromMenu(script, [&](QWidget*) {
    typeText(code(), QStringLiteral("NEW"));
    zapisz();
  });
  EXPECT_EQ(readFileBytes(settings()), settingsWith("NEW", latin2));
  EXPECT_EQ(fMain->ZConnection1().databasePath(), latin2);
  EXPECT_EQ(fObserwacje->ZConnection1().databasePath(), latin2);

  // A path the user has edited is written as the field holds it.
  openFromMenu(script, [&](QWidget*) {
    path()->setText(path()->text() + QStringLiteral("x"));
    zapisz();
  });
  // Once edited, the field's text is what gets written, and the bytes the field could not show
  // have become U+FFFD in it.
  EXPECT_EQ(readFileBytes(settings()), settingsWith("NEW", (dir / "\uFFFD\uFFFDd\uFFFD.sqlitex").string()));
}

TEST_F(OptionsWindowTest, AnOpenConnectionKeepsItsFileAndAnUnusedOneOpensTheSavedPath) {
  createObservationDatabase(dir / "first.sqlite");
  createObservationDatabase(dir / "second.sqlite");
  writeSettings("[AAVSOCode]\ncode=ABC\n[DATABASE]\npath=" + database("first.sqlite") + "\n");
  createWindows();
  startProgram();
  // Calling handle opens the main window's connection on first.sqlite, while the browser's
  // connection stays unopened.
  fMain->ZConnection1().handle();  // the main window has used its connection, the browser has not
  ModalScript script;
  openFromMenu(script, [&](QWidget*) {
    path()->setText(QString::fromStdString(database("second.sqlite")));
    zapisz();
  });
  // sqlite3_db_filename names the file an open connection works on, unlike databasePath, which is
  // only the recorded path. Calling handle on the browser's connection opens it here.
  const auto openFile = [](Connection& c) { return std::string(sqlite3_db_filename(c.handle(), "main")); };
  EXPECT_EQ(fMain->ZConnection1().databasePath(), database("second.sqlite"));
  // The main connection records the new path but keeps working on the file it already opened.
  EXPECT_EQ(openFile(fMain->ZConnection1()), database("first.sqlite"));
  EXPECT_EQ(openFile(fObserwacje->ZConnection1()), database("second.sqlite"));
}

TEST_F(OptionsWindowTest, SaveRefusalsAndFailuresKeepTheDialogOpenAndPushNothing) {
  std::filesystem::create_directory(dir / "a-folder.ini");
  const struct {
    const char* name;
    std::string settingsPath;
    QString code, path;
    QString information;  // empty: an error naming the settings file instead
  } cases[] = {
      {"empty code", settings().string(), "", "/db/o.sqlite", kCodeMessage},
      {"both empty", settings().string(), "", "", kCodeMessage},
      {"empty path", settings().string(), "ABC", "", kPathMessage},
      {"the settings folder is missing", (dir / "missing" / "nocturo.ini").string(), "ABC", "/db/o.sqlite", ""},
      {"the settings file is a folder", (dir / "a-folder.ini").string(), "ABC", "/db/o.sqlite", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case points the settings file elsewhere before the windows are built.
    setSettingsFilePath(c.settingsPath);
    createWindows();
    // Messages from building the windows are cleared, so only the message from the save is
    // counted.
    messages.shown.clear();
    const QString reportBefore = fMain->mAAVSO()->toPlainText();
    ModalScript script;
    openFromMenu(script, [&](QWidget*) {
      code()->setText(c.code);
      path()->setText(c.path);
      zapisz();
      // Refusals and write failures leave the dialog shown and modal, so the answer closes it
      // itself.
      EXPECT_TRUE(fOpcje->isVisible());
      EXPECT_EQ(QApplication::activeModalWidget(), fOpcje);
      fOpcje->close();
    });
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].parent, fOpcje);
    if (c.information.isEmpty()) {
      EXPECT_EQ(messages.shown[0].kind, Kind::error);
      EXPECT_TRUE(messages.shown[0].text.contains(QString::fromStdString(c.settingsPath)));
    } else {
      EXPECT_EQ(messages.shown[0].kind, Kind::information);
      EXPECT_EQ(messages.shown[0].text, c.information);
    }
    EXPECT_EQ(code()->text(), c.code);
    EXPECT_EQ(path()->text(), c.path);
    // Nothing was pushed: the main code field, the report and both connection paths are as they
    // were.
    EXPECT_EQ(fMain->edAAVSOcode()->text(), QString());
    EXPECT_EQ(fMain->mAAVSO()->toPlainText(), reportBefore);
    EXPECT_EQ(fMain->ZConnection1().databasePath(), "");
    EXPECT_EQ(fObserwacje->ZConnection1().databasePath(), "");
    destroyWindows();
  }
  // No case created the default settings file or the missing folder.
  EXPECT_FALSE(std::filesystem::exists(settings()));
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST_F(OptionsWindowTest, ASaveOverTheFileSizeLimitShowsTheWriteErrorAndKeepsTheSettingsFile) {
  const std::string old = "[AAVSOCode]\r\ncode=OLD\r\n";
  writeSettings(old);
  createWindows();
  // The file size limit is set in a child process, so it applies only there, and the child's
  // checks decide the result.
  EXPECT_TRUE(passesInChildProcess([&] {
    // 16 bytes are fewer than the new settings text needs, so the write fails.
    limitFileSize(16);
    ModalScript script;
    openFromMenu(script, [&](QWidget*) {
      code()->setText(QStringLiteral("NEW"));
      path()->setText(QStringLiteral("/db/o.sqlite"));
      zapisz();
      EXPECT_TRUE(fOpcje->isVisible());
      fOpcje->close();
    });
    const QString file = QString::fromStdString(settings().string());
    EXPECT_EQ(messages.texts(Kind::error), QStringList{"Unable to write file \"" + file + "\": File too large"});
    EXPECT_EQ(fMain->edAAVSOcode()->text(), QStringLiteral("OLD"));
  }));
  // The old file survives byte for byte and is the only entry in the folder, so the failed save
  // left no other file behind.
  EXPECT_EQ(readFileBytes(settings()), old);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(OptionsWindowTest, AnulujKeepsTheTypedCodeOrEndsTheProgramWhenItIsEmpty) {
  writeSettings("[AAVSOCode]\ncode=STORED\n[DATABASE]\npath=o.sqlite\n");
  const std::string stored = readFileBytes(settings());
  createWindows();
  startProgram();
  ModalScript script;
  openFromMenu(script, [](QWidget*) {
    // Anuluj with a code typed keeps the program running and writes nothing, but the field keeps
    // the unsaved code for the next showing.
    typeText(code(), QStringLiteral("changed"));
    anuluj();
  });
  EXPECT_FALSE(programEnding());
  EXPECT_EQ(fMain->edAAVSOcode()->text(), QStringLiteral("STORED"));
  EXPECT_EQ(readFileBytes(settings()), stored);
  // The next showing shows the unsaved code, which a later save stores.
  openFromMenu(script, [](QWidget*) {
    EXPECT_EQ(code()->text(), QStringLiteral("CHANGED"));
    zapisz();
  });
  EXPECT_EQ(fMain->edAAVSOcode()->text(), QStringLiteral("CHANGED"));

  // An emptied code field ends the program even with a code in the settings file.
  openFromMenu(script, [](QWidget*) {
    code()->clear();
    anuluj();
  });
  EXPECT_TRUE(programEnding());
  EXPECT_FALSE(fOpcje->isVisible());
  // Once the program is set to end, a modal showing returns Rejected at once and uses no script
  // answer, so the count stays at three.
  EXPECT_EQ(showModal(fOpcje), QDialog::Rejected);  // a dialog asked for afterwards returns at once
  EXPECT_EQ(script.shown.size(), 3u);
  EXPECT_TRUE(script.leftOpen.empty());
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(OptionsWindowTest, TheCloseBoxOnlyHidesAndEscAndEnterDoNothing) {
  createWindows();
  settleSettings();
  startProgram();
  ModalScript script;
  openFromMenu(script, [](QWidget*) {
    code()->clear();
    // Escape and both Enter keys in each field neither close the dialog nor press a button, since
    // neither button is a default button.
    for (QWidget* field : {static_cast<QWidget*>(code()), static_cast<QWidget*>(path())}) {
      QTest::keyClick(field, Qt::Key_Escape);
      QTest::keyClick(field, Qt::Key_Return);
      QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
    }
    QTest::keyClick(fOpcje, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(fOpcje->isVisible());
    fOpcje->close();  // the close box, with an empty code field
  });
  EXPECT_TRUE(script.leftOpen.empty());
  EXPECT_FALSE(fOpcje->isVisible());
  // Only Anuluj with an empty code ends the program; the close box just hides the dialog.
  EXPECT_FALSE(programEnding());
  EXPECT_TRUE(messages.shown.empty()) << "Enter pressed no button";
}

TEST_F(OptionsWindowTest, TheBrowseButtonStartsWithThePathAndOnlyOkReplacesIt) {
  createWindows();
  settleSettings();
  startProgram();
  // An empty answer cancels the first browse, and the second answer chooses a file.
  fileDialogs.openAnswers = {QString(), QStringLiteral("/elsewhere/nowa baza.sqlite")};
  ModalScript script;
  openFromMenu(script, [](QWidget*) {
    path()->setText(QStringLiteral("/db/o.sqlite"));
    click(fOpcje->findChild<QToolButton*>("FileNameEdit1Button"));  // cancelled
    EXPECT_EQ(path()->text(), QStringLiteral("/db/o.sqlite"));
    click(fOpcje->findChild<QToolButton*>("FileNameEdit1Button"));
    EXPECT_EQ(path()->text(), QStringLiteral("/elsewhere/nowa baza.sqlite"));
    fOpcje->close();
  });
  ASSERT_EQ(fileDialogs.openRequests.size(), 2u);
  // Both browses start from the path in the field, which the cancelled browse left unchanged.
  EXPECT_EQ(fileDialogs.openRequests[0].fileName, QStringLiteral("/db/o.sqlite"));
  EXPECT_EQ(fileDialogs.openRequests[1].fileName, QStringLiteral("/db/o.sqlite"));
}

TEST_F(OptionsWindowTest, AnUnreadableSettingsFileAtCreationLeavesBothFieldsEmpty) {
  // A folder where the settings file should be makes the read fail while the windows are built.
  std::filesystem::create_directory(settings());
  createWindows();
  EXPECT_EQ(code()->text(), QString());
  EXPECT_EQ(path()->text(), QString());
  bool shownOverOptions = false;
  // The read error is shown over the options dialog, and both of its fields stay empty.
  for (const auto& s : messages.shown) shownOverOptions |= s.kind == Kind::error && s.parent == fOpcje;
  EXPECT_TRUE(shownOverOptions);
}

} // namespace
} // namespace nocturo::test
