#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nocturo {

// The settings file's path: the executable's path with the extension of its file name replaced by
// ".ini" (or ".ini" appended); the search for the last "." stops at "/", "\" or ":".
std::string settingsPathFor(const std::string& executablePath);
// The running program's path as the kernel gives it (/proc/self/exe), byte for byte, so that a
// folder whose name is not UTF-8 is named as it is; empty when it cannot be read.
std::string runningExecutablePath();

// One opened view of the settings file (an ini file). Created on a path, it reads the whole file
// once; a missing file is no error. Every write rewrites the whole file and then holds what a new
// object on the file would read. Destroying the object writes nothing.
class SettingsFile {
public:
  // Throws nocturo::Error naming the file when it cannot be read: no access, no regular file (a FIFO
  // or a device is never waited on), or too large to hold.
  explicit SettingsFile(std::string path);
  ~SettingsFile();
  SettingsFile(const SettingsFile&) = delete;
  SettingsFile& operator=(const SettingsFile&) = delete;
  SettingsFile(SettingsFile&&) noexcept;
  SettingsFile& operator=(SettingsFile&&) noexcept;

  std::string readString(const std::string& section, const std::string& key,
                         const std::string& defaultValue) const;
  // Throws nocturo::Error naming the file when the file cannot be written, and naming the key when
  // the value holds CR or LF (a value is one line); the file and the object then keep their old content.
  void writeString(const std::string& section, const std::string& key, const std::string& value);

  const std::string& path() const { return path_; }

private:
  struct Line;  // one line of the file as held: section header, key, comment or kept text
  struct Edit;  // the one value a write changes or adds
  void parse();
  std::string render(const Edit& edit) const;
  std::string_view name(const Line& line) const;
  std::string_view value(const Line& line) const;
  bool named(const Line& line, std::string_view wanted) const;  // a section or key of that name
  std::size_t findSection(const std::string& section) const;

  std::string path_;
  std::string bytes_;        // the file as read or last written
  std::vector<Line> lines_;  // its lines, as places in bytes_
};

} // namespace nocturo
