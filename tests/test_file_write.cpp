#include "core/file_write.h"
#include "browser/csv_export.h"
#include "core/error.h"
#include "settings/settings_file.h"
#include "tests/test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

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

namespace {

const std::string kOld(40000, 'o');
const std::string kNew(45000, 'n');

// A file with its condition around it: what it needs undone, and what else a save must have changed.
struct Place {
  fs::path folder, file;
  std::vector<std::function<void()>> undo;
  std::function<void()> check;

  Place(const fs::path& folder_, const fs::path& file_) : folder(folder_), file(file_) {}
  ~Place() {
    for (auto step = undo.rbegin(); step != undo.rend(); ++step) (*step)();
  }
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;
};

struct InPlaceCase {
  const char* name;
  bool unprivileged;  // saved by the user nobody, in the supplementary groups given
  std::vector<gid_t> groups;
  // Leaves place.file holding kOld; returns why the condition cannot be made here, or nothing.
  std::function<std::string(Place&)> arrange;
};

constexpr uid_t kOtherUser = 4321;
constexpr gid_t kSharedGroup = 4322;

uid_t nobody() {
  const passwd* user = ::getpwnam("nobody");
  return user ? user->pw_uid : 65534;
}

// Mounts source (a tmpfs, or a file bound) at target until the place is undone.
std::string mountFor(Place& place, const fs::path& source, const fs::path& target, const char* type,
                     unsigned long flags, const std::string& options = {}) {
  auto mount = std::make_shared<nocturo::test::Mounted>(source, target, type, flags, options);
  if (!mount->failure().empty()) return mount->failure();
  place.undo.push_back([mount] {});
  return {};
}

const InPlaceCase kInPlaceCases[] = {
    {"a writable file in a folder its writer may not write to", true, {},
     [](Place& p) {
       writeFileBytes(p.file, kOld);
       EXPECT_EQ(::chown(p.file.c_str(), nobody(), static_cast<gid_t>(-1)), 0);
       EXPECT_EQ(::chmod(p.folder.c_str(), 0555), 0);
       return std::string();
     }},
    {"a shared file whose owner a member of its group cannot give away", true, {kSharedGroup},
     [](Place& p) {
       writeFileBytes(p.file, kOld);
       EXPECT_EQ(::chown(p.folder.c_str(), nobody(), static_cast<gid_t>(-1)), 0);
       EXPECT_EQ(::chown(p.file.c_str(), kOtherUser, kSharedGroup), 0);
       EXPECT_EQ(::chmod(p.file.c_str(), 0664), 0);
       return std::string();
     }},
    {"another user's writable file in a sticky shared folder", true, {},
     [](Place& p) {
       writeFileBytes(p.file, kOld);
       EXPECT_EQ(::chmod(p.folder.c_str(), 01777), 0);
       EXPECT_EQ(::chown(p.file.c_str(), kOtherUser, kOtherUser), 0);
       EXPECT_EQ(::chmod(p.file.c_str(), 0666), 0);
       return std::string();
     }},
    {"a file in a folder made immutable", false, {},
     [](Place& p) {
       writeFileBytes(p.file, kOld);
       if (auto why = nocturo::test::missingTool("chattr"); !why.empty()) return why;
       const std::string folder = "'" + p.folder.string() + "'";
       if (!nocturo::test::runCommand("chattr +i " + folder + " 2>/dev/null"))
         return std::string("chattr +i does not work on this file system");
       p.undo.push_back([folder] { nocturo::test::runCommand("chattr -i " + folder); });
       return std::string();
     }},
    {"a file with a second hard link", false, {},
     [](Place& p) {
       writeFileBytes(p.file, kOld);
       fs::create_hard_link(p.file, p.folder / "copy.txt");
       p.check = [copy = p.folder / "copy.txt"] { EXPECT_EQ(readFileBytes(copy), kNew); };
       return std::string();
     }},
    {"a bind mount of another file", false, {},
     [](Place& p) {
       const fs::path source = p.folder.parent_path() / "source.txt";
       writeFileBytes(source, kOld);
       writeFileBytes(p.file, "");
       if (auto why = mountFor(p, source, p.file, nullptr, MS_BIND); !why.empty()) return why;
       p.check = [source] { EXPECT_EQ(readFileBytes(source), kNew); };
       return std::string();
     }},
    {"a file system without a free inode", false, {},
     [](Place& p) {
       if (auto why = mountFor(p, "nocturo-test", p.folder, "tmpfs", 0, "size=1m,nr_inodes=2"); !why.empty()) return why;
       writeFileBytes(p.file, kOld);
       return std::string();
     }},
    {"a file system with room for one copy of the file", false, {},
     [](Place& p) {
       if (auto why = mountFor(p, "nocturo-test", p.folder, "tmpfs", 0, "size=64k"); !why.empty()) return why;
       writeFileBytes(p.file, kOld);
       return std::string();
     }},
};

} // namespace

