// The browser over generated observation databases of 1 000, 100 000 and 1 000 000 rows, cached in the
// working directory: time to the first screen, to the last row, memory held while browsing, and the CSV
// export against the sqlite3 command-line shell writing the same result; and over a result of values of
// 1 MB each.
#include "app/observation_db.h"
#include "browser/browser_query.h"
#include "browser/csv_export.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

constexpr int kScreenRows = 30;

void check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
}

// Observations as the main window stores them: every value a text.
void generate(const std::string& path, int rows) {
  const std::string partial = path + ".part";
  std::filesystem::remove(partial);
  sqlite3* db = nullptr;
  check(sqlite3_open(partial.c_str(), &db), db);
  std::ifstream schemaFile(NOCTURO_SCHEMA);
  std::stringstream schema;
  schema << schemaFile.rdbuf();
  check(sqlite3_exec(db, schema.str().c_str(), nullptr, nullptr, nullptr), db);
  check(sqlite3_exec(db, "begin", nullptr, nullptr, nullptr), db);
  sqlite3_stmt* insert = nullptr;
  check(sqlite3_prepare_v2(db,
                           "insert into obserwacje (aavsocode, ut, jd, starname, mag, por1, por2, mapa, komkod, uwagi) "
                           "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                           -1, &insert, nullptr),
        db);
  static const char* const stars[] = {"R CYG", "SS CYG", "CH CYG", "CHI CYG", "R LEO", "MIRA", "T UMA", "RS CNC",
                                      "R SCT", "U GEM", "Z UMA", "RY DRA", "V CVN", "R CRB", "T CRB", "AF CYG"};
  static const char* const codes[] = {"", "B", "U", "BZ", "K", "L"};
  static const char* const notes[] = {"", "", "", "chmury", "Księżyc blisko; mgła", "zorza, słaba przejrzystość",
                                      "niska nad horyzontem", ""};
  std::mt19937 random(12345);
  char text[64];
  for (int i = 0; i < rows; ++i) {
    const double jd = 2451545.0 + i * 0.0137;
    const auto day = static_cast<long long>(jd + 0.5);
    const int minutes = static_cast<int>((jd + 0.5 - static_cast<double>(day)) * 1440);
    const std::string observer = (i % 3) ? "MXZ" : "KBB";
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:00", 2000 + i / 40000 % 30, 1 + i / 3000 % 12,
                  1 + i / 100 % 28, minutes / 60, minutes % 60);
    const std::string ut = text;
    std::snprintf(text, sizeof text, "%.4f", jd);
    const std::string jdText = text;
    const std::string star = stars[random() % 16];
    std::snprintf(text, sizeof text, "%.1f", 5.0 + static_cast<double>(random() % 90) / 10);
    const std::string mag = text;
    const std::string por1 = std::to_string(50 + random() % 60);
    const std::string por2 = (i % 5) ? std::to_string(60 + random() % 60) : "";
    std::snprintf(text, sizeof text, "X%uABC", static_cast<unsigned>(15000 + random() % 9000));
    const std::string chart = text;
    const std::string values[10] = {observer, ut, jdText, star, mag, por1, por2, chart, codes[random() % 6],
                                    notes[random() % 8]};
    for (int v = 0; v < 10; ++v)
      sqlite3_bind_text(insert, v + 1, values[v].c_str(), static_cast<int>(values[v].size()), SQLITE_TRANSIENT);
    check(sqlite3_step(insert), db);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  check(sqlite3_exec(db, "commit", nullptr, nullptr, nullptr), db);
  sqlite3_close(db);
  std::filesystem::rename(partial, path);
}

std::string database(int rows) {
  const std::string path = "observations-" + std::to_string(rows) + ".sqlite";
  if (!std::filesystem::exists(path)) generate(path, rows);
  return path;
}

void readScreen(nocturo::BrowserQuery& query, std::int64_t firstRow) {
  const int columns = static_cast<int>(query.columns().size());
  for (std::int64_t row = firstRow; row < firstRow + kScreenRows && row < query.rowCount(); ++row)
    for (int column = 0; column < columns; ++column) benchmark::DoNotOptimize(query.value(row, column));
}

// "select * from obserwacje" run and its first screen read, on an open connection.
void FirstScreen(benchmark::State& state) {
  nocturo::Connection connection;
  connection.setDatabasePath(database(static_cast<int>(state.range(0))));
  connection.handle();
  for (auto _ : state) {
    nocturo::BrowserQuery query(connection);
    query.rerun();
    readScreen(query, 0);
  }
}

// From the first row to the last, with the last screen read.
void LastRow(benchmark::State& state) {
  nocturo::Connection connection;
  connection.setDatabasePath(database(static_cast<int>(state.range(0))));
  nocturo::BrowserQuery query(connection);
  for (auto _ : state) {
    state.PauseTiming();
    query.rerun();
    state.ResumeTiming();
    query.last();
    readScreen(query, std::max<std::int64_t>(query.rowCount() - kScreenRows, 0));
  }
}

// The same on a connection opened for it: the first run and the last row right after the program started.
void LastRowFirstTime(benchmark::State& state) {
  const std::string path = database(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    nocturo::Connection connection;
    connection.setDatabasePath(path);
    nocturo::BrowserQuery query(connection);
    query.rerun();
    query.last();
    readScreen(query, std::max<std::int64_t>(query.rowCount() - kScreenRows, 0));
  }
}

// One step from a known row to the next unread chunk in the middle of the result.
void PageInTheMiddle(benchmark::State& state) {
  nocturo::Connection connection;
  connection.setDatabasePath(database(static_cast<int>(state.range(0))));
  nocturo::BrowserQuery query(connection);
  query.rerun();
  query.last();
  const std::int64_t middle = query.rowCount() / 2;
  std::int64_t row = middle;
  for (auto _ : state) {
    readScreen(query, row);
    row = (row + 4 * nocturo::BrowserQuery::kChunkRows) % query.rowCount();
  }
}

// Resident anonymous (heap) and file-backed memory of the process, in KiB.
std::pair<double, double> residentKiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  double anon = 0, file = 0, value = 0;
  while (status >> key) {
    if (key == "RssAnon:" && status >> value) anon = value;
    else if (key == "RssFile:" && status >> value) file = value;
  }
  return {anon, file};
}

