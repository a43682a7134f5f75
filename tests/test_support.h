#pragma once

#include "app/observation.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <sys/types.h>

namespace nocturo::test {

// A fresh temporary folder, removed with everything in it when the object goes.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
  std::filesystem::path path_;
};

// Creates a database file at path with table obserwacje made from db/obserwacje.sql.
void createObservationDatabase(const std::filesystem::path& path);

// Every row of the query as texts (a null as "<null>"), through a connection of its own.
std::vector<std::vector<std::string>> queryRows(const std::filesystem::path& db, const std::string& sql);

// The observations of table obserwacje in the order of id, each column read into its named value.
std::vector<StoredValues> storedObservations(const std::filesystem::path& db);

// Runs sql through a connection of its own with no busy timeout (a lock another connection holds fails it);
// returns the engine's result code.
int execSql(const std::filesystem::path& db, const std::string& sql);

// Runs body in a forked child process; true when the child ended without a test failure (the child's
// failures are printed as they happen). The child ends with _exit, so the parent's objects stay its own.
bool passesInChildProcess(const std::function<void()>& body);
// The process's file-size limit (RLIMIT_FSIZE): a write beyond it fails, or raises SIGXFSZ.
void limitFileSize(std::size_t bytes);
// Runs body as the user `nobody`, who then owns folder, when the test runs as root (whom no
// permission bit stops), with groups as the only supplementary groups; otherwise runs it as it is.
void asUnprivilegedUser(const std::filesystem::path& folder, const std::function<void()>& body,
                        const std::vector<gid_t>& groups = {});

// A write lock on the whole file at path, held by another process (fcntl locks belong to a
// process) until the object goes, as a spreadsheet holds the file it has open.
class LockHeldElsewhere {
public:
  explicit LockHeldElsewhere(const std::filesystem::path& path);
  ~LockHeldElsewhere();
  LockHeldElsewhere(const LockHeldElsewhere&) = delete;
  LockHeldElsewhere& operator=(const LockHeldElsewhere&) = delete;

private:
  void letGo();
  pid_t child_ = -1;
  int release_ = -1;  // the child lets go when this pipe closes
};

// A file system mounted at target until the object goes (as root): a tmpfs with options, or with
// MS_BIND in flags the file or folder source.
class Mounted {
public:
  Mounted(const std::filesystem::path& source, const std::filesystem::path& target, const char* type,
          unsigned long flags, const std::string& options = {});
  ~Mounted();
  Mounted(const Mounted&) = delete;
  Mounted& operator=(const Mounted&) = delete;
  // Why the mount failed; empty when it is in place.
  const std::string& failure() const { return failure_; }

private:
  std::filesystem::path target_;
  std::string failure_;
};

// Runs a shell command line; its standard output, and whether it ended with status 0.
bool runCommand(const std::string& command, std::string* output = nullptr);
// Empty when the tool can be run, else why not.
std::string missingTool(const std::string& tool);

// The names of the entries of folder.
std::set<std::string> filesIn(const std::filesystem::path& folder);

std::string readFileBytes(const std::filesystem::path& path);
void writeFileBytes(const std::filesystem::path& path, const std::string& bytes);

} // namespace nocturo::test

namespace nocturo {
// How a test failure shows stored values.
void PrintTo(const StoredValues& values, std::ostream* out);
} // namespace nocturo
