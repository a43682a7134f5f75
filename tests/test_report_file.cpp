#include "app/report_file.h"

#include <gtest/gtest.h>

namespace nocturo {
namespace {

TEST(ReportFileBytes, EveryLineEndBecomesCrLfAndNothingElseChanges) {
  const struct {
    std::string text, bytes;
  } cases[] = {
      {"", ""},
      {"\n", "\r\n"},
      {"a\nb\n", "a\r\nb\r\n"},
      {"a\n\nb", "a\r\n\r\nb"},                      // a last line typed without Enter stays open
      {"Zażółć gęślą\n", "Zażółć gęślą\r\n"},        // UTF-8 bytes pass unchanged, no BOM
      {"a\r\nb", "a\r\nb"},                          // an existing CR LF is not doubled
  };
  for (const auto& c : cases) EXPECT_EQ(reportFileBytes(c.text), c.bytes) << c.text;
}

TEST(DefaultReportFileName, JoinsPrefixCodeAndDateAndReplacesSlashes) {
  EXPECT_EQ(defaultReportFileName("aavso", "ABC", "14.12.2026"), "aavso" "ABC_14.12.2026");
  EXPECT_EQ(defaultReportFileName("velta", "", "12/14/26"), "velta_12-14-26");
  EXPECT_EQ(defaultReportFileName("aavso", "A/B", "2026-12-14"), "aavsoA-B_2026-12-14");
}

} // namespace
} // namespace nocturo
