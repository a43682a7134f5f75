/*
 * Tests how exportCsv writes a BrowserQuery result to export/Zmienne.csv, and how CsvWriter hands
 * its bytes to a ByteSink. The fixture builds an observation database in a temporary directory,
 * points a Connection and a BrowserQuery at it, and makes that directory the current one so the
 * relative export path lands inside it; TearDown restores the old directory. Tests insert rows,
 * run a query with show or rerun, export, and then compare the file bytes, the query's current
 * row, and whether the database still takes a write. Two in-memory sinks count write calls, so
 * block size and stop-on-failure can be checked without a file.
 */
#include "browser/csv_export.h"

#include "app/observation_db.h"
#include "browser/browser_query.h"
#include "core/error.h"
#include "tests/test_support.h"

#include "core/file_write.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <numeric>
#include <set>
#include <string>
#include <vector>

using nocturo::BrowserQuery;
using nocturo::Error;
using nocturo::exportCsv;
using nocturo::test::execSql;
using nocturo::test::readFileBytes;

namespace {

// Keeps every chunk in arrival order and counts the calls, so a test can check both the joined
// bytes and how few blocks the writer handed over.
struct MemorySink : nocturo::ByteSink {
  void write(std::string_view chunk) override {
    ++writes;
    bytes += chunk;
  }
  std::string bytes;
  int writes = 0;
};

// Takes bytes until its capacity is used up, then fails as a full disk does.
struct FullSink : nocturo::ByteSink {
  explicit FullSink(std::size_t size) : capacity(size) {}
  void write(std::string_view chunk) override {
    ++writes;
    // bytes only ever grows by at most room, so it never exceeds capacity and this subtraction
    // cannot wrap. For example, capacity 70000 with 69990 stored leaves room 10, so a 64-byte
    // chunk keeps 10 bytes and then throws.
    const std::size_t room = capacity - bytes.size();
    bytes += chunk.substr(0, room);
    if (chunk.size() > room) throw Error("pełny dysk");
  }
  std::size_t capacity;
  std::string bytes;
  int writes = 0;
};

class CsvExportTest : public ::testing::Test {
protected:
  // The database path is set before any query runs. The working directory changes last so that
  // export/Zmienne.csv resolves inside the temporary folder, and previous is saved first so
  // TearDown can return to it.
  void SetUp() override {
    nocturo::test::createObservationDatabase(db);
    connection.setDatabasePath(db.string());
    std::filesystem::create_directory(dir / "export");
    previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
  }
  void TearDown() override { std::filesystem::current_path(previous); }

