/*
 * Drives the options dialog through an OptionsView. Saving validates, then writes code, second
 * header line and path through one settings object before updating the other windows;
 * withSecondLine splices the new header into the report text.
 */
#include "settings/options.h"

#include "settings/program_settings.h"

namespace nocturo {

void fillOptions(OptionsView& view, const std::string& settingsPath) {
  const SettingsFile settings(settingsPath);
  const std::string code = observerCode(settings);
  const std::string path = databasePath(settings);
  view.setText(OptionsField::edKodAAVSO, code);
  view.setText(OptionsField::FileNameEdit1, path);
}

void saveOptions(OptionsView& view, const std::string& settingsPath) {
  const std::string code = view.text(OptionsField::edKodAAVSO);
  if (code.empty()) {
    view.showMessage(std::string(kMissingCodeMessage));
    return;
  }
  const std::string path = view.text(OptionsField::FileNameEdit1);
  if (path.empty()) {
    view.showMessage(std::string(kMissingPathMessage));
    return;
  }

  const std::string headerLine = "#OBSCODE=" + code;
  {
    // Each write renders the file from this object's held bytes and then holds the result, so
    // later writes keep the earlier ones.
    SettingsFile settings(settingsPath);
    writeObserverCode(settings, code);
    writeAavsoHeaderLine(settings, 2, headerLine);
    writeDatabasePath(settings, path);

    view.setObserverCode(code);
    view.setAavsoReportText(withSecondLine(view.aavsoReportText(), headerLine));
    // The windows get the path as the settings file now gives it, read back after the write.
    view.setMainDatabasePath(databasePath(settings));
    view.setBrowserDatabasePath(databasePath(settings));
  }
  view.close();
}

void cancelOptions(OptionsView& view) {
  if (view.text(OptionsField::edKodAAVSO).empty()) view.endProgram();
  view.close();
}

std::string withSecondLine(std::string_view text, std::string_view line) {
  if (text.empty()) return std::string(line) + "\n";
  const size_t firstEnd = text.find('\n');
  if (firstEnd == std::string_view::npos) return std::string(text) + "\n" + std::string(line) + "\n";
  const size_t secondStart = firstEnd + 1;
  if (secondStart == text.size()) return std::string(text) + std::string(line) + "\n";
  const size_t secondEnd = text.find('\n', secondStart);
  std::string result(text.substr(0, secondStart));
  result += line;
  if (secondEnd == std::string_view::npos) return result + "\n";
  // Keeping from secondEnd keeps the old second line's "\n" and all after it: "A\nB\nC" with "X"
  // gives "A\nX\nC".
  result += text.substr(secondEnd);
  return result;
}

} // namespace nocturo
