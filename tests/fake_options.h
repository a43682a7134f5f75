#pragma once

#include "settings/options.h"

#include <string>
#include <vector>

namespace nocturo::test {

// The options dialog and the windows a save writes into, over plain strings. Every push, close and
// end of the program is logged in order.
class FakeOptions : public OptionsView {
public:
  std::string code;  // the dialog's fields
  std::string path;
  std::vector<std::string> messages;
  std::vector<std::string> log;

  std::string observerCode;  // what the other windows hold
  std::string report;
  std::string mainPath;
  std::string browserPath;
  bool ended = false;

  std::string text(OptionsField f) const override { return f == OptionsField::edKodAAVSO ? code : path; }
  void setText(OptionsField f, const std::string& t) override { (f == OptionsField::edKodAAVSO ? code : path) = t; }
  void showMessage(const std::string& m) override { messages.push_back(m); }
  void close() override { log.push_back("close"); }
  void endProgram() override {
    ended = true;
    log.push_back("end");
  }
  void setObserverCode(const std::string& c) override {
    observerCode = c;
    log.push_back("code " + c);
  }
  std::string aavsoReportText() const override { return report; }
  void setAavsoReportText(const std::string& t) override {
    report = t;
    log.push_back("report " + t);
  }
  void setMainDatabasePath(const std::string& p) override {
    mainPath = p;
    log.push_back("main path " + p);
  }
  void setBrowserDatabasePath(const std::string& p) override {
    browserPath = p;
    log.push_back("browser path " + p);
  }
};

} // namespace nocturo::test
