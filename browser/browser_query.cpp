#include "browser/browser_query.h"

#include "core/digest.h"
#include "core/error.h"
#include "core/sqlite.h"
#include "core/text.h"

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <memory>
#include <optional>

namespace nocturo {

namespace {

std::string columnText(const char* text) { return text ? text : ""; }

std::string quoted(const std::string& identifier) {
  std::string out = "\"";
  for (char c : identifier) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

// Bytes of the first BrowserQuery::kShownCharacters characters of UTF-8 text. A continuation byte that
// its lead byte does not call for is a character of its own, as the grid shows it (a replacement
// character), so bytes that are not UTF-8, a blob's among them, are cut as well.
std::size_t shownLength(std::string_view text) {
  if (text.size() <= BrowserQuery::kShownCharacters) return text.size();
  std::size_t characters = 0;
  int following = 0;  // continuation bytes the current character still takes
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if ((byte & 0xC0) == 0x80 && following > 0) {
      --following;
      continue;
    }
    if (characters++ == BrowserQuery::kShownCharacters) return at;
    following = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
  }
  return text.size();
}

// The statements of a text: the first one and whether anything but blanks, comments and
// empty statements follows it.
struct SplitText {
  Statement statement;
  std::string body;
  bool more = false;
};

SplitText split(sqlite3* db, const std::string& text) {
  SplitText result;
  const char* const end = text.data() + text.size();
  const char* start = text.data();
  const char* tail = start;
  while (start < end) {
    result.statement = prepare(db, std::string_view(start, static_cast<std::size_t>(end - start)), &tail);
    if (result.statement || tail <= start) break;
    start = tail;
  }
  if (!result.statement) return result;

  std::string_view body = trimmed(std::string_view(start, static_cast<std::size_t>(tail - start)));
  if (!body.empty() && body.back() == ';') body.remove_suffix(1);
  result.body = std::string(body);

  while (tail < end) {
    const char* next = tail;
    Statement following;
    if (!tryPrepare(db, std::string_view(tail, static_cast<std::size_t>(end - tail)), following, &next) || following) {
      result.more = true;
      break;
    }
    if (next <= tail) break;
    tail = next;
  }
  return result;
}

constexpr const char* kLimitName = ":nocturo_limit";
constexpr const char* kOffsetName = ":nocturo_offset";

std::string wrappedText(const std::string& body) {
  return "select * from (\n" + body + "\n) limit " + kLimitName + " offset " + kOffsetName;
}

// A statement whose next step gives row firstRow of the result (giving at most limit rows when the text
// is wrapped); null when the result ends before firstRow.
Statement rowsFrom(sqlite3* database, const std::string& body, bool wrapped, std::int64_t firstRow,
                   std::int64_t limit) {
  if (wrapped) {
    Statement statement = prepare(database, wrappedText(body));
    sqlite3_bind_int64(statement.get(), sqlite3_bind_parameter_index(statement.get(), kLimitName), limit);
    sqlite3_bind_int64(statement.get(), sqlite3_bind_parameter_index(statement.get(), kOffsetName), firstRow);
    return statement;
  }
  Statement statement = prepare(database, body);
  for (std::int64_t skipped = 0; skipped < firstRow; ++skipped)
    if (!nextRow(database, statement.get())) return nullptr;
  return statement;
}

// Value index of values held one after another in bytes, each ending where ends says.
std::string_view heldValue(std::string_view bytes, const std::vector<std::size_t>& ends, std::size_t index) {
  const std::size_t begin = index == 0 ? 0 : ends[index - 1];
  return bytes.substr(begin, ends[index] - begin);
}

} // namespace

std::string_view RowText::operator[](int column) const {
  return heldValue(bytes_, ends_, static_cast<std::size_t>(column));
}

BrowserQuery::BrowserQuery(Connection& connection) : connection_(connection) {}

BrowserQuery::~BrowserQuery() = default;

// The connection is used as it is opened, with no memory map of the file (pragma mmap_size): a file that
// another program truncates while it is mapped kills the process with SIGBUS, which the engine cannot
// catch. A larger page cache did not make the offset and count passes of a large result any quicker.
sqlite3* BrowserQuery::db() { return connection_.handle(); }

void BrowserQuery::show(const std::string& text) {
  text_ = text;
  runnable_ = true;
  run(0);
}

void BrowserQuery::rerun() {
  if (!runnable_) return;
  run(0);
}

void BrowserQuery::refresh() {
  if (!open_) return;
  run(std::max<std::int64_t>(current_, 0));
}

void BrowserQuery::close() {
  open_ = false;
  wrapped_ = false;
  columns_.clear();
  cache_.clear();
  known_ = 0;
  allKnown_ = false;
  current_ = -1;
}

void BrowserQuery::run(std::int64_t keepRow) {
  close();
  try {
    sqlite3* database = db();
    SplitText parts = split(database, text_);
    if (!parts.statement) throw Error(kEmptyText);
    if (parts.more) throw Error(kMultipleStatements);
    sqlite3_stmt* statement = parts.statement.get();
    body_ = std::move(parts.body);
    const int count = sqlite3_column_count(statement);
    if (!sqlite3_stmt_readonly(statement) || count == 0) {
      runnable_ = false;
      stepToDone(database, statement);
      return;
    }
    for (int i = 0; i < count; ++i) {
      const char* name = sqlite3_column_name(statement, i);
      columns_.push_back({name ? name : "", columnText(sqlite3_column_database_name(statement, i)),
                          columnText(sqlite3_column_table_name(statement, i)),
                          columnText(sqlite3_column_origin_name(statement, i))});
    }
    parts.statement.reset();

    // Texts that cannot stand as a subquery (PRAGMA, EXPLAIN) are read by stepping past earlier rows.
    Statement probe;
    wrapped_ = tryPrepare(database, wrappedText(body_), probe);

    open_ = true;
    settleKnown(keepRow);
  } catch (...) {
    close();
    runnable_ = false;
    throw;
  }
}

// Reads rows from firstRow on into a chunk of at most kChunkRows rows and kCacheBytes / kCachedChunks
// bytes (at least one row). A chunk that fills up before targetRow is dropped and the next one started
// where it ended, so the chunk returned holds targetRow unless the result ends before it.
BrowserQuery::Chunk BrowserQuery::readChunk(std::int64_t firstRow, std::int64_t targetRow) {
  constexpr std::size_t kChunkBytes = kCacheBytes / kCachedChunks;
  sqlite3* database = db();
  Chunk chunk;
  chunk.first = firstRow;
  // Never more rows than that: the chunk holding targetRow is full by kChunkRows rows past it.
  Statement statement = rowsFrom(database, body_, wrapped_, firstRow, targetRow - firstRow + kChunkRows);
  if (!statement) {
    chunk.atEnd = true;
    return chunk;
  }
  for (;;) {
    if (chunk.rows == kChunkRows || chunk.bytes.size() >= kChunkBytes) {
      if (chunk.first + chunk.rows > targetRow) break;
      chunk.first += chunk.rows;
      chunk.rows = 0;
      chunk.bytes.clear();
      chunk.ends.clear();
      chunk.digests.clear();
    }
    if (!nextRow(database, statement.get())) {
      chunk.atEnd = true;
      break;
    }
    appendShownRow(chunk, statement.get());
  }
  chunk.bytes.shrink_to_fit();
  chunk.ends.shrink_to_fit();
  chunk.digests.shrink_to_fit();
  return chunk;
}

// The newest chunk always stays, and so does the one holding the current row: deleting the current row
// compares the database with what it showed, which a chunk read again after a change would no longer
// tell. Older ones go, least recently used first, while there are too many or they hold too many bytes
// together.
BrowserQuery::Chunk& BrowserQuery::remember(Chunk chunk) {
  chunk.lastUse = ++useClock_;
  cache_.push_back(std::move(chunk));
  for (;;) {
    std::size_t bytes = 0;
    for (const Chunk& held : cache_) bytes += held.size();
    if (cache_.size() == 1 || (static_cast<int>(cache_.size()) <= kCachedChunks && bytes <= kCacheBytes)) break;
    auto oldest = cache_.end();
    for (auto held = cache_.begin(); held + 1 != cache_.end(); ++held) {
      const bool current = held->first <= current_ && current_ < held->first + held->rows;
      if (!current && (oldest == cache_.end() || held->lastUse < oldest->lastUse)) oldest = held;
    }
    if (oldest == cache_.end()) break;
    cache_.erase(oldest);
  }
  return cache_.back();
}

// A row not cached is read with the chunks of its stretch of kChunkRows rows, going on after a cached
// chunk of that stretch that ends before it.
const BrowserQuery::Chunk* BrowserQuery::chunkFor(std::int64_t row) {
  std::int64_t start = row / kChunkRows * kChunkRows;
  for (Chunk& chunk : cache_) {
    const std::int64_t end = chunk.first + chunk.rows;
    if (chunk.first <= row && row < end) {
      chunk.lastUse = ++useClock_;
      return &chunk;
    }
    if (start < end && end <= row) start = end;
  }
  return &remember(readChunk(start, row));
}

std::int64_t BrowserQuery::countRows() {
  sqlite3* database = db();
  if (wrapped_) {
    Statement statement = prepare(database, "select count(*) from (\n" + body_ + "\n)");
    if (!nextRow(database, statement.get())) throwSqlError(database);
    return sqlite3_column_int64(statement.get(), 0);
  }
  Statement statement = prepare(database, body_);
  std::int64_t count = 0;
  while (nextRow(database, statement.get())) ++count;
  return count;
}

// Makes the rows up to the chunk holding row known, and that row (or the new last one) current.
void BrowserQuery::settleKnown(std::int64_t row) {
  Chunk chunk = readChunk(row / kChunkRows * kChunkRows, row);
  if (chunk.rows == 0 && chunk.first > 0) {
    const std::int64_t last = countRows() - 1;
    chunk = readChunk(std::max<std::int64_t>(last, 0) / kChunkRows * kChunkRows, last);
  }
  known_ = chunk.first + chunk.rows;
  allKnown_ = chunk.atEnd;
  current_ = known_ > 0 ? std::min(row, known_ - 1) : -1;
  if (chunk.rows > 0) remember(std::move(chunk));
}

bool BrowserQuery::fetchMore() {
  if (!open_ || allKnown_) return false;
  Chunk chunk = readChunk(known_, known_);
  known_ += chunk.rows;
  allKnown_ = chunk.atEnd;
  if (chunk.rows == 0) return false;
  remember(std::move(chunk));
  return true;
}

std::string BrowserQuery::value(std::int64_t row, int column) {
  if (!open_ || row < 0 || row >= known_ || column < 0 || column >= static_cast<int>(columns_.size()))
    return {};
  const Chunk* chunk = chunkFor(row);
  return chunk->text(row - chunk->first, column, columns_.size());
}

std::string BrowserQuery::Chunk::text(std::int64_t row, int column, std::size_t columns) const {
  if (row >= rows) return {};
  return std::string(heldValue(bytes, ends, static_cast<std::size_t>(row) * columns + static_cast<std::size_t>(column)));
}

// The row the statement stands on, as the grid shows it, as the chunk's next row.
void BrowserQuery::appendShownRow(Chunk& chunk, sqlite3_stmt* statement) const {
  // First, while each value has its own type still: reading a blob as text makes it text.
  chunk.digests.push_back(rowDigest(statement));
  appendRow(chunk.bytes, chunk.ends, statement, true);
  ++chunk.rows;
}

// The values of the row the statement stands on as texts, one per result column, each followed by its
// end in ends.
void BrowserQuery::appendRow(std::string& bytes, std::vector<std::size_t>& ends, sqlite3_stmt* statement,
                             bool shown) const {
  const int columns = static_cast<int>(columns_.size());
  const int available = std::min(columns, sqlite3_column_count(statement));
  for (int i = 0; i < columns; ++i) {
    // One call that takes the connection's lock per value; the value is read at once, in this thread.
    if (i < available) appendValue(bytes, sqlite3_column_value(statement, i), shown);
    ends.push_back(bytes.size());
  }
}

// What the row the statement stands on holds, whole: each value's type and all of its bytes (a REAL's
// eight, not the fifteen digits shown), so that a row is told from any other one, also from one that
// the grid shows alike.
std::uint64_t BrowserQuery::rowDigest(sqlite3_stmt* statement) const {
  Digest digest;
  const int columns = std::min(static_cast<int>(columns_.size()), sqlite3_column_count(statement));
  for (int i = 0; i < columns; ++i) {
    sqlite3_value* value = sqlite3_column_value(statement, i);
    const int type = sqlite3_value_type(value);
    digest.add(static_cast<std::uint64_t>(type));
    switch (type) {
    case SQLITE_INTEGER:
      digest.add(static_cast<std::uint64_t>(sqlite3_value_int64(value)));
      break;
    case SQLITE_FLOAT:
      digest.add(std::bit_cast<std::uint64_t>(sqlite3_value_double(value)));
      break;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
      const void* bytes = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(value)) : sqlite3_value_blob(value);
      const auto size = static_cast<std::size_t>(sqlite3_value_bytes(value));
      digest.add(static_cast<std::uint64_t>(size));
      digest.add(bytes, size);
      break;
    }
    default:
      break;
    }
  }
  return digest.value();
}

