/*
 * Checks SettingsFile, which reads and writes text files of bracketed sections and key=value
 * lines, through settingsPathFor, the constructor, readString and writeString. Each test builds
 * its file in a TempDir with writeFileBytes and compares the exact bytes afterwards with
 * readFileBytes. These comparisons pin down the CRLF line ends, the blank line between sections
 * and where a new key lands. The tests show three things: an object answers from what it read at
 * construction plus its own writes, a failed write throws an Error naming the file and leaves the
 * old bytes, and hand-made lines survive a rewrite. Tests that need permission bits or
 * process-wide limits run in a forked child or as an unprivileged user.
 */
#include "settings/settings_file.h"
#include "core/error.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using nocturo::Error;
using nocturo::SettingsFile;
using nocturo::settingsPathFor;
using nocturo::test::asUnprivilegedUser;
using nocturo::test::readFileBytes;
using nocturo::test::TempDir;
using nocturo::test::writeFileBytes;

namespace {

// Passed as readString's default, so that a missing key can be told apart from a key that is
// present with an empty value.
const std::string kAbsent = "<absent>";

// What the options dialog's save does.
void saveOptions(SettingsFile& settings, const std::string& code, const std::string& path) {
  // On a fresh file the sections appear in the order of their first write, which is the order the
  // exact-bytes check in FirstSaveWritesExactlyTheEightLines expects.
  settings.writeString("AAVSOCode", "code", code);
  // This value itself contains '=', so it reads back whole only if a line is split at its first
  // '='.
  settings.writeString("AAVSOmemo", "line2", "#OBSCODE=" + code);
  settings.writeString("DATABASE", "path", path);
}

// Returns the message so the caller can check more of it. When nothing is thrown it records a
// failure and returns an empty string. An exception of another type is not caught here and reaches
// the test.
std::string expectThrowsNamingFile(const std::function<void()>& action, const std::string& path) {
  try {
    action();
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    return e.what();
  }
  ADD_FAILURE() << "no error";
  return {};
}

} // namespace

TEST(SettingsPath, ExtensionOfTheFileNameBecomesIni) {
  // Only the extension of the last path component is replaced, and '/', '\\' and ':' all end a
  // component. So "/a/b.c.d" loses only ".d", and "C:x.y:obs" keeps "x.y" because no dot follows
  // its last colon. A trailing dot as in "nocturo." gives "nocturo.ini", and the empty name gives
  // ".ini".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/opt/my.app/nocturo", "/opt/my.app/nocturo.ini"},
      {"/opt/my.app/nocturo.bin", "/opt/my.app/nocturo.ini"},
      {"/usr/bin/nocturo", "/usr/bin/nocturo.ini"},
      {"D:\\Obs\\obs.exe", "D:\\Obs\\obs.ini"},
      {"D:\\My.Obs\\obs", "D:\\My.Obs\\obs.ini"},
      {"D:obs.exe", "D:obs.ini"},
      {"C:x.y", "C:x.ini"},
      {"C:x.y:obs", "C:x.y:obs.ini"},
      {"/a/b.c.d", "/a/b.c.ini"},
      {"/a/nocturo.", "/a/nocturo.ini"},
      {"nocturo", "nocturo.ini"},
      {"", ".ini"},
  };
  for (const auto& [executable, expected] : cases) EXPECT_EQ(settingsPathFor(executable), expected) << executable;
}

// A missing file, even one under a missing folder, is not an error: reads fall back to their
// defaults.
TEST(SettingsFile, MissingFileReadsDefaultsAndIsNotCreated) {
  TempDir dir;
  const auto path = (dir / "nocturo.ini").string();
  {
    SettingsFile settings(path);
    EXPECT_EQ(settings.path(), path);
    EXPECT_EQ(settings.readString("AAVSOCode", "code", ""), "");
    EXPECT_EQ(settings.readString("DATABASE", "path", "x"), "x");
  }
  // Checked after the object is destroyed, so a file created on destruction would also fail this.
  EXPECT_FALSE(fs::exists(path));
  SettingsFile throughMissingFolder((dir / "no-such-folder" / "nocturo.ini").string());
  EXPECT_EQ(throughMissingFolder.readString("AAVSOCode", "code", ""), "");
}

