#include "core/file_write.h"
#include "core/error.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <random>
#include <system_error>
#include <vector>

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

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

std::string procPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Tries make with short names of its own in a folder until one is free, so that even a file whose
// name is as long as the file system allows can be replaced. Returns make's result.
template <class Make>
int withFreshName(std::string& name, Make make) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static std::mt19937 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = ".nocturo-";
    for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    const int result = make(name.c_str());
    if (result >= 0 || errno != EEXIST) return result;
  }
  return -1;
}

// A new file in folder for the new bytes, without a name where the file system allows it; where
// it does not, with a short name, given in name.
int createStage(int folder, mode_t mode, std::string& name) {
  const int fd = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) return fd;
  return withFreshName(name, [&](const char* fresh) {
    return ::openat(folder, fresh, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  });
}

// Gives the file without a name at fd the name in folder.
int linkUnnamed(int fd, int folder, const char* name) {
  if (::linkat(AT_FDCWD, procPath(fd).c_str(), folder, name, AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT) return -1;
  return ::linkat(fd, "", folder, name, AT_EMPTY_PATH);  // no /proc
}

// The folder that holds the open file fd, and the file's name there, as the kernel recorded the
// path it opened; -1 when that name no longer leads to this file.
int folderHolding(int fd, const struct stat& file, std::string& name) {
  std::string where(PATH_MAX, '\0');
  const ssize_t size = ::readlink(procPath(fd).c_str(), where.data(), where.size());
  if (size <= 0 || static_cast<std::size_t>(size) >= where.size()) return -1;
  where.resize(static_cast<std::size_t>(size));
  const auto slash = where.find_last_of('/');
  if (slash == std::string::npos) return -1;
  name = where.substr(slash + 1);
  int folder = ::open(slash == 0 ? "/" : where.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  struct stat named {};
  if (folder >= 0 && (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
                      named.st_dev != file.st_dev || named.st_ino != file.st_ino))
    closeFd(folder);
  return folder;
}

std::string folderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Fills bytes through get(buffer, size), which answers the size it needs when given none, as the
// extended-attribute calls do; again when it grew meanwhile. False with errno set on a failure.
template <class Get>
bool readSized(std::string& bytes, Get get) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    ssize_t size = get(nullptr, 0);
    if (size < 0) return false;
    bytes.resize(static_cast<std::size_t>(size));
    size = get(bytes.data(), bytes.size());
    if (size >= 0) {
      bytes.resize(static_cast<std::size_t>(size));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  return false;
}

// The names of fd's extended attributes; none on a file system without them.
bool attributeNames(int fd, std::vector<std::string>& names) {
  std::string list;
  if (!readSized(list, [&](char* buffer, std::size_t size) { return ::flistxattr(fd, buffer, size); }))
    return errno == ENOTSUP;
  for (std::size_t at = 0; at < list.size(); at = list.find('\0', at) + 1) names.emplace_back(list.c_str() + at);
  return true;
}

// Gives to exactly the extended attributes of from, the ACL (system.posix_acl_access) among them.
bool copyAttributes(int from, int to) {
  std::vector<std::string> wanted, present;
  if (!attributeNames(from, wanted) || !attributeNames(to, present)) return false;
  for (const std::string& name : present)
    if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() && ::fremovexattr(to, name.c_str()) != 0)
      return false;
  std::string value;
  for (const std::string& name : wanted) {
    if (!readSized(value, [&](char* buffer, std::size_t size) { return ::fgetxattr(from, name.c_str(), buffer, size); }) ||
        ::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0)
      return false;
  }
  return true;
}

// Gives the new file at to what makes the old one at from the file it is to everyone: its owner
// and group, its extended attributes and its permission bits. False when any cannot be given
// exactly.
bool giveIdentity(int from, const struct stat& old, int to) {
  struct stat made {};
  if (::fstat(to, &made) != 0) return false;
  if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) && ::fchown(to, old.st_uid, old.st_gid) != 0)
    return false;
  // After the owner, which clears a capability, and before the bits, which the ACL's mask matches.
  if (!copyAttributes(from, to) || ::fchmod(to, old.st_mode & 07777) != 0 || ::fstat(to, &made) != 0) return false;
  return made.st_uid == old.st_uid && made.st_gid == old.st_gid && (made.st_mode & 07777) == (old.st_mode & 07777);
}

// The folder for new bytes that cannot wait beside the file: $TMPDIR, or /tmp.
std::string temporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder && *folder ? folder : "/tmp";
}