// A value as text (null as the empty text); shown, a long one is cut to what the grid shows.
void BrowserQuery::appendValue(std::string& out, sqlite3_value* value, bool shown) const {
  switch (sqlite3_value_type(value)) {
  case SQLITE_NULL:
    return;
  case SQLITE_FLOAT: {
    char digits[40];
    const auto written =
        std::to_chars(digits, digits + sizeof digits, sqlite3_value_double(value), std::chars_format::general, 15);
    for (const char* p = digits; p != written.ptr; ++p) {
      if (*p == '.') out += decimalSeparator_;
      else out += *p;
    }
    return;
  }
  default: {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    if (!text) return;
    const std::string_view whole(text, static_cast<std::size_t>(sqlite3_value_bytes(value)));
    const std::size_t cut = shown ? shownLength(whole) : whole.size();
    out.append(whole.substr(0, cut));
    if (cut < whole.size()) out += kCut;
  }
  }
}

void BrowserQuery::setCurrentRow(std::int64_t row) {
  current_ = known_ > 0 ? std::clamp<std::int64_t>(row, 0, known_ - 1) : -1;
}

void BrowserQuery::first() { setCurrentRow(0); }

void BrowserQuery::prior() {
  if (current_ > 0) --current_;
}

void BrowserQuery::next() {
  if (current_ + 1 < known_ || fetchMore()) setCurrentRow(current_ + 1);
}

