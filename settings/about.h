#pragma once

#include <string>

namespace nocturo {

// The about box's observer-code line: the code the settings file holds, as it gives it, and ".".
// Read afresh through a settings object of its own; a read error propagates.
std::string observerCodeLine(const std::string& settingsPath);

} // namespace nocturo
