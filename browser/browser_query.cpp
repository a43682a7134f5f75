#include "browser/browser_query.h"

#include "core/error.h"
#include "core/sqlite.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>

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

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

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

  std::string_view body(start, static_cast<std::size_t>(tail - start));
  while (!body.empty() && static_cast<unsigned char>(body.back()) <= 32) body.remove_suffix(1);
  if (!body.empty() && body.back() == ';') body.remove_suffix(1);
  result.body = std::string(body);

  while (tail < end) {
    const char* next = tail;
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail), &raw, &next);
    sqlite3_finalize(raw);
    if (rc != SQLITE_OK || raw) {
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


} // namespace

std::string_view RowText::operator[](int column) const {
  const std::size_t index = static_cast<std::size_t>(column);
  const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
  return std::string_view(bytes_).substr(begin, ends_[index] - begin);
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
    sqlite3_stmt* probe = nullptr;
    const std::string wrapped = wrappedText(body_);
    wrapped_ = sqlite3_prepare_v2(database, wrapped.c_str(), static_cast<int>(wrapped.size()), &probe, nullptr) == SQLITE_OK;
    sqlite3_finalize(probe);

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
      chunk.cutDigests.clear();
    }
    if (!nextRow(database, statement.get())) {
      chunk.atEnd = true;
      break;
    }
    appendShownRow(chunk, statement.get());
  }
  chunk.bytes.shrink_to_fit();
  chunk.ends.shrink_to_fit();
  chunk.cutDigests.shrink_to_fit();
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
  const std::size_t index = static_cast<std::size_t>(row) * columns + static_cast<std::size_t>(column);
  const std::size_t begin = index == 0 ? 0 : ends[index - 1];
  return bytes.substr(begin, ends[index] - begin);
}

// The row the statement stands on, as the grid shows it, as the chunk's next row.
void BrowserQuery::appendShownRow(Chunk& chunk, sqlite3_stmt* statement) const {
  const int columns = static_cast<int>(columns_.size());
  const int available = std::min(columns, sqlite3_column_count(statement));
  std::uint64_t cutDigest = 0;
  for (int i = 0; i < columns; ++i) {
    if (i < available) appendValue(chunk.bytes, statement, i, true, &cutDigest);
    chunk.ends.push_back(chunk.bytes.size());
  }
  chunk.cutDigests.push_back(cutDigest);
  ++chunk.rows;
}

// A value cut for the grid adds a digest of its whole text to cutDigest, so that a row can still be told
// from another one that differs only beyond what the grid shows.
void BrowserQuery::appendValue(std::string& out, sqlite3_stmt* statement, int column, bool shown,
                               std::uint64_t* cutDigest) const {
  // One call that takes the connection's lock per value; the value is read at once, in this thread.
  sqlite3_value* value = sqlite3_column_value(statement, column);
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
    if (cut < whole.size()) {
      out += kCut;
      if (cutDigest)
        *cutDigest = (*cutDigest ^ (std::hash<std::string_view>{}(whole) + static_cast<std::uint64_t>(column))) *
                     0x100000001b3u;
    }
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
  const int columns = static_cast<int>(columns_.size());
  const int available = std::min(columns, sqlite3_column_count(statement.get()));
  RowText row;
  std::int64_t rows = 0;
  while (nextRow(database, statement.get())) {
    row.bytes_.clear();
    row.ends_.clear();
    for (int i = 0; i < columns; ++i) {
      if (i < available) appendValue(row.bytes_, statement.get(), i, false);
      row.ends_.push_back(row.bytes_.size());
    }
    visit(row);
    ++rows;
  }
  statement.reset();
  cache_.clear();
  known_ = rows;
  allKnown_ = true;
  current_ = rows - 1;
}

