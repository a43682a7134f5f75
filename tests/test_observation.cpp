/*
 * Checks the observation logic without windows. julianDate turns date and time numbers into a
 * double Julian date and a whole count of ten-thousandths of a day, and julianDateText writes that
 * count as text. observationValues takes the typed texts and, beside them, the same moment as
 * numbers. From these it builds the UT text, the Julian date text, the comma-joined and
 * blank-joined report lines and the ten values meant for storage. comparisonExitRule, which
 * completes a typed comparison value, is checked on its own.
 */
#include "app/observation.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>

using namespace nocturo;

namespace {

// One row of the table: the moment as numbers, the text it must round to, and a reason that
// SCOPED_TRACE prints when the row fails.
struct JdCase {
  DateTimeNumbers t;
  const char* text;
  const char* why;
};

// Noon of 2009-10-23 is 2455128, so 20:00 adds 8/24 = 0.33333 and writes 2455128.3333. At
// 2009-10-22 00:45 the exact value 2455126.53125 is a half at the fourth decimal, and ties to even
// keep 5312; at 02:15 it is 2455126.59375, which rises to 5938. Month 13, hour 25 and negative
// fields are carried into the next unit and are not rejected.
const JdCase kJdCases[] = {
    {{2009, 10, 23, 20, 0, 0}, "2455128.3333", "four decimals"},
    {{2009, 10, 23, 21, 30, 15}, "2455128.396", "a trailing zero is dropped"},
    {{2009, 10, 23, 12, 0, 26}, "2455128.0003", "leading zeros of the decimals stay"},
    {{2009, 10, 23, 12, 0, 4}, "2455128", "rounds to a whole number"},
    {{2000, 1, 1, 12, 0, 0}, "2451545", "whole number"},
    {{2009, 1, 1, 0, 0, 0}, "2454832.5", "January counts as month 13 of the year before"},
    {{2009, 10, 22, 0, 45, 0}, "2455126.5312", "exact half, ties to even: down"},
    {{2009, 10, 22, 2, 15, 0}, "2455126.5938", "exact half, ties to even: up"},
    {{2009, 10, 22, 0, 1, 48}, "2455126.5013", "the double JD lies above the decimal half"},
    {{2009, 10, 23, 23, 59, 59}, "2455128.5", "rounding carries into the whole part"},
    {{1582, 10, 4, 0, 0, 0}, "2299149.5", "proleptic Gregorian"},
    {{1582, 10, 15, 0, 0, 0}, "2299160.5", "first day of the Gregorian calendar"},
    {{2009, 13, 1, 0, 0, 0}, "2455197.5", "month 13 is not shifted"},
    {{2009, 10, 22, 25, 0, 0}, "2455127.5417", "hour 25 is the next day"},
    {{-999, -9, -9, -9, -9, -9}, "1355864.1186", "lowest moment the fields can hold"},
    {{9999, 99, 99, 99, 99, 99}, "5376218.6949", "highest moment the fields can hold"},
};

TEST(JulianDate, MatchesEveryRowOfTheTable) {
  for (const JdCase& c : kJdCases) {
    SCOPED_TRACE(c.why);
    // Goes through the rounded count, so each row checks the rounding and the writing together.
    EXPECT_EQ(julianDateText(julianDate(c.t).rounded), c.text);
  }
}

TEST(JulianDate, RoundedIsTenThousandthsOfTheDoubleJd) {
  const JulianDate jd = julianDate({2009, 10, 22, 0, 1, 48});
  // rounded is the Julian date times 10000 as a whole number. 2455126.50125 becomes 24551265013
  // because the double lies above the half and so rounds up, not to even.
  EXPECT_EQ(jd.rounded, 24551265013);
  // The decimal moment ...5.50125 is a half; the double lies strictly above it.
  EXPECT_GT(static_cast<long double>(jd.jd) * 10000, 24551265012.5L);
  // Midnight is half a day before noon, so 1 January 2009 ends in .5 exactly in the double itself.
  EXPECT_EQ(julianDate({2009, 1, 1, 0, 0, 0}).jd, 2454832.5);
}

// Fields carry into one another: month 13 equals January of the next year, hour 25 equals 01:00 of
// the next day, and minute -5 borrows from the hour and the day.
TEST(JulianDate, SameMomentWrittenDifferentlyGivesSameDate) {
  EXPECT_EQ(julianDate({2009, 13, 1, 0, 0, 0}).rounded, julianDate({2010, 1, 1, 0, 0, 0}).rounded);
  EXPECT_EQ(julianDate({2009, 10, 22, 25, 0, 0}).rounded, julianDate({2009, 10, 23, 1, 0, 0}).rounded);
  EXPECT_EQ(julianDate({2009, 10, 23, 0, -5, 0}).rounded, julianDate({2009, 10, 22, 23, 55, 0}).rounded);
}

// With every field at the int32 limits, the result keeps the sign the inputs point to, so nothing
// wraps around. The last line pushes only the year to its limit.
TEST(JulianDate, ExtremeNumbersDoNotOverflow) {
  constexpr std::int32_t lo = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t hi = std::numeric_limits<std::int32_t>::max();
  EXPECT_LT(julianDate({lo, lo, lo, lo, lo, lo}).rounded, 0);
  EXPECT_GT(julianDate({hi, hi, hi, hi, hi, hi}).rounded, 0);
  EXPECT_GT(julianDate({hi, 2, 1, 0, 0, 0}).rounded, 0);
}

// The count is in ten-thousandths of a day. 24551283960 is 2455128.3960 and loses its trailing
// zero, 7 needs leading zeros to become 0.0007, and a negative count keeps its minus sign.
TEST(JulianDateText, WritesTheRoundedNumber) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {24551283333, "2455128.3333"}, {24551283960, "2455128.396"}, {24551280003, "2455128.0003"},
      {24551280000, "2455128"},      {24551285000, "2455128.5"},   {24551280100, "2455128.01"},
      {0, "0"},                      {7, "0.0007"},                {-24551285000, "-2455128.5"},
  };
  for (const auto& [k, text] : cases) EXPECT_EQ(julianDateText(k), text) << k;
}