TEST(SettingsFile, FirstSaveWritesExactlyTheEightLines) {
  TempDir dir;
  const auto path = dir / "nocturo.ini";
  SettingsFile settings(path.string());
  saveOptions(settings, "ABC", "/home/obs/obserwacje.db");
  // Three headers, three keys and two blank separators make eight lines. There is no blank line
  // after the last section, and every line ends in CRLF.
  EXPECT_EQ(readFileBytes(path),
            "[AAVSOCode]\r\ncode=ABC\r\n\r\n"
            "[AAVSOmemo]\r\nline2=#OBSCODE=ABC\r\n\r\n"
            "[DATABASE]\r\npath=/home/obs/obserwacje.db\r\n");
  // The writing object answers from its updated state, and a new object reading the file agrees
  // with it.
  EXPECT_EQ(settings.readString("AAVSOmemo", "line2", ""), "#OBSCODE=ABC");
  EXPECT_EQ(SettingsFile(path.string()).readString("DATABASE", "path", ""), "/home/obs/obserwacje.db");
  // No temporary or backup file is left beside the settings file.
  EXPECT_EQ(nocturo::test::filesIn(dir.path()), std::set<std::string>{"nocturo.ini"});
}

TEST(SettingsFile, RewriteKeepsHandMadeContentInPlace) {
  TempDir dir;
  const auto path = dir / "nocturo.ini";
  writeFileBytes(path,
                 "\xEF\xBB\xBF; settings of my observatory\n"
                 "written by hand\n"
                 "\n\n"
                 "[aavsocode]\n"
                 "  CODE = OLD  \n"
                 "[AAVSOmemo]\n"
                 "line1=#TYPE=VISUAL\n"
                 "line2=#OBSCODE=OLD\n"
                 "; the software line\n"
                 "line3=#SOFTWARE=Nocturo\n"
                 "line4=#DELIM=,\n"
                 "line5=#DATE=JD\n"
                 "line6=#OBSTYPE=Visual\n"
                 "line7=#NAME,DATE,MAG\n"
                 "line8=\"#\"\n"
                 "just a note\n"
                 "[Telescope]\n"
                 "aperture=200\n"
                 "[DATABASE]\n"
                 "extra=1\n");
  SettingsFile settings(path.string());
  saveOptions(settings, "NEW", "D:\\Obs\\obs.db");
  // Only the leading mark and the two blank lines after the hand-written text are dropped. The
  // section [aavsocode] and the key "CODE" match case-insensitively and keep their spelling, with
  // the padding around '=' trimmed. Every following header gets a blank line before it, line8's
  // quotes go because it reads the same bare, and the new "path" follows DATABASE's last key.
  EXPECT_EQ(readFileBytes(path),
            "; settings of my observatory\r\n"
            "written by hand\r\n"
            "[aavsocode]\r\n"
            "CODE=NEW\r\n"
            "\r\n"
            "[AAVSOmemo]\r\n"
            "line1=#TYPE=VISUAL\r\n"
            "line2=#OBSCODE=NEW\r\n"
            "; the software line\r\n"
            "line3=#SOFTWARE=Nocturo\r\n"
            "line4=#DELIM=,\r\n"
            "line5=#DATE=JD\r\n"
            "line6=#OBSTYPE=Visual\r\n"
            "line7=#NAME,DATE,MAG\r\n"
            "line8=#\r\n"
            "just a note\r\n"
            "\r\n"
            "[Telescope]\r\n"
            "aperture=200\r\n"
            "\r\n"
            "[DATABASE]\r\n"
            "extra=1\r\n"
            "path=D:\\Obs\\obs.db\r\n");
  // A fresh reader confirms that keys the save did not touch still read as before.
  SettingsFile reread(path.string());
  EXPECT_EQ(reread.readString("AAVSOmemo", "line1", ""), "#TYPE=VISUAL");
  EXPECT_EQ(reread.readString("AAVSOmemo", "line8", ""), "#");
  EXPECT_EQ(reread.readString("Telescope", "aperture", ""), "200");
}

