#pragma once

#include <string>
#include <string_view>

namespace nocturo {

enum class FileAction { open, create, write };

// "Unable to <open|create|write> file "<path>"", followed by ": " and the reason when there is one.
std::string fileErrorText(FileAction action, const std::string& path, std::string_view reason = {});
// The same, with the system's description of an errno value as the reason.
std::string fileErrorText(FileAction action, const std::string& path, int error);

// Writes every byte to fd, again after a partial or interrupted write. Returns 0, or the errno
// value of the write that failed.
int writeAll(int fd, std::string_view bytes);

// Replaces the file at path with bytes, so that it either holds all of them or keeps its old content:
// the bytes go to a temporary file with a short name in the same folder, which is synced and then
// renamed over the file. A link is followed, also when its target does not exist yet, and stays a
// link; an existing file keeps its owner and permission bits, and one without write permission is
// not replaced. Throws nocturo::Error "Unable to create file …" or "Unable to write file …", naming
// path, and leaves no temporary file behind.
void replaceFile(const std::string& path, std::string_view bytes);

// A write past the file-size limit then fails with EFBIG, which its writer reports, instead of
// the signal ending the program. The program calls this first thing.
void ignoreFileSizeSignal();

} // namespace nocturo
