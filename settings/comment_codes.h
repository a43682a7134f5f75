#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace nocturo {

// One AAVSO comment code: its letter and the description shown beside it in the picker.
struct CommentCode {
  std::string_view letter;
  std::string_view description;
};

// The eleven codes in the picker's order.
extern const std::array<CommentCode, 11> kCommentCodes;

// One row of the picker's list as the window shows it.
struct PickerItem {
  std::string text;
  bool ticked = false;
};

// The text "Wstaw" puts into the comment-code field: the ticked items' texts in list order,
// with nothing between them.
std::string tickedCodes(const std::vector<PickerItem>& items);

} // namespace nocturo
