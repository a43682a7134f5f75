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

} // namespace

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

void replaceFile(const std::string& path, std::string_view bytes) {
  const std::string target = linkTarget(path);
  struct stat old {};
  const bool hadFile = ::stat(target.c_str(), &old) == 0;
  if (!hadFile && errno != ENOENT) throw Error(fileErrorText(FileAction::create, path, errno));
  if (hadFile) {
    // A file made read-only (or a folder) stays as it is, as an overwrite in place would.
    const int probe = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0) throw Error(fileErrorText(FileAction::create, path, errno));
    ::close(probe);
  }

  std::string temporary;
  // Until it has the old file's permission bits, the new content is for the writer's eyes only.
  int fd = createTemporary(folderOf(target), hadFile ? 0600 : 0666, temporary);
  if (fd < 0) throw Error(fileErrorText(FileAction::create, path, errno));
  auto abandon = [&](int error) {
    if (fd >= 0) ::close(fd);
    ::unlink(temporary.c_str());
    throw Error(fileErrorText(FileAction::write, path, error));
  };

  if (hadFile) {
    // Only the owner may give a file away, and some file systems keep no permission bits: the new
    // file then keeps what it got.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0) {
    }
  }
  if (const int error = writeAll(fd, bytes)) abandon(error);
  if (::fsync(fd) != 0) abandon(errno);
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) abandon(errno);
  if (::rename(temporary.c_str(), target.c_str()) != 0) abandon(errno);

  // The rename is done; syncing the folder only makes it last through a power cut.
  const int folder = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
}

void ignoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

} // namespace nocturo
