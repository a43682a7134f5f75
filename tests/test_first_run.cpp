/*
 * Tests for the first start of the program, checking how the options dialog is asked for and what
 * the main window ends up holding. FakeProgram stands in for the main window and records each call
 * into mainLog, and each showing of the options dialog runs the next scripted answer. start()
 * calls loadMainSettings, fillOptions and askForMissingSettings, in that order, against one
 * settings path. The tests count the dialogs that open for a missing or blank code or path, check
 * what an unreadable file leaves untouched, and run the shell script that prepares settings. They
 * then check that the first report it leads to passes aavsoVisualFaults.
 */
#include "app/main_settings.h"
#include "app/observation.h"
#include "app/report_file.h"
#include "core/error.h"
#include "settings/options.h"
#include "settings/program_settings.h"
#include "tests/fake_options.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

// posix_spawnp below hands this environment to bash, so the script runs with the test's PATH and
// variables.
extern char** environ;

using namespace nocturo;
using namespace nocturo::test;

namespace {

// The main window and the options dialog over plain strings. Each showing of the dialog runs the
// next scripted answer through the real dialog logic, which pushes into this main window.
class FakeProgram : public MainSettingsView {
public:
  using Answer = std::function<void(FakeProgram&)>;

  // settings is only the path; each load, fill, save and ask reads or writes the file again
  // through it.
  explicit FakeProgram(std::string settingsPath) : settings(std::move(settingsPath)) {}

  std::string settings;
  FakeOptions dialog;  // its pushes stand for the main window's code, report text and connection
  std::vector<std::string> mainLog;
  // Consumed front first, one per showing; when it is empty and a dialog still opens, the test
  // fails there.
  std::deque<Answer> answers;
  int dialogsShown = 0;
  // dialogCalls counts every request, even after the dialog has ended; dialogsShown counts only
  // those that ran an answer.
  int dialogCalls = 0;

  void giveFocusToYear() override { mainLog.push_back("focus edYear"); }
  void setObserverCode(const std::string& c) override {
    dialog.observerCode = c;
    mainLog.push_back("code " + c);
  }
  void appendAavsoLine(const std::string& line) override { dialog.report += line + "\n"; }
  void setDatabasePath(const std::string& p) override {
    dialog.mainPath = p;
    mainLog.push_back("path " + p);
  }
  void showOptionsDialog() override {
    ++dialogCalls;
    // Once dialog.ended is set, a later request opens nothing. The rows marked ends, where Anuluj
    // leaves the code empty, expect exactly one or two showings for this reason.
    if (dialog.ended) return;
    ++dialogsShown;
    mainLog.push_back("dialog");
    if (answers.empty()) {
      ADD_FAILURE() << "an options dialog nobody expected";
      return;
    }
    // The answer is taken off the queue before it runs, so any showing it leads to gets the next
    // answer, not this one.
    Answer answer = std::move(answers.front());
    answers.pop_front();
    answer(*this);
  }

