#pragma once

#include "core/sqlite.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace nocturo {

// One column of a result: its name and, when it shows a stored column as it stands, where it comes from
// (all three empty for a computed column).
struct ResultColumn {
  std::string name;
  std::string database;
  std::string table;
  std::string origin;
};

// The values of one row as texts, in result-column order; valid only during the visit that hands it over.
class RowText {
public:
  int size() const { return static_cast<int>(ends_.size()); }
  std::string_view operator[](int column) const;

private:
  friend class BrowserQuery;
  std::string bytes_;
  std::vector<std::size_t> ends_;
};

// The browser's query: runs the SQL text the user typed and reads its result in small chunks with
// statements that finish at once. An unfinished SELECT would hold a read lock between user actions and
// make the main window's next insert fail with "database is locked", so no statement outlives a call.
// Memory follows what is looked at (a few chunks), not the size of the result.
//
// Rows are known lazily: rowCount() is the number of rows read so far until allRowsKnown(); fetchMore(),
// next() and last() extend it. Reading values never changes rowCount().
//
// The cache holds what the grid can show: each value cut to its first kShownCharacters characters, at
// most kCachedChunks chunks and about kCacheBytes in all (a chunk ends early when its values are large;
// a single row larger than that is still held). The export and deletion read whole values.
class BrowserQuery {
public:
  static constexpr int kChunkRows = 256;
  static constexpr int kCachedChunks = 4;
  static constexpr std::size_t kCacheBytes = std::size_t(4) << 20;
  static constexpr std::size_t kShownCharacters = 4000;
  static constexpr const char* kCut = "…";
  static constexpr const char* kInitialText = "select * from obserwacje";
  static constexpr const char* kMultipleStatements = "Zapytanie może zawierać tylko jedno polecenie SQL.";
  static constexpr const char* kEmptyText = "Zapytanie nie zawiera żadnego polecenia SQL.";
  static constexpr const char* kNotDeletable =
      "Tego wiersza nie można usunąć: wiersze wyniku nie są wierszami jednej tabeli.";
  static constexpr const char* kRowChanged =
      "Wiersz nie został usunięty, bo zmienił się w bazie danych od chwili odczytu. Wynik odczytano ponownie.";
  static constexpr const char* kSeveralRows =
      "Wiersz nie został usunięty, bo te same wartości ma kilka wierszy wyniku. Aby usunąć jeden z nich, "
      "dodaj do zapytania kolumnę klucza tabeli (na przykład id).";
  static constexpr const char* kSeveralTableRows =
      "Wiersz nie został usunięty, bo te same wartości ma kilka wierszy tabeli. Aby usunąć jeden z nich, "
      "dodaj do zapytania kolumnę klucza tabeli (na przykład id).";
  static constexpr const char* kNoTableRow = "Wiersz nie został usunięty, bo nie pochodzi z żadnego wiersza tabeli.";
  static constexpr const char* kRowKept =
      "Wiersz nie został usunięty, bo baza danych go zachowała (na przykład nie pozwolił na to wyzwalacz).";
  static constexpr const char* kOtherRowsChange =
      "Wiersz nie został usunięty, bo jego usunięcie zmieniłoby inne wiersze wyniku.";

  explicit BrowserQuery(Connection& connection);
  ~BrowserQuery();
  BrowserQuery(const BrowserQuery&) = delete;
  BrowserQuery& operator=(const BrowserQuery&) = delete;

  // "Pokaż": text becomes the query text and runs. A text that changes data (or returns no columns) is
  // carried out here, once, and leaves the query closed. Throws nocturo::Error; the query is then closed.
  void show(const std::string& text);
  // A paint: runs the query text again from its first row. A text whose last run failed, or that changed
  // data, is not run again: the query stays closed until show().
  void rerun();
  // Navigator refresh: reads the result again, keeping the current row's position where it still exists.
  void refresh();
  void close();

  const std::string& text() const { return text_; }
  bool isOpen() const { return open_; }
  const std::vector<ResultColumn>& columns() const { return columns_; }

  std::int64_t rowCount() const { return known_; }
  bool allRowsKnown() const { return allKnown_; }
  // Reads the next chunk beyond the known rows; returns whether any row was added.
  bool fetchMore();
  // The value of a known row as text (null as the empty text), as the grid shows it: a value longer than
  // kShownCharacters characters is cut there and ends in kCut. The empty text outside the known rows.
  // Reads the row's chunk when it is not cached; throws nocturo::Error when that read fails.
  std::string value(std::int64_t row, int column);
  // Whether value() gives a known row's values without reading.
  bool isCached(std::int64_t row) const;

  // -1 when there is no row.
  std::int64_t currentRow() const { return current_; }
  void setCurrentRow(std::int64_t row);
  void first();
  void prior();
  void next();
  void last();

