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
    bindInt64(database, statement.get(), sqlite3_bind_parameter_index(statement.get(), kLimitName), limit);
    bindInt64(database, statement.get(), sqlite3_bind_parameter_index(statement.get(), kOffsetName), firstRow);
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

bool sameName(const std::string& a, const char* b) { return sqlite3_stricmp(a.c_str(), b) == 0; }

// A text's bytes in the given encoding (the database's), so that texts are compared as stored.
std::string_view textBytes(sqlite3_value* value, int encoding) {
  const void* bytes = encoding == SQLITE_UTF16LE   ? sqlite3_value_text16le(value)
                      : encoding == SQLITE_UTF16BE ? sqlite3_value_text16be(value)
                                                   : static_cast<const void*>(sqlite3_value_text(value));
  const int size = encoding == SQLITE_UTF8 ? sqlite3_value_bytes(value) : sqlite3_value_bytes16(value);
  return {static_cast<const char*>(bytes), bytes ? static_cast<std::size_t>(size) : 0};
}

std::string_view blobBytes(sqlite3_value* value) {
  const void* bytes = sqlite3_value_blob(value);
  return {static_cast<const char*>(bytes), bytes ? static_cast<std::size_t>(sqlite3_value_bytes(value)) : 0};
}

// Whether two values are exactly alike: the same type and the same whole value (a REAL's eight bytes,
// so 0.0 and -0.0 differ; every byte of a text or a blob), whatever a column's affinity or collation.
bool exactlyAlike(sqlite3_value* a, sqlite3_value* b, int encoding) {
  const int type = sqlite3_value_type(a);
  if (type != sqlite3_value_type(b)) return false;
  switch (type) {
  case SQLITE_INTEGER:
    return sqlite3_value_int64(a) == sqlite3_value_int64(b);
  case SQLITE_FLOAT:
    return std::bit_cast<std::uint64_t>(sqlite3_value_double(a)) == std::bit_cast<std::uint64_t>(sqlite3_value_double(b));
  case SQLITE_TEXT:
    return textBytes(a, encoding) == textBytes(b, encoding);
  case SQLITE_BLOB:
    return blobBytes(a) == blobBytes(b);
  default:
    return true;
  }
}

constexpr const char* kExactlyFunction = "nocturo_exactly";

void exactlyFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
  const int encoding = *static_cast<const int*>(sqlite3_user_data(context));
  sqlite3_result_int(context, exactlyAlike(arguments[0], arguments[1], encoding) ? 1 : 0);
}

int textEncodingOf(sqlite3* db) {
  Statement statement = prepare(db, "pragma encoding");
  const std::string name = nextRow(db, statement.get())
                               ? columnText(reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0)))
                               : "";
  return name == "UTF-16le" ? SQLITE_UTF16LE : name == "UTF-16be" ? SQLITE_UTF16BE : SQLITE_UTF8;
}

// Deleting the current row makes one transaction: finding it, deleting its table row and reading the
// result again, so that no other program's change comes between them and a refusal undoes the deletion.
// Nested in a transaction that the user's own SQL has begun, it commits nothing.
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

// The engine calls the progress handler after this many of its steps.
constexpr int kProgressSteps = 1000;

} // namespace

std::string_view RowText::operator[](int column) const {
  return heldValue(bytes_, ends_, static_cast<std::size_t>(column));
}

BrowserQuery::BrowserQuery(Connection& connection) : connection_(connection) {}

