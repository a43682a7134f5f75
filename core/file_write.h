#pragma once

#include <string>
#include <string_view>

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
// old content. The bytes stream into a temporary file with a short name in the same folder; commit
// syncs it and renames it over the file. A link is followed, also when its target does not exist
// yet, and stays a link. The new file keeps the old one's permission bits, and its owner and group
// where the writer may give them; a writer who may not keeps at least the group when it is one of
// the writer's own groups.
//
// Refused with "Unable to create file …", naming path, before anything is written: a file without
// write permission, one that another program holds locked, and a path that leads to anything but a
// regular file (a folder, a FIFO, a device), which is never opened in a way that could wait.
// A failed write or commit throws "Unable to write file …". Until commit has succeeded the file is
// as it was, and a replacement destroyed before then leaves no temporary file behind.
class FileReplacement {
public:
  explicit FileReplacement(std::string path);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  void write(std::string_view bytes);
  void commit();

private:
  [[noreturn]] void abandon(int error);

  std::string path_;       // as given, for the error texts
  std::string target_;     // the file that path leads to
  std::string temporary_;  // empty once renamed or removed
  int fd_ = -1;            // the temporary file
  int held_ = -1;          // the earlier file, locked until it has been replaced
};

// Replaces the file at path with bytes through a FileReplacement.
void replaceFile(const std::string& path, std::string_view bytes);

// A write past the file-size limit then fails with EFBIG, which its writer reports, instead of
// the signal ending the program. The program calls this first thing.
void ignoreFileSizeSignal();

} // namespace nocturo
