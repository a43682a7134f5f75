#include "app/main_settings.h"

#include "settings/settings_file.h"

#include <array>

namespace nocturo {

namespace {

std::string readSetting(const std::string& settingsPath, const std::string& section, const std::string& key) {
  return SettingsFile(settingsPath).readString(section, key, "");
}

} // namespace

void loadMainSettings(MainSettingsView& view, const std::string& settingsPath) {
  std::string code;
  std::array<std::string, 8> lines;
  std::string path;
  {
    const SettingsFile settings(settingsPath);
    code = settings.readString("AAVSOCode", "code", "");
    for (size_t i = 0; i < lines.size(); ++i)
      lines[i] = settings.readString("AAVSOmemo", "line" + std::to_string(i + 1), "");
    path = settings.readString("DATABASE", "path", "");
  }
  view.setObserverCode(code);
  for (const std::string& line : lines) view.appendAavsoLine(line);
  view.setDatabasePath(path);
}

void askForMissingSettings(MainSettingsView& view, const std::string& settingsPath) {
  view.giveFocusToYear();
  if (readSetting(settingsPath, "AAVSOCode", "code").empty()) view.showOptionsDialog();
  // A settings object of its own, made after the dialog, so that the read sees what it saved.
  if (readSetting(settingsPath, "DATABASE", "path").empty()) view.showOptionsDialog();
}

} // namespace nocturo