void BrowserQuery::last() {
  if (!open_) return;
  if (!allKnown_) {
    known_ = countRows();
    allKnown_ = true;
  }
  setCurrentRow(known_ - 1);
}

void BrowserQuery::scan(const std::function<void(const RowText&)>& visit) {
  if (!open_) return;
  sqlite3* database = db();
  Statement statement = prepare(database, body_);
  RowText row;
  std::int64_t rows = 0;
  while (nextRow(database, statement.get())) {
    row.bytes_.clear();
    row.ends_.clear();
    appendRow(row.bytes_, row.ends_, statement.get(), false);
    visit(row);
    ++rows;
  }
  statement.reset();
  cache_.clear();
  known_ = rows;
  allKnown_ = true;
  current_ = rows - 1;
}

void BrowserQuery::ValueFree::operator()(sqlite3_value* value) const { sqlite3_value_free(value); }

namespace {

bool sameName(const std::string& a, const char* b) { return sqlite3_stricmp(a.c_str(), b) == 0; }

// The condition that a table value read under this name holds exactly the value bound to this
// parameter: of the same type and, bypassing the column's affinity and collation, equal to it.
std::string holdsExactly(const std::string& name, const std::string& parameter) {
  const std::string column = quoted(name);
  return "(+" + column + " is " + parameter + " collate binary and typeof(" + column + ") = typeof(" + parameter + "))";
}

} // namespace

