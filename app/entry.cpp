#include "app/entry.h"
#include "app/observation_db.h"
#include "core/error.h"

namespace nocturo {

std::optional<std::int32_t> toInt32(std::string_view) { return std::nullopt; }

void addObservation(EntryView&, ObservationStore&) { throw Error("not built yet"); }

} // namespace nocturo
