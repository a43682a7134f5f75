#include "app/observation_db.h"
#include "core/error.h"

#include <sqlite3.h>

namespace nocturo {

std::string sqlErrorText(const char* engineMessage) { return std::string("SQL Error: ") + engineMessage; }
Connection::~Connection() { sqlite3_close(db_); }
void Connection::setDatabasePath(const std::string& path) { path_ = path; }
sqlite3* Connection::handle() { throw Error("not built yet"); }
void ObservationDatabase::insertObservation(const StoredValues&) { throw Error("not built yet"); }

} // namespace nocturo