// Where the table holds the values of the result's columns. Each column must show a stored column of one
// table as it stands; a computed column, or columns of two tables, make rows that are no table's rows.
//
// The engine names the rowid "rowid" as a column's origin however the text called it. A table column
// of that name hides the rowid under it; the rowid is then read under _rowid_ or oid, and a column
// whose origin is "rowid" may be either of the two.
BrowserQuery::Target BrowserQuery::deletionTarget() {
  Target target{columns_.front().database, columns_.front().table, {}};
  for (const ResultColumn& column : columns_)
    if (column.database.empty() || column.table.empty() || column.origin.empty() ||
        column.database != target.database || column.table != target.table)
      throw Error(kNotDeletable);

  sqlite3* db = this->db();
  Statement rowid = prepare(db, "select wr = 0 from pragma_table_list where schema = ?2 and name = ?1");
  Statement info = prepare(db, "select name, pk from pragma_table_xinfo(?1, ?2)");
  for (sqlite3_stmt* statement : {rowid.get(), info.get()}) {
    sqlite3_bind_text(statement, 1, target.table.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, target.database.c_str(), -1, SQLITE_TRANSIENT);
  }
  // The schema table is listed as sqlite_schema, never under the name sqlite_master that a result gives
  // it; it has a rowid, and deleting from it is the engine's to refuse.
  const bool hasRowid = !nextRow(db, rowid.get()) || sqlite3_column_int(rowid.get(), 0) != 0;
  std::vector<std::pair<std::string, bool>> stored;  // the table's columns: name, part of the primary key
  while (nextRow(db, info.get()))
    stored.emplace_back(columnText(reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 0))),
                        sqlite3_column_int(info.get(), 1) != 0);
  auto storedColumn = [&](const std::string& name) {
    return std::find_if(stored.begin(), stored.end(), [&](const auto& column) { return sameName(column.first, name.c_str()); });
  };
  std::string rowidName;
  if (hasRowid)
    for (const char* name : {"rowid", "_rowid_", "oid"})
      if (storedColumn(name) == stored.end()) {
        rowidName = name;
        break;
      }

  for (const ResultColumn& column : columns_) {
    TableColumn place;
    const auto found = storedColumn(column.origin);
    if (found != stored.end()) place.names.push_back(column.origin);
    if (!rowidName.empty() && sameName(column.origin, "rowid")) place.names.push_back(rowidName);
    if (place.names.empty()) throw Error(kNotDeletable);
    // A key lets the engine find the row at once; a column that may be either of two is none.
    place.key = place.names.size() == 1 && (found == stored.end() || found->second);
    target.columns.push_back(std::move(place));
  }
  return target;
}