bool rowsOfOneTable(const std::vector<PlanStep>& plan) {
  std::map<int, const PlanStep*> steps;
  for (const PlanStep& step : plan) steps[step.id] = &step;
  auto isSubquery = [](const std::string& detail) {
    return startsWith(detail, "SCALAR SUBQUERY") || startsWith(detail, "CORRELATED SCALAR SUBQUERY") ||
           startsWith(detail, "LIST SUBQUERY") || startsWith(detail, "CORRELATED LIST SUBQUERY");
  };
  int scans = 0;
  for (const auto& [id, step] : steps) {
    bool inSubquery = false;
    for (int at = id; at != 0 && !inSubquery;) {
      auto found = steps.find(at);
      if (found == steps.end()) break;
      inSubquery = isSubquery(found->second->detail);
      at = found->second->parent;
    }
    if (inSubquery) continue;
    const std::string& detail = step->detail;
    if (startsWith(detail, "SCAN ") || startsWith(detail, "SEARCH ")) ++scans;
    else if (!(startsWith(detail, "USE TEMP B-TREE FOR ") && detail.find("ORDER BY") != std::string::npos))
      return false;
  }
  return scans == 1;
}

void BrowserQuery::ValueFree::operator()(sqlite3_value* value) const { sqlite3_value_free(value); }

// Whether the result's rows are rows of one table can only be told from how the engine runs the text:
// its columns may all come from one table while grouping, DISTINCT or a join make rows that are not the
// table's own. So the query plan is read, and any step whose wording is not known refuses the deletion:
// should the engine word its plan differently, deleting is refused rather than guessed.
void BrowserQuery::checkDeletable(const std::string& database, const std::string& table) {
  if (database.empty() || table.empty()) throw Error(kNotDeletable);
  for (const ResultColumn& column : columns_)
    if (column.database != database || column.table != table) throw Error(kNotDeletable);

  sqlite3* db = this->db();
  Statement plan = prepare(db, "explain query plan " + body_);
  std::vector<PlanStep> steps;
  while (nextRow(db, plan.get()))
    steps.push_back({sqlite3_column_int(plan.get(), 0), sqlite3_column_int(plan.get(), 1),
                     columnText(reinterpret_cast<const char*>(sqlite3_column_text(plan.get(), 3)))});
  if (!rowsOfOneTable(steps)) throw Error(kNotDeletable);
}

// The result columns that identify the table row: the table's key when the result shows it (the rowid or
// its alias, an INTEGER PRIMARY KEY, or every column of a WITHOUT ROWID table's primary key); otherwise
// every shown column.
std::vector<int> BrowserQuery::identifyingColumns(const std::string& database, const std::string& table) {
  sqlite3* db = this->db();
  Statement rowid = prepare(db, "select wr = 0 from pragma_table_list where schema = ?2 and name = ?1");
  Statement info = prepare(db, "select name, upper(type), pk from pragma_table_info(?1, ?2) order by pk");
  for (sqlite3_stmt* statement : {rowid.get(), info.get()}) {
    sqlite3_bind_text(statement, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, database.c_str(), -1, SQLITE_TRANSIENT);
  }
  // The schema table is listed as sqlite_schema, never under the name sqlite_master that a result gives
  // it; it has a rowid, and deleting from it is the engine's to refuse.
  const bool hasRowid = !nextRow(db, rowid.get()) || sqlite3_column_int(rowid.get(), 0) != 0;
  std::vector<std::string> key;
  bool rowidIsAColumn = false;
  int integerKeys = 0;
  while (nextRow(db, info.get())) {
    const std::string name = columnText(reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 0)));
    rowidIsAColumn = rowidIsAColumn || sqlite3_stricmp(name.c_str(), "rowid") == 0;
    if (sqlite3_column_int(info.get(), 2) == 0) continue;
    key.push_back(name);
    if (columnText(reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1))) == "INTEGER") ++integerKeys;
  }
  if (hasRowid) {
    // The origin of a column that shows the rowid is its alias's name, or "rowid" when it has none.
    const bool alias = key.size() == 1 && integerKeys == 1;
    key = {alias ? key.front() : rowidIsAColumn ? std::string() : "rowid"};
  }
  std::vector<int> columns;
  for (const std::string& name : key) {
    auto found = std::find_if(columns_.begin(), columns_.end(),
                              [&](const ResultColumn& column) { return !name.empty() && column.origin == name; });
    if (found == columns_.end()) {
      columns.clear();
      break;
    }
    columns.push_back(static_cast<int>(found - columns_.begin()));
  }
  if (columns.empty())
    for (int i = 0; i < static_cast<int>(columns_.size()); ++i) columns.push_back(i);
  return columns;
}

