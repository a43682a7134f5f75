// The browser window on the offscreen platform over a result of values of 1 MB each: "Pokaż" until the
// grid has painted its first screen, and "last" until it has painted the last one.
#include "browser/uObserwacje.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTableView>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

QString bigValues(std::int64_t rows) {
  return QString::fromStdString("with recursive c(i) as (select 1 union all select i+1 from c where i < " +
                                std::to_string(rows) + ") select i, printf('%.*c', 1000000, 'x') as big from c");
}

// The window, shown, over an empty observation database of its own.
struct Browser {
  Browser() {
    const std::string path = (std::filesystem::temp_directory_path() / "nocturo-bench-window.sqlite").string();
    std::ifstream schemaFile(NOCTURO_SCHEMA);
    std::stringstream schema;
    schema << schemaFile.rdbuf();
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, schema.str().c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    window.ZConnection1().setDatabasePath(path);
    window.show();
    QApplication::processEvents();
  }
  template <class W>
  W* child(const char* name) {
    return window.findChild<W*>(QString::fromLatin1(name));
  }
  // Runs the pending work and paints the grid as the screen would.
  void paint() {
    QApplication::processEvents();
    child<QTableView>("DBGrid1")->grab();
  }
  nocturo::TfObserwacje window;
};

void WindowBigValuesFirstScreen(benchmark::State& state) {
  Browser browser;
  browser.child<QPlainTextEdit>("mQuery")->setPlainText(bigValues(state.range(0)));
  for (auto _ : state) {
    browser.child<QAbstractButton>("bbShow")->click();
    browser.paint();
  }
}

void WindowBigValuesLastRow(benchmark::State& state) {
  Browser browser;
  browser.child<QPlainTextEdit>("mQuery")->setPlainText(bigValues(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    browser.child<QAbstractButton>("bbShow")->click();
    browser.paint();
    state.ResumeTiming();
    browser.child<QAbstractButton>("nbLast")->click();
    browser.paint();
  }
}

} // namespace

BENCHMARK(WindowBigValuesFirstScreen)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(WindowBigValuesLastRow)->Arg(20)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
