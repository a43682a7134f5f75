#include "settings/settings_file.h"
#include "core/error.h"
#include "core/file_write.h"
#include "core/memory.h"
#include "core/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <new>

namespace nocturo {

// A line is held as its place in the file's bytes, in 16 bytes, so that holding a large file costs
// little more than its bytes.
struct SettingsFile::Line {
  enum class Kind { Section, Key, Text };
  static constexpr std::uint32_t kSection = UINT32_MAX, kText = UINT32_MAX - 1;
  std::size_t at = 0;               // where the trimmed line starts
  std::uint32_t size = 0;           // its length
  std::uint32_t nameSize = kText;   // a key's name length, or kSection or kText
  Kind kind() const { return nameSize == kSection ? Kind::Section : nameSize == kText ? Kind::Text : Kind::Key; }
};

struct SettingsFile::Edit {
  std::size_t line;      // the key line whose value changes, or where the new key goes
  bool replace;
  bool newSection;       // the new key goes under a new section header
  std::string_view section, key, value;
};

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool enclosedInQuotes(std::string_view text) {
  return text.size() >= 2 && text.front() == text.back() && (text.front() == '"' || text.front() == '\'');
}

struct ClosedAtEnd {
  int fd;
  ~ClosedAtEnd() { ::close(fd); }
};

// A file larger than the machine's memory cannot be held, and trying would only wear the machine out.
bool fitsInMemory(off_t size) {
  const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
  return pages <= 0 || pageSize <= 0 || size / pageSize < pages;
}

// Throws std::bad_alloc when the file does not fit in the memory left.
std::string readWholeFile(const std::string& path) {
  // O_NONBLOCK: a FIFO in the file's place cannot make the open wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    throw Error(fileErrorText(FileAction::open, path, errno));
  }
  const ClosedAtEnd closing{fd};
  auto fail = [&](auto reason) { throw Error(fileErrorText(FileAction::open, path, reason)); };
  struct stat info {};
  if (::fstat(fd, &info) != 0) fail(errno);
  if (const std::string why = notARegularFile(info.st_mode); !why.empty()) fail(why);
  if (!fitsInMemory(info.st_size)) fail(ENOMEM);

