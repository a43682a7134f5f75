#include "settings/settings_file.h"
#include "core/error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <string_view>
#include <system_error>

namespace nocturo {

struct SettingsFile::Line {
  enum class Kind { Section, Key, Text };
  Kind kind = Kind::Text;
  std::string name;   // section or key name
  std::string value;  // a key's value as held; for Text, the line itself
  bool written = false;  // a value just given to writeString: it goes to the file byte for byte
};

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool blankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && blankOrControl(text.front())) text.remove_prefix(1);
  while (!text.empty() && blankOrControl(text.back())) text.remove_suffix(1);
  return text;
}

bool enclosedInQuotes(std::string_view text) {
  return text.size() >= 2 && text.front() == text.back() && (text.front() == '"' || text.front() == '\'');
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

std::string systemReason(int error) { return std::error_code(error, std::generic_category()).message(); }

[[noreturn]] void fail(const char* what, const std::string& path, int error) {
  throw Error(std::string("Unable to ") + what + " file \"" + path + "\": " + systemReason(error));
}

std::string readWholeFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    fail("open", path, errno);
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      fail("open", path, error);
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

std::string folderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The new content goes to a temporary file beside the settings file, which then replaces it in one
// rename: a write that fails half-way leaves the old file whole, hand-made header lines included.
void replaceFile(const std::string& path, const std::string& bytes) {
  // A settings file that is a link to a file elsewhere is rewritten there, and stays a link.
  std::string target = path;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  struct stat old {};
  const bool hadFile = ::stat(target.c_str(), &old) == 0;
  if (hadFile) {
    // A settings file made read-only stays unwritten, as an overwrite in place would.
    const int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (probe < 0) fail("create", path, errno);
    ::close(probe);
  }

  static std::mt19937_64 names{std::random_device{}()};
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary = target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(names() % 1000000007);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt == 100)) fail("create", path, errno);
  }
  auto abandon = [&](int error) {
    if (fd >= 0) ::close(fd);
    ::unlink(temporary.c_str());
    fail("write", path, error);
  };

  if (hadFile) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Only the owner may give the file away; the new file then stays the writer's.
    }
    ::fchmod(fd, old.st_mode & 07777);
  }
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      abandon(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) abandon(errno);
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) abandon(errno);
  if (::rename(temporary.c_str(), target.c_str()) != 0) abandon(errno);

  const int folder = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
}

} // namespace

std::string settingsPathFor(const std::string& executablePath) {
  const auto stop = executablePath.find_last_of("./\\:");
  if (stop != std::string::npos && executablePath[stop] == '.') return executablePath.substr(0, stop) + ".ini";
  return executablePath + ".ini";
}

SettingsFile::SettingsFile(std::string path) : path_(std::move(path)), lines_(parse(readWholeFile(path_))) {}
SettingsFile::~SettingsFile() = default;
SettingsFile::SettingsFile(SettingsFile&&) noexcept = default;
SettingsFile& SettingsFile::operator=(SettingsFile&&) noexcept = default;

// Lines split at CR LF, CR or LF and trimmed; ";" starts a comment; "[name]" opens a section; in a
// section, a line with "=" is a key. Comments, lines outside any section and key lines without "="
// are kept as text in their place, and no read finds them. A leading byte-order mark is skipped.
std::vector<SettingsFile::Line> SettingsFile::parse(const std::string& bytes) {
  std::string_view rest = bytes;
  if (rest.starts_with(kByteOrderMark)) rest.remove_prefix(kByteOrderMark.size());
  std::vector<Line> lines;
  bool inSection = false;
  while (!rest.empty()) {
    const auto end = std::min(rest.find_first_of("\r\n"), rest.size());
    const std::string_view text = trimmed(rest.substr(0, end));
    rest.remove_prefix(end);
    if (rest.starts_with("\r\n")) rest.remove_prefix(2);
    else if (!rest.empty()) rest.remove_prefix(1);

    if (text.empty()) continue;
    Line line;
    const auto equals = text.find('=');
    if (text.front() == ';') {
      line.value = text;
    } else if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
      line.kind = Line::Kind::Section;
      line.name = text.substr(1, text.size() - 2);
      inSection = true;
    } else if (inSection && equals != std::string_view::npos) {
      line.kind = Line::Kind::Key;
      line.name = trimmed(text.substr(0, equals));
      std::string_view value = trimmed(text.substr(equals + 1));
      if (enclosedInQuotes(value)) value = value.substr(1, value.size() - 2);
      line.value = value;
    } else {
      line.value = text;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// Values are written as held. A held value that would not read back as itself (blanks or a pair
// of quotes at its ends, which only a quoted value in a hand-edited file gives) is written inside
// one more pair of double quotes, so that a rewrite never changes what a key reads; the value
// being written goes out exactly as given.
std::string SettingsFile::render(const std::vector<Line>& lines) {
  std::string out;
  for (const Line& line : lines) {
    std::string text;
    switch (line.kind) {
    case Line::Kind::Section:
      if (!out.empty()) out += "\r\n";
      text = "[" + line.name + "]";
      break;
    case Line::Kind::Key: {
      const bool readsAsSection = line.name.starts_with('[') && line.value.ends_with(']');
      const bool quote = !line.written && (trimmed(line.value) != line.value ||
                                           enclosedInQuotes(line.value) || readsAsSection);
      text = line.name + "=" + (quote ? "\"" + line.value + "\"" : line.value);
      break;
    }
    case Line::Kind::Text:
      text = line.value;
      break;
    }
    // Only a mark at the very start is skipped on reading, so text that begins with one moves down.
    if (out.empty() && std::string_view(text).starts_with(kByteOrderMark)) out += "\r\n";
    out += text;
    out += "\r\n";
  }
  return out;
}

std::size_t SettingsFile::findSection(const std::vector<Line>& lines, const std::string& section) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].kind == Line::Kind::Section && sameName(lines[i].name, section)) return i;
  return lines.size();
}

std::size_t SettingsFile::sectionEnd(const std::vector<Line>& lines, std::size_t header) {
  std::size_t end = header + 1;
  while (end < lines.size() && lines[end].kind != Line::Kind::Section) ++end;
  return end;
}

std::string SettingsFile::readString(const std::string& section, const std::string& key,
                                     const std::string& defaultValue) const {
  const std::size_t header = findSection(lines_, section);
  if (header == lines_.size()) return defaultValue;
  for (std::size_t i = header + 1; i < sectionEnd(lines_, header); ++i)
    if (lines_[i].kind == Line::Kind::Key && sameName(lines_[i].name, key)) return lines_[i].value;
  return defaultValue;
}

void SettingsFile::writeString(const std::string& section, const std::string& key, const std::string& value) {
  std::vector<Line> lines = lines_;
  Line written{Line::Kind::Key, key, value, true};
  const std::size_t header = findSection(lines, section);
  if (header == lines.size()) {
    lines.push_back(Line{Line::Kind::Section, section, {}, false});
    lines.push_back(std::move(written));
  } else {
    const std::size_t end = sectionEnd(lines, header);
    std::size_t insertAt = header + 1;
    std::size_t found = end;
    for (std::size_t i = header + 1; i < end && found == end; ++i) {
      if (lines[i].kind != Line::Kind::Key) continue;
      if (sameName(lines[i].name, key)) found = i;
      insertAt = i + 1;
    }
    if (found != end) {
      lines[found].value = value;
      lines[found].written = true;
    } else {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(written));
    }
  }
  const std::string bytes = render(lines);
  replaceFile(path_, bytes);
  lines_ = parse(bytes);
}

} // namespace nocturo