TEST(SettingsFile, ReadingRules) {
  // Each case is one whole file and one lookup. expected is kAbsent when the lookup must fall back
  // to the default.
  struct Case {
    const char* content;
    const char* section;
    const char* key;
    std::string expected;
  };
  // Key and value are trimmed of spaces, tabs and control bytes, so "v w \x01" reads "v w". After
  // trimming, one pair of matching outer quotes, double or single, is removed and the inner spaces
  // stay. So "\"\"a\"\"" reads "\"a\"", while a mismatched or lone quote is kept as written.
  const std::vector<Case> cases = {
      {"[AAVSOmemo]\r\nline2=#OBSCODE=ABC\r\n", "AAVSOmemo", "line2", "#OBSCODE=ABC"},
      {"[S]\r\n \t k \t=\t v w \x01\r\n", "S", "k", "v w"},
      {"[S]\r\nk=\"quoted \"\r\n", "S", "k", "quoted "},
      {"[S]\r\nk=  'a=b'  \r\n", "S", "k", "a=b"},
      {"[S]\r\nk=\"\"a\"\"\r\n", "S", "k", "\"a\""},
      {"[S]\r\nk=\"a'\r\n", "S", "k", "\"a'"},
      {"[S]\r\nk=\"\r\n", "S", "k", "\""},
      {"[S]\r\nk=\"\"\r\n", "S", "k", ""},
      {"[S]\r\nk=   \r\n", "S", "k", ""},
      {"[S]\r\nk=\r\n", "S", "k", ""},
      {"[aavsocode]\r\nCODE=X\r\n", "AAVSOCode", "code", "X"},
      {"[\xC5\x81\xC3\xB3" "d\xC5\xBA]\r\nk=1\r\n", "\xC5\x82\xC3\xB3" "d\xC5\xBA", "k", kAbsent},
      {"[S]\r\nk=first\r\nK=second\r\n[s]\r\nk=third\r\nother=4\r\n", "S", "k", "first"},
      {"[S]\r\nk=first\r\n[s]\r\nother=4\r\n", "S", "other", kAbsent},
      {"[A]\rk=cr\r[B]\rk=only\r", "B", "k", "only"},
      {"[A]\nk=lf\n[B]\nk=only\n", "A", "k", "lf"},
      {"[A]\n\r\r\nk=mixed", "A", "k", "mixed"},
      {"\xEF\xBB\xBF[A]\r\nk=bom\r\n", "A", "k", "bom"},
      {"  [A]  \r\n;k=comment\r\n", "A", ";k", kAbsent},
      {"[A]\r\nk\r\n", "A", "k", kAbsent},
      {"k=outside\r\n[A]\r\n", "A", "k", kAbsent},
      {"[ A ]\r\nk=1\r\n", "A", "k", kAbsent},
      {"[ A ]\r\nk=1\r\n", " A ", "k", "1"},
      {"[A]\r\n[B=1]\r\n", "B=1", "", kAbsent},
      {"[A]\r\n=empty name\r\n", "A", "", "empty name"},
  };
  TempDir dir;
  const auto path = dir / "nocturo.ini";
  // The same path is rewritten for every case and a new object is made each time, because an
  // object keeps what it read at construction.
  for (const Case& c : cases) {
    writeFileBytes(path, c.content);
    EXPECT_EQ(SettingsFile(path.string()).readString(c.section, c.key, kAbsent), c.expected)
        << "file: " << c.content << " section: " << c.section << " key: " << c.key;
  }
}

TEST(SettingsFile, WrittenValueReadsBackAsAnyReaderGetsIt) {
  // writeString stores the value bytes as given, unquoted, so the value may read differently. A
  // trailing space is trimmed away and outer quotes are stripped. The writer's own readString
  // returns what a fresh reader gets, not the string it was handed.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/home/obs/obs.db ", "/home/obs/obs.db"},
      {"  ", ""},
      {"\"/data/obs.db\"", "/data/obs.db"},
      {" 'x' ", "x"},
      {"D:\\Obs\\Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87.db", "D:\\Obs\\Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87.db"},
  };
  TempDir dir;
  const auto path = dir / "nocturo.ini";
  for (const auto& [written, read] : cases) {
    // Removed first, so each case starts from a new file and the exact-bytes check holds.
    fs::remove(path);
    SettingsFile settings(path.string());
    settings.writeString("DATABASE", "path", written);
    EXPECT_EQ(readFileBytes(path), "[DATABASE]\r\npath=" + written + "\r\n");
    EXPECT_EQ(settings.readString("DATABASE", "path", kAbsent), read) << written;
    EXPECT_EQ(SettingsFile(path.string()).readString("DATABASE", "path", kAbsent), read) << written;
  }
}

