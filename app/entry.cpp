/*
 * Checks the main window's entry and records one observation from it. addObservation runs the
 * checks in table order and stops at the first refusal, showing its message and focusing its
 * field. Otherwise it reads the texts through EntryView, converts the six date and time texts, and
 * computes the values with observationValues. It then stores the row, appends the AAVSO and VELTA
 * report lines, and resets the fields.
 */
#include "app/entry.h"
#include "app/observation_db.h"
#include "core/error.h"

#include <array>
#include <limits>
#include <utility>

namespace nocturo {

namespace {

// One refusal rule: the field whose text is tested, the test that refuses it, and the message
// shown when it does.
struct Check {
  Field field;
  bool (*refuses)(const std::string&);
  const char* message;
};

// The year field counts as empty with nothing or four blanks, the other date and time fields with
// nothing or two.
bool emptyOrFourBlanks(const std::string& s) { return s.empty() || s == "    "; }
bool emptyOrTwoBlanks(const std::string& s) { return s.empty() || s == "  "; }
bool empty(const std::string& s) { return s.empty(); }
// Refuses a text holding neither a comma nor a period, e.g. "12", but not "12.3" or "12,3".
bool noDecimalSeparator(const std::string& s) { return s.find_first_of(",.") == std::string::npos; }

// Checked in this order, so the first failing field decides the message. edMag appears twice, so
// an empty magnitude gets the emptiness message, not the separator one.
const std::array<Check, 10> kChecks{{
    {Field::edYear, emptyOrFourBlanks, "Musisz podać rok."},
    {Field::edMonth, emptyOrTwoBlanks, "Musisz podać miesiąc."},
    {Field::edDay, emptyOrTwoBlanks, "Musisz podać dzień."},
    {Field::edHour, emptyOrTwoBlanks, "Musisz podać godzinę."},
    {Field::edMinute, emptyOrTwoBlanks, "Musisz podać minutę."},
    {Field::edSecond, emptyOrTwoBlanks, "Musisz podać sekundę."},
    {Field::edStarIdentifier, empty, "Musisz podać nazwę gwiazdy."},
    {Field::edMag, empty, "Musisz podać obliczoną jasność."},
    {Field::edPorow1, empty, "Musisz podać jasność pierwszej gwiazdy porównania."},
    {Field::edMag, noDecimalSeparator,
     "Musisz podać wartość dziesiętną oddzieloną przecinkiem lub kropką dla wyliczonej jasności."},
}};

// A failed conversion throws, quoting the text: "ab" gives "\"ab\" is an invalid integer".
std::int32_t convert(const std::string& text) {
  if (const auto value = toInt32(text)) return *value;
  throw Error("\"" + text + "\" is an invalid integer");
}

// What the entry holds after a stored observation, in the order the fields are set.
const std::array<std::pair<Field, const char*>, 13> kReset{{
    {Field::edYear, "RRRR"},
    {Field::edMonth, "MM"},
    {Field::edDay, "DD"},
    {Field::edHour, "gg"},
    {Field::edMinute, "mm"},
    {Field::edSecond, "00"},
    {Field::edStarIdentifier, ""},
    {Field::edMag, ""},
    {Field::edPorow1, ""},
    {Field::edPorow2, ""},
    {Field::edMapa, ""},
    {Field::edKodKomentarza, ""},
    {Field::edUwagi, ""},
}};

} // namespace

// Leading blanks and tabs are skipped, trailing ones refused: " -12" gives -12, "12 " and "-" give
// nothing.
std::optional<std::int32_t> toInt32(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // A text of only blanks, or of blanks and a sign, has no digits and is refused.
  if (i == text.size()) return std::nullopt;
  // Magnitude limit: one more for the negative side so that the lowest 32-bit number converts.
  const std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + (negative ? 1 : 0);
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Checked after each digit, so value stays far within 64 bits. "2147483648" is refused;
    // "-2147483648" converts.
    if (value > limit) return std::nullopt;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

void addObservation(EntryView& entry, ObservationStore& store) {
  // A refusal returns before any conversion, store or reset, so the entry keeps what was typed.
  for (const Check& check : kChecks) {
    if (check.refuses(entry.text(check.field))) {
      entry.showMessage(check.message);
      entry.giveFocus(check.field);
      return;
    }
  }

  ObservationInput in;
  in.year = entry.text(Field::edYear);
  in.month = entry.text(Field::edMonth);
  in.day = entry.text(Field::edDay);
  in.hour = entry.text(Field::edHour);
  in.minute = entry.text(Field::edMinute);
  in.second = entry.text(Field::edSecond);

  // A conversion that throws leaves nothing stored, no report line added and no field reset.
  DateTimeNumbers t;
  t.year = convert(in.year);
  t.month = convert(in.month);
  t.day = convert(in.day);
  t.hour = convert(in.hour);
  t.minute = convert(in.minute);
  t.second = convert(in.second);

  in.star = entry.text(Field::edStarIdentifier);
  in.mag = entry.text(Field::edMag);
  in.porow1 = entry.text(Field::edPorow1);
  in.porow2 = entry.text(Field::edPorow2);
  in.mapa = entry.text(Field::edMapa);
  in.kodKomentarza = entry.text(Field::edKodKomentarza);
  in.uwagi = entry.text(Field::edUwagi);
  // The observer code is neither checked nor reset.
  in.observerCode = entry.text(Field::edAAVSOcode);

  const ObservationValues values = observationValues(in, t);

  // The lines go into the reports only once the row is stored, so that a failed store followed by
  // a successful retry does not leave the observation twice in either report.
  store.insertObservation(values.stored);
  entry.appendLine(Report::mAAVSO, values.aavsoLine);
  entry.appendLine(Report::mVELTA, values.veltaLine);

  // kReset has no entry for edAAVSOcode, so the observer code stays for the next observation.
  for (const auto& [field, text] : kReset) entry.setText(field, text);
  entry.giveFocus(Field::edYear);
}

} // namespace nocturo
