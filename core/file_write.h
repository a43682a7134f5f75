#pragma once

#include <string>
#include <string_view>

#include <sys/types.h>

namespace nocturo {

enum class FileAction { open, create, write };

// "Unable to <open|create|write> file "<path>"", followed by ": " and the reason when there is one.
std::string fileErrorText(FileAction action, const std::string& path, std::string_view reason = {});
// The same, with the system's description of an errno value as the reason.
std::string fileErrorText(FileAction action, const std::string& path, int error);

// Why a file of this mode cannot be read or replaced as a file's content: a folder, or anything
// else that is not a regular file (a FIFO, a device); empty for a regular file.
std::string notARegularFile(unsigned mode);

// Writes every byte to fd, again after a partial or interrupted write. Returns 0, or the errno
// value of the write that failed.
int writeAll(int fd, std::string_view bytes);

// The one way the program replaces a file, so that it either holds all the new bytes or keeps its
// old content. The bytes stream into a file that has no name while it is written, so that a program
// killed meanwhile leaves nothing behind. Commit then puts them in the file's place in one of two
// ways:
// - by rename, when the new file can be the same file to everyone: the old one has one link, its
//   owner, group, permission bits and extended attributes (its ACL among them) can all be given to
//   the new one, which was made in the folder that holds the file, and the folder lets the writer
//   name it there and rename it over the file;
// - in place otherwise, and whenever the rename is refused: the new bytes, complete (kept outside
//   the file's folder when they cannot be kept in it), are written over the old ones only once the
//   room for them is reserved and the file-size limit lets them in; then the file is cut to their
//   length and synced. Only a crash during that last write can leave the file part old, part new.
// The kernel follows links when the file is opened, and a link stays a link; a link whose target
// does not exist yet has its target made at commit, written in place.
//
// Refused with "Unable to create file …", naming path, before anything is written: a file without
// write permission, one that another program holds locked, a path that leads to anything but a
// regular file (a folder, a FIFO, a device), which is never opened in a way that could wait, and a
// new file in a folder where none can be made. A failed write or commit throws "Unable to write
// file …". Until commit has succeeded the file is as it was.
class FileReplacement {
public:
  explicit FileReplacement(std::string path);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  void write(std::string_view bytes);
  void commit();

private:
  [[noreturn]] void refuse(int error);
  [[noreturn]] void refuse(std::string_view reason);
  [[noreturn]] void abandon(int error);
  void openHeld(int flags);
  int stageAside(off_t kept);
  void dropStage();
  bool replaceByRename();
  void writeInPlace();

  std::string path_;       // as given, for the error texts
  int held_ = -1;          // the file itself, locked against other programs
  int folder_ = -1;        // the folder holding it, while a rename can replace it
  std::string name_;       // its name there
  int stage_ = -1;         // the new bytes
  std::string stageName_;  // their name in folder_ while they have one
  off_t staged_ = 0;       // how many bytes are staged
};

// Replaces the file at path with bytes through a FileReplacement.
void replaceFile(const std::string& path, std::string_view bytes);

// A write past the file-size limit then fails with EFBIG, which its writer reports, instead of
// the signal ending the program. The program calls this first thing.
void ignoreFileSizeSignal();

} // namespace nocturo