TEST(SettingsFile, RewriteKeepsWhatEveryCarriedKeyReads) {
  // Values that would not read back as themselves when written bare get one pair of quotes.
  TempDir dir;
  const auto path = dir / "nocturo.ini";
  writeFileBytes(path,
                 "[AAVSOmemo]\r\n"
                 "line1=\"\"#TYPE\"\"\r\n"
                 "line3=\"  padded \"\r\n"
                 "line4='\"'\r\n"
                 "line5=\"'x'\"\r\n"
                 "[x=\"y]\"\r\n"
                 "\xEF\xBB\xBFnote\r\n");
  // before records what each key reads in the original file, for comparison after the rewrite.
  SettingsFile before(path.string());
  SettingsFile settings(path.string());
  settings.writeString("AAVSOmemo", "line2", "#OBSCODE=ABC");
  // The quoted values that would read differently bare keep their quotes. line4 becomes a lone '"'
  // because a lone quote reads as itself. The new key goes directly after the section's last key
  // line, ahead of the trailing note line, whose inner mark is kept.
  EXPECT_EQ(readFileBytes(path),
            "[AAVSOmemo]\r\n"
            "line1=\"\"#TYPE\"\"\r\n"
            "line3=\"  padded \"\r\n"
            "line4=\"\r\n"
            "line5=\"'x'\"\r\n"
            "[x=\"y]\"\r\n"
            "line2=#OBSCODE=ABC\r\n"
            "\xEF\xBB\xBFnote\r\n");
  SettingsFile after(path.string());
  // Both a fresh reader and the writing object must agree with the original for every carried key.
  for (const char* key : {"line1", "line3", "line4", "line5", "[x"}) {
    EXPECT_EQ(after.readString("AAVSOmemo", key, kAbsent), before.readString("AAVSOmemo", key, kAbsent)) << key;
    EXPECT_EQ(settings.readString("AAVSOmemo", key, kAbsent), before.readString("AAVSOmemo", key, kAbsent)) << key;
  }
  // The bracketed line was read as key "[x", so no section by this name exists.
  EXPECT_EQ(after.readString("x=\"y", "", kAbsent), kAbsent);
}

TEST(SettingsFile, MarkInFrontOfTheFirstKeptLineIsNotSwallowed) {
  TempDir dir;
  const auto path = dir / "nocturo.ini";
  // The file starts with a mark, then a blank line, then a second mark in front of "[A]".
  writeFileBytes(path, "\xEF\xBB\xBF\r\n\xEF\xBB\xBF[A]\r\nk=1\r\n");
  SettingsFile settings(path.string());
  settings.writeString("B", "k", "2");
  // Only the mark at the very start of the file is dropped. The second one stays in front of its
  // line.
  EXPECT_EQ(readFileBytes(path), "\r\n\xEF\xBB\xBF[A]\r\nk=1\r\n[B]\r\nk=2\r\n");
  SettingsFile after(path.string());
  // A mark at the start of a later line keeps that line from being a header, so A does not exist.
  EXPECT_EQ(after.readString("A", "k", kAbsent), kAbsent);
  EXPECT_EQ(after.readString("B", "k", kAbsent), "2");
}

TEST(SettingsFile, ObjectSeesTheFileAsItWasWhenCreated) {
  TempDir dir;
  const auto path = (dir / "nocturo.ini").string();
  SettingsFile older(path);
  {
    SettingsFile writer(path);
    writer.writeString("AAVSOCode", "code", "ABC");
  }
  // older was built before the file existed and is not refreshed by another object's write.
  EXPECT_EQ(older.readString("AAVSOCode", "code", kAbsent), kAbsent);
  EXPECT_EQ(SettingsFile(path).readString("AAVSOCode", "code", kAbsent), "ABC");
}

TEST(SettingsFile, UnreadableFileFailsNamingIt) {
  TempDir dir;
  const auto folderAsFile = dir / "nocturo.ini";
  fs::create_directory(folderAsFile);
  // A folder at the path cannot be read as a file. Unlike a missing path, construction throws.
  expectThrowsNamingFile([&] { SettingsFile s(folderAsFile.string()); }, folderAsFile.string());
}