// Where a new file could not be the same file to everyone, or the folder refuses to make or rename
// one, the new bytes go in place: the file keeps its inode, owner, group and bits, and every name
// of it shows the whole new content.
TEST(ReplaceFile, WritesInPlaceWhereARenamedFileWouldNotBeTheSameFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "files of other users, mounts and immutable folders take root";
  std::vector<std::string> skipped;
  for (const InPlaceCase& c : kInPlaceCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Place place(dir / "place", dir / "place" / "raport.txt");
    fs::create_directory(place.folder);
    if (const std::string why = c.arrange(place); !why.empty()) {
      skipped.push_back(std::string(c.name) + ": " + why);
      continue;
    }
    struct stat before {};
    ASSERT_EQ(::stat(place.file.c_str(), &before), 0);
    const auto names = filesIn(place.folder);

    auto save = [&] {
      try {
        replaceFile(place.file.string(), kNew);
      } catch (const Error& e) {
        ADD_FAILURE() << e.what();
      }
    };
    if (c.unprivileged) {
      asUnprivilegedUser(dir.path(), save, c.groups);
    } else {
      save();
    }
    struct stat after {};
    ASSERT_EQ(::stat(place.file.c_str(), &after), 0);
    EXPECT_EQ(readFileBytes(place.file), kNew);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(filesIn(place.folder), names);
    if (place.check) place.check();
  }
  if (!skipped.empty()) {
    std::string reasons;
    for (const auto& why : skipped) reasons += "\n  " + why;
    GTEST_SKIP() << "not tried:" << reasons;
  }
}

// The room for the new content is reserved before the first old byte is overwritten, so a disk
// too full for it fails with the old content whole.
TEST(ReplaceFile, DiskTooFullForTheNewContentKeepsTheOldOne) {
  TempDir dir;
  const auto folder = dir / "place";
  fs::create_directory(folder);
  nocturo::test::Mounted disk("nocturo-test", folder, "tmpfs", 0, "size=64k");
  if (!disk.failure().empty()) GTEST_SKIP() << disk.failure();
  const auto file = folder / "raport.txt";
  writeFileBytes(file, kOld);
  fs::create_hard_link(file, folder / "copy.txt");  // so that it is written in place
  try {
    replaceFile(file.string(), std::string(200000, 'n'));
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.what(), text("write", file, "No space left on device"));
  }
  EXPECT_EQ(readFileBytes(file), kOld);
  EXPECT_EQ(filesIn(folder), (std::set<std::string>{"copy.txt", "raport.txt"}));
}

