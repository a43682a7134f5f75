// Feeds arbitrary bytes to the settings reader as a file, rewrites it with one write and checks
// that every key present reads the same afterwards (the written key its new value), that the
// writing object holds what a fresh reader sees, and that a second rewrite changes no byte.
#include "core/text.h"
#include "settings/settings_file.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using nocturo::SettingsFile;
using nocturo::equalIgnoringAsciiCase;
using nocturo::trimmed;
using Name = std::pair<std::string, std::string>;

const std::string kAbsent = "\x01" "absent";
const std::string kValue = "#OBSCODE=ABC";

std::string folder;

void removeFolder() {
  unlink((folder + "/nocturo.ini").c_str());
  rmdir(folder.c_str());
}

std::string makeFolder() {
  const std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  folder = base + "/nocturo-fuzz-XXXXXX";
  if (!mkdtemp(folder.data())) abort();
  atexit(removeFolder);
  return folder;
}

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) abort();
}

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Every section and key name the bytes could hold; names that are no key just read the default.
std::vector<Name> candidateNames(const std::string& bytes) {
  std::vector<Name> names;
  std::string section;
  bool inSection = false;
  std::size_t pos = 0;
  while (pos <= bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = bytes.size();
    std::string line(trimmed(std::string_view(bytes).substr(pos, end - pos)));
    pos = end + 1;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      inSection = true;
    } else if (auto equals = line.find('='); inSection && equals != std::string::npos && line.front() != ';') {
      names.emplace_back(section, std::string(trimmed(std::string_view(line).substr(0, equals))));
    }
  }
  return names;
}

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "settings fuzz: %s\n", what);
    abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = makeFolder() + "/nocturo.ini";
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  writeBytes(path, bytes);

  const std::vector<Name> names = candidateNames(bytes);
  Name target{"AAVSOmemo", "line2"};
  if (!names.empty() && size % 2 == 1) target = names[data[0] % names.size()];
  if (target.first.empty() || target.second.empty()) target = {"AAVSOmemo", "line2"};

  SettingsFile before(path);
  SettingsFile writer(path);
  writer.writeString(target.first, target.second, kValue);
  const std::string rewritten = readBytes(path);
  SettingsFile after(path);

  check(after.readString(target.first, target.second, kAbsent) == kValue, "written key reads back");
  for (const auto& [section, key] : names) {
    const std::string now = after.readString(section, key, kAbsent);
    check(writer.readString(section, key, kAbsent) == now, "writer holds what a new reader sees");
    if (equalIgnoringAsciiCase(section, target.first) && equalIgnoringAsciiCase(key, target.second)) continue;
    check(before.readString(section, key, kAbsent) == now, "a carried key keeps its value");
  }

  SettingsFile again(path);
  again.writeString(target.first, target.second, kValue);
  check(readBytes(path) == rewritten, "a second rewrite changes no byte");
  return 0;
}
