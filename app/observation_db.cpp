#include "app/observation_db.h"
#include "core/error.h"

#include <sqlite3.h>

#include <memory>

namespace nocturo {

std::string sqlErrorText(const char* engineMessage) {
  std::string_view message = engineMessage ? engineMessage : "";
  auto blankOrControl = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!message.empty() && blankOrControl(message.front())) message.remove_prefix(1);
  while (!message.empty() && blankOrControl(message.back())) message.remove_suffix(1);
  return "SQL Error: " + std::string(message);
}

Connection::~Connection() { sqlite3_close(db_); }

void Connection::setDatabasePath(const std::string& path) { path_ = path; }

sqlite3* Connection::handle() {
  if (db_) return db_;
  sqlite3* db = nullptr;
  const int rc = sqlite3_open(path_.c_str(), &db);
  if (rc != SQLITE_OK) {
    // sqlite3_open hands back a handle carrying the message even when it fails.
    const std::string text = sqlErrorText(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close(db);
    throw Error(text);
  }
  db_ = db;
  return db_;
}

void ObservationDatabase::insertObservation(const StoredValues& values) {
  sqlite3* db = connection_.handle();
  static constexpr const char* kInsert =
      "insert into obserwacje (aavsocode, ut, jd, starname, mag, por1, por2, mapa, komkod, uwagi) "
      "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, kInsert, -1, &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    throw Error(sqlErrorText(sqlite3_errmsg(db)));
  }
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
  for (int i = 0; i < static_cast<int>(values.size()); ++i) {
    const std::string& value = values[static_cast<size_t>(i)];
    // An empty value is bound as an empty text, never as null.
    if (sqlite3_bind_text64(raw, i + 1, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
      throw Error(sqlErrorText(sqlite3_errmsg(db)));
  }
  if (sqlite3_step(raw) != SQLITE_DONE) throw Error(sqlErrorText(sqlite3_errmsg(db)));
}

} // namespace nocturo
