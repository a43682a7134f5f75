#pragma once

#include "app/observation.h"

#include <optional>
#include <string>
#include <string_view>

namespace nocturo {

class ObservationStore;

// The entry fields of the main window, named after their controls.
enum class Field {
  edYear, edMonth, edDay, edHour, edMinute, edSecond,
  edStarIdentifier, edMag, edPorow1, edPorow2, edMapa, edKodKomentarza, edUwagi,
  edAAVSOcode,
};

enum class Report { mAAVSO, mVELTA };

// What adding an observation needs of the main window. The window implements it over its real
// controls; tests implement it over plain strings.
class EntryView {
public:
  virtual ~EntryView() = default;
  virtual std::string text(Field) const = 0;  // UTF-8
  virtual void setText(Field, const std::string&) = 0;
  virtual void appendLine(Report, const std::string&) = 0;
  virtual void giveFocus(Field) = 0;
  virtual void showMessage(const std::string&) = 0;  // modal, one button
};

// Converts a date or time text: blanks or tabs, an optional sign, decimal digits, nothing else,
// within signed 32 bits. Returns nothing when the text does not convert.
std::optional<std::int32_t> toInt32(std::string_view text);

// The add-observation operation ("Dodaj obserwację"). Refusals show their Polish message and
// move the focus; a text that does not convert and a failed store throw nocturo::Error.
// The report lines are appended only after the store has succeeded.
void addObservation(EntryView& entry, ObservationStore& store);

} // namespace nocturo
