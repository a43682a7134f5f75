#include "settings/about.h"

#include "settings/program_settings.h"

namespace nocturo {

std::string observerCodeLine(const std::string& settingsPath) {
  return observerCode(SettingsFile(settingsPath)) + ".";
}

} // namespace nocturo
