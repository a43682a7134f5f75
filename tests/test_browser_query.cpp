#include "browser/browser_query.h"

#include "app/observation_db.h"
#include "core/error.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

using nocturo::BrowserQuery;
using nocturo::Error;
using nocturo::test::execSql;
using nocturo::test::queryRows;

namespace {

std::string errorText(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& error) {
    return error.what();
  }
  return "(no error)";
}

class BrowserQueryTest : public ::testing::Test {
protected:
  void SetUp() override {
    nocturo::test::createObservationDatabase(db);
    connection.setDatabasePath(db.string());
  }

  // Rows with ids 1..count; starname "S<id>", mag "8.<id % 10>", uwagi null for even ids.
  void fill(int count) {
    ASSERT_EQ(execSql(db, "with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
                              std::to_string(count) +
                              ") insert into obserwacje (aavsocode, starname, mag, uwagi) "
                              "select 'ABC', 'S' || i, '8.' || (i % 10), case when i % 2 then 'u' || i end from n"),
              SQLITE_OK);
  }

  bool otherConnectionCanInsert() {
    return execSql(db, "insert into obserwacje (starname) values ('obca')") == SQLITE_OK;
  }

  std::vector<std::string> column(int index) {
    std::vector<std::string> values;
    for (std::int64_t row = 0; row < query.rowCount(); ++row) values.push_back(query.value(row, index));
    return values;
  }

  std::size_t storedRows() { return queryRows(db, "select id from obserwacje").size(); }

  nocturo::test::TempDir dir;
  std::filesystem::path db = dir / "obserwacje.sqlite";
  nocturo::Connection connection;
  BrowserQuery query{connection};
};

TEST_F(BrowserQueryTest, FirstRunShowsEveryObservationWithFirstRowCurrent) {
  fill(3);
  query.rerun();
  ASSERT_TRUE(query.isOpen());
  std::vector<std::string> names;
  for (const auto& column : query.columns()) names.push_back(column.name);
  EXPECT_EQ(names, (std::vector<std::string>{"id", "aavsocode", "ut", "jd", "starname", "mag", "por1", "por2",
                                             "mapa", "komkod", "uwagi"}));
  EXPECT_EQ(query.rowCount(), 3);
  EXPECT_TRUE(query.allRowsKnown());
  EXPECT_EQ(query.currentRow(), 0);
  EXPECT_EQ(column(4), (std::vector<std::string>{"S1", "S2", "S3"}));
  EXPECT_EQ(column(10), (std::vector<std::string>{"u1", "", "u3"}));
}

TEST_F(BrowserQueryTest, TwoColumnSelectKeepsItsColumnsOnRerun) {
  fill(2);
  query.show("select starname, mag from obserwacje");
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(query.columns().size(), 2u);
    EXPECT_EQ(query.columns()[0].name, "starname");
    EXPECT_EQ(query.columns()[1].name, "mag");
    EXPECT_EQ(column(1), (std::vector<std::string>{"8.1", "8.2"}));
    query.rerun();
  }
}

TEST_F(BrowserQueryTest, FailingTextIsReportedOnceAndAValidOneRecovers) {
  fill(2);
  EXPECT_EQ(errorText([&] { query.show("select * from nie_ma"); }), "SQL Error: no such table: nie_ma");
  EXPECT_FALSE(query.isOpen());
  EXPECT_TRUE(query.columns().empty());
  EXPECT_EQ(query.rowCount(), 0);
  EXPECT_EQ(query.currentRow(), -1);
  EXPECT_EQ(query.text(), "select * from nie_ma");
  EXPECT_EQ(errorText([&] { query.rerun(); }), "(no error)");
  EXPECT_FALSE(query.isOpen());

  query.show("select id from obserwacje");
  EXPECT_TRUE(query.isOpen());
  EXPECT_EQ(query.rowCount(), 2);
}

TEST_F(BrowserQueryTest, MissingTableAtFirstPaintIsReportedOnce) {
  std::filesystem::remove(db);
  EXPECT_EQ(errorText([&] { query.rerun(); }), "SQL Error: no such table: obserwacje");
  EXPECT_EQ(errorText([&] { query.rerun(); }), "(no error)");
  EXPECT_EQ(errorText([&] { query.refresh(); }), "(no error)");
}