// A filled form with comma decimals in mag and porow1 and every optional field empty; each test
// changes a copy of it field by field.
ObservationInput baseInput() {
  ObservationInput in;
  in.year = "2009";
  in.month = "10";
  in.day = "23";
  in.hour = "20";
  in.minute = "00";
  in.second = "00";
  in.star = "R LEO";
  in.mag = "8,5";
  in.porow1 = "8,4";
  in.observerCode = "ABC";
  return in;
}

// The numbers that match the date and time typed in baseInput.
const DateTimeNumbers kBaseTime{2009, 10, 23, 20, 0, 0};

// The report line writes na for each empty optional field, and porow1 loses its separator, so 8,4
// becomes 84. In the stored values only por2 takes na, while mapa, komkod and uwagi stay empty.
TEST(ObservationValues, FirstWorkedExample) {
  const ObservationValues v = observationValues(baseInput(), kBaseTime);
  EXPECT_EQ(v.utText, "2009-10-23 20:00:00");
  EXPECT_EQ(v.jdText, "2455128.3333");
  EXPECT_EQ(v.aavsoLine, "R LEO,2455128.3333,8.5,na,84,na,na,na");
  EXPECT_EQ(v.veltaLine, "R LEO 2455128.3333 8.5 ABC");
  const StoredValues expected{"ABC", "2009-10-23 20:00:00", "2455128.3333", "R LEO", "8.5", "84", "na", "", "", ""};
  EXPECT_EQ(v.stored, expected);
}

// Filled optional fields replace each na, and porow2 8.7 loses its point just as porow1 does.
TEST(ObservationValues, SecondWorkedExample) {
  ObservationInput in = baseInput();
  in.kodKomentarza = "BK";
  in.mapa = "2165BBL";
  in.porow2 = "8.7";
  in.uwagi = "moon";
  const ObservationValues v = observationValues(in, kBaseTime);
  EXPECT_EQ(v.aavsoLine, "R LEO,2455128.3333,8.5,BK,84,87,2165BBL,moon");
  const StoredValues expected{"ABC", "2009-10-23 20:00:00", "2455128.3333", "R LEO", "8.5", "84", "87", "2165BBL", "BK", "moon"};
  EXPECT_EQ(v.stored, expected);
}

// Only ASCII letters change case; the non-ASCII letters stay as typed.
TEST(ObservationValues, StarTextUpperCasesAsciiOnly) {
  ObservationInput in = baseInput();
  in.star = "r leo ąż é";
  EXPECT_EQ(observationValues(in, kBaseTime).starText, "R LEO ąż é");
}

// Only the first comma becomes a point, whatever comes before it: 8,5,2 gives 8.5,2, and 8.5,2
// gives 8.5.2. A leading < stays.
TEST(ObservationValues, MagnitudeTakesAPointForItsFirstComma) {
  const std::pair<const char*, const char*> cases[] = {
      {"8,5", "8.5"}, {"8.5", "8.5"}, {"8,5,2", "8.5,2"}, {"<11,2", "<11.2"}, {"8.5,2", "8.5.2"}};
  for (const auto& [mag, text] : cases) {
    ObservationInput in = baseInput();
    in.mag = mag;
    const ObservationValues v = observationValues(in, kBaseTime);
    EXPECT_EQ(v.magText, text) << mag;
    EXPECT_EQ(v.stored.mag, text) << mag;
  }
}

