#include "app/observation.h"
#include "core/text.h"

#include <cmath>
#include <limits>

namespace nocturo {

// The fourth decimal of the Julian Date at and next to an exact half depends on the day fraction
// and the sum being formed with a 64-bit significand before each is rounded to double.
static_assert(std::numeric_limits<long double>::digits == 64,
              "the Julian Date needs long double with a 64-bit significand");
static_assert(std::numeric_limits<double>::digits == 53);

namespace {

// Floor division, towards minus infinity also for negative numbers.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

const std::string kNa = "na";

std::string orNa(const std::string& text) { return text.empty() ? kNa : text; }

// The text with the first occurrence of `from` replaced by `to` (or removed when `to` is empty).
std::string replaceFirst(const std::string& text, char from, const std::string& to) {
  std::string result = text;
  if (const auto pos = result.find(from); pos != std::string::npos) result.replace(pos, 1, to);
  return result;
}

std::string comparisonValue(const std::string& text) {
  if (text.find(',') != std::string::npos) return replaceFirst(text, ',', "");
  return replaceFirst(text, '.', "");
}

} // namespace

JulianDate julianDate(const DateTimeNumbers& t) {
  // Whole numbers in 64 bits: the same as 32 bits for every date the entry can hold, and no
  // overflow for numbers far beyond it.
  std::int64_t y = t.year;
  std::int64_t m = t.month;
  if (t.month == 1 || t.month == 2) {
    y -= 1;
    m += 12;
  }
  const std::int64_t a = floorDiv(y, 100);
  const std::int64_t b = 2 - a + floorDiv(a, 4);
  // floor(365.25 * y) and floor(30.6001 * (m + 1)) of the exact decimal products.
  const std::int64_t n = floorDiv(1461 * y, 4) + floorDiv(306001 * (m + 1), 10000) + b + t.day;

  const long double t1 = static_cast<long double>(t.second) / 60;
  const long double t2 = t1 + static_cast<long double>(t.minute);
  const long double t3 = t2 / 60;
  const long double t4 = t3 + static_cast<long double>(t.hour);
  const long double t5 = t4 / 24;
  const double f = static_cast<double>(t5);

  const long double u1 = static_cast<long double>(n) + static_cast<long double>(f);
  const long double u2 = u1 + 1720994.5L;
  JulianDate result;
  result.jd = static_cast<double>(u2);
  // 10000 * jd is exact in long double; llrintl rounds ties to even in the default mode.
  result.rounded = static_cast<std::int64_t>(std::llrintl(10000.0L * static_cast<long double>(result.jd)));
  return result;
}

std::string julianDateText(std::int64_t rounded) {
  std::string sign;
  std::uint64_t magnitude = static_cast<std::uint64_t>(rounded);
  if (rounded < 0) {
    sign = "-";
    magnitude = 0 - magnitude;
  }
  std::string text = sign + std::to_string(magnitude / 10000);
  const std::uint64_t fraction = magnitude % 10000;
  if (fraction == 0) return text;
  std::string decimals = std::to_string(fraction);
  decimals.insert(0, 4 - decimals.size(), '0');
  decimals.erase(decimals.find_last_not_of('0') + 1);
  return text + "." + decimals;
}

ObservationValues observationValues(const ObservationInput& in, const DateTimeNumbers& t) {
  ObservationValues v;
  v.jdText = julianDateText(julianDate(t).rounded);
  v.starText = upperAscii(in.star);
  v.magText = replaceFirst(in.mag, ',', ".");
  v.utText = in.year + "-" + in.month + "-" + in.day + " " + in.hour + ":" + in.minute + ":" + in.second;
  v.porow1Value = comparisonValue(in.porow1);
  v.porow2Value = in.porow2.empty() ? kNa : comparisonValue(in.porow2);

  v.aavsoLine = v.starText + "," + v.jdText + "," + v.magText + "," + orNa(in.kodKomentarza) + "," +
                replaceFirst(v.porow1Value, ',', ".") + "," + replaceFirst(v.porow2Value, ',', ".") + "," +
                orNa(in.mapa) + "," + orNa(in.uwagi);
  v.veltaLine = v.starText + " " + v.jdText + " " + v.magText + " " + in.observerCode;
  v.stored = {.aavsocode = in.observerCode,
              .ut = v.utText,
              .jd = v.jdText,
              .starname = v.starText,
              .mag = v.magText,
              .por1 = v.porow1Value,
              .por2 = v.porow2Value,
              .mapa = in.mapa,
              .komkod = in.kodKomentarza,
              .uwagi = in.uwagi};
  return v;
}

std::string comparisonExitRule(const std::string& text) {
  if (text.size() == 1 && text[0] >= '0' && text[0] <= '9') return text + "0";
  return text;
}

} // namespace nocturo
