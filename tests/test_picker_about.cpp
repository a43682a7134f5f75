/*
 * Checks the window-free helpers behind the comment-code picker and the about box. The helpers
 * cover joining the letters of ticked picker items, the shape of the code table, the observer-code
 * line read from a settings file, and how the compiler's build date is rewritten. pickerWithTicks
 * builds the picker input that tickedCodes consumes, so the tests can tick any set of letters.
 */
#include "core/error.h"
#include "settings/about.h"
#include "settings/comment_codes.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using namespace nocturo;
using namespace nocturo::test;

namespace {

// Makes one item per table entry, in table order, ticked when its letter is in the set. A letter
// missing from the table is simply never matched.
std::vector<PickerItem> pickerWithTicks(const std::set<std::string_view>& ticked) {
  std::vector<PickerItem> items;
  for (const CommentCode& code : kCommentCodes)
    items.push_back({std::string(code.letter), ticked.count(code.letter) > 0});
  return items;
}

TEST(CommentCodes, InsertJoinsTheTickedLettersInListOrder) {
  // The full case shows that the result follows table order. A sorted set would give BDIKLSUVWYZ,
  // yet the expected string is the table's BUWLDYKSZIV.
  const std::pair<std::set<std::string_view>, std::string> cases[] = {
      {{}, ""},
      {{"B", "U", "W", "L", "D", "Y", "K", "S", "Z", "I", "V"}, "BUWLDYKSZIV"},
      {{"Z", "B"}, "BZ"},
      {{"V"}, "V"},
  };
  for (const auto& [ticked, expected] : cases) EXPECT_EQ(tickedCodes(pickerWithTicks(ticked)), expected);
}

TEST(CommentCodes, EveryCodeHasItsDescription) {
  std::set<std::string_view> letters;
  for (const CommentCode& code : kCommentCodes) {
    EXPECT_EQ(code.letter.size(), 1u);
    EXPECT_FALSE(code.description.empty()) << code.letter;
    letters.insert(code.letter);
  }
  // Equal sizes mean no letter appears twice in the table.
  EXPECT_EQ(letters.size(), kCommentCodes.size());
  EXPECT_EQ(kCommentCodes[0].description, "Sky is bright, moon, twilight, light pollution, aurorae");
  EXPECT_EQ(kCommentCodes[10].description, "Faint star, near observing limit, only glimpsed");
}

TEST(About, TheObserverCodeLineIsTheStoredCodeAndAPointReadAtEveryShowing) {
  TempDir dir;
  const auto settings = dir / "nocturo.ini";
  // A missing settings file still gives a line: just the point.
  EXPECT_EQ(observerCodeLine(settings.string()), ".");

  writeFileBytes(settings, "[AAVSOCode]\r\ncode=abc\r\n");
  EXPECT_EQ(observerCodeLine(settings.string()), "abc.");

  // The section and key match regardless of case, and the spaces and quotes around the value are
  // dropped.
  writeFileBytes(settings, "[aavsocode]\r\ncode = \"XYZ\" \r\n");
  EXPECT_EQ(observerCodeLine(settings.string()), "XYZ.");

  // A directory given as the settings path cannot be read as a file and must throw Error.
  EXPECT_THROW(observerCodeLine(dir.path().string()), Error);
}

TEST(About, TheBuildDateReadsAsAPolishDate) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Dec 14 2026", "14.12.2026"},
      {"Jan  5 2027", "05.01.2027"},
      {"Sep 30 2025", "30.09.2025"},
      {"Oct  1 2025", "01.10.2025"},
      {"14 Dec 2026", "14 Dec 2026"},  // not the compiler's form: shown as it is
  };
  for (const auto& [compilerDate, shown] : cases) EXPECT_EQ(polishBuildDate(compilerDate), shown) << compilerDate;
}

} // namespace
