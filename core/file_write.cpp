#include "core/file_write.h"
#include "core/error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <random>
#include <system_error>
#include <tuple>

namespace nocturo {

namespace {

const char* actionName(FileAction action) {
  switch (action) {
  case FileAction::open: return "open";
  case FileAction::create: return "create";
  case FileAction::write: return "write";
  }
  return "write";
}

std::string folderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file that a write through path reaches: links are followed one by one, so that a link whose
// target does not exist yet still leads to that target.
std::string linkTarget(const std::string& path) {
  std::string target = path;
  constexpr int kMostLinks = 40;  // as many as the kernel follows
  struct stat info {};
  for (int depth = 0; depth < kMostLinks && ::lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
       ++depth) {
    std::string next(PATH_MAX, '\0');
    const ssize_t size = ::readlink(target.c_str(), next.data(), next.size());
    if (size <= 0 || static_cast<std::size_t>(size) >= next.size()) break;
    next.resize(static_cast<std::size_t>(size));
    target = next.front() == '/' ? next : folderOf(target) + "/" + next;
  }
  return target;
}

// A new file in folder with a short name of its own, so that even a file whose name is as long as
// the file system allows can be replaced.
int createTemporary(const std::string& folder, mode_t mode, std::string& name) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static std::mt19937 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = folder + "/.nocturo-";
    for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Takes a write lock on the whole file, which a program that has the file open for its own use (a
// spreadsheet, an editor) holds too. False when another program holds one; a file system that
// keeps no locks locks nothing out.
bool lockAgainstOtherPrograms(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd, F_SETLK, &lock) == 0 || (errno != EACCES && errno != EAGAIN);
}

constexpr std::string_view kLockedByAnotherProgram = "Locked by another program";

} // namespace

std::string notARegularFile(unsigned mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISDIR(mode)) return std::error_code(EISDIR, std::generic_category()).message();
  return "Not a regular file";
}

std::string fileErrorText(FileAction action, const std::string& path, std::string_view reason) {
  std::string text = std::string("Unable to ") + actionName(action) + " file \"" + path + "\"";
  if (!reason.empty()) text.append(": ").append(reason);
  return text;
}

std::string fileErrorText(FileAction action, const std::string& path, int error) {
  return fileErrorText(action, path, std::error_code(error, std::generic_category()).message());
}

int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

FileReplacement::FileReplacement(std::string path) : path_(std::move(path)), target_(linkTarget(path_)) {
  auto refuse = [&](auto reason) {
    if (held_ >= 0) ::close(held_);
    throw Error(fileErrorText(FileAction::create, path_, reason));
  };
  struct stat old {};
  const bool hadFile = ::stat(target_.c_str(), &old) == 0;
  if (!hadFile && errno != ENOENT) refuse(errno);
  if (hadFile) {
    if (const std::string why = notARegularFile(old.st_mode); !why.empty()) refuse(why);
    // A file made read-only stays as it is, as an overwrite in place would. O_NONBLOCK: a FIFO put
    // in the file's place meanwhile cannot make the open wait for a reader.
    held_ = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (held_ < 0) refuse(errno);
    if (::fstat(held_, &old) != 0) refuse(errno);
    if (const std::string why = notARegularFile(old.st_mode); !why.empty()) refuse(why);
    if (!lockAgainstOtherPrograms(held_)) refuse(kLockedByAnotherProgram);
  }

  // Until it has the old file's permission bits, the new content is for the writer's eyes only.
  fd_ = createTemporary(folderOf(target_), hadFile ? 0600 : 0666, temporary_);
  if (fd_ < 0) refuse(errno);
  if (hadFile) {
    // Only root may give a file away, and a member of a group may give it only that group; what
    // the writer may not give, and bits a file system does not keep, the new file goes without.
    if (::fchown(fd_, old.st_uid, old.st_gid) != 0) std::ignore = ::fchown(fd_, static_cast<uid_t>(-1), old.st_gid);
    std::ignore = ::fchmod(fd_, old.st_mode & 07777);
  }
}

FileReplacement::~FileReplacement() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  if (held_ >= 0) ::close(held_);
}

void FileReplacement::abandon(int error) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  throw Error(fileErrorText(FileAction::write, path_, error));
}

void FileReplacement::write(std::string_view bytes) {
  if (const int error = writeAll(fd_, bytes)) abandon(error);
}

void FileReplacement::commit() {
  if (::fsync(fd_) != 0) abandon(errno);
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) abandon(errno);
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) abandon(errno);
  temporary_.clear();
  if (held_ >= 0) ::close(held_);
  held_ = -1;

  // The rename is done; syncing the folder only makes it last through a power cut.
  const int folder = ::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
}

void replaceFile(const std::string& path, std::string_view bytes) {
  FileReplacement file(path);
  file.write(bytes);
  file.commit();
}

void ignoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

} // namespace nocturo
