#include "settings/about.h"

#include "settings/settings_file.h"

namespace nocturo {

std::string observerCodeLine(const std::string& settingsPath) {
  return SettingsFile(settingsPath).readString("AAVSOCode", "code", "") + ".";
}

} // namespace nocturo