// Memory held while browsing: the engine's heap for the browser's connection and the chunk cache,
// after a run, a walk through several chunks, the last row and a refresh.
void BrowseMemory(benchmark::State& state) {
  nocturo::Connection connection;
  connection.setDatabasePath(database(static_cast<int>(state.range(0))));
  const auto before = sqlite3_memory_used();
  const auto [anonBefore, fileBefore] = residentKiB();
  std::int64_t held = 0;
  std::int64_t peak = 0;
  for (auto _ : state) {
    nocturo::BrowserQuery query(connection);
    sqlite3_memory_highwater(1);
    query.rerun();
    readScreen(query, 0);
    for (int i = 0; i < 6 * nocturo::BrowserQuery::kChunkRows; ++i) query.next();
    readScreen(query, query.currentRow());
    query.last();
    readScreen(query, query.rowCount() - kScreenRows);
    query.refresh();
    held = sqlite3_memory_used() - before + static_cast<std::int64_t>(query.cachedBytes());
    peak = sqlite3_memory_highwater(0) - before + static_cast<std::int64_t>(query.cachedBytes());
  }
  const auto [anonAfter, fileAfter] = residentKiB();
  state.counters["rss_anon_delta_KiB"] = anonAfter - anonBefore;
  state.counters["rss_file_delta_KiB"] = fileAfter - fileBefore;
  state.counters["held_KiB"] = static_cast<double>(held) / 1024;
  state.counters["peak_KiB"] = static_cast<double>(peak) / 1024;
}

// Rows of two columns, a number and a text of 1 MB.
std::string bigValues(std::int64_t rows) {
  return "with recursive c(i) as (select 1 union all select i+1 from c where i < " + std::to_string(rows) +
         ") select i, printf('%.*c', 1000000, 'x') as big from c";
}

// "Pokaż" with 20 rows of 1 MB values, to its first screen read.
void BigValuesFirstScreen(benchmark::State& state) {
  nocturo::Connection connection;
  connection.setDatabasePath(database(1000));
  nocturo::BrowserQuery query(connection);
  for (auto _ : state) {
    query.show(bigValues(state.range(0)));
    readScreen(query, 0);
  }
}

// From the first row to the last of the same result, with the last screen read.
void BigValuesLastRow(benchmark::State& state) {
  nocturo::Connection connection;
  connection.setDatabasePath(database(1000));
  nocturo::BrowserQuery query(connection);
  for (auto _ : state) {
    state.PauseTiming();
    query.show(bigValues(state.range(0)));
    state.ResumeTiming();
    query.last();
    readScreen(query, std::max<std::int64_t>(query.rowCount() - kScreenRows, 0));
  }
}