// A save killed before it ends leaves the file as it was and nothing beside it, nor in the
// temporary folder, whichever way the new bytes were to take the old ones' place.
TEST(ReplaceFile, KilledSaveLeavesNothingBehind) {
  const struct {
    const char* name;
    bool exists, secondLink;
  } cases[] = {{"a new file", false, false}, {"a file to be renamed over", true, false},
               {"a file to be written in place", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto folder = dir / "place", aside = dir / "aside", file = folder / "raport.txt";
    fs::create_directory(folder);
    fs::create_directory(aside);
    if (c.exists) writeFileBytes(file, kOld);
    if (c.secondLink) fs::create_hard_link(file, folder / "copy.txt");
    const auto names = filesIn(folder);

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::setenv("TMPDIR", aside.c_str(), 1);
      try {
        nocturo::FileReplacement replacement(file.string());
        replacement.write(std::string(8 << 20, 'n'));
        const char halfWay = 'w';
        (void)!::write(ready[1], &halfWay, 1);
        for (;;) ::pause();
      } catch (...) {
      }
      ::_exit(1);
    }
    ::close(ready[1]);
    char halfWay = 0;
    EXPECT_EQ(::read(ready[0], &halfWay, 1), 1) << "the save failed before it was killed";
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    EXPECT_EQ(filesIn(folder), names);
    EXPECT_EQ(filesIn(aside), std::set<std::string>{});
    if (c.exists) {
      EXPECT_EQ(readFileBytes(file), kOld);
    }
  }
}

// The kernel follows a link when the file is opened, so its protection against a link planted by
// another user in a shared sticky folder (fs.protected_symlinks) holds for a save too.
TEST(ReplaceFile, LinkPlantedByAnotherUserInASharedFolderIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting a link of another user takes root";
  const fs::path knob = "/proc/sys/fs/protected_symlinks";
  std::string was;
  try {
    was = readFileBytes(knob);
    writeFileBytes(knob, "1");
  } catch (const std::exception&) {
    GTEST_SKIP() << "fs.protected_symlinks cannot be set here";
  }
  struct Restore {
    const fs::path& knob;
    const std::string& was;
    ~Restore() { writeFileBytes(knob, was); }
  } restore{knob, was};

  TempDir dir;
  const auto shared = dir / "shared", target = dir / "raport.txt", link = shared / "raport.txt";
  fs::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  writeFileBytes(target, "root's report");
  fs::create_symlink(target, link);
  ASSERT_EQ(::lchown(link.c_str(), kOtherUser, kOtherUser), 0);

  expectRefused(link, text("create", link, "Permission denied"));
  EXPECT_EQ(readFileBytes(target), "root's report");
  EXPECT_EQ(filesIn(shared), std::set<std::string>{"raport.txt"});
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

namespace {

// The file's ACL and extended attributes as getfacl and getfattr list them.
std::string accessOf(const fs::path& file) {
  const std::string quoted = "'" + file.string() + "'";
  std::string listed;
  EXPECT_TRUE(nocturo::test::runCommand("getfacl -cp " + quoted + " && getfattr -d -m - -e hex " + quoted, &listed));
  return listed;
}

} // namespace

// A save keeps who may read and write the file: its ACL, whose mask the group bits show, and its
// other extended attributes.
TEST(EveryWriter, KeepsTheFilesAclAndExtendedAttributes) {
  for (const char* tool : {"setfacl", "getfacl", "setfattr", "getfattr"})
    if (const auto why = nocturo::test::missingTool(tool); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  for (const Writer& writer : kWriters) {
    SCOPED_TRACE(writer.name);
    const auto file = dir / (std::string(writer.name) + ".txt");
    const std::string old = "[AAVSOCode]\r\ncode=OLD\r\n";
    writeFileBytes(file, old);
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    const std::string quoted = "'" + file.string() + "'";
    if (!nocturo::test::runCommand("setfacl -m u:nobody:rw " + quoted + " 2>/dev/null && setfattr -n user.note -v kept " +
                                   quoted + " 2>/dev/null"))
      GTEST_SKIP() << "this file system keeps no ACL or user attributes";
    const std::string before = accessOf(file);
    ASSERT_NE(before.find("user:nobody:rw-"), std::string::npos) << before;
    ASSERT_NE(before.find("user.note"), std::string::npos) << before;
    struct stat was {};
    ASSERT_EQ(::stat(file.c_str(), &was), 0);

    writer.write(file.string());
    EXPECT_NE(readFileBytes(file), old);
    EXPECT_EQ(accessOf(file), before);
    struct stat now {};
    ASSERT_EQ(::stat(file.c_str(), &now), 0);
    EXPECT_EQ(now.st_mode, was.st_mode);
  }
}
