/*
 * Checks how ObservationDatabase stores StoredValues through a Connection, and how engine messages
 * become error texts. setDatabasePath only records a path, and the first insert opens the
 * connection on it. A failed open leaves the connection closed, so the next use tries again. Each
 * fixture test owns a temporary folder, and the checks read the file back through separate
 * helpers, not through the connection under test.
 */
#include "app/observation_db.h"
#include "core/error.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

using namespace nocturo;
namespace fs = std::filesystem;

namespace {

using Rows = std::vector<std::vector<std::string>>;

const StoredValues kValues{"ABC", "2009-10-23 20:00:00", "2455128.3333", "R LEO", "8.5", "84", "na", "", "", ""};

// Returns the message of the Error an insert throws, or a marker when the insert succeeds, so one
// EXPECT_EQ checks both that the insert failed and what it said.
std::string insertError(ObservationDatabase& database, const StoredValues& values = kValues) {
  try {
    database.insertObservation(values);
  } catch (const Error& e) {
    return e.what();
  }
  return "<no error>";
}

// database is built on this same connection object, as the isOpen checks show. Declaring
// connection first builds it before database and destroys it after database.
class ObservationDatabaseTest : public ::testing::Test {
protected:
  test::TempDir dir;
  // dir is declared before file, so it exists when file is built from it.
  fs::path file = dir / "obserwacje.db";
  Connection connection;
  ObservationDatabase database{connection};

  std::vector<StoredValues> stored() const { return test::storedObservations(file); }
};

// The prefix is added even to an empty message. Blanks and control characters are trimmed at the
// two ends only, so the inner blank stays, and \x7f at the end is kept. A null message gives the
// bare prefix.
TEST(SqlErrorText, TrimsBlanksAndControlCharacters) {
  EXPECT_EQ(sqlErrorText("no such table: obserwacje"), "SQL Error: no such table: obserwacje");
  EXPECT_EQ(sqlErrorText(" \t\r\n database is locked \n"), "SQL Error: database is locked");
  EXPECT_EQ(sqlErrorText("\x01x y\x7f"), "SQL Error: x y\x7f");
  EXPECT_EQ(sqlErrorText(""), "SQL Error: ");
  EXPECT_EQ(sqlErrorText(nullptr), "SQL Error: ");
}

// Quotes, a semicolon, commas, brackets and non-ASCII letters come back unchanged, and duplicate
// rows are both kept. typeof shows that empty strings are stored as text and not as NULL, and the
// first row gets id 1.
TEST_F(ObservationDatabaseTest, StoresTheTenValuesAsTheyAre) {
  test::createObservationDatabase(file);
  connection.setDatabasePath(file.string());
  EXPECT_FALSE(connection.isOpen());
  const StoredValues tricky{"",       "2009-10-23 20:00:00", "2455128.3333", "O'BRIEN \"X\"; DROP TABLE obserwacje;--",
                            "<8.5,2", "12,3",                "",             "(2165BBL): [a]",
                            "",       "księżyc, żółta łuna ŻÓŁĆ"};
  database.insertObservation(tricky);
  database.insertObservation(kValues);
  database.insertObservation(kValues);
  EXPECT_TRUE(connection.isOpen());
  EXPECT_EQ(stored(), (std::vector<StoredValues>{tricky, kValues, kValues}));
  const Rows types = test::queryRows(
      file, "select typeof(aavsocode), typeof(por2), typeof(mapa), typeof(komkod), typeof(uwagi), id from obserwacje "
            "order by id limit 1");
  EXPECT_EQ(types, (Rows{{"text", "text", "text", "text", "text", "1"}}));
}

// With no path set, the connection opens an empty database that has no table, and it stays open
// after the failure.
TEST_F(ObservationDatabaseTest, EmptyPathOpensAnEmptyDatabase) {
  EXPECT_EQ(insertError(database), "SQL Error: no such table: obserwacje");
  EXPECT_TRUE(connection.isOpen());
  EXPECT_EQ(insertError(database), "SQL Error: no such table: obserwacje");
}

TEST_F(ObservationDatabaseTest, MissingFileIsCreatedEmptyAndTheConnectionStaysOpenOnIt) {
  connection.setDatabasePath(file.string());
  EXPECT_EQ(insertError(database), "SQL Error: no such table: obserwacje");
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(connection.isOpen());
  EXPECT_EQ(insertError(database), "SQL Error: no such table: obserwacje");

  test::createObservationDatabase(file);
  database.insertObservation(kValues);
  EXPECT_EQ(stored(), std::vector<StoredValues>{kValues});
}

// The open fails because sqlite does not create missing folders. The connection stays closed, so a
// later insert opens again with the path set in the meantime.
TEST_F(ObservationDatabaseTest, MissingFolderLeavesTheConnectionClosedAndTheNextUseTriesAgain) {
  const fs::path missing = dir / "no-such-folder" / "obserwacje.db";
  connection.setDatabasePath(missing.string());
  EXPECT_EQ(insertError(database), "SQL Error: unable to open database file");
  EXPECT_FALSE(connection.isOpen());
  EXPECT_FALSE(fs::exists(missing.parent_path()));

  test::createObservationDatabase(file);
  connection.setDatabasePath(file.string());
  database.insertObservation(kValues);
  EXPECT_TRUE(connection.isOpen());
  EXPECT_EQ(stored(), std::vector<StoredValues>{kValues});
}

// Only the path set last before the first insert is opened. Once the connection is open, a new
// path changes databasePath, but inserts keep going to the first file, and the path never used is
// never created.
TEST_F(ObservationDatabaseTest, PathChangedAfterOpeningIsOnlyRecorded) {
  const fs::path first = file;
  const fs::path second = dir / "second.db";
  test::createObservationDatabase(first);
  test::createObservationDatabase(second);

  connection.setDatabasePath(dir.path() / "never-used.db");
  connection.setDatabasePath(first.string());  // changed before the first use: this one opens
  database.insertObservation(kValues);
  connection.setDatabasePath(second.string());
  EXPECT_EQ(connection.databasePath(), second.string());
  database.insertObservation(kValues);

  EXPECT_EQ(test::queryRows(first, "select count(*) from obserwacje"), (Rows{{"2"}}));
  EXPECT_EQ(test::queryRows(second, "select count(*) from obserwacje"), (Rows{{"0"}}));
  EXPECT_FALSE(fs::exists(dir / "never-used.db"));
}

// 4096 bytes of x form a file that sqlite cannot read as a database. The connection still counts
// as open, and only the statement fails.
TEST_F(ObservationDatabaseTest, EngineErrorsOnAnOpenConnectionLeaveItOpen) {
  test::writeFileBytes(file, std::string(4096, 'x'));
  connection.setDatabasePath(file.string());
  EXPECT_EQ(insertError(database), "SQL Error: file is not a database");
  EXPECT_TRUE(connection.isOpen());
}

// A table made directly through the handle lacks the ut column, so the insert fails naming that
// column and adds no row.
TEST_F(ObservationDatabaseTest, MissingColumnFailsWithTheEnginesMessage) {
  connection.setDatabasePath(file.string());
  ASSERT_EQ(sqlite3_exec(connection.handle(), "create table obserwacje (id integer primary key, aavsocode text)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  EXPECT_EQ(insertError(database), "SQL Error: table obserwacje has no column named ut");
  EXPECT_EQ(test::queryRows(file, "select count(*) from obserwacje"), (Rows{{"0"}}));
}

} // namespace
