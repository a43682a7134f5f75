#pragma once

#include <string>
#include <string_view>

namespace nocturo {

// The two fields of the options dialog, named after their controls.
enum class OptionsField { edKodAAVSO, FileNameEdit1 };

// What the options dialog needs of its window and of the windows a save writes into. The window
// implements it over its controls and the other windows; tests implement it over plain strings.
class OptionsView {
public:
  virtual ~OptionsView() = default;
  virtual std::string text(OptionsField) const = 0;  // UTF-8
  virtual void setText(OptionsField, const std::string&) = 0;
  virtual void showMessage(const std::string&) = 0;  // modal, one button
  virtual void close() = 0;                          // hides the dialog, ending its modal showing
  virtual void endProgram() = 0;

  virtual void setObserverCode(const std::string&) = 0;  // the main window's edAAVSOcode
  virtual std::string aavsoReportText() const = 0;       // the main window's mAAVSO, lines ended by "\n"
  virtual void setAavsoReportText(const std::string&) = 0;
  virtual void setMainDatabasePath(const std::string&) = 0;
  virtual void setBrowserDatabasePath(const std::string&) = 0;
};

inline constexpr std::string_view kMissingCodeMessage = "Musisz wprowadzć swój AAVSO kod.";
inline constexpr std::string_view kMissingPathMessage =
    "Musiasz wskazać gdzie jest baza danych \"obserwacje.sqlite\"";

// Fills both fields from the settings file (dialog creation). A read error propagates with
// both fields untouched.
void fillOptions(OptionsView& view, const std::string& settingsPath);

// "Zapisz": refuses an empty code, then an empty path; otherwise writes code, line2 and path and,
// only once all three are on disk, pushes them into the other windows and closes the dialog.
// A settings error propagates; nothing has been pushed then and the dialog stays open.
void saveOptions(OptionsView& view, const std::string& settingsPath);

// "Anuluj": closes the dialog, and ends the program first when the code field is empty.
void cancelOptions(OptionsView& view);

// The report text with line as its second line: it replaces the second line when there are two or
// more, follows a single line, or stands alone in an empty text. Lines end with "\n"; a last line
// without one counts as a line. The new line always ends with "\n", also in place of such a last line.
std::string withSecondLine(std::string_view text, std::string_view line);

} // namespace nocturo
