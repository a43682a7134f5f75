// The browser window: layout, runs at "Pokaż" and at every paint, navigator, deletion, export, locking.
#include "app/observation_db.h"
#include "app/uApp.h"
#include "app/uMain.h"
#include "browser/browser_query.h"
#include "browser/csv_export.h"
#include "browser/uObserwacje.h"
#include "tests/window_fakes.h"

#include <QApplication>
#include <QGuiApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QTest>
#include <QToolButton>

#include <QWindow>

#include <sqlite3.h>

namespace nocturo::test {
namespace {

using Kind = RecordingMessages::Kind;

class BrowserWindowTest : public WindowsTest {
protected:
  // Every test starts with three rows, S1..S3 with magnitudes 8.1..8.3, and with settings that
  // point the program at this database. All of this is in place before any window is created.
  BrowserWindowTest() {
    createObservationDatabase(db);
    fill(3);
    writeSettings("[AAVSOCode]\ncode=ABC\n[DATABASE]\npath=" + db.string() + "\n");
  }

  // Rows with ids from..to; starname "S<id>", mag "8.<id % 10>".
  void fill(int count) const {
    // The recursive CTE counts i from 1 to count, and each row takes its name and magnitude from
    // i, not from its id. A second call therefore repeats names. After the constructor's three
    // rows, fill(600) stores ids 4..603 named S1..S600, so the last grid row shows "S600".
    // Magnitudes cycle through i % 10, so i = 10 gives "8.0". ASSERT_EQ in a void member only
    // leaves this helper; the test itself goes on.
    ASSERT_EQ(execSql(db, "with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
                              std::to_string(count) +
                              ") insert into obserwacje (aavsocode, starname, mag) select 'ABC', 'S' || i, "
                              "'8.' || (i % 10) from n"),
              SQLITE_OK);
  }

  template <class W = QWidget>
  static W* child(const char* name) {
    // The lookup searches every descendant of the browser by object name. A missing widget is
    // recorded as a failure naming it, and the pointer is returned as found.
    W* w = fObserwacje->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  static QTableView* grid() { return child<QTableView>("DBGrid1"); }
  static QAbstractItemModel* model() { return grid()->model(); }
  static QPlainTextEdit* sqlField() { return child<QPlainTextEdit>("mQuery"); }
  // The window's query object behind the grid; currentRow() checks the grid against its row.
  static BrowserQuery& query() { return fObserwacje->ZQuery1(); }

  // Lets the window's pending paint run.
  static void settle() {
    // Three rounds let events posted while earlier ones are handled, such as a deferred paint,
    // also run before the next check.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  void showBrowser() {
    showNotModal(fObserwacje);
    settle();
  }
  static void repaintByResize() {
    // Each call widens the window by 10 pixels. The resize forces a new paint without hiding the
    // window; the tests rely only on that paint, not on the width.
    fObserwacje->resize(fObserwacje->width() + 10, fObserwacje->height());
    settle();
  }
  static void hideAndShow() {
    // Goes through a second show, the other way besides a resize that the tests make the window
    // paint again.
    fObserwacje->hide();
    settle();
    showNotModal(fObserwacje);
    settle();
  }
  static void press(const char* name) {
    // The ASSERT returns from this helper only, so a disabled button is reported and left
    // unclicked. Settling after the click lets work the slot deferred finish before the caller
    // checks.
    QAbstractButton* b = child<QAbstractButton>(name);
    ASSERT_TRUE(b->isEnabled()) << name;
    b->click();
    settle();
  }
  // Setting the text and pressing "Pokaż" is the only way these tests make typed text run; a paint
  // alone does not.
  static void showText(const QString& text) {
    sqlField()->setPlainText(text);
    press("bbShow");
  }

  static QStringList titles() {
    QStringList names;
    // Labels come in the model's logical column order, so dragged header sections do not change
    // this list.
    for (int c = 0; c < model()->columnCount(); ++c) names << model()->headerData(c, Qt::Horizontal).toString();
    return names;
  }
  static QStringList column(int c) {
    QStringList values;
    for (int r = 0; r < model()->rowCount(); ++r) values << model()->index(r, c).data().toString();
    return values;
  }
  // The query's current row, checked against the grid's current and selected row.
  static int currentRow() {
    // A negative row means the query has no current row. In that case the grid must have nothing
    // selected; otherwise exactly that one row is selected.
    const int row = static_cast<int>(query().currentRow());
    EXPECT_EQ(grid()->currentIndex().row(), row);
    const QModelIndexList selected = grid()->selectionModel()->selectedRows();
    EXPECT_EQ(selected.size(), row < 0 ? 0 : 1);
    if (!selected.isEmpty()) {
      EXPECT_EQ(selected.front().row(), row);
    }
    return row;
  }
  // Counts through a separate connection, so it sees what is stored, not what the grid shows.
  std::size_t storedRows() const { return queryRows(db, "select id from obserwacje").size(); }
  bool otherConnectionCanInsert() const {
    // The insert succeeds only if no other connection holds a lock on the file. Each call also
    // stores one more row, named "obca".
    return execSql(db, "insert into obserwacje (starname) values ('obca')") == SQLITE_OK;
  }

  // Lives in the fixture's temporary directory and is set before the constructor body runs.
  std::filesystem::path db = dir / "obserwacje.sqlite";
};

TEST_F(BrowserWindowTest, LayoutPlacesEveryControlAndKeepsItsAnchorsOnResize) {
  createWindows();
  fMain->show();
  showBrowser();
  EXPECT_EQ(fObserwacje->windowTitle(), QStringLiteral("Nocturo - przeglądanie obserwacji"));
  // The designed client size. The enlarged layout below is for 885 × 548, which is 100 wider and
  // 60 taller.
  EXPECT_EQ(fObserwacje->size(), QSize(785, 488));
  // Centred over the main window (the platform may shift either by its frame).
  EXPECT_LE((fObserwacje->geometry().center() - fMain->geometry().center()).manhattanLength(), 6);
  EXPECT_FALSE(fObserwacje->isModal());

  struct Place {
    const char* name;
    QRect designed;
    // Anchors show in the pairs. mQuery widens by 100. bbShow moves right by 100, from 702 to 802.
    // The grid grows by 100 × 60. The navigator only moves down by 60. The export and close
    // buttons move by both.
    QRect enlarged;  // after the window has grown by 100 × 60
  };
  const Place places[] = {
      {"mQuery", {8, 40, 769, 50}, {8, 40, 869, 50}},
      {"bbShow", {702, 96, 75, 30}, {802, 96, 75, 30}},
      {"DBGrid1", {8, 144, 769, 248}, {8, 144, 869, 308}},
      {"DBNavigator1", {8, 402, 241, 25}, {8, 462, 241, 25}},
      {"bbExportToExcel", {625, 402, 152, 30}, {725, 462, 152, 30}},
      {"bbZamknij", {702, 448, 75, 30}, {802, 508, 75, 30}},
  };
  for (const Place& p : places) EXPECT_EQ(child(p.name)->geometry(), p.designed) << p.name;
  fObserwacje->resize(885, 548);
  settle();
  for (const Place& p : places) EXPECT_EQ(child(p.name)->geometry(), p.enlarged) << p.name;
  QLabel* label2 = child<QLabel>("Label2");
  QLabel* label3 = child<QLabel>("Label3");
  EXPECT_EQ(label2->pos(), QPoint(8, 8));
  // The column list starts at 104 unless the bold caption before it is wider in this font.
  EXPECT_EQ(label3->y(), 8);
  EXPECT_GE(label3->x(), 104);
  EXPECT_GT(label3->x(), label2->geometry().right());
  // The list sits either at its designed x of 104 or a few pixels past the caption, whichever is
  // further right.
  EXPECT_LE(label3->x(), std::max(104, label2->geometry().right() + 9));
  EXPECT_EQ(label2->text(), QStringLiteral("Dostępne pola: "));
  EXPECT_EQ(label3->text(), QStringLiteral("id, aavsocode, ut, jd, starname, mag, por1, por2, mapa, komkod, uwagi"));
  EXPECT_TRUE(label2->font().bold());
  EXPECT_FALSE(label3->font().bold());
  for (QLabel* label : {label2, label3})
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::darkBlue)) << label->objectName().toStdString();

