#pragma once

#include <string>
#include <vector>

namespace nocturo {

// The settings file's path: the executable's path with the extension of its file name replaced by
// ".ini" (or ".ini" appended); the search for the last "." stops at "/", "\" or ":".
std::string settingsPathFor(const std::string& executablePath);

// One opened view of the settings file (an ini file). Created on a path, it reads the whole file
// once; a missing file is no error. Every write rewrites the whole file and then holds what a new
// object on the file would read. Destroying the object writes nothing.
class SettingsFile {
public:
  explicit SettingsFile(std::string path);  // throws nocturo::Error naming the file when it cannot be read
  ~SettingsFile();

  std::string readString(const std::string& section, const std::string& key,
                         const std::string& defaultValue) const;
  void writeString(const std::string& section, const std::string& key, const std::string& value);

  const std::string& path() const { return path_; }

private:
  struct Line;     // one line of the file as held: section header, key, comment or kept text
  std::string path_;
  std::vector<Line> lines_;
  // helper's own members go here
};

} // namespace nocturo