BrowserQuery::~BrowserQuery() {
  if (prepared_) {
    sqlite3_progress_handler(prepared_, 0, nullptr, nullptr);
    sqlite3_create_function_v2(prepared_, kExactlyFunction, 2, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
}

// The connection is used as it is opened, with no memory map of the file (pragma mmap_size): a file that
// another program truncates while it is mapped kills the process with SIGBUS, which the engine cannot
// catch. A larger page cache did not make the offset and count passes of a large result any quicker.
// It gets the progress handler and the exact comparison of values that a deletion's SQL uses.
sqlite3* BrowserQuery::db() {
  sqlite3* handle = connection_.handle();
  if (handle != prepared_) {
    textEncoding_ = textEncodingOf(handle);
    if (sqlite3_create_function_v2(handle, kExactlyFunction, 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY,
                                   &textEncoding_, &exactlyFunction, nullptr, nullptr, nullptr) != SQLITE_OK)
      throwSqlError(handle);
    sqlite3_progress_handler(handle, kProgressSteps, &BrowserQuery::onProgress, this);
    prepared_ = handle;
  }
  return handle;
}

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
    if (!makeRoom(chunk, targetRow)) break;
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

// Whether the chunk that is to hold targetRow takes the next row. A chunk that has filled up (kChunkRows
// rows, or kCacheBytes / kCachedChunks bytes) before targetRow is dropped, and the next one starts there.
bool BrowserQuery::makeRoom(Chunk& chunk, std::int64_t targetRow) {
  constexpr std::size_t kChunkBytes = kCacheBytes / kCachedChunks;
  if (chunk.rows < kChunkRows && chunk.bytes.size() < kChunkBytes) return true;
  if (chunk.end() > targetRow) return false;
  chunk.first += chunk.rows;
  chunk.rows = 0;
  chunk.bytes.clear();
  chunk.ends.clear();
  chunk.digests.clear();
  return true;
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
      const bool current = held->holds(current_);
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
    if (chunk.holds(row)) {
      chunk.lastUse = ++useClock_;
      return &chunk;
    }
    if (start < chunk.end() && chunk.end() <= row) start = chunk.end();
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
  known_ = chunk.end();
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

bool BrowserQuery::isCached(std::int64_t row) const {
  if (!open_ || row < 0 || row >= known_) return false;
  return std::any_of(cache_.begin(), cache_.end(),
                     [&](const Chunk& chunk) { return chunk.holds(row); });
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
  // The row is laid out in one buffer, so that the digest takes whole words: for each value its type
  // and, for a text or a blob, its size (far below 2^56 bytes) in one word, then the value.
  std::string& row = digestScratch_;
  row.clear();
  const auto addWord = [&](std::uint64_t word) {
    char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(word >> (8 * i));
    row.append(bytes, sizeof bytes);
  };
  const int columns = std::min(static_cast<int>(columns_.size()), sqlite3_column_count(statement));
  for (int i = 0; i < columns; ++i) {
    sqlite3_value* value = sqlite3_column_value(statement, i);
    const int type = sqlite3_value_type(value);
    const std::uint64_t typeWord = static_cast<std::uint64_t>(type) << 56;
    switch (type) {
    case SQLITE_INTEGER:
      addWord(typeWord);
      addWord(static_cast<std::uint64_t>(sqlite3_value_int64(value)));
      break;
    case SQLITE_FLOAT:
      addWord(typeWord);
      addWord(std::bit_cast<std::uint64_t>(sqlite3_value_double(value)));
      break;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
      const std::string_view bytes = type == SQLITE_TEXT ? textBytes(value, textEncoding_) : blobBytes(value);
      addWord(typeWord | bytes.size());
      row.append(bytes);
      break;
    }
    default:
      addWord(typeWord);
      break;
    }
  }
  Digest digest;
  digest.add(row.data(), row.size());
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
  stopped_ = false;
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

// Whether every digest of part is among those of whole, as many times as part holds it. Mostly the
// result comes in the same order each time and part is found in whole as it stands.
bool containsAll(std::vector<std::uint64_t>& whole, std::vector<std::uint64_t>& part) {
  auto at = whole.begin();
  for (const std::uint64_t digest : part) {
    at = std::find(at, whole.end(), digest);
    if (at == whole.end()) {
      std::sort(whole.begin(), whole.end());
      std::sort(part.begin(), part.end());
      return std::includes(whole.begin(), whole.end(), part.begin(), part.end());
    }
    ++at;
  }
  return true;
}

} // namespace

int BrowserQuery::onProgress(void* query) {
  auto* self = static_cast<BrowserQuery*>(query);
  if (!self->keepGoing_ || self->keepGoing_()) return 0;
  self->stopped_ = true;
  return 1;
}

// The table whose row a deletion takes: the one that the result's column origins name. A column without
// an origin is computed and plays no part; the engine names "rowid" as the origin of the rowid however
// the text called it, so where a table column of that name hides the rowid, such a column may be either
// and plays no part either.
BrowserQuery::Target BrowserQuery::deletionTarget() {
  Target target;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const ResultColumn& column = columns_[i];
    if (column.origin.empty() || column.table.empty()) continue;
    if (target.columns.empty()) {
      target.database = column.database;
      target.table = column.table;
    } else if (column.database != target.database || column.table != target.table) {
      throw Error(kNotDeletable);
    }
    target.columns.push_back({static_cast<int>(i), column.origin});
  }
  if (target.columns.empty()) throw Error(kNotDeletable);

  const auto isRowid = [](const TableColumn& column) { return sameName(column.name, "rowid"); };
  if (std::any_of(target.columns.begin(), target.columns.end(), isRowid)) {
    sqlite3* db = this->db();
    Statement hiding = prepare(db, "select 1 from pragma_table_xinfo(?1, ?2) where name = 'rowid' collate nocase");
    bindText(db, hiding.get(), 1, target.table);
    bindText(db, hiding.get(), 2, target.database);
    if (nextRow(db, hiding.get())) std::erase_if(target.columns, isRowid);
  }
  if (target.columns.empty()) throw Error(kNotDeletable);
  return target;
}

// The digest of the current row as the grid read it.
std::uint64_t BrowserQuery::shownDigest() {
  const Chunk* chunk = chunkFor(current_);
  return chunk->digests.at(static_cast<std::size_t>(current_ - chunk->first));
}

BrowserQuery::ResultDigests BrowserQuery::digestResult(std::uint64_t shown, Chunk* holding) {
  sqlite3* db = this->db();
  Statement statement = prepare(db, body_);
  ResultDigests result;
  bool collecting = holding != nullptr;
  const std::int64_t target = holding ? holding->first : 0;
  for (; nextRow(db, statement.get()); ++result.rows) {
    const std::uint64_t digest = rowDigest(statement.get());
    if (digest != shown) {
      result.others.push_back(digest);
    } else if (result.matches++ == 0) {
      for (int i = 0; i < static_cast<int>(columns_.size()); ++i)
        result.values.emplace_back(sqlite3_value_dup(sqlite3_column_value(statement.get(), i)));
    }
    if (collecting && result.rows >= holding->end()) {
      collecting = makeRoom(*holding, target);
      if (collecting) appendShownRow(*holding, statement.get());
    }
  }
  if (holding) holding->atEnd = holding->end() == result.rows;
  return result;
}

// The condition that a table row holds exactly the values bound to the parameters ?1, ?2, … of the
// target's columns.
std::string BrowserQuery::candidateCondition(const Target& target) const {
  std::string condition;
  for (std::size_t i = 0; i < target.columns.size(); ++i) {
    const std::string column = quoted(target.columns[i].name);
    // Appended rather than "?" + number, which GCC 12 at -O3 takes for an overlapping copy.
    std::string parameter = "?";
    parameter += std::to_string(i + 1);
    if (i > 0) condition += " and ";
    // The plain comparison first: it lets the engine use an index and passes over most rows at once.
    condition += column + " is " + parameter + " and " + kExactlyFunction + "(" + column + ", " + parameter + ")";
  }
  return condition;
}

Statement BrowserQuery::boundToCandidate(const std::string& sql, const Target& target, const Values& values) {
  sqlite3* db = this->db();
  Statement statement = prepare(db, sql);
  for (std::size_t i = 0; i < target.columns.size(); ++i)
    bindValue(db, statement.get(), static_cast<int>(i + 1), values[static_cast<std::size_t>(target.columns[i].result)].get());
  return statement;
}

// Whether a row of the table holds the values.
bool BrowserQuery::tableHolds(const std::string& condition, const Target& target, const Values& values) {
  sqlite3* db = this->db();
  Statement exists = boundToCandidate(
      "select exists (select 1 from " + quoted(target.database) + "." + quoted(target.table) + " where " + condition + ")",
      target, values);
  if (!nextRow(db, exists.get())) throwSqlError(db);
  return sqlite3_column_int(exists.get(), 0) != 0;
}

// The deletion, judged by what it does to the result; null when it is done, else why it was refused.
// It runs inside the caller's transaction, which a refusal rolls back. Done, the result after it has
// rows rows, and after holds its chunk from after.first on.
const char* BrowserQuery::deleteShownRow(const Target& target, std::uint64_t shown, Chunk& after, std::int64_t& rows) {
  ResultDigests before = digestResult(shown);
  if (before.matches == 0) return kRowChanged;
  if (before.matches > 1) return kSeveralRows;

  // Every table row holding the values is deleted at once; more than one, or none, is refused, and the
  // caller's transaction undoes whatever was deleted.
  sqlite3* db = this->db();
  const std::string condition = candidateCondition(target);
  Statement erase = boundToCandidate(
      "delete from " + quoted(target.database) + "." + quoted(target.table) + " where " + condition, target, before.values);
  stepToDone(db, erase.get());
  const std::int64_t deleted = sqlite3_changes64(db);
  if (deleted > 1) return kSeveralTableRows;
  if (deleted == 0) return tableHolds(condition, target, before.values) ? kRowKept : kNoTableRow;

  ResultDigests result = digestResult(shown, &after);
  if (result.matches > 0) return tableHolds(condition, target, before.values) ? kRowKept : kNoTableRow;
  if (!containsAll(result.others, before.others)) return kOtherRowsChange;
  rows = result.rows;
  return nullptr;
}

void BrowserQuery::deleteCurrentRow() {
  if (!open_ || current_ < 0 || columns_.empty()) return;
  const Target target = deletionTarget();
  const std::uint64_t shown = shownDigest();
  // The result after the deletion, read once for the check, gives the grid the chunk of the current row.
  Chunk after;
  after.first = current_ / kChunkRows * kChunkRows;
  std::int64_t rows = 0;
  const char* refusal = nullptr;
  {
    Savepoint transaction(db());
    refusal = deleteShownRow(target, shown, after, rows);
    if (!refusal) transaction.release();
  }
  if (refusal == kRowChanged) run(current_);
  if (refusal) throw Error(refusal);

  const std::int64_t row = std::min(current_, rows - 1);
  if (row >= 0 && !after.holds(row)) {
    run(current_);  // the row that becomes current is in an earlier chunk
    return;
  }
  cache_.clear();
  known_ = rows;
  allKnown_ = true;
  current_ = row;
  if (after.rows > 0) remember(std::move(after));
}

std::size_t BrowserQuery::cachedBytes() const {
  std::size_t bytes = 0;
  for (const Chunk& chunk : cache_) bytes += chunk.size();
  return bytes;
}

} // namespace nocturo
