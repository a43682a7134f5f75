#pragma once

#include "app/observation.h"

#include <string>

struct sqlite3;

namespace nocturo {

// "SQL Error: " followed by the engine's message, trimmed of blanks and control characters.
std::string sqlErrorText(const char* engineMessage);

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

// Where an accepted observation goes.
class ObservationStore {
public:
  virtual ~ObservationStore() = default;
  virtual void insertObservation(const StoredValues& values) = 0;
};

// Inserts observations into table obserwacje through one connection, the ten values bound as text.
class ObservationDatabase : public ObservationStore {
public:
  explicit ObservationDatabase(Connection& connection) : connection_(connection) {}
  void insertObservation(const StoredValues& values) override;

private:
  Connection& connection_;
};

} // namespace nocturo
