#pragma once

#include "app/observation.h"
#include "core/sqlite.h"

namespace nocturo {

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
