/*
 * Holds the AAVSO comment codes with their descriptions in picker order, and joins the ticked
 * picker rows into the code text.
 */
#include "settings/comment_codes.h"

namespace nocturo {

const std::array<CommentCode, 11> kCommentCodes{{
    {"B", "Sky is bright, moon, twilight, light pollution, aurorae"},
    {"U", "Clouds, dust, smoke, haze, etc."},
    {"W", "Poor seeing"},
    {"L", "Low in the sky, near horizon, in trees, obstructed view"},
    {"D", "Unusual Activity (fading, flare, bizarre behavior, etc.)"},
    {"Y", "Outburst"},
    {"K", "Non-AAVSO chart"},
    {"S", "Comparison sequence problem"},
    {"Z", "Magnitude of star uncertain"},
    {"I", "Identification of star uncertain"},
    {"V", "Faint star, near observing limit, only glimpsed"},
}};

std::string tickedCodes(const std::vector<PickerItem>& items) {
  std::string result;
  for (const PickerItem& item : items)
    if (item.ticked) result += item.text;
  return result;
}

} // namespace nocturo
