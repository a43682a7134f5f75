/*
 * Tests toInt32 and addObservation, which checks the entry fields, converts them, stores one
 * observation and appends a line to each report. FakeEntry stands in for the window: it keeps
 * field texts in a map, two report line lists, the focused field, the shown messages and the order
 * of setText calls. FakeStore records each stored StoredValues and can fail a set number of times.
 * Most tests edit a valid default entry, run addObservation, and compare the fakes against a copy
 * taken before. A refusal, a conversion error or a store error must leave texts, reports and store
 * as they were; a stored observation resets the fields and focuses the year.
 */
#include "app/entry.h"
#include "app/observation_db.h"
#include "core/error.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

using namespace nocturo;

namespace {

// The main window's entry over plain strings.
class FakeEntry : public EntryView {
public:
  std::map<Field, std::string> texts;
  // The report already holds two header lines, so tests can see that new lines are appended after
  // them and nothing is replaced.
  std::vector<std::string> aavso{"#TYPE=VISUAL", "#OBSCODE=ABC"};
  std::vector<std::string> velta;
  std::optional<Field> focus;
  std::vector<std::string> messages;
  std::vector<Field> setOrder;

  // The defaults form a complete observation that passes every check. Each test changes only the
  // fields it needs; edMag uses a decimal comma.
  FakeEntry() {
    texts = {
        {Field::edYear, "2009"},       {Field::edMonth, "10"},   {Field::edDay, "23"},
        {Field::edHour, "20"},         {Field::edMinute, "00"},  {Field::edSecond, "00"},
        {Field::edStarIdentifier, "R LEO"}, {Field::edMag, "8,5"}, {Field::edPorow1, "8,4"},
        {Field::edPorow2, ""},         {Field::edMapa, ""},      {Field::edKodKomentarza, ""},
        {Field::edUwagi, ""},          {Field::edAAVSOcode, "ABC"},
    };
  }

  // at() throws for a field missing from the map, so reading or setting any field the constructor
  // did not list fails at once.
  std::string text(Field f) const override { return texts.at(f); }
  void setText(Field f, const std::string& t) override {
    texts.at(f) = t;
    // Records every setText in call order, whether or not the text changes. This lets a test check
    // the reset sequence and prove that a failed run set nothing.
    setOrder.push_back(f);
  }
  void appendLine(Report r, const std::string& line) override {
    (r == Report::mAAVSO ? aavso : velta).push_back(line);
  }
  void giveFocus(Field f) override { focus = f; }
  void showMessage(const std::string& m) override { messages.push_back(m); }

