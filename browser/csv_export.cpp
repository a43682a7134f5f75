/*
 * Streams a query's result into a semicolon-separated file. exportCsv opens a FileSink, gives a
 * CsvWriter the grid's column order and lets the query's scan hand each row to it. The header is
 * written just before the first row, so an empty result leaves an empty file. The writer gathers
 * lines in a buffer and hands them to the sink once the buffer reaches kBlockBytes; the final
 * flush and commit put the file in place.
 */
#include "browser/csv_export.h"

#include "browser/browser_query.h"
#include "core/error.h"
#include "core/file_write.h"

#include <algorithm>

namespace nocturo {

namespace {
constexpr std::size_t kBlockBytes = 1 << 16;
}

// The export's create error names the file alone.
FileSink::FileSink(const std::string& path) try : file_(path) {
} catch (const Error&) {
  throw Error(fileErrorText(FileAction::create, path));
}

void FileSink::write(std::string_view bytes) { file_.write(bytes); }

CsvWriter::CsvWriter(ByteSink& sink, std::vector<int> order) : sink_(sink), order_(std::move(order)) {
  buffer_.reserve(kBlockBytes + 4096);
}

void CsvWriter::item(std::string_view text) {
  // Example: a"b;c is written as "a""b;c" and then followed by the separator.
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
  // Flushing only at the end of a line means the sink always receives whole lines.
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
  // The buffer is cleared only after a successful write.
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
    // The lines read before a row that cannot be read make the file; after a failed write, or when
    // the user stopped the export, the earlier file stays. The first failure is the one reported.
    if (!csv.failed() && !query.scanStopped()) {
      try {
        csv.flush();
        file.commit();
      } catch (const Error&) {
      }
    }
    throw;
  }
  csv.flush();
  file.commit();
}

} // namespace nocturo