// A FIFO would make the open wait for a writer, a device such as /dev/zero could be read until memory
// runs out, and a file larger than memory cannot be held: each fails at once with the open error.
TEST(SettingsFile, FileThatCannotBeHeldFailsAtOnceNamingIt) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo.ini").c_str(), 0666), 0);
  fs::create_symlink("/dev/null", dir / "device.ini");
  const auto huge = dir / "huge.ini";
  writeFileBytes(huge, "[AAVSOCode]\r\ncode=ABC\r\n");
  // Physical memory in bytes, pages times page size. The file is resized to 1.5 times that, so 8
  // GiB of memory gives a 12 GiB file.
  const auto memory = static_cast<std::uintmax_t>(::sysconf(_SC_PHYS_PAGES)) * static_cast<std::uintmax_t>(::sysconf(_SC_PAGESIZE));
  // resize_file reports into sparse instead of throwing. A set error makes the child skip the huge
  // case.
  std::error_code sparse;
  fs::resize_file(huge, memory + memory / 2, sparse);  // takes no room on disk
  const struct {
    const char* name;
    std::string reason;
  } cases[] = {
      {"fifo.ini", "Not a regular file"},
      {"device.ini", "Not a regular file"},
      {"huge.ini", "Cannot allocate memory"},
  };
  // Run in a child so the alarm below can end only the child, which passesInChildProcess reports
  // as a failure.
  EXPECT_TRUE(nocturo::test::passesInChildProcess([&] {
    ::alarm(60);  // an open or a read that does not end ends this child, not the test run
    for (const auto& c : cases) {
      if (c.name == std::string("huge.ini") && sparse) continue;  // a file system without such sizes
      const auto path = (dir / c.name).string();
      // The whole message is checked: the fixed prefix, the quoted path, then the reason for this
      // case.
      EXPECT_EQ(expectThrowsNamingFile([&] { SettingsFile s(path); }, path),
                "Unable to open file \"" + path + "\": " + c.reason);
    }
  }));
}

TEST(SettingsFile, FileWithoutReadAccessFailsNamingIt) {
  TempDir dir;
  // As root the open would pass the permission check, so the body runs as an unprivileged user.
  asUnprivilegedUser(dir.path(), [&] {
    const auto locked = dir / "locked.ini";
    writeFileBytes(locked, "[AAVSOCode]\r\ncode=ABC\r\n");
    fs::permissions(locked, fs::perms::none);
    expectThrowsNamingFile([&] { SettingsFile s(locked.string()); }, locked.string());
  });
}

TEST(SettingsFile, WriteIntoMissingFolderFailsNamingTheFile) {
  TempDir dir;
  const auto path = (dir / "missing" / "nocturo.ini").string();
  SettingsFile settings(path);
  expectThrowsNamingFile([&] { settings.writeString("AAVSOCode", "code", "ABC"); }, path);
  // The failed write creates no folder along the way.
  EXPECT_FALSE(fs::exists(dir / "missing"));
  // The object's state is not updated by a write that failed.
  EXPECT_EQ(settings.readString("AAVSOCode", "code", kAbsent), kAbsent);
}

TEST(SettingsFile, WriteFailingHalfWayLeavesTheOldFileWhole) {
  TempDir dir;
  const auto path = dir / "nocturo.ini";
  const std::string old = "[AAVSOCode]\r\ncode=OLD\r\n\r\n[AAVSOmemo]\r\nline1=#TYPE=VISUAL\r\nline3=#SOFTWARE=x\r\n";
  writeFileBytes(path, old);
  SettingsFile settings(path.string());

  // A file size limit makes the write fail part of the way through, also for root.
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  // With SIGXFSZ ignored, going past the limit makes the write call fail instead of ending the
  // process.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // 16 bytes is far less than the new content (over 60 bytes), so the file write stops part way.
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string text =
      expectThrowsNamingFile([&] { settings.writeString("AAVSOCode", "code", "NEW"); }, path.string());
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);

  // rfind from position 0 checks that the message starts with this prefix.
  EXPECT_EQ(text.rfind("Unable to write file", 0), 0u) << text;
  EXPECT_EQ(readFileBytes(path), old);
  EXPECT_EQ(nocturo::test::filesIn(dir.path()), std::set<std::string>{"nocturo.ini"});
  // The object keeps its old value after the failed write.
  EXPECT_EQ(settings.readString("AAVSOCode", "code", ""), "OLD");

  // With the limit lifted, the same object writes again, and keys it did not set are still in the
  // file.
  settings.writeString("AAVSOCode", "code", "NEW");
  EXPECT_EQ(SettingsFile(path.string()).readString("AAVSOmemo", "line3", ""), "#SOFTWARE=x");
}