  // The entry as the main window shows it at start.
  void setToStart() {
    // edAAVSOcode is not touched, so it keeps its value. A test also uses this state as the
    // expected result after a successful store.
    texts[Field::edYear] = "RRRR";
    texts[Field::edMonth] = "MM";
    texts[Field::edDay] = "DD";
    texts[Field::edHour] = "gg";
    texts[Field::edMinute] = "mm";
    texts[Field::edSecond] = "00";
    for (Field f : {Field::edStarIdentifier, Field::edMag, Field::edPorow1, Field::edPorow2, Field::edMapa,
                    Field::edKodKomentarza, Field::edUwagi})
      texts[f] = "";
  }
};

class FakeStore : public ObservationStore {
public:
  std::vector<StoredValues> rows;
  int failuresLeft = 0;
  void insertObservation(const StoredValues& v) override {
    // Throws the given SQL message failuresLeft times, then stores normally, so a retry can be
    // tested.
    if (failuresLeft > 0) {
      --failuresLeft;
      throw Error("SQL Error: database is locked");
    }
    rows.push_back(v);
  }
};

// Asserts that a run left the entry, the reports and the store as they were, with no focus moved.
void expectUntouched(const FakeEntry& after, const FakeEntry& before, const FakeStore& store) {
  EXPECT_EQ(after.texts, before.texts);
  EXPECT_EQ(after.aavso, before.aavso);
  EXPECT_EQ(after.velta, before.velta);
  // An empty setOrder shows that no setText ran, not even one writing back the same text.
  EXPECT_TRUE(after.setOrder.empty());
  EXPECT_TRUE(store.rows.empty());
}

// Pins down what toInt32 accepts: leading spaces or tabs, one optional sign, and decimal digits
// only. Trailing blanks, a newline, hex prefixes, a decimal point and full-width digits give
// nullopt. Values outside int32 also give nullopt, while leading zeros do not count toward
// overflow, e.g. the 22-character text ending in 2147483647 gives 2147483647.
TEST(ToInt32, ConvertsBlanksSignAndDigitsOnly) {
  const std::pair<const char*, std::optional<std::int32_t>> cases[] = {
      {"2009", 2009},         {"00", 0},          {"007", 7},         {" 3", 3},
      {"\t 3", 3},            {"+3", 3},          {"-5", -5},         {"  -0012", -12},
      {"2147483647", 2147483647}, {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"0000000000002147483647", 2147483647},
      {"", std::nullopt},     {" ", std::nullopt}, {"\t", std::nullopt}, {"+", std::nullopt},
      {"3 ", std::nullopt},   {"1 2", std::nullopt}, {"+-1", std::nullopt}, {"- 1", std::nullopt},
      {"RRRR", std::nullopt}, {"MM", std::nullopt}, {"$1F", std::nullopt}, {"0x1F", std::nullopt},
      {"x1F", std::nullopt},  {"%101", std::nullopt}, {"&17", std::nullopt}, {"1.5", std::nullopt},
      {"2147483648", std::nullopt}, {"-2147483649", std::nullopt}, {"99999999999999999999", std::nullopt},
      {"\n3", std::nullopt},  {"３", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(toInt32(text), expected) << '"' << text << '"';
}

// The placeholders such as "RRRR" are not blank, so the presence checks for date and time pass.
// The blank star name is then the first check to fail, and no conversion is tried.
TEST(AddObservation, EntryAtStartIsRefusedForTheStarName) {
  FakeEntry entry;
  entry.setToStart();
  const FakeEntry before = entry;
  FakeStore store;
  addObservation(entry, store);
  EXPECT_EQ(entry.messages, std::vector<std::string>{"Musisz podać nazwę gwiazdy."});
  EXPECT_EQ(entry.focus, Field::edStarIdentifier);
  expectUntouched(entry, before, store);
}

TEST(AddObservation, FirstFailingCheckSpeaksAlone) {
  struct Case {
    std::vector<std::pair<Field, std::string>> edits;
    const char* message;
    Field focus;
  };
  const char* year = "Musisz podać rok.";
  const char* mag10 = "Musisz podać wartość dziesiętną oddzieloną przecinkiem lub kropką dla wyliczonej jasności.";
  // Checks run in order: year, month, day, hour, minute, second, star, magnitude, first
  // comparison, then the magnitude format. The "<11" case shows the format check runs before any
  // integer conversion. "85" without a separator is refused, and the edPorow1 case shows a blank
  // comparison is reported first. A year of four spaces counts as missing, while month, day and
  // minute are already refused at two spaces.
  const Case cases[] = {
      {{{Field::edYear, ""}}, year, Field::edYear},
      {{{Field::edYear, "    "}}, year, Field::edYear},
      {{{Field::edYear, ""}, {Field::edMonth, ""}, {Field::edStarIdentifier, ""}}, year, Field::edYear},
      {{{Field::edMonth, ""}}, "Musisz podać miesiąc.", Field::edMonth},
      {{{Field::edMonth, "  "}}, "Musisz podać miesiąc.", Field::edMonth},
      {{{Field::edDay, "  "}}, "Musisz podać dzień.", Field::edDay},
      {{{Field::edHour, ""}}, "Musisz podać godzinę.", Field::edHour},
      {{{Field::edMinute, "  "}}, "Musisz podać minutę.", Field::edMinute},
      {{{Field::edSecond, ""}}, "Musisz podać sekundę.", Field::edSecond},
      {{{Field::edSecond, "  "}}, "Musisz podać sekundę.", Field::edSecond},
      {{{Field::edStarIdentifier, ""}, {Field::edMag, ""}}, "Musisz podać nazwę gwiazdy.", Field::edStarIdentifier},
      {{{Field::edMag, ""}, {Field::edPorow1, ""}}, "Musisz podać obliczoną jasność.", Field::edMag},
      {{{Field::edPorow1, ""}, {Field::edMag, "85"}},
       "Musisz podać jasność pierwszej gwiazdy porównania.", Field::edPorow1},
      {{{Field::edMag, "85"}}, mag10, Field::edMag},
      {{{Field::edMag, "<11"}, {Field::edYear, "RRRR"}}, mag10, Field::edMag},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    FakeEntry entry;
    for (const auto& [field, text] : c.edits) entry.texts[field] = text;
    const FakeEntry before = entry;
    FakeStore store;
    addObservation(entry, store);
    EXPECT_EQ(entry.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(entry.focus, c.focus);
    expectUntouched(entry, before, store);
  }
}

TEST(AddObservation, ConversionFailureNamesTheFirstBadTextAndChangesNothing) {
  // A text that passes the presence checks but is not an integer throws Error with that text
  // quoted. No message is shown and focus does not move. The year goes first, and minute before
  // second, as the "mm" case shows. One or two spaces in the year reach this step rather than the
  // missing-year message.
  const std::pair<std::vector<std::pair<Field, std::string>>, const char*> cases[] = {
      {{{Field::edYear, "RRRR"}, {Field::edMonth, "MM"}, {Field::edDay, "DD"}}, "\"RRRR\" is an invalid integer"},
      {{{Field::edYear, " "}}, "\" \" is an invalid integer"},
      {{{Field::edYear, "  "}}, "\"  \" is an invalid integer"},
      {{{Field::edMonth, " "}}, "\" \" is an invalid integer"},
      {{{Field::edDay, "3 "}}, "\"3 \" is an invalid integer"},
      {{{Field::edHour, "$1F"}}, "\"$1F\" is an invalid integer"},
      {{{Field::edMinute, "0x1F"}}, "\"0x1F\" is an invalid integer"},
      {{{Field::edSecond, "ss"}, {Field::edMinute, "mm"}}, "\"mm\" is an invalid integer"},
      {{{Field::edYear, "2147483648"}}, "\"2147483648\" is an invalid integer"},
  };
  for (const auto& [edits, message] : cases) {
    SCOPED_TRACE(message);
    FakeEntry entry;
    for (const auto& [field, text] : edits) entry.texts[field] = text;
    const FakeEntry before = entry;
    FakeStore store;
    try {
      addObservation(entry, store);
      ADD_FAILURE() << "no conversion failure";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
    EXPECT_TRUE(entry.messages.empty());
    EXPECT_EQ(entry.focus, std::nullopt);
    expectUntouched(entry, before, store);
  }
}

TEST(AddObservation, StoredObservationAppendsLinesAndResetsTheEntry) {
  FakeEntry entry;
  entry.texts[Field::edPorow2] = "8.7";
  entry.texts[Field::edMapa] = "2165BBL";
  entry.texts[Field::edKodKomentarza] = "BK";
  entry.texts[Field::edUwagi] = "moon";
  entry.velta = {"edited by hand"};
  FakeStore store;
  addObservation(entry, store);

  EXPECT_TRUE(entry.messages.empty());
  ASSERT_EQ(store.rows.size(), 1u);
  // Magnitude "8,5" is stored as "8.5", while comparisons "8,4" and "8.7" lose their separator and
  // become "84" and "87". 2009-10-23 20:00 UT gives JD 2455128.3333.
  const StoredValues expected{"ABC", "2009-10-23 20:00:00", "2455128.3333", "R LEO", "8.5", "84", "87", "2165BBL", "BK", "moon"};
  EXPECT_EQ(store.rows[0], expected);
  // The AAVSO line is star, JD, magnitude, comment code, both comparisons, chart and notes. The
  // other report gets star, JD, magnitude and AAVSO code after its hand-edited line.
  EXPECT_EQ(entry.aavso, (std::vector<std::string>{"#TYPE=VISUAL", "#OBSCODE=ABC",
                                                   "R LEO,2455128.3333,8.5,BK,84,87,2165BBL,moon"}));
  EXPECT_EQ(entry.velta, (std::vector<std::string>{"edited by hand", "R LEO 2455128.3333 8.5 ABC"}));

  const std::vector<Field> order{Field::edYear, Field::edMonth, Field::edDay, Field::edHour, Field::edMinute,
                                 Field::edSecond, Field::edStarIdentifier, Field::edMag, Field::edPorow1,
                                 Field::edPorow2, Field::edMapa, Field::edKodKomentarza, Field::edUwagi};
  // Every field except edAAVSOcode is reset, in this order, before the focus moves to the year.
  EXPECT_EQ(entry.setOrder, order);
  FakeEntry start;
  start.setToStart();
  EXPECT_EQ(entry.texts, start.texts);
  EXPECT_EQ(entry.texts[Field::edAAVSOcode], "ABC");
  EXPECT_EQ(entry.focus, Field::edYear);
}

TEST(AddObservation, UnusualButConvertibleEntriesAreStored) {
  struct Case {
    std::vector<std::pair<Field, std::string>> edits;
    std::string StoredValues::*column;
    const char* value;
  };
  // Texts go into ut as typed, joined with no range check or trimming. The magnitude separator
  // becomes a dot even when it stands alone. A comparison of "," stores as empty, and an empty
  // AAVSO code is stored too. The member pointer picks which stored column to compare.
  const Case cases[] = {
      {{{Field::edSecond, "00"}}, &StoredValues::ut, "2009-10-23 20:00:00"},
      {{{Field::edMonth, "13"}, {Field::edDay, "0"}, {Field::edHour, "25"}, {Field::edMinute, "-5"}},
       &StoredValues::ut, "2009-13-0 25:-5:00"},
      {{{Field::edDay, " 3"}}, &StoredValues::ut, "2009-10- 3 20:00:00"},
      {{{Field::edDay, "+3"}, {Field::edMonth, "\t10"}}, &StoredValues::ut, "2009-\t10-+3 20:00:00"},
      {{{Field::edMag, ","}}, &StoredValues::mag, "."},
      {{{Field::edMag, "8."}}, &StoredValues::mag, "8."},
      {{{Field::edMag, ",5"}}, &StoredValues::mag, ".5"},
      {{{Field::edAAVSOcode, ""}}, &StoredValues::aavsocode, ""},
      {{{Field::edPorow1, ","}}, &StoredValues::por1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    FakeEntry entry;
    for (const auto& [field, text] : c.edits) entry.texts[field] = text;
    FakeStore store;
    addObservation(entry, store);
    EXPECT_TRUE(entry.messages.empty());
    ASSERT_EQ(store.rows.size(), 1u);
    EXPECT_EQ(store.rows[0].*c.column, c.value);
    EXPECT_EQ(entry.focus, Field::edYear);
  }
  FakeEntry odd;
  odd.texts[Field::edMonth] = "13";
  FakeStore store;
  addObservation(odd, store);
  EXPECT_EQ(store.rows.at(0).jd, "2455220.3333");  // month 13 goes in as it is: 2010-01-23 20:00
}

// The store error propagates unchanged and nothing is touched, so the retry stores exactly one row
// and adds exactly one line to each report.
TEST(AddObservation, FailedStoreChangesNothingAndARetryStoresOnce) {
  FakeEntry entry;
  const FakeEntry before = entry;
  FakeStore store;
  store.failuresLeft = 1;
  try {
    addObservation(entry, store);
    ADD_FAILURE() << "no store failure";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "SQL Error: database is locked");
  }
  EXPECT_EQ(entry.focus, std::nullopt);
  EXPECT_TRUE(entry.messages.empty());
  expectUntouched(entry, before, store);

  addObservation(entry, store);
  EXPECT_EQ(store.rows.size(), 1u);
  EXPECT_EQ(entry.aavso.size(), before.aavso.size() + 1);
  EXPECT_EQ(entry.velta.size(), before.velta.size() + 1);
  EXPECT_EQ(entry.focus, Field::edYear);
}

// This uses the real database on a file that has no table yet, so SQLite's own error text
// surfaces. Once the table exists, the unchanged entry stores one row, and the empty second
// comparison is stored as "na".
TEST(AddObservation, RetryAfterTheTableIsCreatedStoresOneRow) {
  test::TempDir dir;
  const auto file = dir / "obs.db";
  Connection connection;
  connection.setDatabasePath(file.string());
  ObservationDatabase database(connection);
  FakeEntry entry;
  const FakeEntry before = entry;

  try {
    addObservation(entry, database);
    ADD_FAILURE() << "no store failure";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "SQL Error: no such table: obserwacje");
  }
  EXPECT_EQ(entry.texts, before.texts);
  EXPECT_EQ(entry.aavso, before.aavso);
  EXPECT_EQ(entry.velta, before.velta);

  test::createObservationDatabase(file);
  addObservation(entry, database);
  EXPECT_EQ(entry.aavso.size(), before.aavso.size() + 1);
  EXPECT_EQ(entry.velta.size(), before.velta.size() + 1);
  const auto rows = test::queryRows(file, "select aavsocode, ut, jd, starname, por2 from obserwacje");
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"ABC", "2009-10-23 20:00:00", "2455128.3333", "R LEO", "na"}}));
}

} // namespace
