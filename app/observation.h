#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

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

// What an observation stores: one text for each column of table obserwacje but id, named after it.
struct StoredValues {
  std::string aavsocode, ut, jd, starname, mag, por1, por2, mapa, komkod, uwagi;
  bool operator==(const StoredValues&) const = default;
};

// Those columns, each with its value: the one list the insert names and binds them from.
struct StoredColumn {
  std::string_view name;
  std::string StoredValues::*value;
};
inline constexpr std::array<StoredColumn, 10> kStoredColumns{{
    {"aavsocode", &StoredValues::aavsocode},
    {"ut", &StoredValues::ut},
    {"jd", &StoredValues::jd},
    {"starname", &StoredValues::starname},
    {"mag", &StoredValues::mag},
    {"por1", &StoredValues::por1},
    {"por2", &StoredValues::por2},
    {"mapa", &StoredValues::mapa},
    {"komkod", &StoredValues::komkod},
    {"uwagi", &StoredValues::uwagi},
}};
static_assert(sizeof(StoredValues) == kStoredColumns.size() * sizeof(std::string), "every stored value has its column");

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