  // Each insert opens its own connection and autocommits, so the row is already stored when the
  // query's connection reads it. A null notes value leaves uwagi NULL, which the export writes as
  // an empty field.
  void add(const std::string& star, const char* notes) {
    sqlite3* raw = nullptr;
    sqlite3_open(db.c_str(), &raw);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(raw, "insert into obserwacje (starname, uwagi) values (?, ?)", -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, star.c_str(), -1, SQLITE_TRANSIENT);
    if (notes) sqlite3_bind_text(statement, 2, notes, -1, SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
    sqlite3_close(raw);
  }

  // Column indices in query order, e.g. three columns give {0, 1, 2}, the selection for a full
  // export.
  std::vector<int> allColumns() {
    std::vector<int> order(query.columns().size());
    std::iota(order.begin(), order.end(), 0);
    return order;
  }

  std::string exported() { return readFileBytes(dir / "export" / "Zmienne.csv"); }

  nocturo::test::TempDir dir;
  std::filesystem::path db = dir / "obserwacje.sqlite";
  std::filesystem::path previous;
  nocturo::Connection connection;
  BrowserQuery query{connection};
};

// next() has moved the cursor to row 2, yet the export starts from row 1 and leaves the cursor on
// row 2. Each line, header included, ends in a semicolon and a lone CR.
TEST_F(CsvExportTest, WritesHeaderAndEveryRowFromTheFirstWhateverRowIsCurrent) {
  add("R CYG", "u1");
  add("SS CYG", nullptr);
  add("CH CYG", "u3");
  query.show("select id, starname, uwagi from obserwacje");
  query.next();
  exportCsv(query, allColumns());
  EXPECT_EQ(exported(), "id;starname;uwagi;\r1;R CYG;u1;\r2;SS CYG;;\r3;CH CYG;u3;\r");
  EXPECT_EQ(query.currentRow(), 2);
  EXPECT_EQ(query.rowCount(), 3);

  // Again, without a run in between: the same file, not an empty one.
  exportCsv(query, {2, 0});
  // The index list both picks and orders fields: {2, 0} writes uwagi before id. The insert that
  // follows shows the export left no lock that blocks a writer.
  EXPECT_EQ(exported(), "uwagi;id;\ru1;1;\r;2;\ru3;3;\r");
  EXPECT_EQ(execSql(db, "insert into obserwacje (starname) values ('obca')"), SQLITE_OK);
}

// Only fields holding a semicolon, a quote, CR or LF are quoted, with inner quotes doubled.
// Multibyte UTF-8 text passes through unchanged.
TEST_F(CsvExportTest, QuotesOnlyValuesThatWouldSplitALine) {
  add("R CYG", "chmury; Księżyc");
  add("zażółć gęślą jaźń", "\"ok\"");
  add("X", "linia 1\r\nlinia 2");
  add("Y", "a\nb\rc");
  add("Z", "lone\rCR");
  query.show("select starname, uwagi from obserwacje");
  exportCsv(query, allColumns());
  EXPECT_EQ(exported(),
            "starname;uwagi;\r"
            "R CYG;\"chmury; Księżyc\";\r"
            "zażółć gęślą jaźń;\"\"\"ok\"\"\";\r"
            "X;\"linia 1\r\nlinia 2\";\r"
            "Y;\"a\nb\rc\";\r"
            "Z;\"lone\rCR\";\r");
}

TEST_F(CsvExportTest, EmptyOrClosedResultGivesAnEmptyFile) {
  add("R CYG", "u1");
  // The first query yields no rows; the second fails on a missing table, and its error is
  // swallowed. Either way the old file content must be replaced by an empty file.
  for (const std::string text : {"select * from obserwacje where 0", "select * from nie_ma"}) {
    SCOPED_TRACE(text);
    nocturo::test::writeFileBytes(dir / "export" / "Zmienne.csv", "stara treść\r");
    try {
      query.show(text);
    } catch (const Error&) {
    }
    exportCsv(query, allColumns());
    EXPECT_EQ(exported(), "");
  }
}

// Without the folder, the error names the relative path, the folder is not created, and the cursor
// stays on the row next() reached.
TEST_F(CsvExportTest, NoExportFolderNamesTheFileAndMakesNothing) {
  add("R CYG", "u1");
  add("SS CYG", "u2");
  std::filesystem::remove(dir / "export");
  query.rerun();
  query.next();
  try {
    exportCsv(query, allColumns());
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "Unable to create file \"export/Zmienne.csv\"");
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "export"));
  EXPECT_EQ(query.currentRow(), 1);
}

// A spreadsheet that has the file open holds a lock on it.
TEST_F(CsvExportTest, FileLockedByAnotherProgramKeepsItsContent) {
  add("R CYG", "u1");
  nocturo::test::writeFileBytes(dir / "export" / "Zmienne.csv", "stara treść\r");
  query.rerun();
  {
    nocturo::test::LockHeldElsewhere lock(dir / "export" / "Zmienne.csv");
    try {
      exportCsv(query, allColumns());
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      EXPECT_STREQ(error.what(), "Unable to create file \"export/Zmienne.csv\"");
    }
  }
  EXPECT_EQ(exported(), "stara treść\r");
  EXPECT_EQ(query.currentRow(), 0);
}

// Five rows, then one: the second export must truncate the file rather than overwrite its start
// and leave old tail bytes.
TEST_F(CsvExportTest, ShorterExportReplacesTheWholeFile) {
  for (int i = 0; i < 5; ++i) add("S" + std::to_string(i), "u");
  query.show("select starname from obserwacje");
  exportCsv(query, {0});
  query.show("select starname from obserwacje where starname = 'S4'");
  exportCsv(query, {0});
  EXPECT_EQ(exported(), "starname;\rS4;\r");
}