// utText joins the typed texts with - and : exactly as they are, so signs, blanks and missing or
// present leading zeros all survive.
TEST(ObservationValues, UtTextKeepsTheTypedTexts) {
  ObservationInput in = baseInput();
  in.year = "2009";
  in.month = "9";
  in.day = "3";
  in.hour = "4";
  in.minute = "5";
  in.second = "0";
  EXPECT_EQ(observationValues(in, {2009, 9, 3, 4, 5, 0}).utText, "2009-9-3 4:5:0");
  in.month = "+9";
  in.day = " 3";
  in.second = "00";
  EXPECT_EQ(observationValues(in, {2009, 9, 3, 4, 5, 0}).utText, "2009-+9- 3 4:5:00");
  in.month = "09";
  EXPECT_EQ(observationValues(in, {2009, 9, 3, 4, 5, 0}).utText, "2009-09- 3 4:5:00");
}

// Whichever separator comes first, comma or point, is removed from the value, so 1,2,3 is stored
// as 12,3. The report line shows that value with its remaining comma as a point, 12.3. A lone
// separator leaves an empty value.
TEST(ObservationValues, ComparisonValuesDropTheirFirstSeparator) {
  struct Case {
    const char* typed;
    const char* value;      // stored
    const char* lineField;  // in the AAVSO line
  };
  const Case cases[] = {
      {"10,5", "105", "105"}, {"10.5", "105", "105"}, {"9.5,2", "9.52", "9.52"},
      {",", "", ""},          {".", "", ""},          {"1,2,3", "12,3", "12.3"},
      {"95", "95", "95"},     {"1.2.3", "12.3", "12.3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ObservationInput in = baseInput();
    in.porow1 = c.typed;
    in.porow2 = c.typed;
    const ObservationValues v = observationValues(in, kBaseTime);
    EXPECT_EQ(v.porow1Value, c.value);
    EXPECT_EQ(v.porow2Value, c.value);
    EXPECT_EQ(v.stored.por1, c.value);
    EXPECT_EQ(v.stored.por2, c.value);
    EXPECT_EQ(v.aavsoLine, std::string("R LEO,2455128.3333,8.5,na,") + c.lineField + "," + c.lineField + ",na,na");
  }
}

// A field becomes na only when its typed text is empty. porow2 typed as a point becomes empty once
// its separator goes, and mapa of one blank stays a blank, so both appear in the line as they are.
TEST(ObservationValues, OnlyEmptyOptionalTextsBecomeNa) {
  ObservationInput in = baseInput();
  in.porow2 = ".";
  in.mapa = " ";
  in.kodKomentarza = "";
  const ObservationValues v = observationValues(in, kBaseTime);
  EXPECT_EQ(v.porow2Value, "");
  EXPECT_EQ(v.aavsoLine, "R LEO,2455128.3333,8.5,na,84,, ,na");
  EXPECT_EQ(v.stored.por2, "");
  EXPECT_EQ(v.stored.mapa, " ");
  EXPECT_EQ(v.stored.komkod, "");
}

// Commas and quotes in the notes go into the comma-joined line unchanged and are stored unchanged.
TEST(ObservationValues, LinesAreJoinedWithoutQuotingOrEscaping) {
  ObservationInput in = baseInput();
  in.star = "SS CYG";
  in.uwagi = "moon, haze \"thin\"";
  const ObservationValues v = observationValues(in, kBaseTime);
  EXPECT_EQ(v.aavsoLine, "SS CYG,2455128.3333,8.5,na,84,na,na,moon, haze \"thin\"");
  EXPECT_EQ(v.veltaLine, "SS CYG 2455128.3333 8.5 ABC");
  EXPECT_EQ(v.stored.uwagi, "moon, haze \"thin\"");
}

// With an empty code, veltaLine still ends with the blank that would separate it.
TEST(ObservationValues, EmptyObserverCode) {
  ObservationInput in = baseInput();
  in.observerCode = "";
  const ObservationValues v = observationValues(in, kBaseTime);
  EXPECT_EQ(v.veltaLine, "R LEO 2455128.3333 8.5 ");
  EXPECT_EQ(v.stored.aavsocode, "");
}

// Only a text of exactly one digit gets a 0 appended. Blanks around the digit, two digits or
// non-digits leave the text as it is, and applying the rule a second time changes nothing more.
TEST(ComparisonExitRule, CompletesOnlyASingleDigit) {
  for (char d = '0'; d <= '9'; ++d) EXPECT_EQ(comparisonExitRule(std::string(1, d)), std::string(1, d) + "0");
  for (const char* unchanged : {"70", "105", "", " 7", "7 ", "x", ",", "00"})
    EXPECT_EQ(comparisonExitRule(unchanged), unchanged) << '"' << unchanged << '"';
  EXPECT_EQ(comparisonExitRule(comparisonExitRule("7")), "70");
}

} // namespace