// A read-only settings file stays as it is; a writable one in a folder where no file may be made (a
// program installed by an administrator) is written in place.
TEST(SettingsFile, WriteNeedsWriteAccessToTheFileNotToItsFolder) {
  TempDir dir;
  asUnprivilegedUser(dir.path(), [&] {
    const auto path = dir / "nocturo.ini";
    const std::string old = "[AAVSOCode]\r\ncode=OLD\r\n";
    writeFileBytes(path, old);
    SettingsFile settings(path.string());

    // With owner read only, the write must throw and leave the bytes as they were.
    fs::permissions(path, fs::perms::owner_read);
    expectThrowsNamingFile([&] { settings.writeString("AAVSOCode", "code", "NEW"); }, path.string());
    EXPECT_EQ(readFileBytes(path), old);

    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    // The folder keeps read and search but loses write, so no new file can be made in it. The save
    // still succeeds.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    settings.writeString("AAVSOCode", "code", "NEW");
    fs::permissions(dir.path(), fs::perms::owner_all);
    EXPECT_EQ(readFileBytes(path), "[AAVSOCode]\r\ncode=NEW\r\n");
    EXPECT_EQ(nocturo::test::filesIn(dir.path()), std::set<std::string>{"nocturo.ini"});
  });
}

TEST(SettingsFile, RewriteKeepsPermissionBits) {
  TempDir dir;
  const auto path = dir / "nocturo.ini";
  writeFileBytes(path, "[AAVSOCode]\r\ncode=OLD\r\n");
  const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(path, mode);
  SettingsFile(path.string()).writeString("AAVSOCode", "code", "NEW");
  // An existing file's mode bits are kept across the rewrite.
  EXPECT_EQ(fs::status(path).permissions(), mode);

  // umask is process-wide, so it is set and put back around this one write.
  const mode_t previousMask = ::umask(022);
  const auto fresh = dir / "fresh.ini";
  SettingsFile(fresh.string()).writeString("AAVSOCode", "code", "NEW");
  ::umask(previousMask);
  // Under a mask of 022, the new file ends up readable by all and writable only by its owner.
  EXPECT_EQ(fs::status(fresh).permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                 fs::perms::group_read | fs::perms::others_read);
}

TEST(SettingsFile, LinkedFileIsRewrittenWhereItLiesAndStaysALink) {
  TempDir dir;
  fs::create_directory(dir / "elsewhere");
  const auto real = dir / "elsewhere" / "real.ini";
  const auto link = dir / "nocturo.ini";
  writeFileBytes(real, "[AAVSOCode]\r\ncode=OLD\r\n");
  fs::create_symlink(real, link);
  // The write goes through the link: the target's bytes change, the link stays a link, and nothing
  // extra appears beside the target.
  SettingsFile(link.string()).writeString("AAVSOCode", "code", "NEW");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(readFileBytes(real), "[AAVSOCode]\r\ncode=NEW\r\n");
  EXPECT_EQ(nocturo::test::filesIn(dir / "elsewhere"), std::set<std::string>{"real.ini"});
}

TEST(SettingsFile, LinkWithoutItsTargetIsWrittenThroughAndStaysALink) {
  TempDir dir;
  const auto link = dir / "nocturo.ini";
  // The relative target resolves against the link's folder, and real.ini does not exist, so the
  // first write creates it through the link.
  fs::create_symlink("kept/real.ini", link);
  fs::create_directory(dir / "kept");
  SettingsFile(link.string()).writeString("AAVSOCode", "code", "NEW");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(readFileBytes(dir / "kept" / "real.ini"), "[AAVSOCode]\r\ncode=NEW\r\n");
  EXPECT_EQ(nocturo::test::filesIn(dir / "kept"), std::set<std::string>{"real.ini"});

  // A target in a folder that does not exist fails as a write in place would.
  fs::remove_all(dir / "kept");
  const std::string text =
      expectThrowsNamingFile([&] { SettingsFile(link.string()).writeString("AAVSOCode", "code", "NEW"); }, link.string());
  // The message names the link's path, not its target, and says "create" because there was no file
  // to rewrite.
  EXPECT_EQ(text, "Unable to create file \"" + link.string() + "\": No such file or directory");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(nocturo::test::filesIn(dir.path()), std::set<std::string>{"nocturo.ini"});
}

