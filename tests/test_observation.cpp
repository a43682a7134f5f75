#include "app/observation.h"

#include <gtest/gtest.h>

TEST(ComparisonExitRule, LeavesLongerTextsAlone) {
  EXPECT_EQ(nocturo::comparisonExitRule("105"), "105");
}
