#include "app/main_settings.h"

#include "settings/program_settings.h"

#include <array>

namespace nocturo {

void loadMainSettings(MainSettingsView& view, const std::string& settingsPath) {
  std::string code;
  std::array<std::string, kAavsoHeaderLines> lines;
  std::string path;
  {
    const SettingsFile settings(settingsPath);
    code = observerCode(settings);
    for (int number = 1; number <= kAavsoHeaderLines; ++number)
      lines[number - 1] = aavsoHeaderLine(settings, number);
    path = databasePath(settings);
  }
  view.setObserverCode(code);
  for (const std::string& line : lines) view.appendAavsoLine(line);
  view.setDatabasePath(path);
}

void askForMissingSettings(MainSettingsView& view, const std::string& settingsPath) {
  view.giveFocusToYear();
  if (observerCode(SettingsFile(settingsPath)).empty()) view.showOptionsDialog();
  // A settings object of its own, made after the dialog, so that the read sees what it saved.
  if (databasePath(SettingsFile(settingsPath)).empty()) view.showOptionsDialog();
}

} // namespace nocturo
