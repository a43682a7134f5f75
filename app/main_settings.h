#pragma once

#include <string>

namespace nocturo {

// What the main window's create and show handlers need of the main window.
class MainSettingsView {
public:
  virtual ~MainSettingsView() = default;
  virtual void giveFocusToYear() = 0;                      // edYear, which selects its text
  virtual void setObserverCode(const std::string&) = 0;    // edAAVSOcode
  virtual void appendAavsoLine(const std::string&) = 0;    // a new last line of mAAVSO
  virtual void setDatabasePath(const std::string&) = 0;    // the main window's connection
  // Shows the options dialog modally; returns at once once the program has been told to end.
  virtual void showOptionsDialog() = 0;
};

// Main window creation: the observer code, the eight AAVSO header lines (line1..line8, empty lines
// for missing keys) and the database path, read through one settings object. A read error
// propagates having set nothing.
void loadMainSettings(MainSettingsView& view, const std::string& settingsPath);

// Main window showing: focus on the year field; the options dialog when the stored code is empty,
// and again when the path, read through a settings object made after that dialog, is empty.
void askForMissingSettings(MainSettingsView& view, const std::string& settingsPath);

} // namespace nocturo
