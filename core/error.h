#pragma once

#include <stdexcept>
#include <string>

namespace nocturo {

// A failure that ends the running handler; the window layer shows what() in an error box
// and the program goes on. The text is shown to the user exactly as it stands.
class Error : public std::runtime_error {
public:
  explicit Error(const std::string& text) : std::runtime_error(text) {}
};

} // namespace nocturo