// Bytes held by the chunk cache while going through every row of a result of 1 MB values, at most.
void BigValuesCacheMemory(benchmark::State& state) {
  nocturo::Connection connection;
  connection.setDatabasePath(database(1000));
  std::size_t most = 0;
  for (auto _ : state) {
    nocturo::BrowserQuery query(connection);
    query.show(bigValues(state.range(0)));
    for (;;) {
      readScreen(query, query.currentRow());
      most = std::max(most, query.cachedBytes());
      const std::int64_t row = query.currentRow();
      for (int i = 0; i < kScreenRows; ++i) query.next();
      if (query.currentRow() == row) break;
    }
    query.first();
    readScreen(query, 0);
    most = std::max(most, query.cachedBytes());
  }
  state.counters["cache_most_KiB"] = static_cast<double>(most) / 1024;
  state.counters["budget_KiB"] = static_cast<double>(nocturo::BrowserQuery::kCacheBytes) / 1024;
}

// Deleting the current row, the result read again afterwards, in a copy of the database of 1 000 000
// rows: the first or the last row of a result that shows the key (0) or does not (1).
// The two results that the deletion is measured on: every column, the key among them, or four columns
// without the key.
const char* const kDeleteResults[] = {"select * from obserwacje", "select ut, starname, mag, uwagi from obserwacje"};

// Deleting the first or the last row of a million beside one pass of the sqlite3 shell over the same
// result (its output thrown away, process start included), the two taken in turn so that both meet the
// same machine: the counters give each one's mean and their ratio. The deletion reads the result twice
// (before and after); moving to the row is not counted.
void DeleteRow(benchmark::State& state) {
  const std::string path = "bench-delete.sqlite";
  std::filesystem::copy_file(database(1000000), path, std::filesystem::copy_options::overwrite_existing);
  // The copy reaches the disk first, so that writing it back does not slow down what is measured.
  const int copy = ::open(path.c_str(), O_RDONLY);
  if (copy < 0 || ::fsync(copy) != 0) state.SkipWithError("cannot sync the copy");
  if (copy >= 0) ::close(copy);
  const char* const text = kDeleteResults[state.range(1)];
  const std::string shell =
      std::string("printf '.output /dev/null\\n%s;\\n' '") + text + "' | sqlite3 " + path;
  nocturo::Connection connection;
  connection.setDatabasePath(path);
  nocturo::BrowserQuery query(connection);
  query.show(text);
  using Clock = std::chrono::steady_clock;
  Clock::duration deleting{}, passing{};
  for (auto _ : state) {
    state.PauseTiming();
    const auto shellStart = Clock::now();
    if (std::system(shell.c_str()) != 0) state.SkipWithError("sqlite3 failed");
    passing += Clock::now() - shellStart;
    if (state.range(0) == 0) query.first();
    else query.last();
    (void)query.value(query.currentRow(), 0);
    state.ResumeTiming();
    const auto deleteStart = Clock::now();
    query.deleteCurrentRow();
    deleting += Clock::now() - deleteStart;
  }
  const auto ms = [&](Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count() / static_cast<double>(state.iterations());
  };
  state.counters["delete_ms"] = ms(deleting);
  state.counters["shell_pass_ms"] = ms(passing);
  state.counters["ratio"] = ms(deleting) / ms(passing);
}

void ExportCsv(benchmark::State& state) {
  nocturo::Connection connection;
  connection.setDatabasePath(database(static_cast<int>(state.range(0))));
  nocturo::BrowserQuery query(connection);
  query.rerun();
  std::vector<int> order(query.columns().size());
  std::iota(order.begin(), order.end(), 0);
  for (auto _ : state) nocturo::exportCsv(query, order, "bench-export.csv");
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size("bench-export.csv"));
}

// The same result written by the sqlite3 shell, process start included.
void SqliteShell(benchmark::State& state) {
  const std::string command =
      "sqlite3 -separator ';' " + database(static_cast<int>(state.range(0))) + " 'select * from obserwacje' > bench-shell.csv";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("sqlite3 failed");
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size("bench-shell.csv"));
}

} // namespace

BENCHMARK(FirstScreen)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(LastRow)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(LastRowFirstTime)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(PageInTheMiddle)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BrowseMemory)->Arg(1000)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BigValuesFirstScreen)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BigValuesLastRow)->Arg(20)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BigValuesCacheMemory)->Arg(300)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DeleteRow)->ArgsProduct({{0, 1}, {0, 1}})->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(ExportCsv)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(SqliteShell)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