// The values of the given columns of the row at the current row's place, read again; none when the
// database no longer gives the shown values there (rows stored or deleted since the result was read may
// have moved another row to its place).
BrowserQuery::Values BrowserQuery::rereadCurrentRow(const std::vector<int>& identifying) {
  const Chunk* cached = chunkFor(current_);
  const std::int64_t inChunk = current_ - cached->first;
  const std::uint64_t shownDigest = inChunk < cached->rows ? cached->cutDigests[static_cast<std::size_t>(inChunk)] : 0;

  sqlite3* db = this->db();
  Values values;
  Statement row = rowsFrom(db, body_, wrapped_, current_, 1);
  if (!row || !nextRow(db, row.get())) return values;
  Chunk reread;
  appendShownRow(reread, row.get());
  for (int i = 0; i < static_cast<int>(columns_.size()); ++i)
    if (reread.text(0, i, columns_.size()) != cached->text(inChunk, i, columns_.size())) return values;
  if (reread.cutDigests.front() != shownDigest) return values;
  for (int column : identifying) values.emplace_back(sqlite3_value_dup(sqlite3_column_value(row.get(), column)));
  return values;
}

// Deletes the table row whose identifying columns hold these values when it is the only one; returns how
// many rows matched (2 standing for several). One statement counts and deletes, so that nothing can come
// between the two.
int BrowserQuery::deleteOnlyMatch(const std::string& database, const std::string& table,
                                  const std::vector<int>& identifying, const Values& values) {
  sqlite3* db = this->db();
  const std::string target = quoted(database) + "." + quoted(table);
  std::string conditions;
  for (std::size_t i = 0; i < identifying.size(); ++i) {
    if (i > 0) conditions += " and ";
    conditions += quoted(columns_[static_cast<std::size_t>(identifying[i])].origin) + " is ?" + std::to_string(i + 1);
  }
  const std::string matches = "(select count(*) from (select 1 from " + target + " where " + conditions + " limit 2))";
  auto bound = [&](const std::string& sql) {
    Statement statement = prepare(db, sql);
    for (std::size_t i = 0; i < values.size(); ++i)
      sqlite3_bind_value(statement.get(), static_cast<int>(i + 1), values[i].get());
    return statement;
  };
  Statement erase = bound("delete from " + target + " where " + conditions + " and " + matches + " = 1");
  stepToDone(db, erase.get());
  if (sqlite3_changes(db) > 0) return 1;
  Statement count = bound("select " + matches);
  if (!nextRow(db, count.get())) throwSqlError(db);
  return sqlite3_column_int(count.get(), 0);
}

void BrowserQuery::deleteCurrentRow() {
  if (!open_ || current_ < 0 || columns_.empty()) return;
  const std::string database = columns_.front().database;
  const std::string table = columns_.front().table;
  checkDeletable(database, table);
  const std::vector<int> identifying = identifyingColumns(database, table);
  const Values values = rereadCurrentRow(identifying);
  const int matches = values.empty() ? 0 : deleteOnlyMatch(database, table, identifying, values);
  if (matches > 1) throw Error(kSeveralRows);
  run(current_);
  if (matches == 0) throw Error(kRowChanged);
}

std::size_t BrowserQuery::cachedBytes() const {
  std::size_t bytes = 0;
  for (const Chunk& chunk : cache_) bytes += chunk.size();
  return bytes;
}

} // namespace nocturo
