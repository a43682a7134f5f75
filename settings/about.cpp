/*
 * Builds the about box's texts: the observer code read from settings, and the compiler's build
 * date turned into day.month.year.
 */
#include "settings/about.h"

#include "settings/program_settings.h"

namespace nocturo {

std::string observerCodeLine(const std::string& settingsPath) {
  return observerCode(SettingsFile(settingsPath)) + ".";
}

std::string polishBuildDate(std::string_view compilerDate) {
  constexpr std::string_view months = "JanFebMarAprMayJunJulAugSepOctNovDec";
  const std::size_t at = compilerDate.size() == 11 ? months.find(compilerDate.substr(0, 3)) : months.npos;
  // Only a find at a multiple of three is a whole month name: "Dec" at 33 gives month 12.
  if (at == months.npos || at % 3 != 0 || compilerDate[3] != ' ' || compilerDate[6] != ' ')
    return std::string(compilerDate);
  const std::size_t month = at / 3 + 1;
  std::string date;
  // A blank tens digit becomes "0": "Jan  5 2027" gives "05.01.2027".
  date += compilerDate[4] == ' ' ? '0' : compilerDate[4];
  date += compilerDate[5];
  date += month < 10 ? ".0" : ".";
  date += std::to_string(month);
  date += '.';
  date += compilerDate.substr(7);
  return date;
}

} // namespace nocturo