  // Start-up: the main window and the options dialog are created, then the main window is shown.
  void start() {
    // The order is relied on: loading pushes "code …" and "path …" into mainLog before
    // askForMissingSettings pushes "focus edYear", which the tests read at index 2.
    loadMainSettings(*this, settings);
    fillOptions(dialog, settings);
    askForMissingSettings(*this, settings);
  }
};

// Fills both fields and writes them through saveOptions, as pressing save would.
FakeProgram::Answer save(std::string code, std::string path) {
  return [=](FakeProgram& p) {
    p.dialog.code = code;
    p.dialog.path = path;
    saveOptions(p.dialog, p.settings);
  };
}
// Sets the code and then leaves through cancelOptions, so nothing is saved.
FakeProgram::Answer cancel(std::string code) {
  return [=](FakeProgram& p) {
    p.dialog.code = code;
    cancelOptions(p.dialog);
  };
}
// Only types the code and calls neither save nor cancel, like closing the window by its box.
FakeProgram::Answer closeBox(std::string code) {
  return [=](FakeProgram& p) { p.dialog.code = code; };
}

// dialogs is the number of showings expected, and ends is the expected final value of
// dialog.ended.
struct Row {
  const char* name;
  std::optional<std::string> file;  // the settings file when the main window is shown
  std::vector<FakeProgram::Answer> answers;
  int dialogs;
  bool ends = false;
};

TEST(FirstRun, TheOptionsDialogOpensForAMissingCodeAndThenForAMissingPath) {
  const std::string both = "[AAVSOCode]\r\ncode=ABC\r\n[DATABASE]\r\npath=/db/o.sqlite\r\n";
  const std::string codeOnly = "[AAVSOCode]\r\ncode=ABC\r\n";
  const std::string pathOnly = "[DATABASE]\r\npath=/db/o.sqlite\r\n";
  // Every blank save asks again. For example, "code missing, a path of blanks saved" needs a
  // second showing, answered by cancel, so it expects 2.
  const Row rows[] = {
      {"both set", both, {}, 0},
      {"blanks count as missing", "[AAVSOCode]\r\ncode=   \r\n[DATABASE]\r\npath=/db/o.sqlite\r\n",
       {cancel("ABC")}, 1},
      {"code missing, left without saving", pathOnly, {cancel("ABC")}, 1},
      {"code missing, closed by the close box", pathOnly, {closeBox("")}, 1},
      {"code missing, a path saved", pathOnly, {save("ABC", "/db/new.sqlite")}, 1},
      {"code missing, a path of blanks saved", pathOnly, {save("ABC", "   "), cancel("ABC")}, 2},
      {"path missing, cancelled", codeOnly, {cancel("ABC")}, 1},
      {"path missing, a path saved", codeOnly, {save("ABC", "/db/o.sqlite")}, 1},
      {"path missing, a path of blanks saved", codeOnly, {save("ABC", "  ")}, 1},
      {"no file, a path saved", std::nullopt, {save("ABC", "/db/o.sqlite")}, 1},
      {"no file, left with Anuluj", std::nullopt, {cancel("ABC"), cancel("ABC")}, 2},
      {"no file, closed after typing a code", std::nullopt, {closeBox("ABC"), closeBox("ABC")}, 2},
      {"no file, a path of blanks saved", std::nullopt, {save("ABC", " "), save("ABC", "/db/o.sqlite")}, 2},
      {"no file, Anuluj with an empty code", std::nullopt, {cancel("")}, 1, true},
      {"path missing, Anuluj with the code emptied", codeOnly, {cancel("")}, 1, true},
      {"no file, a blank path saved, then Anuluj with an empty code", std::nullopt, {save("ABC", " "), cancel("")}, 2,
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    FakeProgram program((dir / "nocturo.ini").string());
    if (row.file) writeFileBytes(dir / "nocturo.ini", *row.file);
    program.answers.assign(row.answers.begin(), row.answers.end());

    program.start();

    EXPECT_EQ(program.dialogsShown, row.dialogs);
    // Left-over answers mean fewer dialogs opened than scripted.
    EXPECT_TRUE(program.answers.empty()) << "every scripted dialog came";
    EXPECT_EQ(program.dialog.ended, row.ends);
    // mainLog[0] and [1] are the code and path pushes from loading, so index 2 shows that focus
    // comes before any "dialog".
    EXPECT_EQ(program.mainLog.at(2), "focus edYear") << "the focus goes first, before any dialog";
  }
}

TEST(FirstRun, AFirstRunSaveLeavesTheMainWindowReady) {
  TempDir dir;
  FakeProgram program((dir / "nocturo.ini").string());
  program.answers.push_back(save("ABC", "/db/o.sqlite"));
  program.start();

  EXPECT_EQ(program.dialogsShown, 1);
  EXPECT_EQ(program.dialog.observerCode, "ABC");
  EXPECT_EQ(program.dialog.report, "\n#OBSCODE=ABC\n\n\n\n\n\n\n");
  EXPECT_EQ(program.dialog.mainPath, "/db/o.sqlite");
  EXPECT_EQ(program.dialog.browserPath, "/db/o.sqlite");
}

// Members are initialised in the order they are declared: dir first, then settings built from it,
// then main built from settings.
class MainSettingsTest : public ::testing::Test {
protected:
  TempDir dir;
  std::string settings = (dir / "nocturo.ini").string();
  FakeProgram main{settings};
};

TEST_F(MainSettingsTest, CreationReadsCodeTheEightHeaderLinesAndPath) {
  struct Case {
    const char* name;
    std::optional<std::string> file;
    std::string code, report, path;
  };
  // A line9 key is ignored because only eight header lines are read. Values of only blanks read as
  // empty.
  const Case cases[] = {
      {"no file", std::nullopt, "", "\n\n\n\n\n\n\n\n", ""},
      {"line1 and line3 only", "[AAVSOmemo]\r\nline1=#TYPE=VISUAL\r\nline3=#SOFTWARE=Nocturo\r\n", "",
       "#TYPE=VISUAL\n\n#SOFTWARE=Nocturo\n\n\n\n\n\n", ""},
      {"all of it, the code in lower case",
       "[AAVSOCode]\r\ncode=abc\r\n[AAVSOmemo]\r\nline1=1\r\nline2=#OBSCODE=abc\r\nline3=3\r\nline4=4\r\n"
       "line5=5\r\nline6=6\r\nline7=7\r\nline8=8\r\nline9=9\r\n[DATABASE]\r\npath=/db/o.sqlite\r\n",
       "abc", "1\n#OBSCODE=abc\n3\n4\n5\n6\n7\n8\n", "/db/o.sqlite"},
      {"empty and blank values", "[AAVSOCode]\r\ncode=\r\n[AAVSOmemo]\r\nline1=   \r\n[DATABASE]\r\npath= \r\n", "",
       "\n\n\n\n\n\n\n\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(settings);
    if (c.file) writeFileBytes(settings, *c.file);
    FakeProgram program(settings);
    loadMainSettings(program, settings);
    EXPECT_EQ(program.dialog.observerCode, c.code);
    EXPECT_EQ(program.dialog.report, c.report);
    EXPECT_EQ(program.dialog.mainPath, c.path);
    // Loading alone pushes just code and path, without focus or a dialog.
    EXPECT_EQ(program.mainLog, (std::vector<std::string>{"code " + c.code, "path " + c.path}));
  }
}

TEST_F(MainSettingsTest, AnUnreadableSettingsFileSetsNothingAndOpensNoDialog) {
  // A folder standing where the file should be makes reading it fail.
  std::filesystem::create_directory(settings);
  EXPECT_THROW(loadMainSettings(main, settings), Error);
  EXPECT_TRUE(main.mainLog.empty());
  EXPECT_EQ(main.dialog.report, "");

  // The focus still goes to the year field before the failed read throws, and no dialog is
  // requested.
  EXPECT_THROW(askForMissingSettings(main, settings), Error);
  EXPECT_EQ(main.mainLog, std::vector<std::string>{"focus edYear"});
  EXPECT_EQ(main.dialogCalls, 0);
}

// What scripts/run.sh does before the first start: prepares the settings file beside the executable.
void prepareSettings(const std::filesystem::path& settings, const std::filesystem::path& database) {
  const std::string script = NOCTURO_SCRIPTS "/prepare_settings.sh";
  char* const argv[] = {const_cast<char*>("bash"), const_cast<char*>(script.c_str()),
                        const_cast<char*>(settings.c_str()), const_cast<char*>(database.c_str()), nullptr};
  pid_t child = 0;
  // bash is looked up in PATH, and the script gets the settings and database paths as its
  // arguments.
  ASSERT_EQ(::posix_spawnp(&child, "bash", nullptr, nullptr, argv, environ), 0);
  int status = 0;
  // A wait interrupted by a signal is retried, so the child's real status is the one checked.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// The faults a reader of the AAVSO Visual File Format finds in a saved report: the parameters TYPE,
// OBSCODE, SOFTWARE, DELIM, DATE and OBSTYPE come before the observations, each with a value the format
// knows; every other line is a comment ("#" first) or an observation of eight fields.
std::vector<std::string> aavsoVisualFaults(const std::string& fileBytes) {
  // An empty list of values accepts any non-empty value.
  const std::map<std::string, std::vector<std::string>> known = {
      {"TYPE", {"Visual"}}, {"OBSCODE", {}}, {"SOFTWARE", {}},
      {"DELIM", {}},        {"DATE", {"JD", "EXCEL"}}, {"OBSTYPE", {"Visual", "PTG"}}};
  std::vector<std::string> faults;
  std::map<std::string, std::string> parameters;
  bool observations = false;
  std::istringstream lines(fileBytes);
  for (std::string line; std::getline(lines, line);) {
    // getline drops the LF, so a CR LF line still ends in '\r'; a last line with no line end at
    // all is flagged too.
    if (line.empty() || line.back() != '\r') faults.push_back("a line not ended by CR LF: " + line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
      faults.push_back("an empty line");
    } else if (line[0] == '#') {
      const auto equals = line.find('=');
      // A "#" line whose name is not a known parameter is a comment and is skipped.
      if (equals == std::string::npos || !known.contains(line.substr(1, equals - 1))) continue;
      if (observations) faults.push_back("a parameter after the observations: " + line);
      parameters[line.substr(1, equals - 1)] = line.substr(equals + 1);
    } else {
      observations = true;
      // With no DELIM the delimiter is empty, fields stays 1 and every observation is flagged.
      // With "," the line "a,b,c,d,e,f,g,h" holds seven delimiters, giving 8 fields.
      const std::string& delimiter = parameters["DELIM"];
      std::size_t fields = 1;
      for (std::size_t at = 0; !delimiter.empty() && (at = line.find(delimiter, at)) != std::string::npos;
           at += delimiter.size())
        ++fields;
      if (fields != 8) faults.push_back("an observation of " + std::to_string(fields) + " fields: " + line);
    }
  }
  for (const auto& [name, values] : known) {
    // A parameter that never appeared reads as empty and is reported as "#NAME=".
    const std::string& value = parameters[name];
    if (value.empty() || (!values.empty() && std::find(values.begin(), values.end(), value) == values.end()))
      faults.push_back("#" + name + "=" + value);
  }
  if (!observations) faults.push_back("no observation");
  return faults;
}

// A newcomer's first start on the settings that scripts/run.sh prepares, in a folder whose name is not
// UTF-8 (Latin-2 "łódź"): the options dialog asks only for the code, with the database already filled
// in, and the first report saved is one a reader of the AAVSO format takes.
TEST(PreparedSettings, TheFirstStartAsksOnlyForTheCodeAndTheFirstReportIsValid) {
  TempDir dir;
  const std::filesystem::path folder = dir / "\xB3\xF3" "d\xBC";
  std::filesystem::create_directory(folder);
  const std::filesystem::path database = folder / "obserwacje.sqlite";
  const std::string settings = (dir / "nocturo.ini").string();
  prepareSettings(settings, database);

  FakeProgram program(settings);
  // The prepared file leaves the code empty, so the dialog must come up with no code while the
  // database is already set.
  program.answers.push_back([](FakeProgram& p) {
    EXPECT_EQ(p.dialog.code, "");
    p.dialog.code = "KPA";
    saveOptions(p.dialog, p.settings);
  });
  program.start();
  EXPECT_EQ(program.dialogsShown, 1);
  EXPECT_EQ(program.dialog.mainPath, database.string());
  EXPECT_EQ(program.dialog.browserPath, database.string());
  // Reads the file again, so the path is checked as it was saved, not only as it was pushed to the
  // window.
  EXPECT_EQ(databasePath(SettingsFile(settings)), database.string());

  ObservationInput entry{.year = "2026", .month = "3", .day = "14", .hour = "21", .minute = "5", .second = "30",
                         .star = "SS CYG", .mag = "8,5", .porow1 = "84", .porow2 = "", .mapa = "",
                         .kodKomentarza = "", .uwagi = "", .observerCode = "KPA"};
  // The observation line goes through the same append the main window uses, after the header that
  // the save wrote.
  program.appendAavsoLine(observationValues(entry, {2026, 3, 14, 21, 5, 30}).aavsoLine);
  const std::string file = reportFileBytes(program.dialog.report);
  EXPECT_EQ(aavsoVisualFaults(file), std::vector<std::string>{});
  EXPECT_TRUE(file.starts_with("#TYPE=Visual\r\n#OBSCODE=KPA\r\n#SOFTWARE=Nocturo ")) << file;
}

TEST(PreparedSettings, WhatIsThereAlreadyIsLeftAsItIs) {
  TempDir dir;
  const std::filesystem::path settings = dir / "nocturo.ini";
  // Line ends of LF alone must survive byte for byte, which shows the script does not rewrite an
  // existing file.
  writeFileBytes(settings, "[AAVSOCode]\ncode=abc\n");
  prepareSettings(settings, "/db/obserwacje.sqlite");
  EXPECT_EQ(readFileBytes(settings), "[AAVSOCode]\ncode=abc\n");

  std::filesystem::remove(settings);
  // The link points at a file that does not exist; the script must neither write through it nor
  // replace it.
  std::filesystem::create_symlink(dir / "elsewhere.ini", settings);
  prepareSettings(settings, "/db/obserwacje.sqlite");
  EXPECT_TRUE(std::filesystem::is_symlink(settings));
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere.ini"));
  EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"nocturo.ini"}));
}

// A path is one line in the settings file: one with a line break in it is left for the dialog to ask.
TEST(PreparedSettings, ADatabasePathWithALineBreakIsLeftOut) {
  TempDir dir;
  const std::string settings = (dir / "nocturo.ini").string();
  // The line break would split the path across two lines of the file, so the database stays unset
  // while the header is still written.
  prepareSettings(settings, "/db/two\nlines/obserwacje.sqlite");
  const SettingsFile prepared(settings);
  EXPECT_EQ(databasePath(prepared), "");
  EXPECT_EQ(aavsoHeaderLine(prepared, 1), "#TYPE=Visual");
}

} // namespace