  // Read straight into a string one byte longer than the file, so that the read that finds its end
  // needs no more room; a file that grows meanwhile is read to its new end.
  std::string bytes;
  bytes.reserve(info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : 65536);
  preferHugePages(bytes.data(), bytes.capacity());
  bytes.resize(bytes.capacity());
  std::size_t done = 0;
  for (;;) {
    if (done == bytes.size()) bytes.resize(2 * bytes.size());
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

} // namespace

std::string settingsPathFor(const std::string& executablePath) {
  const auto stop = executablePath.find_last_of("./\\:");
  if (stop != std::string::npos && executablePath[stop] == '.') return executablePath.substr(0, stop) + ".ini";
  return executablePath + ".ini";
}

std::string runningExecutablePath() {
  std::string path(PATH_MAX, '\0');
  const ssize_t size = ::readlink("/proc/self/exe", path.data(), path.size());
  if (size <= 0 || static_cast<std::size_t>(size) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(size));
  return path;
}

// A file too large to hold fails like one that cannot be read.
SettingsFile::SettingsFile(std::string path) : path_(std::move(path)) {
  try {
    bytes_ = readWholeFile(path_);
    parse();
  } catch (const std::bad_alloc&) {
    throw Error(fileErrorText(FileAction::open, path_, ENOMEM));
  }
}
SettingsFile::~SettingsFile() = default;
SettingsFile::SettingsFile(SettingsFile&&) noexcept = default;
SettingsFile& SettingsFile::operator=(SettingsFile&&) noexcept = default;

std::string_view SettingsFile::name(const Line& line) const {
  const std::string_view text = std::string_view(bytes_).substr(line.at, line.size);
  switch (line.kind()) {
  case Line::Kind::Section: return text.substr(1, text.size() - 2);
  case Line::Kind::Key: return text.substr(0, line.nameSize);
  case Line::Kind::Text: break;
  }
  return {};
}

// A key's value: the text after the first "=", trimmed, and without one pair of enclosing quotes;
// for other lines, the whole line.
std::string_view SettingsFile::value(const Line& line) const {
  const std::string_view text = std::string_view(bytes_).substr(line.at, line.size);
  if (line.kind() != Line::Kind::Key) return text;
  std::string_view held = trimmed(text.substr(text.find('=', line.nameSize) + 1));
  if (enclosedInQuotes(held)) held = held.substr(1, held.size() - 2);
  return held;
}

// Lines split at CR LF, CR or LF and trimmed; ";" starts a comment; "[name]" opens a section; in a
// section, a line with "=" is a key. Comments, lines outside any section and key lines without "="
// are kept as text in their place, and no read finds them. A leading byte-order mark is skipped.
void SettingsFile::parse() {
  const std::string_view all = bytes_;
  lines_.clear();
  lines_.reserve(static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n')) + 1);
  preferHugePages(lines_.data(), lines_.capacity() * sizeof(Line));
  std::size_t pos = all.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  bool inSection = false;
  while (pos < all.size()) {
    std::size_t end = pos;
    while (end < all.size() && all[end] != '\r' && all[end] != '\n') ++end;
    const std::string_view text = trimmed(all.substr(pos, end - pos));
    pos = end + (all.substr(end, 2) == "\r\n" ? 2 : 1);

    if (text.empty()) continue;
    if (text.size() >= Line::kText) throw Error(fileErrorText(FileAction::open, path_, EFBIG));
    Line line{static_cast<std::size_t>(text.data() - all.data()), static_cast<std::uint32_t>(text.size())};
    const auto equals = text.find('=');
    if (text.front() == ';') {
      // A comment stays text even when it holds "=": ";a=b" is no key "a".
    } else if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
      line.nameSize = Line::kSection;
      inSection = true;
    } else if (inSection && equals != std::string_view::npos) {
      line.nameSize = static_cast<std::uint32_t>(trimmed(text.substr(0, equals)).size());
    }
    lines_.push_back(line);
  }
}

// Values are written as held. A held value that would not read back as itself (blanks or a pair
// of quotes at its ends, which only a quoted value in a hand-edited file gives) is written inside
// one more pair of double quotes, so that a rewrite never changes what a key reads; the value
// being written goes out exactly as given. An empty line stands between two sections only.
std::string SettingsFile::render(const Edit& edit) const {
  std::string out;
  out.reserve(bytes_.size() + edit.section.size() + edit.key.size() + edit.value.size() + 16);
  preferHugePages(out.data(), out.capacity());
  bool sectionWritten = false;
  auto put = [&](Line::Kind kind, std::string_view lineName, std::string_view lineValue, bool written) {
    const std::size_t start = out.size();
    switch (kind) {
    case Line::Kind::Section:
      if (sectionWritten) out += "\r\n";
      sectionWritten = true;
      out.append("[").append(lineName).append("]");
      break;
    case Line::Kind::Key: {
      const bool readsAsSection = lineName.starts_with('[') && lineValue.ends_with(']');
      const bool quote = !written && (trimmed(lineValue) != lineValue || enclosedInQuotes(lineValue) || readsAsSection);
      out.append(lineName).append("=");
      if (quote) out.append("\"").append(lineValue).append("\"");
      else out.append(lineValue);
      break;
    }
    case Line::Kind::Text:
      out.append(lineValue);
      break;
    }
    // Only a mark at the very start is skipped on reading, so text that begins with one moves down.
    if (start == 0 && std::string_view(out).starts_with(kByteOrderMark)) out.insert(0, "\r\n");
    out += "\r\n";
  };
  for (std::size_t i = 0; i <= lines_.size(); ++i) {
    if (i == edit.line && !edit.replace) {
      if (edit.newSection) put(Line::Kind::Section, edit.section, {}, false);
      put(Line::Kind::Key, edit.key, edit.value, true);
    }
    if (i == lines_.size()) break;
    const Line& line = lines_[i];
    if (i == edit.line && edit.replace) put(Line::Kind::Key, name(line), edit.value, true);
    else put(line.kind(), name(line), value(line), false);
  }
  return out;
}

// Lengths first, so that a walk through a large section seldom looks at the file's bytes.
bool SettingsFile::named(const Line& line, std::string_view wanted) const {
  const std::size_t length = line.kind() == Line::Kind::Section ? line.size - 2u : line.nameSize;
  return length == wanted.size() && equalIgnoringAsciiCase(name(line), wanted);
}

std::size_t SettingsFile::findSection(const std::string& section) const {
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].kind() == Line::Kind::Section && named(lines_[i], section)) return i;
  return lines_.size();
}

std::string SettingsFile::readString(const std::string& section, const std::string& key,
                                     const std::string& defaultValue) const {
  for (std::size_t i = findSection(section) + 1; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    if (line.kind() == Line::Kind::Section) break;
    if (named(line, key)) return std::string(value(line));
  }
  return defaultValue;
}

void SettingsFile::writeString(const std::string& section, const std::string& key, const std::string& value) {
  if (value.find_first_of("\r\n") != std::string::npos)
    throw Error(fileErrorText(FileAction::write, path_, "the value of key \"" + key + "\" holds a line break"));
  Edit edit{lines_.size(), false, true, section, key, value};
  const std::size_t header = findSection(section);
  if (header < lines_.size()) {
    edit.newSection = false;
    edit.line = header + 1;
    for (std::size_t i = header + 1; i < lines_.size() && lines_[i].kind() != Line::Kind::Section; ++i) {
      if (lines_[i].kind() != Line::Kind::Key) continue;
      if (named(lines_[i], key)) {
        edit.line = i;
        edit.replace = true;
        break;
      }
      edit.line = i + 1;
    }
  }
  std::string bytes = render(edit);
  replaceFile(path_, bytes);
  bytes_ = std::move(bytes);
  parse();
}

} // namespace nocturo
