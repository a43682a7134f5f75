#pragma once

#include "core/file_write.h"

#include <string>
#include <string_view>
#include <vector>

namespace nocturo {

class BrowserQuery;
class RowText;
struct ResultColumn;

inline constexpr const char* kExportPath = "export/Zmienne.csv";
inline constexpr const char* kExportDone = "Dane zostały pomyślnie wyeksportowane.";

// Where exported bytes go. write throws nocturo::Error when the bytes cannot be written.
class ByteSink {
public:
  virtual ~ByteSink() = default;
  virtual void write(std::string_view bytes) = 0;
};

// The export file, replaced whole through a FileReplacement: the bytes stream into a file without a
// name, and commit puts them in its place. Until then, and after a failed write, the earlier file
// stays as it was.
class FileSink : public ByteSink {
public:
  // Throws nocturo::Error "Unable to create file "<path>"".
  explicit FileSink(const std::string& path);

  void write(std::string_view bytes) override;
  // Throws nocturo::Error when the bytes cannot be synced or put in the file's place.
  void commit() { file_.commit(); }

private:
  FileReplacement file_;
};

// Semicolon-separated lines: ";" after every item, a lone CR after every line, UTF-8 as held.
// An item holding ";", a double quote, CR or LF goes between double quotes with inner quotes doubled,
// so that such a note cannot split or shift its line. Writes go to the sink in large blocks.
class CsvWriter {
public:
  // order: the result columns to write, by index, in the order of the grid's columns.
  CsvWriter(ByteSink& sink, std::vector<int> order);
  void writeHeader(const std::vector<ResultColumn>& columns);
  void writeRow(const RowText& row);
  // Hands what is buffered to the sink; after a failed write nothing more is handed over.
  void flush();
  bool failed() const { return failed_; }

private:
  void item(std::string_view text);
  void endLine();

  ByteSink& sink_;
  std::vector<int> order_;
  std::string buffer_;
  bool failed_ = false;
};

// Writes the header line and every row of the query's result, from its first row, to path. An empty or
// closed result gives an empty file. The last row is current afterwards. Throws nocturo::Error when the
// file cannot be created or written or the rows cannot be read. A failed write keeps the earlier file
// byte for byte, and so does an export that the query's progress stopped; a row that cannot be read
// otherwise ends the file after the lines read before it.
void exportCsv(BrowserQuery& query, const std::vector<int>& order, const std::string& path = kExportPath);

} // namespace nocturo
