#pragma once

#include <string>
#include <string_view>

namespace nocturo {

// The bytes of a saved report: the report text (UTF-8, lines separated by "\n") with every line
// end written as CR LF; nothing added before or after it.
std::string reportFileBytes(std::string_view reportText);

// The name a save dialog proposes for a report: prefix, observer code, "_" and the date text.
// A "/" or NUL, which a file name cannot hold, becomes "-".
std::string defaultReportFileName(std::string_view prefix, std::string_view observerCode,
                                  std::string_view dateText);

} // namespace nocturo