// The whole values of the row at the current row's place, read again; none when they are not exactly
// what that row held when the grid read it (rows stored or deleted since the result was read may have
// moved another row to its place).
std::optional<BrowserQuery::Values> BrowserQuery::rereadCurrentRow() {
  const Chunk* cached = chunkFor(current_);
  const std::int64_t inChunk = current_ - cached->first;
  if (inChunk >= cached->rows) return std::nullopt;
  const std::uint64_t shown = cached->digests[static_cast<std::size_t>(inChunk)];

  sqlite3* db = this->db();
  Statement row = rowsFrom(db, body_, wrapped_, current_, 1);
  if (!row || !nextRow(db, row.get()) || rowDigest(row.get()) != shown) return std::nullopt;
  Values values;
  for (int i = 0; i < static_cast<int>(columns_.size()); ++i)
    values.emplace_back(sqlite3_value_dup(sqlite3_column_value(row.get(), i)));
  return values;
}

// Deletes the table row that holds exactly these values in the columns the result shows, when it is the
// only one; returns how many rows hold them (2 standing for several). One statement counts and deletes,
// so that nothing can come between the two.
int BrowserQuery::deleteOnlyMatch(const Target& target, const Values& values) {
  sqlite3* db = this->db();
  const std::string table = quoted(target.database) + "." + quoted(target.table);
  std::string conditions;
  for (std::size_t i = 0; i < target.columns.size(); ++i) {
    const TableColumn& column = target.columns[i];
    std::string parameter = "?";
    parameter += std::to_string(i + 1);
    if (i > 0) conditions += " and ";
    if (column.key) conditions += quoted(column.names.front()) + " is " + parameter + " and ";
    conditions += "(";
    for (std::size_t name = 0; name < column.names.size(); ++name)
      conditions += (name > 0 ? " or " : "") + holdsExactly(column.names[name], parameter);
    conditions += ")";
  }
  const std::string matches = "(select count(*) from (select 1 from " + table + " where " + conditions + " limit 2))";
  auto bound = [&](const std::string& sql) {
    Statement statement = prepare(db, sql);
    for (std::size_t i = 0; i < values.size(); ++i)
      sqlite3_bind_value(statement.get(), static_cast<int>(i + 1), values[i].get());
    return statement;
  };
  Statement erase = bound("delete from " + table + " where " + conditions + " and " + matches + " = 1");
  stepToDone(db, erase.get());
  if (sqlite3_changes(db) > 0) return 1;
  Statement count = bound("select " + matches);
  if (!nextRow(db, count.get())) throwSqlError(db);
  return sqlite3_column_int(count.get(), 0);
}

