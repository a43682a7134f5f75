#pragma once

#include <string>
#include <string_view>

namespace nocturo {

// The about box's observer-code line: the code the settings file holds, as it gives it, and ".".
// Read afresh through a settings object of its own; a read error propagates.
std::string observerCodeLine(const std::string& settingsPath);

// The build date as a Polish reader writes it ("14.12.2026") from the compiler's __DATE__
// ("Dec 14 2026"; a day below 10 stands after a blank, "Jan  5 2027"). A text of another form is
// given back unchanged.
std::string polishBuildDate(std::string_view compilerDate);

} // namespace nocturo
