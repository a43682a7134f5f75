/*
 * Turns report text into the bytes of its file and builds the file name a save dialog proposes.
 */
#include "app/report_file.h"

namespace nocturo {

std::string reportFileBytes(std::string_view reportText) {
  std::string bytes;
  bytes.reserve(reportText.size() + reportText.size() / 16);
  for (std::size_t i = 0; i < reportText.size(); ++i) {
    const char c = reportText[i];
    // A LF already after a CR gains nothing, so "a\r\nb\nc" becomes "a\r\nb\r\nc" with no CR
    // doubled.
    if (c == '\n' && (i == 0 || reportText[i - 1] != '\r')) bytes += '\r';
    bytes += c;
  }
  return bytes;
}

std::string defaultReportFileName(std::string_view prefix, std::string_view observerCode,
                                  std::string_view dateText) {
  std::string name;
  name.append(prefix).append(observerCode).append("_").append(dateText);
  for (char& c : name)
    if (c == '/' || c == '\0') c = '-';
  return name;
}

} // namespace nocturo