namespace {

// Reading the current row again and deleting it make one transaction, so that no other program's change
// comes between the two. Nested in a transaction that the user's own SQL has begun, it commits nothing.
class Savepoint {
public:
  explicit Savepoint(sqlite3* db) : db_(db) { run("savepoint nocturo_delete"); }
  ~Savepoint() {
    if (db_) sqlite3_exec(db_, "rollback to nocturo_delete; release nocturo_delete", nullptr, nullptr, nullptr);
  }
  Savepoint(const Savepoint&) = delete;
  Savepoint& operator=(const Savepoint&) = delete;
  void release() {
    run("release nocturo_delete");
    db_ = nullptr;
  }

private:
  void run(const char* sql) {
    Statement statement = prepare(db_, sql);
    stepToDone(db_, statement.get());
  }
  sqlite3* db_;
};

} // namespace

void BrowserQuery::deleteCurrentRow() {
  if (!open_ || current_ < 0 || columns_.empty()) return;
  const Target target = deletionTarget();
  int matches = -1;  // the row moved: the database gives other values at its place
  {
    Savepoint transaction(db());
    if (const std::optional<Values> values = rereadCurrentRow()) matches = deleteOnlyMatch(target, *values);
    transaction.release();
  }
  if (matches == 0) throw Error(kNotDeletable);
  if (matches > 1) throw Error(kSeveralRows);
  run(current_);
  if (matches < 0) throw Error(kRowChanged);
}

std::size_t BrowserQuery::cachedBytes() const {
  std::size_t bytes = 0;
  for (const Chunk& chunk : cache_) bytes += chunk.size();
  return bytes;
}

} // namespace nocturo
