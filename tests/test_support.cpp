/*
 * Implements the shared test helpers: temporary folders, a body run in a forked child or as user
 * nobody, a file lock held by another process, mounts, shell commands, whole-file byte I/O and
 * SQLite access to the observation table. The helpers that fork flush stdio first so buffered text
 * is not printed twice. Their children end with _exit, so the parent's objects are never destroyed
 * in the child. Setup problems mostly throw std::runtime_error or fail an ASSERT, while results
 * are reported through gtest expectations.
 */
#include "tests/test_support.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace nocturo::test {

TempDir::TempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  // Tries random names until create_directory reports that it made a new folder. It returns false
  // for a name already taken, so an existing folder is never adopted, and it throws on other
  // errors.
  for (;;) {
    auto candidate = base / ("nocturo-test-" + std::to_string(rd()));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // Owner access is added back first, since a test may leave the folder without write or search
  // permission and remove_all would then fail. Errors go into ec, so the destructor never throws.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

bool passesInChildProcess(const std::function<void()>& body) {
  // Flushes every stdio stream so the child does not write the parent's buffered text a second
  // time.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) {
    ADD_FAILURE() << "fork failed";
    return false;
  }
  if (child == 0) {
    try {
      body();
    } catch (const std::exception& e) {
      // Any std::exception is caught so the child records a failure and exits, instead of
      // unwinding into its copy of the test runner.
      ADD_FAILURE() << "exception in the child process: " << e.what();
    }
    std::fflush(nullptr);
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  // Retried when a signal interrupts the wait, so the child's status is always collected.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal, such as a test's alarm, is reported here and also counts as not
  // passing.
  EXPECT_FALSE(WIFSIGNALED(status)) << "the child process died of signal " << WTERMSIG(status);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void limitFileSize(std::size_t bytes) {
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  // Only the soft limit changes, so a later setrlimit can raise it back up to the untouched hard
  // limit.
  limit.rlim_cur = bytes;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
}

void asUnprivilegedUser(const std::filesystem::path& folder, const std::function<void()>& body,
                        const std::vector<gid_t>& groups) {
  // Without root the permission bits already apply, so the body runs in this process.
  if (::geteuid() != 0) return body();
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr) << "running as root, and there is no user nobody to run as";
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  // Run in a child because giving up root cannot be undone; the parent stays root.
  EXPECT_TRUE(passesInChildProcess([&] {
    // The folder is handed to nobody while still root, so the body can create and change files in
    // it.
    ASSERT_EQ(::chown(folder.c_str(), uid, gid), 0);
    // Groups and group id must be set before setuid, because after the user id drops these calls
    // are refused.
    ASSERT_EQ(::setgroups(groups.size(), groups.data()), 0);
    ASSERT_EQ(::setgid(gid), 0);
    ASSERT_EQ(::setuid(uid), 0);
    ASSERT_NE(::geteuid(), 0u);
    body();
  }));
}

LockHeldElsewhere::LockHeldElsewhere(const std::filesystem::path& path) {
  int locked[2], release[2];
  // locked carries the child's answer back to the parent. The child waits on release until the
  // parent closes its write end.
  if (::pipe(locked) != 0 || ::pipe(release) != 0) throw std::runtime_error("pipe failed");
  std::fflush(nullptr);
  child_ = ::fork();
  if (child_ < 0) throw std::runtime_error("fork failed");
  if (child_ == 0) {
    ::close(release[1]);
    const int fd = ::open(path.c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // A zeroed flock with start 0 and length 0 covers the whole file. 'n' is sent when the open or
    // the lock fails.
    char answer = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
    (void)!::write(locked[1], &answer, 1);
    (void)!::read(release[0], &answer, 1);
    ::_exit(0);
  }
  ::close(locked[1]);
  ::close(release[0]);
  release_ = release[1];
  char answer = 'n';
  // A child that dies before answering makes read return 0, which also counts as not held.
  const bool held = ::read(locked[0], &answer, 1) == 1 && answer == 'y';
  ::close(locked[0]);
  if (!held) {
    // The child is released and reaped before throwing, since the destructor does not run for a
    // failed constructor.
    letGo();
    throw std::runtime_error("the other process could not lock " + path.string());
  }
}

LockHeldElsewhere::~LockHeldElsewhere() { letGo(); }

void LockHeldElsewhere::letGo() {
  ::close(release_);
  while (::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

Mounted::Mounted(const std::filesystem::path& source, const std::filesystem::path& target, const char* type,
                 unsigned long flags, const std::string& options)
    : target_(target) {
  // A failure is stored instead of thrown, so a test can skip with failure() as the reason.
  if (::geteuid() != 0) {
    failure_ = "mounting takes root";
  } else if (::mount(source.c_str(), target.c_str(), type, flags, options.empty() ? nullptr : options.c_str()) != 0) {
    failure_ = std::string("mount failed: ") + std::strerror(errno);
  }
}

Mounted::~Mounted() {
  // Unmounts only a mount that took place. MNT_DETACH detaches it even while files on it are still
  // open.
  if (failure_.empty()) ::umount2(target_.c_str(), MNT_DETACH);
}

bool runCommand(const std::string& command, std::string* output) {
  std::fflush(nullptr);
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return false;
  char buffer[4096];
  std::size_t got = 0;
  // Reads until end of output; the text is dropped when output is null.
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    if (output) output->append(buffer, got);
  const int status = ::pclose(pipe);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string missingTool(const std::string& tool) {
  // The shell's "command -v" succeeds only when the tool is found.
  if (runCommand("command -v " + tool + " >/dev/null 2>&1")) return {};
  return tool + " is not installed (scripts/setup.sh test installs it)";
}

std::set<std::string> filesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

std::string readFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeFileBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // The state is checked after the write, so a failed open and a failed write both throw.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void createObservationDatabase(const std::filesystem::path& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    // sqlite3_open may hand back a connection even when it fails, so it is closed before throwing.
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + path.string());
  }
  const std::string schema = readFileBytes(NOCTURO_SCHEMA);
  char* err = nullptr;
  int rc = sqlite3_exec(db, schema.c_str(), nullptr, nullptr, &err);
  // The message is copied before sqlite3_free releases it.
  std::string message = err ? err : "";
  sqlite3_free(err);
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error("schema: " + message);
}

std::vector<StoredValues> storedObservations(const std::filesystem::path& db) {
  std::vector<StoredValues> observations;
  // The row positions taken below follow the column order of this select.
  for (const auto& row : queryRows(db, "select aavsocode, ut, jd, starname, mag, por1, por2, mapa, komkod, uwagi "
                                       "from obserwacje order by id"))
    observations.push_back({.aavsocode = row.at(0),
                            .ut = row.at(1),
                            .jd = row.at(2),
                            .starname = row.at(3),
                            .mag = row.at(4),
                            .por1 = row.at(5),
                            .por2 = row.at(6),
                            .mapa = row.at(7),
                            .komkod = row.at(8),
                            .uwagi = row.at(9)});
  return observations;
}

std::vector<std::vector<std::string>> queryRows(const std::filesystem::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  // Opened read-only, so queries cannot change the database.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + path.string());
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    std::string message = sqlite3_errmsg(db);
    sqlite3_close(db);
    throw std::runtime_error(message);
  }
  std::vector<std::vector<std::string>> rows;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      auto text = sqlite3_column_text(stmt, i);
      // The length comes from sqlite3_column_bytes, so zero bytes inside a value are kept.
      row.push_back(text ? std::string(reinterpret_cast<const char*>(text),
                                       static_cast<size_t>(sqlite3_column_bytes(stmt, i)))
                         : std::string("<null>"));
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

int execSql(const std::filesystem::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return rc;
}

} // namespace nocturo::test

void nocturo::PrintTo(const StoredValues& values, std::ostream* out) {
  const char* separator = "{";
  for (const StoredColumn& column : kStoredColumns) {
    *out << separator << column.name << "=\"" << values.*column.value << '"';
    separator = ", ";
  }
  *out << "}";
}
