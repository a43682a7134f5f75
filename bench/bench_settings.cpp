// The settings file at start-up and at a save of the options dialog, over generated files of 500 KB to
// 50 MB whose [AAVSOmemo] section holds all but a few of their keys, cached in the working directory:
// time, and the peak of the memory the process holds meanwhile against the file's size.
#include "app/main_settings.h"
#include "settings/options.h"
#include "settings/settings_file.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

// Extra keys in front of the eight header lines, as a hand-edited file could hold them.
void generate(const std::string& path, std::size_t bytes) {
  const std::string partial = path + ".part";
  std::ofstream out(partial, std::ios::binary | std::ios::trunc);
  out << "[AAVSOCode]\r\ncode=ABC\r\n\r\n[AAVSOmemo]\r\n";
  for (std::size_t i = 0; static_cast<std::size_t>(out.tellp()) < bytes; ++i) out << 'k' << i << "=#" << i << "\r\n";
  for (int i = 1; i <= 8; ++i) out << "line" << i << "=#HEADER " << i << "\r\n";
  out << "\r\n[DATABASE]\r\npath=/home/obs/obserwacje.sqlite\r\n";
  out.close();
  if (!out) throw std::runtime_error("cannot write " + partial);
  std::filesystem::rename(partial, path);
}

std::string settingsFile(std::int64_t kilobytes) {
  const std::string path = "settings-" + std::to_string(kilobytes) + "k.ini";
  if (!std::filesystem::exists(path)) generate(path, static_cast<std::size_t>(kilobytes) * 1000);
  return path;
}

// The peak of the memory the process holds, from the moment it is reset (Linux: clear_refs 5).
struct PeakMemory {
  static long kib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string name;
    long value = 0;
    while (status >> name) {
      if (name == field) {
        status >> value;
        return value;
      }
      status.ignore(1 << 10, '\n');
    }
    return 0;
  }
  PeakMemory() : before(kib("VmRSS:")) { std::ofstream("/proc/self/clear_refs") << "5"; }
  double mib() const { return static_cast<double>(kib("VmHWM:") - before) / 1024; }
  long before;
};

struct MainWindow : nocturo::MainSettingsView {
  void giveFocusToYear() override {}
  void setObserverCode(const std::string& code) override { benchmark::DoNotOptimize(code.data()); }
  void appendAavsoLine(const std::string& line) override { benchmark::DoNotOptimize(line.data()); }
  void setDatabasePath(const std::string& path) override { benchmark::DoNotOptimize(path.data()); }
  void showOptionsDialog() override { throw std::logic_error("the generated file lacks a setting"); }
};

struct OptionsDialog : nocturo::OptionsView {
  std::string text(nocturo::OptionsField field) const override {
    return field == nocturo::OptionsField::edKodAAVSO ? "XYZ" : "/home/obs/nowa.sqlite";
  }
  void setText(nocturo::OptionsField, const std::string& text) override { benchmark::DoNotOptimize(text.data()); }
  void showMessage(const std::string&) override { throw std::logic_error("refused"); }
  void close() override {}
  void endProgram() override {}
  void setObserverCode(const std::string&) override {}
  std::string aavsoReportText() const override { return {}; }
  void setAavsoReportText(const std::string&) override {}
  void setMainDatabasePath(const std::string&) override {}
  void setBrowserDatabasePath(const std::string&) override {}
};

void report(benchmark::State& state, const std::string& path, const PeakMemory& peak) {
  const double fileMib = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
  state.counters["file_MiB"] = fileMib;
  state.counters["peak_MiB"] = peak.mib();
  state.counters["peak_per_file"] = peak.mib() / fileMib;
}

// Every read the program makes from its start until the main window is shown: the main window's
// creation, the browser's, the options dialog's, and the main window's show.
void StartUp(benchmark::State& state) {
  const std::string path = settingsFile(state.range(0));
  MainWindow mainWindow;
  OptionsDialog options;
  const PeakMemory peak;
  for (auto _ : state) {
    nocturo::loadMainSettings(mainWindow, path);
    benchmark::DoNotOptimize(nocturo::SettingsFile(path).readString("DATABASE", "path", ""));
    nocturo::fillOptions(options, path);
    nocturo::askForMissingSettings(mainWindow, path);
  }
  report(state, path, peak);
}

// "Zapisz" in the options dialog: three writes, each replacing the whole file (synced to disk).
void SaveOptions(benchmark::State& state) {
  const std::string original = settingsFile(state.range(0));
  const std::string path = "saved-" + original;
  OptionsDialog options;
  const PeakMemory peak;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::copy_file(original, path, std::filesystem::copy_options::overwrite_existing);
    state.ResumeTiming();
    nocturo::saveOptions(options, path);
  }
  report(state, path, peak);
  std::filesystem::remove(path);
}

} // namespace

BENCHMARK(StartUp)->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveOptions)->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