  QPlainTextEdit* memo = sqlField();
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("select * from obserwacje"));
  EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_TRUE(memo->tabChangesFocus());
  EXPECT_FALSE(memo->isReadOnly());

  const struct {
    const char* name;
    const char* text;
  } buttons[] = {{"bbShow", "Pokaż"}, {"bbExportToExcel", "Eksportuj do Excela"}, {"bbZamknij", "Zamknij"}};
  for (const auto& b : buttons) {
    QPushButton* w = child<QPushButton>(b.name);
    EXPECT_EQ(w->text(), QString::fromUtf8(b.text));
    EXPECT_FALSE(w->icon().isNull()) << b.name;
    // No button is default or auto-default, so none of them takes a default-button role in the
    // window.
    EXPECT_FALSE(w->isDefault() || w->autoDefault()) << b.name;
  }
  QStringList navigator;
  for (QToolButton* b : child("DBNavigator1")->findChildren<QToolButton*>()) navigator << b->objectName();
  // The six buttons are listed in the order findChildren returns them.
  EXPECT_EQ(navigator, (QStringList{"nbFirst", "nbPrior", "nbNext", "nbLast", "nbDelete", "nbRefresh"}));

  QTableView* g = grid();
  EXPECT_EQ(g->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_EQ(g->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(g->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_TRUE(g->tabKeyNavigation());
  EXPECT_TRUE(g->showGrid());
  EXPECT_TRUE(g->horizontalHeader()->isVisible());
  EXPECT_TRUE(g->horizontalHeader()->font().bold());
  EXPECT_TRUE(g->horizontalHeader()->sectionsMovable());
  EXPECT_EQ(g->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
  EXPECT_TRUE(g->verticalHeader()->isVisible());
  // The vertical header only carries the one-character marker of the current row, so it stays at
  // most 16 pixels wide.
  EXPECT_LE(g->verticalHeader()->width(), 16);
  EXPECT_FALSE(model()->flags(model()->index(0, 0)) & Qt::ItemIsEditable);
  // Equal highlight colours keep the selected row looking the same when the window is not active.
  EXPECT_EQ(g->palette().color(QPalette::Inactive, QPalette::Highlight),
            g->palette().color(QPalette::Active, QPalette::Highlight));
  // The columns fill the grid's width together.
  int widths = 0;
  for (int c = 0; c < g->horizontalHeader()->count(); ++c) widths += g->horizontalHeader()->sectionSize(c);
  EXPECT_EQ(widths, g->viewport()->width());
}

TEST_F(BrowserWindowTest, GridHasTheFocusAndTabOrderFollowsTheForm) {
  createWindows();
  showActive(fObserwacje);
  settle();
  EXPECT_EQ(QApplication::focusWidget(), grid());
  QStringList chain;
  QWidget* w = grid();
  // The walk skips widgets that take no focus or have no name, such as the grid's own inner parts.
  // It collects the first eleven named stops, starting at the grid.
  for (int i = 0; i < 11; ++i) {
    chain << w->objectName();
    do w = w->nextInFocusChain();
    while (w->focusPolicy() == Qt::NoFocus || w->objectName().isEmpty());
  }
  EXPECT_EQ(chain, (QStringList{"DBGrid1", "nbFirst", "nbPrior", "nbNext", "nbLast", "nbDelete", "nbRefresh",
                                "bbZamknij", "mQuery", "bbShow", "bbExportToExcel"}));
}

TEST_F(BrowserWindowTest, FirstPaintShowsEveryObservationWithTheFirstRowCurrent) {
  createWindows();
  // Nothing runs when the window is created. The query opens at the first paint, which is why
  // refresh is still disabled here.
  EXPECT_FALSE(query().isOpen());
  EXPECT_FALSE(child("nbRefresh")->isEnabled());
  showBrowser();
  EXPECT_EQ(titles(), (QStringList{"id", "aavsocode", "ut", "jd", "starname", "mag", "por1", "por2", "mapa",
                                   "komkod", "uwagi"}));
  EXPECT_EQ(column(4), (QStringList{"S1", "S2", "S3"}));
  EXPECT_EQ(currentRow(), 0);
  // Only the current row's vertical header holds a marker of one character; the others are empty.
  EXPECT_EQ(model()->headerData(0, Qt::Vertical).toString().size(), 1);
  EXPECT_TRUE(model()->headerData(1, Qt::Vertical).toString().isEmpty());
  // On the first row, First and Prior have nowhere to go.
  EXPECT_FALSE(child("nbFirst")->isEnabled());
  EXPECT_FALSE(child("nbPrior")->isEnabled());
  for (const char* name : {"nbNext", "nbLast", "nbDelete", "nbRefresh"}) EXPECT_TRUE(child(name)->isEnabled()) << name;
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(BrowserWindowTest, TypedTextRunsOnlyAtPokazAndItsColumnsSurvivePaints) {
  createWindows();
  showBrowser();
  sqlField()->setPlainText(QStringLiteral("select starname, mag\nfrom obserwacje"));
  // The typed text has not been run yet, so the repaint still shows the 11 columns of the default
  // query.
  repaintByResize();
  EXPECT_EQ(model()->columnCount(), 11);

  press("bbShow");
  // Pass 0 checks after "Pokaż", pass 1 after a resize and pass 2 after hiding and showing. The
  // two-column result and the first current row have to survive both kinds of paint.
  for (int paint = 0; paint < 3; ++paint) {
    SCOPED_TRACE(paint);
    EXPECT_EQ(titles(), (QStringList{"starname", "mag"}));
    EXPECT_EQ(column(1), (QStringList{"8.1", "8.2", "8.3"}));
    EXPECT_EQ(currentRow(), 0);
    if (paint == 0) repaintByResize();
    else hideAndShow();
  }
  // The query keeps the field's text exactly, newline included.
  EXPECT_EQ(query().text(), "select starname, mag\nfrom obserwacje");
}

TEST_F(BrowserWindowTest, FailingTextIsReportedOnceAndAValidOneRecovers) {
  createWindows();
  showBrowser();
  showText(QStringLiteral("select * from nie_ma"));
  // These two paints run the failing text again but must not show its error a second time.
  repaintByResize();
  hideAndShow();
  EXPECT_EQ(messages.texts(Kind::error), QStringList{"SQL Error: no such table: nie_ma"});
  EXPECT_EQ(messages.shown.front().parent, fObserwacje);
  EXPECT_EQ(model()->columnCount(), 0);
  EXPECT_EQ(model()->rowCount(), 0);
  // With no result set, every navigator button is disabled.
  for (const char* name : {"nbFirst", "nbPrior", "nbNext", "nbLast", "nbDelete", "nbRefresh"})
    EXPECT_FALSE(child(name)->isEnabled()) << name;

  showText(QStringLiteral("select id from obserwacje"));
  // The earlier error is not repeated when a valid text replaces it.
  EXPECT_EQ(messages.texts(Kind::error).size(), 1);
  EXPECT_EQ(column(0), (QStringList{"1", "2", "3"}));
  EXPECT_TRUE(child("nbRefresh")->isEnabled());
}

TEST_F(BrowserWindowTest, MissingTableAtTheFirstPaintIsReportedOnce) {
  // Without the table, the default query already fails at the first paint.
  ASSERT_EQ(execSql(db, "drop table obserwacje"), SQLITE_OK);
  createWindows();
  showBrowser();
  repaintByResize();
  hideAndShow();
  EXPECT_EQ(messages.texts(Kind::error), QStringList{"SQL Error: no such table: obserwacje"});
}

TEST_F(BrowserWindowTest, DataChangingTextIsCarriedOutOnceOnly) {
  createWindows();
  showBrowser();
  // An insert returns no columns. It must run only when "Pokaż" is pressed, never again on a
  // paint.
  showText(QStringLiteral("insert into obserwacje (starname) values ('X')"));
  repaintByResize();
  hideAndShow();
  press("bbShow");
  repaintByResize();
  // Two presses of "Pokaż" give two rows named X; the resizes and the hide-and-show add none.
  EXPECT_EQ(queryRows(db, "select starname from obserwacje where starname = 'X'").size(), 2u);
  EXPECT_EQ(model()->columnCount(), 0);
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(BrowserWindowTest, ObservationFromTheMainWindowShowsFromTheNextRunOn) {
  createWindows();
  showBrowser();
  StoredValues values{"ABC", "2024-01-02 03:04", "2460311.6278", "NOWA", "9.1", "88", "95", "X1", "", "uwagi"};
  // The row goes in through the main window's connection. The browser's grid keeps its three rows
  // until its query runs again.
  ObservationDatabase(fMain->ZConnection1()).insertObservation(values);
  EXPECT_EQ(model()->rowCount(), 3);
  press("nbRefresh");
  EXPECT_EQ(column(4), (QStringList{"S1", "S2", "S3", "NOWA"}));

  ObservationDatabase(fMain->ZConnection1()).insertObservation(values);
  // A paint reruns the last query, so both inserted rows now show: 3 + 2 = 5.
  repaintByResize();
  EXPECT_EQ(model()->rowCount(), 5);
}

TEST_F(BrowserWindowTest, NoBrowserActionLeavesALockBehind) {
  // Together with the constructor's rows this makes 703.
  fill(700);  // rows beyond the first chunks
  createWindows();
  std::filesystem::create_directory(dir / "export");
  const auto previous = std::filesystem::current_path();
  // Export writes relative to the working directory, so the directory is switched into the test
  // folder, where export/ exists.
  std::filesystem::current_path(dir.path());
  const std::pair<const char*, std::function<void()>> actions[] = {
      {"first paint", [&] { showBrowser(); }},
      {"scroll to the bottom", [] { grid()->scrollToBottom(); settle(); grid()->grab(); }},
      {"next", [] { press("nbNext"); }},
      {"last", [] { press("nbLast"); }},
      {"prior", [] { press("nbPrior"); }},
      {"first", [] { press("nbFirst"); }},
      {"refresh", [] { press("nbRefresh"); }},
      {"delete", [] { press("nbDelete"); }},
      {"export", [] { press("bbExportToExcel"); }},
      {"Pokaż", [] { showText(QStringLiteral("select starname from obserwacje order by mag")); }},
      {"paint", [] { repaintByResize(); grid()->grab(); }},
  };
  // After every action, a separate connection must be able to insert. A failure names the action
  // that left the database locked.
  for (const auto& [name, action] : actions) {
    action();
    EXPECT_TRUE(otherConnectionCanInsert()) << name;
  }
  std::filesystem::current_path(previous);
  // Across all the actions, no error may have been shown.
  EXPECT_EQ(messages.texts(Kind::error), QStringList{});
}

TEST_F(BrowserWindowTest, NavigatorAndGridMoveTheCurrentRow) {
  fill(600);
  createWindows();
  showBrowser();
  // Right after the first paint, not all 603 rows are in the model yet.
  EXPECT_LT(model()->rowCount(), 603);
  press("nbNext");
  press("nbNext");
  EXPECT_EQ(currentRow(), 2);
  press("nbPrior");
  EXPECT_EQ(currentRow(), 1);
  press("nbLast");
  // Last reaches row 602, the 603rd row, which loads the remaining rows and scrolls that row into
  // view.
  EXPECT_EQ(currentRow(), 602);
  EXPECT_EQ(model()->rowCount(), 603);
  EXPECT_EQ(model()->index(602, 4).data().toString(), QStringLiteral("S600"));
  EXPECT_TRUE(grid()->viewport()->rect().intersects(grid()->visualRect(model()->index(602, 0))));
  EXPECT_FALSE(child("nbNext")->isEnabled());
  EXPECT_FALSE(child("nbLast")->isEnabled());
  press("nbFirst");
  EXPECT_EQ(currentRow(), 0);
  // First also scrolls the grid back to the top.
  EXPECT_EQ(grid()->verticalScrollBar()->value(), 0);

  const QRect cell = grid()->visualRect(model()->index(4, 2));
  // A click on a cell makes its row current and moves the header marker there.
  QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(currentRow(), 4);
  EXPECT_EQ(model()->headerData(4, Qt::Vertical).toString().size(), 1);
  EXPECT_TRUE(model()->headerData(0, Qt::Vertical).toString().isEmpty());
  press("nbNext");
  EXPECT_EQ(currentRow(), 5);
  // Next keeps the clicked column as the current column.
  EXPECT_EQ(grid()->currentIndex().column(), 2);
}

TEST_F(BrowserWindowTest, DeleteAsksAndRemovesTheCurrentRowOnOkOnly) {
  createWindows();
  showBrowser();
  press("nbNext");
  // The fake answers the delete question with the listed reply; false leaves the row and the
  // current row as they were.
  messages.answers = {false};
  press("nbDelete");
  EXPECT_EQ(messages.texts(Kind::question), QStringList{"Delete record?"});
  EXPECT_EQ(storedRows(), 3u);
  EXPECT_EQ(currentRow(), 1);

  messages.answers = {true};
  press("nbDelete");
  // Only S2, the current row, is removed. Row 1 stays current and now holds S3.
  EXPECT_EQ(queryRows(db, "select starname from obserwacje"), (std::vector<std::vector<std::string>>{{"S1"}, {"S3"}}));
  EXPECT_EQ(column(4), (QStringList{"S1", "S3"}));
  EXPECT_EQ(currentRow(), 1);
  // After deleting the last row, the row before it becomes current: S1 at row 0.
  press("nbDelete");  // the last row: the new last row becomes current
  EXPECT_EQ(column(4), QStringList{"S1"});
  EXPECT_EQ(currentRow(), 0);
  repaintByResize();
  EXPECT_EQ(column(4), QStringList{"S1"});
  EXPECT_EQ(messages.texts(Kind::error), QStringList{});
}

TEST_F(BrowserWindowTest, DeletingTheLastRowOfALongResultMakesTheNewLastRowCurrent) {
  createWindows();
  showBrowser();
  // With kChunkRows + 1 and kChunkRows + 40 rows, the last row lies past the first chunk.
  for (const int rows : {BrowserQuery::kChunkRows + 1, BrowserQuery::kChunkRows + 40}) {
    SCOPED_TRACE(rows);
    // Clearing sqlite_sequence restarts the ids at 1 for each pass.
    ASSERT_EQ(execSql(db, "delete from obserwacje; delete from sqlite_sequence"), SQLITE_OK);
    fill(rows);
    press("bbShow");
    press("nbLast");
    press("nbDelete");
    EXPECT_EQ(storedRows(), std::size_t(rows - 1));
    EXPECT_EQ(currentRow(), rows - 2);
    // After deleting row rows-1, row rows-2 is current and holds S<rows-1>; for example, with 41
    // extra rows the name is one less than the row count.
    EXPECT_EQ(model()->index(rows - 2, 4).data().toString(), QStringLiteral("S%1").arg(rows - 1));
    EXPECT_EQ(model()->rowCount(), rows - 1);
    EXPECT_FALSE(child("nbNext")->isEnabled());
  }
  EXPECT_EQ(messages.texts(Kind::error), QStringList{});
}

TEST_F(BrowserWindowTest, PaintWhileTheDeleteQuestionIsOpenDeletesTheRowAskedAbout) {
  createWindows();
  showBrowser();
  press("nbNext");
  // A repaint is triggered while the delete question is on screen.
  messages.onShown = [](const RecordingMessages::Shown&) { repaintByResize(); };
  press("nbDelete");
  // The row deleted is the one that was current when the question was asked, S2, not whatever the
  // paint made current.
  EXPECT_EQ(queryRows(db, "select starname from obserwacje"), (std::vector<std::vector<std::string>>{{"S1"}, {"S3"}}));
  settle();
  EXPECT_EQ(column(4), (QStringList{"S1", "S3"}));
  EXPECT_EQ(currentRow(), 0);  // the held paint ran afterwards
}

TEST_F(BrowserWindowTest, DeletingAComputedRowIsRefusedWithItsMessage) {
  createWindows();
  showBrowser();
  // A count has no stored row behind it, so deleting its row is refused.
  showText(QStringLiteral("select count(*) from obserwacje"));
  press("nbDelete");
  EXPECT_EQ(messages.texts(Kind::error), QStringList{QString::fromUtf8(BrowserQuery::kNotDeletable)});
  EXPECT_EQ(storedRows(), 3u);
  EXPECT_EQ(column(0), QStringList{"3"});
}

TEST_F(BrowserWindowTest, DeletingOneOfSeveralAlikeRowsDeletesNothingAndAsksForTheKey) {
  // With this second call there are two rows named S2 (ids 2 and 5), both with magnitude 8.2. The
  // selected columns cannot tell them apart.
  fill(3);
  createWindows();
  showBrowser();
  showText(QStringLiteral("select starname, mag from obserwacje where starname = 'S2' order by id desc"));
  press("nbNext");
  press("nbDelete");
  EXPECT_EQ(messages.texts(Kind::error), QStringList{QString::fromUtf8(BrowserQuery::kSeveralRows)});
  EXPECT_EQ(storedRows(), 6u);
  // Nothing is deleted, so all six rows remain and row 1 stays current.
  EXPECT_EQ(currentRow(), 1);
}

TEST_F(BrowserWindowTest, ExportWritesTheGridsColumnsInTheirOrderAndLeavesTheLastRowCurrent) {
  createWindows();
  showBrowser();
  showText(QStringLiteral("select id, starname, mag from obserwacje"));
  // Moving section 2 to position 0 puts mag first visually while the model order stays id,
  // starname, mag.
  grid()->horizontalHeader()->moveSection(2, 0);  // mag dragged to the front

  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  press("bbExportToExcel");
  // Without the export directory the file cannot be created. No success note appears and the
  // current row stays put.
  EXPECT_EQ(messages.texts(Kind::error), QStringList{"Unable to create file \"export/Zmienne.csv\""});
  EXPECT_EQ(messages.texts(Kind::information), QStringList{});
  EXPECT_EQ(currentRow(), 0);

  std::filesystem::create_directory(dir / "export");
  press("bbExportToExcel");
  std::filesystem::current_path(previous);
  // Columns follow the grid's visual order. Every field ends with ';' and every record with a lone
  // CR.
  EXPECT_EQ(readFileBytes(dir / "export" / "Zmienne.csv"),
            "mag;id;starname;\r8.1;1;S1;\r8.2;2;S2;\r8.3;3;S3;\r");
  EXPECT_EQ(messages.texts(Kind::information), QStringList{QString::fromUtf8(kExportDone)});
  // A completed export leaves the last row, row 2, current.
  EXPECT_EQ(currentRow(), 2);
}

TEST_F(BrowserWindowTest, ExportOverTheFileSizeLimitShowsTheWriteError) {
  createWindows();
  showBrowser();
  std::filesystem::create_directory(dir / "export");
  EXPECT_TRUE(passesInChildProcess([&] {
    std::filesystem::current_path(dir.path());
    // A 16-byte limit is shorter than the header line of the default query's columns, so the write
    // fails.
    limitFileSize(16);
    press("bbExportToExcel");
    EXPECT_EQ(messages.texts(Kind::error), QStringList{"Unable to write file \"export/Zmienne.csv\": File too large"});
    EXPECT_EQ(messages.texts(Kind::information), QStringList{});
  }));
}

TEST_F(BrowserWindowTest, EveryRunPutsDraggedColumnsBackInTheirPlace) {
  createWindows();
  showBrowser();
  // The first pass runs the same text again, the second reverses the columns. In both, the
  // sections dragged before the run must return to their own places.
  for (const QString& text : {QStringLiteral("select id, starname, mag from obserwacje"),
                              QStringLiteral("select mag, starname, id from obserwacje")}) {
    SCOPED_TRACE(text.toStdString());
    showText(QStringLiteral("select id, starname, mag from obserwacje"));
    grid()->horizontalHeader()->moveSection(2, 0);
    showText(text);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(grid()->horizontalHeader()->visualIndex(c), c);
  }
}

// What the user types or pastes runs as it stands: a no-break space stays one.
TEST_F(BrowserWindowTest, PokazRunsTheSqlFieldsExactText) {
  createWindows();
  showBrowser();
  // U+00A0 is sent through the clipboard and pasted, so it reaches the field the way a user's
  // paste would.
  const QString value = QStringLiteral("a\u00A0b");
  sqlField()->clear();
  QApplication::clipboard()->setText(QStringLiteral("select '") + value + QStringLiteral("' as v"));
  sqlField()->paste();
  press("bbShow");
  EXPECT_EQ(column(0), QStringList{value});
}

TEST_F(BrowserWindowTest, LargeValuesGiveTheGridAScreenfulEach) {
  createWindows();
  showBrowser();
  // printf with precision 1000000 and %c gives a million x characters in each of the ten rows.
  showText(QStringLiteral("with recursive c(i) as (select 1 union all select i+1 from c where i < 10) "
                          "select i, printf('%.*c', 1000000, 'x') as big from c"));
  ASSERT_EQ(model()->rowCount(), 10);
  const QString shown = model()->index(9, 1).data().toString();
  // The cell shows kShownCharacters x characters followed by the kCut marker.
  EXPECT_EQ(shown, QString(int(BrowserQuery::kShownCharacters), QLatin1Char('x')) + QString::fromUtf8(BrowserQuery::kCut));
  // The small column of the same row is not affected.
  EXPECT_EQ(model()->index(9, 0).data().toString(), QStringLiteral("10"));
}

// A show, resizes and an expose that come together paint the window once, and a paint runs the query once.
TEST_F(BrowserWindowTest, BurstOfPaintsRunsTheQueryOnce) {
  createWindows();
  showBrowser();
  int runs = 0;
  // licz takes no arguments and counts its calls through the user-data pointer to runs. With limit
  // 1, each run of the query calls it once.
  sqlite3_create_function(fObserwacje->ZConnection1().handle(), "licz", 0, SQLITE_UTF8, &runs,
                          [](sqlite3_context* context, int, sqlite3_value**) {
                            ++*static_cast<int*>(sqlite3_user_data(context));
                            sqlite3_result_int(context, 1);
                          },
                          nullptr, nullptr);
  showText(QStringLiteral("select licz() as n from obserwacje limit 1"));
  ASSERT_EQ(runs, 1);
  fObserwacje->hide();
  settle();
  // The first pass shows the hidden window again; the second repeats the burst on a window already
  // visible.
  for (const bool show : {true, false}) {
    SCOPED_TRACE(show ? "shown again" : "shown");
    runs = 0;
    if (show) showNotModal(fObserwacje);
    // Three resizes and a synthetic expose, followed by a single event round, together have to
    // cause exactly one run.
    for (int i = 0; i < 3; ++i) fObserwacje->resize(fObserwacje->width() + 10, fObserwacje->height());
    QExposeEvent expose{QRegion(fObserwacje->rect())};
    QApplication::sendEvent(fObserwacje->windowHandle(), &expose);
    QApplication::processEvents();
    EXPECT_EQ(runs, 1);
    // Later notices from the platform are flushed here; runs is reset before the next pass counts.
    settle();  // the platform's own expose and resize notices that follow
  }
  EXPECT_EQ(column(0), QStringList{"1"});
}

TEST_F(BrowserWindowTest, ShownAgainKeepsTheSqlFieldAndMakesTheFirstRowCurrent) {
  createWindows();
  showBrowser();
  press("nbLast");
  sqlField()->setPlainText(QStringLiteral("select jeszcze nie"));
  // Closing hides the browser. The MenuItem5 action in the main window shows it again.
  press("bbZamknij");
  EXPECT_FALSE(fObserwacje->isVisible());
  fMain->findChild<QAction*>(QStringLiteral("MenuItem5"))->trigger();
  settle();
  EXPECT_TRUE(fObserwacje->isVisible());
  // The field keeps text that was never run, and no error is reported for it, so showing again
  // does not run the field's text.
  EXPECT_EQ(sqlField()->toPlainText(), QStringLiteral("select jeszcze nie"));
  // Showing again reruns the last query with all three rows and makes the first row current, even
  // though Last was pressed before.
  EXPECT_EQ(currentRow(), 0);
  EXPECT_EQ(model()->rowCount(), 3);

  press("nbLast");
  fObserwacje->close();  // the close box
  EXPECT_FALSE(fObserwacje->isVisible());
  showBrowser();
  EXPECT_EQ(currentRow(), 0);
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(BrowserWindowTest, PathSetBeforeTheFirstRunIsUsedAndALaterOneIsNot) {
  const std::filesystem::path second = dir / "druga.sqlite";
  createObservationDatabase(second);
  ASSERT_EQ(execSql(second, "insert into obserwacje (starname) values ('DRUGA')"), SQLITE_OK);
  createWindows();
  // The path is set on the browser's connection before its first run, so that first run reads the
  // second database.
  fObserwacje->ZConnection1().setDatabasePath(second.string());
  showBrowser();
  EXPECT_EQ(column(4), QStringList{"DRUGA"});

  fObserwacje->ZConnection1().setDatabasePath(db.string());
  hideAndShow();
  // Once the first run has used a database, a new path no longer takes effect.
  EXPECT_EQ(column(4), QStringList{"DRUGA"});
}

TEST_F(BrowserWindowTest, FailedReadIsReportedOnceAndPokazRecovers) {
  // With the constructor's rows there are 1503, enough for several unread chunks in the middle.
  fill(1500);
  createWindows();
  showBrowser();
  press("nbLast");
  press("nbFirst");  // every row known, only the first and last chunks read

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
  // An exclusive transaction on another connection makes every read from the file fail with
  // "database is locked".
  ASSERT_EQ(sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
  // Scrolling to rows 800 and 1100 and rendering asks for chunks that have not been read. The
  // later paints must not report the failure again.
  grid()->scrollTo(model()->index(800, 0));
  grid()->grab();
  settle();
  grid()->scrollTo(model()->index(1100, 0));
  grid()->grab();
  repaintByResize();
  hideAndShow();
  EXPECT_EQ(messages.texts(Kind::error), QStringList{"SQL Error: database is locked"});
  // After the failed read the grid is emptied and Refresh is disabled.
  EXPECT_EQ(model()->columnCount(), 0);
  EXPECT_FALSE(child("nbRefresh")->isEnabled());
  sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
  sqlite3_close(other);

  // Once the lock is released, "Pokaż" runs the text again, shows rows and makes the first row
  // current, without another error.
  press("bbShow");
  EXPECT_EQ(model()->rowCount() > 0, true);
  EXPECT_EQ(currentRow(), 0);
  EXPECT_EQ(messages.texts(Kind::error).size(), 1);
}

// Stops every read whose progress window opens, by Esc or by "Anuluj" in turn, after trying to start
// another read from inside it.
class ReadStopper {
public:
  ReadStopper() {
    // The timer fires every 20 ms, also inside the progress window's own event loop, so look()
    // runs while a read is in progress.
    QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
    timer_.start(20);
  }
  // The label text of each progress window, in the order they appeared.
  QStringList labels;
  // Stays true only if every progress window seen was the active modal widget.
  bool modal = true;

private:
  void look() {
    auto* dialog = fObserwacje->findChild<QProgressDialog*>();
    // Only a visible window not handled before is acted on, so each progress window is stopped
    // once.
    if (!dialog || !dialog->isVisible() || dialog == last_) return;
    last_ = dialog;
    labels << dialog->labelText();
    modal = modal && QApplication::activeModalWidget() == dialog;
    // Neither a click nor a paint starts another read while this one runs.
    fObserwacje->findChild<QPushButton*>("bbShow")->click();
    fObserwacje->findChild<QToolButton*>("nbFirst")->click();
    fObserwacje->FormPaint();
    // After appending, an odd count, such as the first and third windows, closes with Esc. An even
    // count clicks the window's push button.
    if (labels.size() % 2) QTest::keyClick(dialog, Qt::Key_Escape);
    else dialog->findChild<QPushButton*>()->click();
  }
  QTimer timer_;
  // The progress window already handled.
  QProgressDialog* last_ = nullptr;
};

// Reads that never end: each opens its progress window and stops at once when the user says so, leaving
// things as they were. Only a run, which has nothing left to show, reports the engine's text.
TEST_F(BrowserWindowTest, EndlessReadsShowTheirProgressAndStopWhenAsked) {
  createWindows();
  showBrowser();
  std::filesystem::create_directory(dir / "export");
  // A stopped export must leave this earlier content untouched.
  writeFileBytes(dir / "export" / "Zmienne.csv", "earlier");
  const std::string endless = "with recursive c(x) as (select 1 union all select x + 1 from c) ";
  ReadStopper stopper;

  // The CTE never ends. Next only moves within what has been read; Last, which needs every row,
  // opens a reading window, and the stopper ends it with Esc.
  showText(QString::fromStdString(endless + "select x from c"));
  press("nbNext");
  press("nbLast");
  // The stopped Last leaves row 1 current and Last still enabled.
  EXPECT_EQ(currentRow(), 1);
  EXPECT_TRUE(child("nbLast")->isEnabled());

  showText(QString::fromStdString(endless + "select o.* from c cross join obserwacje o"));
  // The delete and the export each open their own window and are stopped. Nothing is deleted, the
  // file is not rewritten and no message appears.
  press("nbDelete");
  EXPECT_EQ(storedRows(), 3u);
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  press("bbExportToExcel");
  std::filesystem::current_path(previous);
  const std::string exported = readFileBytes(dir / "export" / "Zmienne.csv");
  EXPECT_TRUE(exported == "earlier") << exported.size() << " bytes: " << exported.substr(0, 40);
  EXPECT_EQ(messages.texts(Kind::information), QStringList{});
  EXPECT_EQ(messages.texts(Kind::error), QStringList{});

  // Sorting needs every row before the first can be shown, so the run itself opens a reading
  // window. Being stopped, it reports "interrupted" and shows no columns.
  showText(QString::fromStdString(endless + "select x from c order by x"));
  EXPECT_EQ(messages.texts(Kind::error), QStringList{"SQL Error: interrupted"});
  EXPECT_EQ(model()->columnCount(), 0);

  // Four windows in order: Last, delete, export and the run.
  EXPECT_EQ(stopper.labels, (QStringList{ReadProgress::kReading, ReadProgress::kDeleting, ReadProgress::kExporting,
                                         ReadProgress::kReading}));
  EXPECT_TRUE(stopper.modal);
  showText(QStringLiteral("select id from obserwacje"));
  EXPECT_EQ(column(0), (QStringList{"1", "2", "3"}));
}

// Under a window system, the progress window going away repaints the part of the browser it covered.
// That paint must not run the query again: a query slower than the delay would then run without end.
TEST_F(BrowserWindowTest, ASlowRunEndsOnceItsProgressWindowHasGone) {
  // The test needs a window system that repaints what the progress window uncovered.
  if (QGuiApplication::platformName() == QStringLiteral("offscreen"))
    GTEST_SKIP() << "the offscreen platform repaints nothing a window uncovers; run under Xvfb (scripts/test.sh)";
  createWindows();
  showBrowser();
  int windows = 0;
  QProgressDialog* last = nullptr;
  QTimer watch;
  // A visible progress window is counted when it differs from the one seen on the previous tick.
  // last is cleared while none is visible, so a window that reappears is counted again.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* dialog = fObserwacje->findChild<QProgressDialog*>();
    if (dialog && dialog->isVisible() && dialog != last) ++windows;
    last = dialog && dialog->isVisible() ? dialog : nullptr;
  });
  watch.start(20);
  // Counting 8,000,000 rows is meant to take longer than the progress window's delay, so that the
  // window shows.
  showText(QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c limit 8000000) "
                          "select count(*) from c"));
  // The wait leaves time for a second run, if the uncovering paint started one, to open another
  // window.
  QTest::qWait(5000);
  ASSERT_GE(windows, 1) << "the run took less than the delay: nothing was shown";
  EXPECT_EQ(windows, 1);
  EXPECT_EQ(column(0), QStringList{"8000000"});
}

} // namespace
} // namespace nocturo::test
