#include "core/sqlite.h"

#include "core/error.h"
#include "core/text.h"

#include <sqlite3.h>

namespace nocturo {

std::string sqlErrorText(const char* engineMessage) {
  return "SQL Error: " + std::string(trimmed(engineMessage ? engineMessage : ""));
}

void throwSqlError(sqlite3* db) { throw Error(sqlErrorText(sqlite3_errmsg(db))); }

Connection::~Connection() { sqlite3_close(db_); }

void Connection::setDatabasePath(const std::string& path) { path_ = path; }

sqlite3* Connection::handle() {
  if (db_) return db_;
  sqlite3* db = nullptr;
  // As sqlite3_open opens it, but without the connection's own mutex: each connection is used by one
  // thread only, and its calls per value then cost no lock.
  const int rc = sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // sqlite3_open hands back a handle carrying the message even when it fails.
    const std::string text = sqlErrorText(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close(db);
    throw Error(text);
  }
  db_ = db;
  return db_;
}

void StatementFinalizer::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

bool tryPrepare(sqlite3* db, std::string_view sql, Statement& statement, const char** tail) {
  sqlite3_stmt* raw = nullptr;
  const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, tail);
  statement.reset(rc == SQLITE_OK ? raw : nullptr);
  if (rc != SQLITE_OK) sqlite3_finalize(raw);
  return rc == SQLITE_OK;
}

Statement prepare(sqlite3* db, std::string_view sql, const char** tail) {
  Statement statement;
  if (!tryPrepare(db, sql, statement, tail)) throwSqlError(db);
  return statement;
}

namespace {

void checkBind(sqlite3* db, int rc) {
  if (rc == SQLITE_OK) return;
  // A refused bind may leave the connection's message untouched: name the code instead.
  if (sqlite3_errcode(db) != rc) throw Error(sqlErrorText(sqlite3_errstr(rc)));
  throwSqlError(db);
}

} // namespace

void bindInt64(sqlite3* db, sqlite3_stmt* statement, int index, std::int64_t value) {
  checkBind(db, sqlite3_bind_int64(statement, index, value));
}

void bindText(sqlite3* db, sqlite3_stmt* statement, int index, std::string_view value) {
  checkBind(db, sqlite3_bind_text64(statement, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

void bindValue(sqlite3* db, sqlite3_stmt* statement, int index, const sqlite3_value* value) {
  checkBind(db, sqlite3_bind_value(statement, index, value));
}

bool nextRow(sqlite3* db, sqlite3_stmt* statement) {
  const int rc = sqlite3_step(statement);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) throwSqlError(db);
  return false;
}

void stepToDone(sqlite3* db, sqlite3_stmt* statement) {
  while (nextRow(db, statement)) {
  }
}

} // namespace nocturo