// Copies the first size bytes of from to to, at to's offset. Returns 0 or the errno value.
int copyBytes(int from, int to, off_t size) {
  std::string buffer(std::size_t{1} << 20, '\0');
  for (off_t at = 0; at < size;) {
    const ssize_t got = ::pread(from, buffer.data(), static_cast<std::size_t>(std::min<off_t>(size - at, buffer.size())), at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got < 0 ? errno : EIO;
    if (const int error = writeAll(to, std::string_view(buffer.data(), static_cast<std::size_t>(got)))) return error;
    at += got;
  }
  return 0;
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

FileReplacement::FileReplacement(std::string path) : path_(std::move(path)) {
  struct stat old {};
  const bool hadFile = ::stat(path_.c_str(), &old) == 0;
  if (!hadFile && errno != ENOENT) refuse(errno);
  if (hadFile) {
    if (const std::string why = notARegularFile(old.st_mode); !why.empty()) refuse(why);
    // A file made read-only stays as it is. O_NONBLOCK: a FIFO put in the file's place meanwhile
    // cannot make the open wait for a reader.
    openHeld(0);
    if (::fstat(held_, &old) != 0) refuse(errno);
    if (old.st_nlink == 1) folder_ = folderHolding(held_, old, name_);
  } else if (struct stat link {}; ::lstat(path_.c_str(), &link) != 0) {
    // A new name; a link whose target is missing gets its target from the kernel at commit.
    folder_ = ::open(folderOf(path_).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) refuse(errno);
    name_ = path_.substr(path_.find_last_of('/') + 1);
  }

  if (folder_ >= 0) {
    // Until it has the old file's permission bits, the new content is for the writer's eyes only.
    stage_ = createStage(folder_, hadFile ? 0600 : 0666, stageName_);
    if (stage_ < 0 && !hadFile) refuse(errno);
    if (stage_ >= 0 && hadFile && !giveIdentity(held_, old, stage_)) dropStage();
  }
  if (stage_ < 0)
    if (const int error = stageAside(0)) refuse(error);
}

FileReplacement::~FileReplacement() {
  dropStage();
  closeFd(folder_);
  closeFd(held_);
}

void FileReplacement::refuse(int error) {
  refuse(std::error_code(error, std::generic_category()).message());
}

void FileReplacement::refuse(std::string_view reason) {
  dropStage();
  closeFd(folder_);
  closeFd(held_);
  throw Error(fileErrorText(FileAction::create, path_, reason));
}

void FileReplacement::abandon(int error) {
  dropStage();
  closeFd(folder_);
  throw Error(fileErrorText(FileAction::write, path_, error));
}

// Opens the file itself for writing, with flags added, and locks it.
void FileReplacement::openHeld(int flags) {
  held_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | flags, 0666);
  struct stat info {};
  if (held_ < 0 || ::fstat(held_, &info) != 0) refuse(errno);
  if (const std::string why = notARegularFile(info.st_mode); !why.empty()) refuse(why);
  if (!lockAgainstOtherPrograms(held_)) refuse(kLockedByAnotherProgram);
}

// Moves the first kept staged bytes into a file without a name in the temporary folder, where the
// rest follows them; the file will then be written in place. Returns 0 or the errno value.
int FileReplacement::stageAside(off_t kept) {
  const int folder = ::open(temporaryFolder().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return errno;
  std::string name;
  const int aside = createStage(folder, 0600, name);
  if (aside >= 0 && !name.empty()) ::unlinkat(folder, name.c_str(), 0);
  const int error = aside < 0 ? errno : copyBytes(stage_, aside, kept);
  ::close(folder);
  if (error != 0) {
    if (aside >= 0) ::close(aside);
    return error;
  }
  dropStage();
  closeFd(folder_);
  stage_ = aside;
  return 0;
}

void FileReplacement::dropStage() {
  closeFd(stage_);
  if (!stageName_.empty()) ::unlinkat(folder_, stageName_.c_str(), 0);
  stageName_.clear();
}

void FileReplacement::write(std::string_view bytes) {
  if (stage_ < 0) abandon(EBADF);
  int error = writeAll(stage_, bytes);
  if ((error == ENOSPC || error == EDQUOT) && folder_ >= 0) {
    // No room for a second copy beside the file: the new bytes wait elsewhere and go in place.
    const off_t done = ::lseek(stage_, 0, SEEK_CUR);
    error = done < staged_ ? errno : stageAside(done);
    if (error == 0) error = writeAll(stage_, bytes.substr(static_cast<std::size_t>(done - staged_)));
  }
  if (error != 0) abandon(error);
  staged_ += static_cast<off_t>(bytes.size());
}

void FileReplacement::commit() {
  if (stage_ < 0) abandon(EBADF);
  if (folder_ >= 0) {
    if (::fsync(stage_) != 0) abandon(errno);
    if (replaceByRename()) return;
  }
  writeInPlace();
}

// Names the new file beside the old one and renames it over it; false, with the new bytes kept
// but unnamed, when the folder refuses either.
bool FileReplacement::replaceByRename() {
  if (stageName_.empty() &&
      withFreshName(stageName_, [&](const char* fresh) { return linkUnnamed(stage_, folder_, fresh); }) != 0) {
    stageName_.clear();
    return false;
  }
  if (::renameat(folder_, stageName_.c_str(), folder_, name_.c_str()) != 0) {
    ::unlinkat(folder_, stageName_.c_str(), 0);
    stageName_.clear();
    return false;
  }
  stageName_.clear();
  closeFd(stage_);
  closeFd(held_);
  // The rename is done; syncing the folder only makes it last through a power cut.
  const int folder = ::openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  closeFd(folder_);
  return true;
}

// The new bytes are all staged; nothing of the old ones is touched before the room for the new ones
// is reserved and the file-size limit is known to let them in.
void FileReplacement::writeInPlace() {
  closeFd(folder_);
  if (held_ < 0) openHeld(O_CREAT);
  rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<rlim_t>(staged_) > limit.rlim_cur)
    abandon(EFBIG);
  // A file system that reserves nothing (EOPNOTSUPP) is written without.
  if (staged_ > 0 && ::fallocate(held_, FALLOC_FL_KEEP_SIZE, 0, staged_) != 0 && errno != EOPNOTSUPP)
    abandon(errno);
  if (const int error = copyBytes(stage_, held_, staged_)) abandon(error);
  if (::ftruncate(held_, staged_) != 0 || ::fsync(held_) != 0) abandon(errno);
  closeFd(stage_);
  closeFd(held_);
}

void replaceFile(const std::string& path, std::string_view bytes) {
  FileReplacement file(path);
  file.write(bytes);
  file.commit();
}

void ignoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

} // namespace nocturo
