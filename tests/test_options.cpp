/*
 * Checks the options logic through FakeOptions, which holds the code and path fields, collects
 * shown messages and records in log each value pushed to the windows and each close or end
 * request. saveOptions checks the fields, writes the settings file and reads it back. Only after
 * that does it push the code, the report with its second line replaced, and the path to both
 * windows, and then close. cancelOptions writes nothing, and fillOptions fills the two fields from
 * the file.
 */
#include "settings/options.h"
#include "core/error.h"
#include "tests/fake_options.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace nocturo;
using namespace nocturo::test;

namespace {

// An empty report of eight lines, so the second line that a save replaces already exists.
const std::string kEightEmptyLines(8, '\n');

class OptionsTest : public ::testing::Test {
protected:
  TempDir dir;
  std::string settings = (dir / "nocturo.ini").string();
  FakeOptions dialog;

  // The shared dialog starts with that report; tests that build their own FakeOptions set it
  // themselves.
  void SetUp() override { dialog.report = kEightEmptyLines; }
};

// The code is checked before the path, so with both empty only the code message shows. A refusal
// changes no field and creates no file.
TEST_F(OptionsTest, SaveRefusesAnEmptyCodeFirstThenAnEmptyPath) {
  struct Case {
    std::string code, path, message;
  };
  const Case cases[] = {
      {"", "", "Musisz wprowadzć swój AAVSO kod."},
      {"", "/db/obserwacje.sqlite", "Musisz wprowadzć swój AAVSO kod."},
      {"ABC", "", "Musiasz wskazać gdzie jest baza danych \"obserwacje.sqlite\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("code '" + c.code + "' path '" + c.path + "'");
    FakeOptions d;
    d.code = c.code;
    d.path = c.path;
    saveOptions(d, settings);
    EXPECT_EQ(d.messages, std::vector<std::string>{c.message});
    EXPECT_TRUE(d.log.empty()) << "nothing pushed, dialog stays open";
    EXPECT_EQ(d.code, c.code);
    EXPECT_EQ(d.path, c.path);
    EXPECT_FALSE(std::filesystem::exists(settings));
  }
}

// A save with no settings file: the file it creates and what it pushes, in order.
TEST_F(OptionsTest, FirstSaveWritesTheFileThenPushesEverythingAndCloses) {
  struct Case {
    std::string code, path;
    std::string fileCode, filePath;  // as the file holds them
    std::string pushedPath;          // as the settings file gives it back
  };
  // Pushed paths are trimmed and lose their quotes, because they are taken from what the settings
  // file gives back; the file and the field keep the path as typed.
  const Case cases[] = {
      {"ABC", "/home/obs/obserwacje.sqlite", "ABC", "/home/obs/obserwacje.sqlite", "/home/obs/obserwacje.sqlite"},
      // The main window upper-cases the code; the logic passes it on as the field holds it.
      {"abc", "x.sqlite", "abc", "x.sqlite", "x.sqlite"},
      {"ABC", "  /db/o b.sqlite  ", "ABC", "  /db/o b.sqlite  ", "/db/o b.sqlite"},
      {"ABC", "\"C:\\Obs\\obserwacje.sqlite\"", "ABC", "\"C:\\Obs\\obserwacje.sqlite\"", "C:\\Obs\\obserwacje.sqlite"},
      // Blanks are a code: accepted and pushed as they are. The file gives them back as empty, and
      // the rewrites of the later writes carry the values as read back.
      {"   ", "nowhere/missing.sqlite", "", "nowhere/missing.sqlite", "nowhere/missing.sqlite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("code '" + c.code + "' path '" + c.path + "'");
    std::filesystem::remove(settings);
    FakeOptions d;
    d.report = kEightEmptyLines;
    d.code = c.code;
    d.path = c.path;
    saveOptions(d, settings);

    // The file uses CRLF line ends and a blank line between its three sections, and line2 carries
    // the same code as the code key.
    EXPECT_EQ(readFileBytes(settings), "[AAVSOCode]\r\ncode=" + c.fileCode + "\r\n\r\n[AAVSOmemo]\r\nline2=#OBSCODE=" +
                                           c.fileCode + "\r\n\r\n[DATABASE]\r\npath=" + c.filePath + "\r\n");
    // withSecondLine applied to the eight empty lines. It uses the code as typed, so a code of
    // blanks appears here with its blanks.
    const std::string report = "\n#OBSCODE=" + c.code + "\n\n\n\n\n\n\n";
    // Push order: the code, the report, the main window's path, the browser's path, then close.
    EXPECT_EQ(d.log, (std::vector<std::string>{"code " + c.code, "report " + report, "main path " + c.pushedPath,
                                               "browser path " + c.pushedPath, "close"}));
    EXPECT_TRUE(d.messages.empty());
    EXPECT_EQ(d.code, c.code);
    EXPECT_EQ(d.path, c.path) << "the field keeps the path as typed";
  }
}

// Only the code value, line2 and the path value are rewritten. Comments, other keys and the order
// of sections stay, and the two blank lines after the code become one.
TEST_F(OptionsTest, SaveOverAHandMadeFileKeepsEverythingButCodeLine2AndPath) {
  // From line3 to the path: all of it stays as it is.
  const std::string keptLines =
      "line3=#SOFTWARE=Nocturo\r\n"
      "line4=#DELIM=,\r\n"
      "line5=#DATE=JD\r\n"
      "line6=#OBSTYPE=VISUAL\r\n"
      "line7=#NAME,DATE,MAG,COMMENTCODE,COMP1,COMP2,CHART,NOTES\r\n"
      "line8=#\r\n"
      "other=kept\r\n"
      "\r\n"
      "[DATABASE]\r\n"
      "; the observations\r\n";
  writeFileBytes(settings,
                 "[AAVSOCode]\r\n"
                 "code=OLD\r\n"
                 "\r\n\r\n"
                 "[AAVSOmemo]\r\n"
                 "; header of the AAVSO report\r\n"
                 "line1=#TYPE=VISUAL\r\n"
                 "line2=#OBSCODE=OLD\r\n" +
                     keptLines +
                 "path=old.sqlite\r\n");
  dialog.code = "NEW";
  dialog.path = "new.sqlite";
  // The report's second line is replaced whatever it held, and the observation line and the other
  // lines stay.
  dialog.report = "#TYPE=VISUAL\n#OBSCODE=OLD\n#SOFTWARE=Nocturo\nR LEO,2455128.3333,8.5,na,84,na,na,na\n";
  saveOptions(dialog, settings);

  EXPECT_EQ(readFileBytes(settings),
            "[AAVSOCode]\r\n"
            "code=NEW\r\n"
            "\r\n"
            "[AAVSOmemo]\r\n"
            "; header of the AAVSO report\r\n"
            "line1=#TYPE=VISUAL\r\n"
            "line2=#OBSCODE=NEW\r\n" +
                keptLines +
            "path=new.sqlite\r\n");
  EXPECT_EQ(dialog.observerCode, "NEW");
  EXPECT_EQ(dialog.report, "#TYPE=VISUAL\n#OBSCODE=NEW\n#SOFTWARE=Nocturo\nR LEO,2455128.3333,8.5,na,84,na,na,na\n");
  EXPECT_EQ(dialog.mainPath, "new.sqlite");
  EXPECT_EQ(dialog.browserPath, "new.sqlite");
  EXPECT_EQ(dialog.log.back(), "close");
}

// As root a read-only folder does not stop a write, so the failures come from paths instead.
TEST_F(OptionsTest, ASettingsFileThatCannotBeWrittenOrReadPushesNothingAndKeepsTheDialogOpen) {
  // A folder under the settings file's name cannot be read as a file.
  std::filesystem::create_directory(dir / "a-folder.ini");
  const std::string cases[] = {
      (dir / "missing-folder" / "nocturo.ini").string(),  // the write cannot create the file
      (dir / "a-folder.ini").string(),                    // the file cannot be read
  };
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    FakeOptions d;
    d.report = kEightEmptyLines;
    d.code = "ABC";
    d.path = "/db/obserwacje.sqlite";
    // These failures throw Error, and they happen before anything is pushed.
    EXPECT_THROW(saveOptions(d, path), Error);
    EXPECT_TRUE(d.log.empty()) << "nothing pushed, dialog stays open";
    EXPECT_EQ(d.report, kEightEmptyLines);
    EXPECT_EQ(d.code, "ABC");
    EXPECT_EQ(d.path, "/db/obserwacje.sqlite");
  }
  // The write does not create missing folders.
  EXPECT_FALSE(std::filesystem::exists(dir / "missing-folder"));
}

// Cancel ends the program only when the code field is empty, whatever the file holds, and it
// writes nothing to the file.
TEST_F(OptionsTest, CancelEndsTheProgramOnlyWhenTheCodeFieldIsEmpty) {
  writeFileBytes(settings, "[AAVSOCode]\r\ncode=STORED\r\n");
  struct Case {
    std::string code;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"", {"end", "close"}},
      {"CHANGED", {"close"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("code '" + c.code + "'");
    FakeOptions d;
    d.code = c.code;
    d.path = "/db/obserwacje.sqlite";
    cancelOptions(d);
    EXPECT_EQ(d.log, c.log);
    EXPECT_EQ(d.code, c.code);
    EXPECT_EQ(readFileBytes(settings), "[AAVSOCode]\r\ncode=STORED\r\n") << "nothing saved";
  }
}

// A missing file leaves both fields empty. Section and key names match without regard to case, and
// the code value is trimmed. The quotes around the path are removed while the blanks inside them
// stay. An unreadable file throws and leaves the fields as they were.
TEST_F(OptionsTest, CreationFillsBothFieldsFromTheSettingsFile) {
  fillOptions(dialog, settings);
  EXPECT_EQ(dialog.code, "");
  EXPECT_EQ(dialog.path, "");

  writeFileBytes(settings, "[aavsocode]\r\nCODE = abc \r\n[DATABASE]\r\npath=\" /db/o.sqlite \"\r\n");
  fillOptions(dialog, settings);
  EXPECT_EQ(dialog.code, "abc");
  EXPECT_EQ(dialog.path, " /db/o.sqlite ");

  std::filesystem::create_directory(dir / "unreadable.ini");
  EXPECT_THROW(fillOptions(dialog, (dir / "unreadable.ini").string()), Error);
  EXPECT_EQ(dialog.code, "abc");
  EXPECT_EQ(dialog.path, " /db/o.sqlite ");
}

// Line two is replaced, or added after a line break when the text has fewer lines. In every case
// here the new line ends with a line break, and the text after it keeps its own ending. Eight
// empty lines keep their count, with the second becoming the header.
TEST(WithSecondLine, ReplacesTheSecondLineOrAddsIt) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "#OBSCODE=ABC\n"},
      {"only", "only\n#OBSCODE=ABC\n"},
      {"only\n", "only\n#OBSCODE=ABC\n"},
      {"\n", "\n#OBSCODE=ABC\n"},
      {"one\ntwo", "one\n#OBSCODE=ABC\n"},
      {"one\ntwo\n", "one\n#OBSCODE=ABC\n"},
      {"one\n\nthree\n", "one\n#OBSCODE=ABC\nthree\n"},
      {"\n\n\n\n\n\n\n\n", "\n#OBSCODE=ABC\n\n\n\n\n\n\n"},
      {"#TYPE=VISUAL\n#OBSCODE=OLD\nR LEO,1\nR LEO,2", "#TYPE=VISUAL\n#OBSCODE=ABC\nR LEO,1\nR LEO,2"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(withSecondLine(text, "#OBSCODE=ABC"), expected) << text;
}

} // namespace
