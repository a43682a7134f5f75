/*
 * Maps each program setting to its section and key in the settings file, with a missing key
 * reading as an empty text.
 */
#include "settings/program_settings.h"

namespace nocturo {

namespace {

// Section and key names; the settings reader compares them ignoring ASCII case.
const std::string kCodeSection = "AAVSOCode";
const std::string kCodeKey = "code";
const std::string kMemoSection = "AAVSOmemo";
const std::string kDatabaseSection = "DATABASE";
const std::string kPathKey = "path";

// Header line number 2 becomes key "line2" under [AAVSOmemo]; any int is turned into a key as it
// is.
std::string headerLineKey(int number) { return "line" + std::to_string(number); }

} // namespace

std::string observerCode(const SettingsFile& settings) {
  return settings.readString(kCodeSection, kCodeKey, "");
}

void writeObserverCode(SettingsFile& settings, const std::string& code) {
  settings.writeString(kCodeSection, kCodeKey, code);
}

std::string aavsoHeaderLine(const SettingsFile& settings, int number) {
  return settings.readString(kMemoSection, headerLineKey(number), "");
}

void writeAavsoHeaderLine(SettingsFile& settings, int number, const std::string& line) {
  settings.writeString(kMemoSection, headerLineKey(number), line);
}

std::string databasePath(const SettingsFile& settings) {
  return settings.readString(kDatabaseSection, kPathKey, "");
}

void writeDatabasePath(SettingsFile& settings, const std::string& path) {
  settings.writeString(kDatabaseSection, kPathKey, path);
}

} // namespace nocturo
