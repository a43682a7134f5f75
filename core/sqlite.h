#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace nocturo {

// "SQL Error: " followed by the engine's message, trimmed of blanks and control characters.
std::string sqlErrorText(const char* engineMessage);

// Throws nocturo::Error with the connection's last message as sqlErrorText gives it.
[[noreturn]] void throwSqlError(sqlite3* db);

// One window's connection to the observation database. Setting the path opens, closes and tests
// nothing; the file is opened with sqlite3_open on first use and then stays open until the
// connection is destroyed at the end of the program. A failed open leaves it closed, and the next
// use tries again with the path it holds then.
class Connection {
public:
  Connection() = default;
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void setDatabasePath(const std::string& path);
  const std::string& databasePath() const { return path_; }
  bool isOpen() const { return db_ != nullptr; }

  // The open handle, opening the file first if needed. Throws nocturo::Error on failure.
  sqlite3* handle();

private:
  std::string path_;
  sqlite3* db_ = nullptr;
};

struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const;
};
// A prepared statement, finalized when it goes.
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Prepares the first statement of sql; tail, when given, gets where the rest of sql begins. A null
// statement means blanks or comments only. Throws nocturo::Error.
Statement prepare(sqlite3* db, std::string_view sql, const char** tail = nullptr);

// Like prepare, but a text that the engine rejects gives false (and a null statement) instead of an
// exception: for asking whether a text is one the engine takes.
bool tryPrepare(sqlite3* db, std::string_view sql, Statement& statement, const char** tail = nullptr);

// Bind a value to the parameter at index (counted from 1). Throws nocturo::Error when the engine refuses
// it (no such parameter, too large).
void bindInt64(sqlite3* db, sqlite3_stmt* statement, int index, std::int64_t value);
void bindText(sqlite3* db, sqlite3_stmt* statement, int index, std::string_view value);
void bindValue(sqlite3* db, sqlite3_stmt* statement, int index, const sqlite3_value* value);

// One step: true with a row to read, false when the statement is done. Throws nocturo::Error.
bool nextRow(sqlite3* db, sqlite3_stmt* statement);

// Steps the statement until it is done. Throws nocturo::Error.
void stepToDone(sqlite3* db, sqlite3_stmt* statement);

} // namespace nocturo
