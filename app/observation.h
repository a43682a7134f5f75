#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace nocturo {

// The six signed 32-bit date and time numbers converted from the entry; no calendar or clock range applies.
struct DateTimeNumbers {
  std::int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The texts of the entry that the observation values are computed from (UTF-8, exactly as typed).
struct ObservationInput {
  std::string year, month, day, hour, minute, second;  // used only for the UT text
  std::string star, mag, porow1, porow2, mapa, kodKomentarza, uwagi;
  std::string observerCode;
};

// Ten texts in the column order of table obserwacje:
// aavsocode, ut, jd, starname, mag, por1, por2, mapa, komkod, uwagi.
using StoredValues = std::array<std::string, 10>;

struct ObservationValues {
  std::string jdText;
  std::string starText, magText, utText;
  std::string porow1Value, porow2Value;
  std::string aavsoLine;
  std::string veltaLine;
  StoredValues stored;
};

struct JulianDate {
  double jd = 0;          // rounded to double after the extended-precision steps
  std::int64_t rounded = 0;  // 10000 * jd rounded to nearest, ties to even
};

JulianDate julianDate(const DateTimeNumbers& t);
std::string julianDateText(std::int64_t rounded);

ObservationValues observationValues(const ObservationInput& in, const DateTimeNumbers& t);

// A comparison text of one digit becomes that digit followed by "0"; every other text stays.
std::string comparisonExitRule(const std::string& text);

} // namespace nocturo
