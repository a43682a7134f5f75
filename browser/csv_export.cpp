#include "browser/csv_export.h"

#include "browser/browser_query.h"
#include "core/error.h"
#include "core/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace nocturo {

namespace {
constexpr std::size_t kBlockBytes = 1 << 16;
}

FileSink::FileSink(std::string path) : path_(std::move(path)) {
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) throw Error(fileErrorText(FileAction::create, path_));
  // Take the lock before emptying, so a file another program holds keeps its content.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  struct stat info {};
  const bool ok = ::fcntl(fd_, F_SETLK, &lock) == 0 && ::fstat(fd_, &info) == 0 &&
                  (!S_ISREG(info.st_mode) || ::ftruncate(fd_, 0) == 0);
  if (!ok) {
    ::close(fd_);
    fd_ = -1;
    throw Error(fileErrorText(FileAction::create, path_));
  }
}

FileSink::~FileSink() {
  if (fd_ >= 0) ::close(fd_);
}

void FileSink::fail(int error) const { throw Error(fileErrorText(FileAction::write, path_, error)); }

void FileSink::write(std::string_view bytes) {
  if (const int error = writeAll(fd_, bytes)) fail(error);
}

void FileSink::close() {
  if (fd_ < 0) return;
  const int rc = ::close(fd_);
  fd_ = -1;
  if (rc != 0) fail(errno);
}

CsvWriter::CsvWriter(ByteSink& sink, std::vector<int> order) : sink_(sink), order_(std::move(order)) {
  buffer_.reserve(kBlockBytes + 4096);
}

void CsvWriter::item(std::string_view text) {
  const bool plain = std::none_of(text.begin(), text.end(), [](char c) { return c == ';' || c == '"' || c == '\r' || c == '\n'; });
  if (plain) {
    buffer_.append(text);
  } else {
    buffer_ += '"';
    for (char c : text) {
      if (c == '"') buffer_ += '"';
      buffer_ += c;
    }
    buffer_ += '"';
  }
  buffer_ += ';';
}

void CsvWriter::endLine() {
  buffer_ += '\r';
  if (buffer_.size() >= kBlockBytes) flush();
}

void CsvWriter::writeHeader(const std::vector<ResultColumn>& columns) {
  for (int index : order_)
    item(index >= 0 && index < static_cast<int>(columns.size()) ? columns[static_cast<std::size_t>(index)].name
                                                                : std::string());
  endLine();
}

void CsvWriter::writeRow(const RowText& row) {
  for (int index : order_) item(index >= 0 && index < row.size() ? row[index] : std::string_view());
  endLine();
}

void CsvWriter::flush() {
  if (failed_ || buffer_.empty()) return;
  try {
    sink_.write(buffer_);
  } catch (...) {
    failed_ = true;
    throw;
  }
  buffer_.clear();
}

void exportCsv(BrowserQuery& query, const std::vector<int>& order, const std::string& path) {
  FileSink file(path);
  CsvWriter csv(file, order);
  bool headerWritten = false;
  try {
    query.scan([&](const RowText& row) {
      if (!headerWritten) {
        csv.writeHeader(query.columns());
        headerWritten = true;
      }
      csv.writeRow(row);
    });
  } catch (const Error&) {
    // The lines read before a failure stay in the file; the first failure is the one reported.
    try {
      csv.flush();
      file.close();
    } catch (const Error&) {
    }
    throw;
  }
  csv.flush();
  file.close();
}

} // namespace nocturo
