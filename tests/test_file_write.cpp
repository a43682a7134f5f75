#include "core/file_write.h"
#include "core/error.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace fs = std::filesystem;
using nocturo::Error;
using nocturo::replaceFile;
using nocturo::test::asUnprivilegedUser;
using nocturo::test::filesIn;
using nocturo::test::passesInChildProcess;
using nocturo::test::readFileBytes;
using nocturo::test::TempDir;
using nocturo::test::writeFileBytes;

namespace {

void expectRefused(const fs::path& path, const std::string& expected) {
  try {
    replaceFile(path.string(), std::string(4096, 'x'));
    ADD_FAILURE() << "no error for " << path;
  } catch (const Error& e) {
    EXPECT_EQ(e.what(), expected);
  }
}

std::string text(const char* action, const fs::path& path, const char* reason) {
  return std::string("Unable to ") + action + " file \"" + path.string() + "\": " + reason;
}

} // namespace

TEST(ReplaceFile, EveryFailureKeepsTheOldFileAndLeavesNoTemporaryFile) {
  TempDir dir;
  asUnprivilegedUser(dir.path(), [&] {
    const auto file = dir / "raport.txt";
    writeFileBytes(file, "earlier report");
    fs::create_directory(dir / "a-folder");

    EXPECT_TRUE(passesInChildProcess([&] {
      nocturo::ignoreFileSizeSignal();
      nocturo::test::limitFileSize(1024);
      expectRefused(file, text("write", file, "File too large"));
    }));
    expectRefused(dir / "a-folder", text("create", dir / "a-folder", "Is a directory"));
    expectRefused(dir / "missing" / "r.txt", text("create", dir / "missing" / "r.txt", "No such file or directory"));
    fs::permissions(file, fs::perms::owner_read);
    expectRefused(file, text("create", file, "Permission denied"));
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    expectRefused(file, text("create", file, "Permission denied"));
    fs::permissions(dir.path(), fs::perms::owner_all);

    EXPECT_EQ(readFileBytes(file), "earlier report");
    EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"raport.txt", "a-folder"}));
    EXPECT_TRUE(fs::is_empty(dir / "a-folder"));
  });
}

TEST(ReplaceFile, LinksLeadToTheFileTheyNameAndStayLinks) {
  TempDir dir;
  fs::create_directory(dir / "reports");
  fs::create_symlink("reports/link2", dir / "link1");
  fs::create_symlink("real.txt", dir / "reports" / "link2");

  replaceFile((dir / "link1").string(), "first");  // the target does not exist yet
  EXPECT_EQ(readFileBytes(dir / "reports" / "real.txt"), "first");
  replaceFile((dir / "link1").string(), "second");
  EXPECT_EQ(readFileBytes(dir / "reports" / "real.txt"), "second");
  EXPECT_TRUE(fs::is_symlink(dir / "link1"));
  EXPECT_TRUE(fs::is_symlink(dir / "reports" / "link2"));
  EXPECT_EQ(filesIn(dir / "reports"), (std::set<std::string>{"link2", "real.txt"}));
  EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"link1", "reports"}));

  fs::create_symlink("loop2", dir / "loop1");
  fs::create_symlink("loop1", dir / "loop2");
  expectRefused(dir / "loop1", text("create", dir / "loop1", "Too many levels of symbolic links"));
  EXPECT_TRUE(fs::is_symlink(dir / "loop1"));
  EXPECT_TRUE(fs::is_symlink(dir / "loop2"));
  EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"link1", "loop1", "loop2", "reports"}));
}
