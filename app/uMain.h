#pragma once

#include "app/entry.h"
#include "app/main_settings.h"
#include "app/observation_db.h"

#include <QMainWindow>

#include <memory>

class QLineEdit;
class QPlainTextEdit;

namespace Ui {
class TfMain;
}

namespace nocturo {

// The main window: the entry of one observation, the two report texts and the menus that open
// the other windows. It is the entry of the add-observation operation itself.
class TfMain : public QMainWindow, private EntryView, private MainSettingsView {
  Q_OBJECT

public:
  explicit TfMain(QWidget* parent = nullptr);
  ~TfMain() override;

  // Controls that other windows write into.
  QLineEdit* edAAVSOcode() const;
  QLineEdit* edKodKomentarza() const;
  QPlainTextEdit* mAAVSO() const;
  QPlainTextEdit* mVELTA() const;

  // The main window's connection to the observation database.
  Connection& ZConnection1() { return ZConnection1_; }

  // Adds a line as the new last line of a report text, followed by a line end. Line breaks in it
  // go by the fields' rule (oneLine), so it stays one line.
  void appendReportLine(Report report, const std::string& line);

  // Create handler: observer code, AAVSO header lines and database path from the settings file.
  void FormCreate();
  // Show handler: runs each time the window goes from hidden to shown.
  void FormShow();

  // Slots of the controls.
  void BitBtn1Click();
  void bbZapiszAAVSOClick();
  void bbZapiszVELTAClick();
  void edPorow1Exit();
  void edPorow2Exit();
  void edYearChange();
  void Label9Click();
  void ZamknijProgramExecute();
  void MenuItem5Click();
  void MenuItem6Click();
  void ManuOProgramieClick();

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  std::string text(Field field) const override;
  void setText(Field field, const std::string& value) override;
  void appendLine(Report report, const std::string& line) override;
  void giveFocus(Field field) override;
  void showMessage(const std::string& message) override;

  void giveFocusToYear() override;
  void setObserverCode(const std::string& code) override;
  void appendAavsoLine(const std::string& line) override;
  void setDatabasePath(const std::string& path) override;
  void showOptionsDialog() override;

  QLineEdit* edit(Field field) const;
  void saveReport(QPlainTextEdit* memo, const QString& prefix);

  std::unique_ptr<Ui::TfMain> ui;
  Connection ZConnection1_;
};

} // namespace nocturo