TEST_F(CsvExportTest, ReadFailureKeepsTheLinesWrittenBefore) {
  // The run shows the first chunk fine; the export meets the failing row further on.
  const int failing = BrowserQuery::kChunkRows + 20;
  ASSERT_EQ(execSql(db, "with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
                            std::to_string(failing + 5) + ") insert into obserwacje (starname) select 'S' || i from n"),
            SQLITE_OK);
  query.show("select id, case when id = " + std::to_string(failing) +
             " then abs(-9223372036854775807 - 1) else starname end from obserwacje");
  try {
    exportCsv(query, {0});
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "SQL Error: integer overflow");
  }
  std::string expected = "id;\r";
  for (int i = 1; i < failing; ++i) expected += std::to_string(i) + ";\r";
  EXPECT_EQ(exported(), expected);
  EXPECT_EQ(execSql(db, "insert into obserwacje (starname) values ('obca')"), SQLITE_OK);
}

// A full disk, as a file-size limit gives it to root too: the write fails inside a row.
TEST_F(CsvExportTest, FailedWriteKeepsTheEarlierExportByteForByte) {
  ASSERT_EQ(execSql(db, "with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
                        "insert into obserwacje (starname, uwagi) select 'R LEO ' || i, 'line1' || char(10) || 'line2' from n"),
            SQLITE_OK);
  const std::string earlier = "id;starname;\r1;R CYG;\r";
  nocturo::test::writeFileBytes(dir / "export" / "Zmienne.csv", earlier);
  query.rerun();
  // The file-size limit and the signal setting apply to the whole process, so they run in a child.
  // With the signal ignored, the oversized write returns "File too large" instead of ending the
  // process.
  EXPECT_TRUE(nocturo::test::passesInChildProcess([&] {
    nocturo::ignoreFileSizeSignal();
    nocturo::test::limitFileSize(100000);
    try {
      exportCsv(query, allColumns());
      FAIL() << "no error";
    } catch (const Error& error) {
      EXPECT_STREQ(error.what(), "Unable to write file \"export/Zmienne.csv\": File too large");
    }
  }));
  EXPECT_EQ(exported(), earlier);
  // The earlier file must stay byte for byte, and no other file may be left behind in the folder.
  EXPECT_EQ(nocturo::test::filesIn(dir / "export"), std::set<std::string>{"Zmienne.csv"});
  EXPECT_EQ(execSql(db, "insert into obserwacje (starname) values ('obca')"), SQLITE_OK);
}

TEST_F(CsvExportTest, WriterHandsLargeBlocksToItsSinkAndStopsAtTheFirstFailure) {
  const int rows = 5000;
  ASSERT_EQ(execSql(db, "with recursive n(i) as (select 1 union all select i + 1 from n where i < " + std::to_string(rows) +
                            ") insert into obserwacje (starname, uwagi) select 'S' || i, 'uwagi ' || i from n"),
            SQLITE_OK);
  query.show("select starname, uwagi from obserwacje");
  std::string expected = "starname;uwagi;\r";
  for (int i = 1; i <= rows; ++i) expected += "S" + std::to_string(i) + ";uwagi " + std::to_string(i) + ";\r";

  MemorySink memory;
  {
    nocturo::CsvWriter csv(memory, {0, 1});
    csv.writeHeader(query.columns());
    query.scan([&](const nocturo::RowText& row) { csv.writeRow(row); });
    csv.flush();
  }
  EXPECT_EQ(memory.bytes, expected);
  // 5000 lines of about 18 bytes come to roughly 90 KB, yet they must reach the sink in fewer than
  // five write calls.
  EXPECT_LT(memory.writes, 5);

  FullSink full(70000);
  nocturo::CsvWriter csv(full, {0, 1});
  csv.writeHeader(query.columns());
  try {
    query.scan([&](const nocturo::RowText& row) { csv.writeRow(row); });
    csv.flush();
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "pełny dysk");
  }
  const int writes = full.writes;
  // After the failure, flushing again must not call write, and the sink holds exactly the first
  // 70000 bytes of the full output.
  csv.flush();
  EXPECT_EQ(full.writes, writes);
  EXPECT_EQ(full.bytes, expected.substr(0, 70000));
}

} // namespace