TEST_F(BrowserQueryTest, DataChangingTextIsCarriedOutOnlyByShow) {
  fill(1);
  for (const std::string text : {"insert into obserwacje (starname) values ('X')",
                                 "update obserwacje set mag = mag || '!'",
                                 "insert into obserwacje (starname) values ('Y') returning id"}) {
    SCOPED_TRACE(text);
    const auto before = queryRows(db, "select * from obserwacje");
    query.show(text);
    const auto after = queryRows(db, "select * from obserwacje");
    EXPECT_NE(after, before);
    EXPECT_FALSE(query.isOpen());
    query.rerun();
    query.refresh();
    query.rerun();
    EXPECT_EQ(queryRows(db, "select * from obserwacje"), after);
  }
  EXPECT_EQ(queryRows(db, "select mag from obserwacje where id = 1"), (std::vector<std::vector<std::string>>{{"8.1!"}}));
}

TEST_F(BrowserQueryTest, TextWithMoreThanOneStatementRunsNothing) {
  fill(2);
  for (const std::string text : {"select 1; select 2", "insert into obserwacje (starname) values ('a'); select 1",
                                 "select 1; delete from obserwacje", "delete from obserwacje;\nselect * from nie_ma"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(errorText([&] { query.show(text); }), BrowserQuery::kMultipleStatements);
    EXPECT_FALSE(query.isOpen());
    EXPECT_EQ(storedRows(), 2u);
  }
  for (const std::string text : {"select starname from obserwacje;", "select starname from obserwacje; -- koniec",
                                 ";\n  select starname from obserwacje ; ;  /* x */", "select starname -- nazwa\nfrom obserwacje -- koniec"}) {
    SCOPED_TRACE(text);
    query.show(text);
    EXPECT_EQ(column(0), (std::vector<std::string>{"S1", "S2"}));
  }
  for (const std::string text : {"", "  \n", "-- sam komentarz", ";;"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(errorText([&] { query.show(text); }), BrowserQuery::kEmptyText);
  }
}

TEST_F(BrowserQueryTest, ValuesAsText) {
  query.show("select null, 42, -7, 1.5, 2.0, 1e20, 0.1 + 0.2, 'zażółć; \"x\"', x'41', 2460311.4396");
  const std::vector<std::string> expected{"", "42", "-7", "1.5", "2", "1e+20", "0.3", "zażółć; \"x\"", "A",
                                          "2460311.4396"};
  for (int i = 0; i < static_cast<int>(expected.size()); ++i) EXPECT_EQ(query.value(0, i), expected[static_cast<std::size_t>(i)]) << i;
  query.setDecimalSeparator(",");
  query.rerun();
  EXPECT_EQ(query.value(0, 3), "1,5");
}

// Values of 100 kB: the grid gets a screenful of each, the cache stays within its bytes wherever the
// user goes, and the export and the deletion still see whole values.
TEST_F(BrowserQueryTest, LargeValuesAreShownCutAndTheCacheKeepsToItsBudget) {
  const int rows = 300;
  ASSERT_EQ(execSql(db, "with recursive n(i) as (select 1 union all select i + 1 from n where i < " + std::to_string(rows) +
                            ") insert into obserwacje (starname, uwagi) select 'S' || i, printf('%.*c', 100000, 'x') || i from n"),
            SQLITE_OK);
  const std::string cut = std::string(BrowserQuery::kShownCharacters, 'x') + BrowserQuery::kCut;
  query.show("select starname, uwagi from obserwacje");
  auto withinBudget = [&] { EXPECT_LE(query.cachedBytes(), BrowserQuery::kCacheBytes); };
  EXPECT_EQ(query.value(0, 1), cut);
  EXPECT_EQ(query.value(0, 0), "S1");
  withinBudget();
  while (query.currentRow() + 1 < rows) {
    query.next();
    EXPECT_EQ(query.value(query.currentRow(), 0), "S" + std::to_string(query.currentRow() + 1));
  }
  withinBudget();
  query.first();
  EXPECT_EQ(query.value(0, 1), cut);
  query.last();
  EXPECT_EQ(query.value(rows - 1, 1), cut);
  for (std::int64_t row = rows - 1; row >= 0; row -= 7) EXPECT_EQ(query.value(row, 0), "S" + std::to_string(row + 1));
  withinBudget();

  std::vector<std::size_t> sizes;
  query.scan([&](const nocturo::RowText& row) { sizes.push_back(row[1].size()); });
  EXPECT_EQ(sizes.front(), 100001u);
  EXPECT_EQ(sizes.back(), 100003u);

  // Two notes alike in their first 100 000 characters: only the whole value tells them apart.
  query.show("select uwagi from obserwacje where starname in ('S1', 'S2')");
  query.next();
  EXPECT_EQ(query.value(0, 0), query.value(1, 0));
  query.deleteCurrentRow();
  EXPECT_EQ(queryRows(db, "select count(*) from obserwacje where starname in ('S1', 'S2')"),
            (std::vector<std::vector<std::string>>{{"1"}}));
  EXPECT_EQ(queryRows(db, "select starname from obserwacje where id = 1"), (std::vector<std::vector<std::string>>{{"S1"}}));
}

TEST_F(BrowserQueryTest, ValuesAreCutAtACharacterAndARowLargerThanTheBudgetIsStillRead) {
  // 4-byte characters, and enough columns that one row's shown values exceed the whole budget.
  const std::size_t columns = BrowserQuery::kCacheBytes / (4 * BrowserQuery::kShownCharacters) + 2;
  std::string text = "with v(t) as (select replace(hex(zeroblob(" + std::to_string(BrowserQuery::kShownCharacters + 1) + ")), '00', '𝄞')) select 'a'";
  for (std::size_t i = 0; i < columns; ++i) text += ", t";
  query.show(text + " from v");
  std::string shown;
  for (std::size_t i = 0; i < BrowserQuery::kShownCharacters; ++i) shown += "𝄞";
  shown += BrowserQuery::kCut;
  EXPECT_EQ(query.value(0, 0), "a");
  EXPECT_EQ(query.value(0, static_cast<int>(columns)), shown);
  EXPECT_GT(query.cachedBytes(), BrowserQuery::kCacheBytes);

  query.show("select printf('%.*c', " + std::to_string(BrowserQuery::kShownCharacters) + ", 'x') || 'ż', 'ab' || printf('%.*c', " +
             std::to_string(BrowserQuery::kShownCharacters - 2) + ", 'y')");
  EXPECT_EQ(query.value(0, 0), std::string(BrowserQuery::kShownCharacters, 'x') + BrowserQuery::kCut);
  EXPECT_EQ(query.value(0, 1), "ab" + std::string(BrowserQuery::kShownCharacters - 2, 'y'));
}

// A blob of bytes that continue no character: the grid shows each such byte as a character of its own,
// so a megabyte of them is cut like a megabyte of text; the export still writes every byte.
TEST_F(BrowserQueryTest, BytesThatAreNotUtf8AreCutToo) {
  query.show("select cast(replace(printf('%.*c', 1000000, 'x'), 'x', cast(x'80' as text)) as blob), "
             "x'c3b3' || cast(replace(printf('%.*c', 1000000, 'x'), 'x', cast(x'bf' as text)) as blob)");
  EXPECT_EQ(query.value(0, 0), std::string(BrowserQuery::kShownCharacters, '\x80') + BrowserQuery::kCut);
  EXPECT_EQ(query.value(0, 1), "ó" + std::string(BrowserQuery::kShownCharacters - 1, '\xbf') + BrowserQuery::kCut);
  std::vector<std::size_t> sizes;
  query.scan([&](const nocturo::RowText& row) { sizes = {row[0].size(), row[1].size()}; });
  EXPECT_EQ(sizes, (std::vector<std::size_t>{1000000, 1000002}));
}

TEST_F(BrowserQueryTest, NavigationAcrossChunksKnowsRowsLazily) {
  const int total = 3 * BrowserQuery::kChunkRows + 10;
  fill(total);
  query.rerun();
  EXPECT_EQ(query.rowCount(), BrowserQuery::kChunkRows);
  EXPECT_FALSE(query.allRowsKnown());
  for (int i = 0; i < BrowserQuery::kChunkRows + 5; ++i) query.next();
  EXPECT_EQ(query.currentRow(), BrowserQuery::kChunkRows + 5);
  EXPECT_EQ(query.rowCount(), 2 * BrowserQuery::kChunkRows);
  EXPECT_EQ(query.value(query.currentRow(), 0), std::to_string(BrowserQuery::kChunkRows + 6));

  query.last();
  EXPECT_TRUE(query.allRowsKnown());
  EXPECT_EQ(query.rowCount(), total);
  EXPECT_EQ(query.currentRow(), total - 1);
  EXPECT_EQ(query.value(total - 1, 4), "S" + std::to_string(total));
  query.next();
  EXPECT_EQ(query.currentRow(), total - 1);
  query.prior();
  EXPECT_EQ(query.currentRow(), total - 2);
  EXPECT_EQ(query.value(0, 4), "S1");
  EXPECT_EQ(query.value(total, 4), "");
  query.first();
  EXPECT_EQ(query.currentRow(), 0);
  query.prior();
  EXPECT_EQ(query.currentRow(), 0);
  EXPECT_LE(query.cachedBytes(), std::size_t(BrowserQuery::kCachedChunks) * BrowserQuery::kChunkRows * 11 * 16);

  query.show("select id from obserwacje order by id desc");
  query.last();
  EXPECT_EQ(query.value(0, 0), std::to_string(total));
  EXPECT_EQ(query.value(total - 1, 0), "1");

  query.rerun();
  EXPECT_EQ(query.currentRow(), 0);
}

TEST_F(BrowserQueryTest, FetchMoreExtendsByChunksUntilTheEnd) {
  fill(BrowserQuery::kChunkRows + 1);
  query.rerun();
  EXPECT_TRUE(query.fetchMore());
  EXPECT_EQ(query.rowCount(), BrowserQuery::kChunkRows + 1);
  EXPECT_TRUE(query.allRowsKnown());
  EXPECT_FALSE(query.fetchMore());
}

// PRAGMA and EXPLAIN cannot stand as a subquery: their rows are read by stepping, across chunks too.
TEST_F(BrowserQueryTest, TextsThatCannotBeWrappedAreStillRead) {
  fill(1);
  std::string wide = "create table szeroka (c0";
  for (int i = 1; i < 300; ++i) wide += ", c" + std::to_string(i);
  ASSERT_EQ(execSql(db, wide + ")"), SQLITE_OK);
  const struct {
    const char* text;
    std::int64_t rows;
    const char* lastTwo[2];  // the names in the last two rows
  } cases[] = {
      {"pragma table_info(obserwacje)", 11, {"komkod", "uwagi"}},
      {"pragma table_info(szeroka)", 300, {"c298", "c299"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    query.show(c.text);
    query.last();
    EXPECT_EQ(query.rowCount(), c.rows);
    EXPECT_EQ(query.value(c.rows - 2, 1), c.lastTwo[0]);
    EXPECT_EQ(query.value(c.rows - 1, 1), c.lastTwo[1]);
  }
}

TEST_F(BrowserQueryTest, NewRowsShowFromRefreshOnKeepingTheCurrentRow) {
  fill(3);
  query.rerun();
  query.next();
  ASSERT_EQ(execSql(db, "insert into obserwacje (starname) values ('nowa')"), SQLITE_OK);
  EXPECT_EQ(query.rowCount(), 3);
  query.refresh();
  EXPECT_EQ(query.rowCount(), 4);
  EXPECT_EQ(query.currentRow(), 1);
  EXPECT_EQ(query.value(3, 4), "nowa");
}

TEST_F(BrowserQueryTest, NoActionLeavesALockBehind) {
  fill(2 * BrowserQuery::kChunkRows + 3);
  {
    // The check itself: a statement left half-read does block the other connection.
    sqlite3* raw = nullptr;
    sqlite3_open(db.c_str(), &raw);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(raw, "select * from obserwacje", -1, &statement, nullptr);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_FALSE(otherConnectionCanInsert());
    sqlite3_finalize(statement);
    sqlite3_close(raw);
  }
  const std::vector<std::pair<std::string, std::function<void()>>> actions{
      {"first run", [&] { query.rerun(); }},
      {"value", [&] { (void)query.value(5, 4); }},
      {"next", [&] { query.next(); }},
      {"fetch more", [&] { query.fetchMore(); }},
      {"last", [&] { query.last(); }},
      {"value at the end", [&] { (void)query.value(query.rowCount() - 1, 4); }},
      {"prior", [&] { query.prior(); }},
      {"refresh", [&] { query.refresh(); }},
      {"delete", [&] { query.deleteCurrentRow(); }},
      {"scan", [&] { query.scan([](const nocturo::RowText&) {}); }},
      {"failing show", [&] { errorText([&] { query.show("select * from nie_ma"); }); }},
      {"change", [&] { query.show("update obserwacje set mag = '9.9' where id = 1"); }},
      {"two columns", [&] { query.show("select starname, mag from obserwacje"); }},
      {"delete by values", [&] { query.deleteCurrentRow(); }},
  };
  for (const auto& [name, action] : actions) {
    SCOPED_TRACE(name);
    action();
    EXPECT_TRUE(otherConnectionCanInsert());
  }
}

// Another program shrinks the file while the browser has it open (cp of a smaller backup truncates first).
// Reads past the new end of a memory-mapped file would kill the process with SIGBUS; they must come back
// as an error instead. Each case runs in a child process, so that a crash fails the test and nothing more.
TEST_F(BrowserQueryTest, FileTruncatedUnderTheOpenConnectionGivesAnError) {
  fill(3000);
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"refresh after truncating to nothing",
       [&] {
         ASSERT_EQ(::truncate(db.c_str(), 0), 0);
         query.refresh();
       }},
      {"export going on while the file is cut short",
       [&] {
         std::int64_t rows = 0;
         query.scan([&](const nocturo::RowText&) {
           if (++rows == 10) {
             ASSERT_EQ(::truncate(db.c_str(), 8192), 0);
           }
         });
       }},
  };
  const std::string copy = (dir / "kopia.sqlite").string();
  std::filesystem::copy_file(db, copy);
  for (const auto& [name, action] : cases) {
    SCOPED_TRACE(name);
    std::filesystem::copy_file(copy, db, std::filesystem::copy_options::overwrite_existing);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      query.rerun();
      (void)query.value(0, 4);
      const std::string text = errorText(action);
      _exit(text.rfind("SQL Error: ", 0) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << "no SQL error";
  }
}

TEST_F(BrowserQueryTest, DeleteByKeyMakesTheFollowingRowCurrent) {
  fill(4);
  query.rerun();
  query.next();
  query.deleteCurrentRow();
  EXPECT_EQ(queryRows(db, "select id from obserwacje"), (std::vector<std::vector<std::string>>{{"1"}, {"3"}, {"4"}}));
  EXPECT_EQ(query.rowCount(), 3);
  EXPECT_EQ(query.currentRow(), 1);
  EXPECT_EQ(query.value(1, 0), "3");

  query.last();
  query.deleteCurrentRow();
  EXPECT_EQ(query.currentRow(), 1);
  EXPECT_EQ(query.value(1, 0), "3");

  query.show("select mag, id from obserwacje where id > 1 order by id desc");
  query.deleteCurrentRow();
  EXPECT_EQ(queryRows(db, "select id from obserwacje"), (std::vector<std::vector<std::string>>{{"1"}}));
  EXPECT_EQ(query.rowCount(), 0);
  EXPECT_EQ(query.currentRow(), -1);
  query.deleteCurrentRow();
  EXPECT_EQ(storedRows(), 1u);
}

TEST_F(BrowserQueryTest, DeletingTheLastRowOfALongResultMakesTheNewLastRowCurrent) {
  fill(BrowserQuery::kChunkRows + 40);
  for (const int rows : {BrowserQuery::kChunkRows + 40, BrowserQuery::kChunkRows + 1}) {
    SCOPED_TRACE(rows);
    query.show("select id from obserwacje where id <= " + std::to_string(rows));
    query.last();
    query.deleteCurrentRow();
    EXPECT_EQ(query.currentRow(), rows - 2);
    EXPECT_EQ(query.value(rows - 2, 0), std::to_string(rows - 1));
    query.last();
    EXPECT_EQ(query.rowCount(), rows - 1);
  }
}

TEST_F(BrowserQueryTest, DeleteByValuesRemovesTheOneMatchingRowNullsIncluded) {
  fill(4);
  query.show("select starname, mag, uwagi from obserwacje where starname = 'S2'");
  query.deleteCurrentRow();
  EXPECT_EQ(storedRows(), 3u);
  EXPECT_EQ(query.rowCount(), 0);

  query.show("select starname from obserwacje where id in (select id from obserwacje where mag > '8.2') order by starname desc");
  query.deleteCurrentRow();
  EXPECT_EQ(queryRows(db, "select starname from obserwacje order by id"), (std::vector<std::vector<std::string>>{{"S1"}, {"S3"}}));
}

// The deletion takes the one table row whose deletion takes exactly the current row out of the result,
// or nothing, and says why. Each case starts from the same database: observations 1-4 (R CAS 5.1 'a'),
// (R CAS 5.3 'b'), (T CEP 7.0 null), (R CAS 5.6 'd') and a few tables of other shapes.
TEST_F(BrowserQueryTest, DeleteRemovesExactlyTheCurrentRowOrNothing) {
  ASSERT_EQ(execSql(db, "insert into obserwacje (id, starname, mag, uwagi) values (1, 'R CAS', '5.1', 'a'), "
                        "(2, 'R CAS', '5.3', 'b'), (3, 'T CEP', '7.0', null), (4, 'R CAS', '5.6', 'd');"
                        "create table bez_klucza (a, b); insert into bez_klucza values (1, 'x'), (2, 'DUP'), (3, 'DUP');"
                        "create table bez_rowid (k1, k2, v, primary key (k1, k2)) without rowid;"
                        "insert into bez_rowid values (1, 1, 'DUP'), (1, 2, 'DUP'), (2, 1, 'jedna');"
                        "create table kolumna_rowid (rowid text, name text); insert into kolumna_rowid values ('x', 'a'), ('y', 'b');"
                        "create virtual table pelnotekstowa using fts5(t); insert into pelnotekstowa values ('x y'), ('x z');"
                        "create table klucz_malejaco (id integer primary key desc, name);"
                        "insert into klucz_malejaco values (null, 'a'), (null, 'b'), (5, 'c');"
                        "create table archiwum as select * from obserwacje where id = 3;"
                        "create view wszystkie as select * from archiwum union all select * from obserwacje;"
                        "create table prace (nr, obs_id, opis); insert into prace values (1, 1, 'fot'), (2, 99, 'orphan');"
                        "create table zera (v); insert into zera values (0.0), (-0.0);"
                        "create table chronione (id integer primary key, v);"
                        "insert into chronione values (1, 'a'), (2, 'b');"
                        "create trigger chron before delete on chronione when old.id = 2 begin select raise(ignore); end"),
            SQLITE_OK);
  const std::filesystem::path start = dir / "start.sqlite";
  std::filesystem::copy_file(db, start);
  constexpr const char* ids = "select group_concat(id) from (select id from obserwacje order by id)";
  constexpr const char* subquery =
      "select starname, mag, (select o2.id from obserwacje o2 where o2.starname = o.starname order by o2.id limit 1) "
      "as id from obserwacje o";
  struct Case {
    const char* text;
    int current;
    const char* error;
    const char* stored;  // a query over the table, and what it gives afterwards
    const char* left;
  };
  const Case cases[] = {
      // A key among the shown columns tells rows apart that agree in the others.
      {"select starname from obserwacje where starname = 'R CAS'", 0, BrowserQuery::kSeveralRows, ids, "1,2,3,4"},
      {"select id, starname from obserwacje where starname = 'R CAS' order by id desc", 1, nullptr, ids, "1,3,4"},
      {"select starname, _rowid_ as nr from obserwacje order by id desc", 1, nullptr, ids, "1,2,4"},
      {"select * from obserwacje where id < 2 or id > 3", 1, nullptr, ids, "1,2,3"},
      {"select b from bez_klucza where b = 'DUP'", 1, BrowserQuery::kSeveralRows, "select count(*) from bez_klucza", "3"},
      {"select rowid, b from bez_klucza where b = 'DUP' order by rowid desc", 0, nullptr,
       "select group_concat(a) from bez_klucza", "1,2"},
      {"select a, b from bez_klucza", 1, nullptr, "select group_concat(a) from bez_klucza", "1,3"},
      {"select v from bez_rowid where v = 'DUP'", 1, BrowserQuery::kSeveralRows, "select count(*) from bez_rowid", "3"},
      {"select v, k2, k1 from bez_rowid order by k2 desc, k1 desc", 2, nullptr,
       "select group_concat(k1 || '.' || k2) from bez_rowid", "1.2,2.1"},
      {"select v from bez_rowid where v = 'jedna'", 0, nullptr, "select group_concat(k1 || '.' || k2) from bez_rowid",
       "1.1,1.2"},
      // A table column named rowid hides the rowid, which the result shows under another name.
      {"select _rowid_, * from kolumna_rowid", 1, nullptr, "select group_concat(name) from kolumna_rowid", "a"},
      // "integer primary key desc" is no alias of the rowid: two rows have no id, and the rowid tells them apart.
      {"select rowid, id, name from klucz_malejaco", 1, nullptr, "select group_concat(name) from klucz_malejaco", "a,c"},
      // A rank is worked out for the search; no row of the table holds it.
      {"select *, rank from pelnotekstowa where pelnotekstowa match 'x'", 0, BrowserQuery::kNoTableRow,
       "select count(*) from pelnotekstowa", "2"},
      // A subquery's column has the origin of the column it reads: here the key of another row.
      {subquery, 3, BrowserQuery::kNoTableRow, ids, "1,2,3,4"},
      {subquery, 0, BrowserQuery::kOtherRowsChange, ids, "1,2,3,4"},
      {subquery, 2, nullptr, ids, "1,2,4"},
      // Grouped, distinct, joined, computed and limited results.
      {"select starname from obserwacje group by starname", 1, nullptr, ids, "1,2,4"},
      {"select distinct starname from obserwacje", 0, BrowserQuery::kSeveralTableRows, ids, "1,2,3,4"},
      {"select a.id, a.starname from obserwacje a join obserwacje b on b.id > a.id", 0, BrowserQuery::kSeveralRows, ids,
       "1,2,3,4"},
      {"select a.id, a.starname from obserwacje a join obserwacje b on b.id > a.id", 5, BrowserQuery::kOtherRowsChange,
       ids, "1,2,3,4"},
      {"select id, upper(starname) from obserwacje", 1, nullptr, ids, "1,3,4"},
      {"select *, length(uwagi) from obserwacje", 0, nullptr, ids, "2,3,4"},
      {"select * from obserwacje order by id limit 2", 0, nullptr, ids, "2,3,4"},
      // Rows that are no table's rows: an archive's copy in a compound view, an outer join's padding, a literal.
      {"select * from wszystkie where starname = 'T CEP'", 0, BrowserQuery::kSeveralRows,
       "select (select count(*) from archiwum) || '+' || group_concat(id) from obserwacje", "1+1,2,3,4"},
      {"select o.uwagi from prace p left join obserwacje o on o.id = p.obs_id order by p.nr", 1, BrowserQuery::kNoTableRow,
       ids, "1,2,3,4"},
      {"select starname, mag from obserwacje where 0 union all select 'T CEP', '7.0'", 0, BrowserQuery::kNoTableRow, ids,
       "1,2,3,4"},
      // A database rule that keeps the row.
      {"select * from chronione", 1, BrowserQuery::kRowKept, "select group_concat(v) from chronione", "a,b"},
      {"select * from chronione", 0, nullptr, "select group_concat(v) from chronione", "b"},
      // 0.0 and -0.0 are two values.
      {"select v from zera", 1, nullptr, "select group_concat(atan2(v, -1) > 0) from zera", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " @" << c.current);
    std::filesystem::copy_file(start, db, std::filesystem::copy_options::overwrite_existing);
    nocturo::Connection fresh;
    fresh.setDatabasePath(db.string());
    BrowserQuery deleting(fresh);
    deleting.show(c.text);
    deleting.setCurrentRow(c.current);
    ASSERT_EQ(deleting.currentRow(), c.current);
    const std::string shown = deleting.value(c.current, 0);
    EXPECT_EQ(errorText([&] { deleting.deleteCurrentRow(); }), c.error ? c.error : "(no error)");
    EXPECT_EQ(queryRows(db, c.stored), (std::vector<std::vector<std::string>>{{c.left}}));
    if (c.error) {
      EXPECT_EQ(deleting.currentRow(), c.current);
      EXPECT_EQ(deleting.value(c.current, 0), shown);
    }
  }
}

// The row deleted is the row the user saw, wherever the result puts it now.
TEST_F(BrowserQueryTest, DeleteTakesTheRowSeenWhateverTheOrderOfTheResult) {
  fill(6);
  query.show("select id, starname from obserwacje order by random()");
  for (int deleted = 0; deleted < 3; ++deleted) {
    query.setCurrentRow(2);
    const std::string shown = query.value(2, 0);
    query.deleteCurrentRow();
    EXPECT_TRUE(queryRows(db, "select id from obserwacje where id = " + shown).empty()) << shown;
    EXPECT_EQ(storedRows(), 5u - deleted);
  }
}

// Rows stored meanwhile differ from the current row only in what the grid cannot show: a null beside an
// empty text, two REALs alike to fifteen digits, an integer beside the same digits as text, a blob beside
// the same bytes as text. The row seen is deleted, and the other one stays.
TEST_F(BrowserQueryTest, DeleteTellsTheCurrentRowFromOneThatOnlyLooksAlike) {
  ASSERT_EQ(execSql(db, "create table bez_typu (v)"), SQLITE_OK);
  const std::pair<const char*, const char*> alike[] = {
      {"null", "''"}, {"0.1", "0.10000000000000002"}, {"1", "'1'"}, {"x'41'", "'A'"}};
  for (const auto& [shown, stored] : alike) {
    SCOPED_TRACE(stored);
    ASSERT_EQ(execSql(db, std::string("delete from bez_typu; insert into bez_typu values (") + shown + ")"), SQLITE_OK);
    query.show("select v from bez_typu order by rowid desc");
    ASSERT_EQ(execSql(db, std::string("insert into bez_typu values (") + stored + ")"), SQLITE_OK);
    query.deleteCurrentRow();
    EXPECT_EQ(queryRows(db, "select quote(v) from bez_typu"),
              (std::vector<std::vector<std::string>>{{queryRows(db, std::string("select quote(") + stored + ")")[0][0]}}));
  }
}

// Rows stored or deleted by another program since the result was read move the row seen to another place:
// it is still the one deleted. When it is gone or has changed, nothing is deleted and the result is read
// again.
TEST_F(BrowserQueryTest, DeleteFollowsTheRowSeenAndRefusesWhenItIsGone) {
  fill(4);
  query.show("select id, starname from obserwacje order by id desc");
  query.next();  // id 3
  ASSERT_EQ(execSql(db, "insert into obserwacje (id, starname) values (10, 'S10')"), SQLITE_OK);
  query.deleteCurrentRow();
  EXPECT_EQ(queryRows(db, "select group_concat(id) from obserwacje"), (std::vector<std::vector<std::string>>{{"1,2,4,10"}}));

  query.setCurrentRow(2);  // id 2
  const std::string shown = query.value(2, 0);
  for (const char* change : {"update obserwacje set starname = 'zmieniona' where id = 2", "delete from obserwacje where id = 2"}) {
    SCOPED_TRACE(change);
    ASSERT_EQ(execSql(db, "delete from obserwacje where id = 2; insert into obserwacje (id, starname) values (2, 'S2')"),
              SQLITE_OK);
    query.refresh();
    ASSERT_EQ(query.value(2, 0), shown);
    ASSERT_EQ(execSql(db, change), SQLITE_OK);
    const auto stored = queryRows(db, "select id, starname from obserwacje order by id");
    EXPECT_EQ(errorText([&] { query.deleteCurrentRow(); }), BrowserQuery::kRowChanged);
    EXPECT_EQ(queryRows(db, "select id, starname from obserwacje order by id"), stored);
    EXPECT_EQ(query.currentRow(), 2);
    EXPECT_NE(query.value(2, 0) + query.value(2, 1), shown + "S2") << "the result was read again";
  }
}

// The grid shows the same screenful of two long notes that differ further on; a row stored meanwhile
// moves the other one to the current row's place. The one seen is deleted.
TEST_F(BrowserQueryTest, DeleteTellsApartRowsAlikeOnScreen) {
  ASSERT_EQ(execSql(db, "insert into obserwacje (id, uwagi) values (1, printf('%.*c', 5000, 'x') || 'a'), "
                        "(2, printf('%.*c', 5000, 'x') || 'b')"),
            SQLITE_OK);
  query.show("select uwagi from obserwacje order by id desc");
  query.next();  // id 1
  ASSERT_EQ(query.value(0, 0), query.value(1, 0));
  ASSERT_EQ(execSql(db, "insert into obserwacje (id, uwagi) values (3, 'nowa')"), SQLITE_OK);
  query.deleteCurrentRow();
  EXPECT_EQ(queryRows(db, "select id from obserwacje order by id"), (std::vector<std::vector<std::string>>{{"2"}, {"3"}}));
}

// The user has looked far beyond the current row (the grid read other chunks) before a row stored
// meanwhile moved it: the deletion still takes the row that the current row showed.
TEST_F(BrowserQueryTest, DeleteTakesTheRowSeenAfterTheUserLookedElsewhere) {
  const int total = (BrowserQuery::kCachedChunks + 2) * BrowserQuery::kChunkRows;
  fill(total);
  query.show("select starname from obserwacje order by id desc");
  query.setCurrentRow(5);
  const std::string shown = query.value(5, 0);
  while (query.fetchMore()) {
  }
  for (std::int64_t row = BrowserQuery::kChunkRows; row < total; row += BrowserQuery::kChunkRows) (void)query.value(row, 0);
  ASSERT_EQ(execSql(db, "insert into obserwacje (id, starname) values (" + std::to_string(10 * total) + ", 'nowa')"),
            SQLITE_OK);
  query.deleteCurrentRow();
  EXPECT_TRUE(queryRows(db, "select id from obserwacje where starname = '" + shown + "'").empty());
  EXPECT_EQ(storedRows(), static_cast<std::size_t>(total));
}

TEST_F(BrowserQueryTest, DeleteIsRefusedWhenRowsAreNotRowsOfOneTable) {
  fill(4);
  ASSERT_EQ(execSql(db, "create table mapy (id integer primary key, mapa); insert into mapy (mapa) values ('A'), ('B')"),
            SQLITE_OK);
  for (const std::string text : {"select count(*) from obserwacje", "select starname || '!' from obserwacje",
                                 "select o.id, m.mapa from obserwacje o join mapy m on m.id = o.id", "select 1 as id"}) {
    SCOPED_TRACE(text);
    query.show(text);
    ASSERT_GT(query.rowCount(), 0);
    EXPECT_EQ(errorText([&] { query.deleteCurrentRow(); }), BrowserQuery::kNotDeletable);
    EXPECT_EQ(storedRows(), 4u);
    EXPECT_TRUE(query.isOpen());
  }
}

// A table the engine keeps for itself: the deletion is refused with the engine's own reason.
TEST_F(BrowserQueryTest, DeletingFromTheSchemaTableGivesTheEnginesReason) {
  for (const std::string table : {"sqlite_master", "sqlite_schema"}) {
    SCOPED_TRACE(table);
    query.show("select * from " + table);
    ASSERT_GT(query.rowCount(), 0);
    EXPECT_EQ(errorText([&] { query.deleteCurrentRow(); }), "SQL Error: table sqlite_master may not be modified");
    EXPECT_TRUE(query.isOpen());
  }
}

} // namespace
