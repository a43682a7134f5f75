#include "app/observation_db.h"

#include <sqlite3.h>

namespace nocturo {

void ObservationDatabase::insertObservation(const StoredValues& values) {
  sqlite3* db = connection_.handle();
  static constexpr const char* kInsert =
      "insert into obserwacje (aavsocode, ut, jd, starname, mag, por1, por2, mapa, komkod, uwagi) "
      "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
  const Statement statement = prepare(db, kInsert);
  for (int i = 0; i < static_cast<int>(values.size()); ++i) {
    const std::string& value = values[static_cast<size_t>(i)];
    // An empty value is bound as an empty text, never as null.
    if (sqlite3_bind_text64(statement.get(), i + 1, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
      throwSqlError(db);
  }
  stepToDone(db, statement.get());
}

} // namespace nocturo