TEST(SettingsFile, FileWithTheLongestNameAFolderTakesIsSaved) {
  TempDir dir;
  // 255 is the usual longest file name, made here of 251 'n's plus ".ini". The second write is a
  // rewrite of an existing file at that length.
  const auto path = dir / (std::string(255 - 4, 'n') + ".ini");
  SettingsFile settings(path.string());
  settings.writeString("AAVSOCode", "code", "ABC");
  settings.writeString("AAVSOCode", "code", "NEW");
  EXPECT_EQ(readFileBytes(path), "[AAVSOCode]\r\ncode=NEW\r\n");
  EXPECT_EQ(nocturo::test::filesIn(dir.path()), std::set<std::string>{path.filename().string()});
}

TEST(SettingsFile, ValueWithALineBreakIsRefusedNamingTheKeyAndNothingIsWritten) {
  TempDir dir;
  const auto path = dir / "nocturo.ini";
  const std::string old = "[AAVSOCode]\r\ncode=OLD\r\n";
  writeFileBytes(path, old);
  // Each value holds CR, LF or both, one of them in a way that would open a new section. Both an
  // existing key and a new key are tried.
  for (const std::string value : {"AB\n[DATABASE]\npath=/tmp/x", "AB\r", "\nAB", "A\r\nB"}) {
    for (const std::string key : {"code", "newkey"}) {
      SettingsFile settings(path.string());
      const std::string text = expectThrowsNamingFile([&] { settings.writeString("AAVSOCode", key, value); }, path.string());
      EXPECT_NE(text.find("\"" + key + "\""), std::string::npos) << text;
      EXPECT_EQ(readFileBytes(path), old);
      // The refused write leaves the object's state unchanged too: code keeps OLD and newkey stays
      // absent.
      EXPECT_EQ(settings.readString("AAVSOCode", key, kAbsent), key == "code" ? "OLD" : kAbsent);
    }
  }
  EXPECT_EQ(nocturo::test::filesIn(dir.path()), std::set<std::string>{"nocturo.ini"});
}

TEST(SettingsFile, LargeSectionIsReadAndWrittenInOnePass) {
  // 100 000 keys in front of the header lines. How the time grows with the file's size is
  // measured in bench/bench_settings.cpp.
  TempDir dir;
  const auto path = dir / "nocturo.ini";
  std::string bytes = "[AAVSOCode]\r\ncode=ABC\r\n[AAVSOmemo]\r\n";
  // 100 000 filler keys come before line1..line8, so every lookup and the rewrite must pass over
  // them.
  for (int i = 0; i < 100000; ++i) bytes += "extra" + std::to_string(i) + "=x\r\n";
  for (int i = 1; i <= 8; ++i) bytes += "line" + std::to_string(i) + "=#" + std::to_string(i) + "\r\n";
  bytes += "[DATABASE]\r\npath=/obs.db\r\n";
  writeFileBytes(path, bytes);

  SettingsFile settings(path.string());
  for (int i = 1; i <= 8; ++i)
    EXPECT_EQ(settings.readString("AAVSOmemo", "line" + std::to_string(i), ""), "#" + std::to_string(i));
  saveOptions(settings, "NEW", "/new.db");
  EXPECT_EQ(settings.readString("AAVSOmemo", "line8", ""), "#8");
  EXPECT_EQ(settings.readString("AAVSOmemo", "extra99999", ""), "x");
  EXPECT_EQ(settings.readString("DATABASE", "path", ""), "/new.db");
  // A fresh reader sees the saved value behind the filler keys.
  EXPECT_EQ(SettingsFile(path.string()).readString("AAVSOmemo", "line2", ""), "#OBSCODE=NEW");
}
