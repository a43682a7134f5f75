#include "app/observation_db.h"

#include <sqlite3.h>

namespace nocturo {

namespace {

// insert into obserwacje (aavsocode, …) values (?, …), the columns of kStoredColumns in their order.
std::string insertStatement() {
  std::string names, parameters;
  for (const StoredColumn& column : kStoredColumns) {
    names += (names.empty() ? "" : ", ") + std::string(column.name);
    parameters += parameters.empty() ? "?" : ", ?";
  }
  return "insert into obserwacje (" + names + ") values (" + parameters + ")";
}

} // namespace

void ObservationDatabase::insertObservation(const StoredValues& values) {
  sqlite3* db = connection_.handle();
  static const std::string kInsert = insertStatement();
  const Statement statement = prepare(db, kInsert);
  int parameter = 0;
  for (const StoredColumn& column : kStoredColumns) {
    const std::string& value = values.*column.value;
    // An empty value is bound as an empty text, never as null.
    bindText(db, statement.get(), ++parameter, value);
  }
  stepToDone(db, statement.get());
}

} // namespace nocturo
