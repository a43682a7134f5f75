#pragma once

#include "settings/settings_file.h"

#include <string>

namespace nocturo {

// The values the program keeps in its settings file, each under its section and key. A missing
// key reads as an empty text; reads and writes throw as SettingsFile's do.

std::string observerCode(const SettingsFile& settings);  // [AAVSOCode] code
void writeObserverCode(SettingsFile& settings, const std::string& code);

inline constexpr int kAavsoHeaderLines = 8;
// The AAVSO report's header line number (1 to 8): [AAVSOmemo] line<number>.
std::string aavsoHeaderLine(const SettingsFile& settings, int number);
void writeAavsoHeaderLine(SettingsFile& settings, int number, const std::string& line);

std::string databasePath(const SettingsFile& settings);  // [DATABASE] path
void writeDatabasePath(SettingsFile& settings, const std::string& path);

} // namespace nocturo
