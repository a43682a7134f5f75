#include "app/observation.h"

namespace nocturo {

JulianDate julianDate(const DateTimeNumbers&) { return {}; }
std::string julianDateText(std::int64_t) { return {}; }
ObservationValues observationValues(const ObservationInput&, const DateTimeNumbers&) { return {}; }
std::string comparisonExitRule(const std::string& text) { return text; }

} // namespace nocturo