  // Deletes the one table row whose deletion takes exactly the current row out of the result; the
  // following row, or the new last row, becomes current. In one transaction:
  // - the current row is found in the result by its whole values (type and every byte), wherever it
  //   stands now; it must be the only row holding them: else kRowChanged (the result is read again) or
  //   kSeveralRows;
  // - the candidate is the one row of the table that the result's column origins name which holds
  //   exactly those values in every column that shows a stored column (computed columns are left out):
  //   kNotDeletable when no column shows a stored column or they show two tables, kNoTableRow when no
  //   row holds them, kSeveralTableRows when more than one does;
  // - the candidate is deleted and the result read again: the deletion stays only when the current row's
  //   values are gone and every other row of the result is still there (rows may enter it); else it is
  //   undone, kRowKept when the table still holds the candidate, kNoTableRow when the row shown is still
  //   in the result without it, kOtherRowsChange when other rows left or changed.
  // A refusal other than kRowChanged leaves the query as it was.
  void deleteCurrentRow();

  // One pass over the whole result from its first row with one statement, finalized before it returns
  // (also on error). The last row is current afterwards. A closed query visits nothing.
  void scan(const std::function<void(const RowText&)>& visit);

  // Asked now and then while the engine works for the query (reading, counting, deleting, exporting);
  // false stops the work at once, and the call at work fails with the engine's "interrupted" and
  // leaves the database as it was. Empty: the work always goes on.
  void setProgress(std::function<bool()> keepGoing) { keepGoing_ = std::move(keepGoing); }
  // Whether the progress stopped the last scan.
  bool scanStopped() const { return stopped_; }

  // How a floating-point value is written: 15 significant digits, this decimal separator.
  void setDecimalSeparator(std::string separator) { decimalSeparator_ = std::move(separator); }

  // Bytes held by the chunk cache.
  std::size_t cachedBytes() const;

private:
  struct Chunk {
    std::int64_t first = 0;
    int rows = 0;
    bool atEnd = false;   // the result ends after its last row
    std::uint64_t lastUse = 0;
    std::string bytes;
    std::vector<std::size_t> ends;
    std::vector<std::uint64_t> digests;  // per row: its whole values, as rowDigest gives them
    std::size_t size() const {
      return bytes.capacity() + ends.capacity() * sizeof(std::size_t) + digests.capacity() * sizeof(std::uint64_t);
    }
    std::int64_t end() const { return first + rows; }
    bool holds(std::int64_t row) const { return first <= row && row < end(); }
    // The shown text of a value of one of its rows (counted from the chunk's first row).
    std::string text(std::int64_t row, int column, std::size_t columns) const;
  };

  void run(std::int64_t keepRow);
  sqlite3* db();
  Chunk readChunk(std::int64_t firstRow, std::int64_t targetRow);
  static bool makeRoom(Chunk& chunk, std::int64_t targetRow);
  const Chunk* chunkFor(std::int64_t row);
  Chunk& remember(Chunk chunk);
  std::int64_t countRows();
  void settleKnown(std::int64_t row);
  void appendShownRow(Chunk& chunk, sqlite3_stmt* statement) const;
  void appendRow(std::string& bytes, std::vector<std::size_t>& ends, sqlite3_stmt* statement, bool shown) const;
  std::uint64_t rowDigest(sqlite3_stmt* statement) const;
  void appendValue(std::string& out, sqlite3_value* value, bool shown) const;

  struct ValueFree {
    void operator()(sqlite3_value* value) const;
  };
  using Values = std::vector<std::unique_ptr<sqlite3_value, ValueFree>>;
  // The table whose row a deletion takes: the result columns that show its stored columns, each with the
  // name the table holds it under.
  struct TableColumn {
    int result = 0;
    std::string name;
  };
  struct Target {
    std::string database;
    std::string table;
    std::vector<TableColumn> columns;
  };
  // One pass over the result: its length, the digests of the rows other than those holding the shown
  // digest, how many do hold it, and the whole values of the first that does.
  struct ResultDigests {
    std::int64_t rows = 0;
    std::vector<std::uint64_t> others;
    int matches = 0;
    Values values;
  };
  Target deletionTarget();
  std::uint64_t shownDigest();
  // Also collects, into the chunk given, the rows from its first row on as readChunk would.
  ResultDigests digestResult(std::uint64_t shown, Chunk* holding = nullptr);
  const char* deleteShownRow(const Target& target, std::uint64_t shown, Chunk& after, std::int64_t& rows);
  std::string candidateCondition(const Target& target) const;
  Statement boundToCandidate(const std::string& sql, const Target& target, const Values& values);
  bool tableHolds(const std::string& condition, const Target& target, const Values& values);
  static int onProgress(void* query);

  Connection& connection_;
  std::string text_ = kInitialText;
  bool runnable_ = true;   // false after a failed run or a carried-out change, until show()
  bool open_ = false;
  bool wrapped_ = false;   // reads go through "select * from (text) limit offset"
  std::string body_;       // the one statement of the text, without its closing semicolon
  std::vector<ResultColumn> columns_;
  std::int64_t known_ = 0;
  bool allKnown_ = false;
  std::int64_t current_ = -1;
  std::vector<Chunk> cache_;
  std::uint64_t useClock_ = 0;
  std::string decimalSeparator_ = ".";
  std::function<bool()> keepGoing_;
  mutable std::string digestScratch_;  // a row's values laid out for its digest
  bool stopped_ = false;
  sqlite3* prepared_ = nullptr;  // the handle that has the progress handler and the exact comparison
  int textEncoding_ = 0;         // the database's, in which texts are compared and digested
};

} // namespace nocturo
