#pragma once

#include <string_view>

namespace nocturo {

// The text without blanks and control characters (bytes up to 32) at its ends: how the settings
// file reads its lines and how an engine's message is shown.
inline std::string_view trimmed(std::string_view text) {
  auto blankOrControl = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!text.empty() && blankOrControl(text.front())) text.remove_prefix(1);
  while (!text.empty() && blankOrControl(text.back())) text.remove_suffix(1);
  return text;
}

} // namespace nocturo
