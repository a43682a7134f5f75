#include "core/file_write.h"
#include "browser/csv_export.h"
#include "core/error.h"
#include "settings/settings_file.h"
#include "tests/test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

namespace fs = std::filesystem;
using nocturo::Error;
using nocturo::replaceFile;
using nocturo::test::asUnprivilegedUser;
using nocturo::test::filesIn;
using nocturo::test::LockHeldElsewhere;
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
    {
      LockHeldElsewhere lock(file);
      expectRefused(file, text("create", file, "Locked by another program"));
    }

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

// Renaming over a FIFO or a device node would put a plain file where another program or the system
// expects its own, and an open of a FIFO could wait for ever.
TEST(ReplaceFile, PathToAnythingButARegularFileIsRefusedAndStaysAsItIs) {
  TempDir dir;
  const auto fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  fs::create_symlink("fifo", dir / "link-to-fifo");
  // Root gets a copy of /dev/null of its own, so that a fault cannot replace the system's.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::mknod((dir / "null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
  }
  fs::create_symlink(root ? "null" : "/dev/null", dir / "link-to-device");
  const auto names = filesIn(dir.path());

  // With a reader on the FIFO, opening it for writing succeeds at once.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  for (const char* name : {"fifo", "link-to-fifo", "link-to-device", "null"}) {
    if (!root && name == std::string("null")) continue;
    expectRefused(dir / name, text("create", dir / name, "Not a regular file"));
  }
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_character_file(dir / "link-to-device"));
  EXPECT_EQ(filesIn(dir.path()), names);
}

// A member of a file's group who saves it cannot give the new file its owner, but keeps its group,
// so that the other members can still write it.
TEST(ReplaceFile, SharedFileKeepsItsGroupAndPermissionBits) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a file of another user takes root";
  constexpr uid_t kOtherUser = 4321;
  constexpr gid_t kSharedGroup = 4322;
  TempDir dir;
  const auto file = dir / "raport.txt";
  writeFileBytes(file, "shared report");
  ASSERT_EQ(::chown(file.c_str(), kOtherUser, kSharedGroup), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0664), 0);
  asUnprivilegedUser(dir.path(), [&] {
    replaceFile(file.string(), "new report");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_EQ(info.st_gid, kSharedGroup);
    EXPECT_EQ(info.st_mode & 07777, 0664u);
  }, {kSharedGroup});
  EXPECT_EQ(readFileBytes(file), "new report");
}

namespace {

// The program's writers: reports, the settings file and the export.
struct Writer {
  const char* name;
  std::function<void(const std::string& path)> write;
  bool readsFirst;  // a failure to read the file comes first, with the open error
};

const Writer kWriters[] = {
    {"report", [](const std::string& path) { replaceFile(path, "new report\r\n"); }, false},
    {"settings", [](const std::string& path) { nocturo::SettingsFile(path).writeString("AAVSOCode", "code", "NEW"); },
     true},
    {"export",
     [](const std::string& path) {
       nocturo::FileSink file(path);
       file.write("id;\r1;\r");
       file.commit();
     },
     false},
};

void expectRefusedNaming(const Writer& writer, const fs::path& path, const char* action) {
  const std::string expected = std::string("Unable to ") + action + " file \"" + path.string() + "\"";
  try {
    writer.write(path.string());
    ADD_FAILURE() << "no error for " << path;
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()).substr(0, expected.size()), expected) << e.what();
  }
}

} // namespace

TEST(EveryWriter, RefusesAFileAnotherProgramHoldsLockedAndAFifoWithoutWaiting) {
  TempDir dir;
  const auto held = dir / "held.txt";
  const auto fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  const std::string old = "[AAVSOCode]\r\ncode=OLD\r\n";
  EXPECT_TRUE(passesInChildProcess([&] {
    ::alarm(60);  // an open that waits ends this child, not the test run
    for (const Writer& writer : kWriters) {
      SCOPED_TRACE(writer.name);
      writeFileBytes(held, old);
      {
        LockHeldElsewhere lock(held);
        expectRefusedNaming(writer, held, "create");
      }
      EXPECT_EQ(readFileBytes(held), old);
      expectRefusedNaming(writer, fifo, writer.readsFirst ? "open" : "create");
      EXPECT_TRUE(fs::is_fifo(fifo));
      EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"fifo", "held.txt"}));

      writer.write(held.string());  // once the other program has let go
      EXPECT_NE(readFileBytes(held), old);
    }
  }));
}
