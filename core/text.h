#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace nocturo {

// ASCII case folding: only the letters A to Z and a to z have a case here; every other byte, those of
// UTF-8 letters included, stays as it is.
constexpr char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string upperAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](char c) { return upperAscii(c); });
  return text;
}

inline bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

// The text without blanks and control characters (bytes up to 32) at its ends: how the settings
// file reads its lines and how an engine's message is shown.
inline std::string_view trimmed(std::string_view text) {
  auto blankOrControl = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!text.empty() && blankOrControl(text.front())) text.remove_prefix(1);
  while (!text.empty() && blankOrControl(text.back())) text.remove_suffix(1);
  return text;
}

} // namespace nocturo
