#!/usr/bin/env bash
# Installs what the benchmarks need, builds them in build-bench/ (Release) and runs them there; the
# generated databases of 1 000 to 1 000 000 observations and settings files of 500 KB to 50 MB are
# kept in build-bench/ for the next run. The window benchmarks run on the offscreen platform. Extra
# arguments go to every benchmark program (e.g. --benchmark_filter=ExportCsv).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh bench
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DNOCTURO_BUILD_BENCH=ON -DNOCTURO_BUILD_TESTS=OFF \
  -DNOCTURO_BUILD_UI=ON >/dev/null
cmake --build build-bench -j"$jobs" --target bench_browser bench_browser_window bench_settings
cd build-bench
for program in bench_browser bench_browser_window bench_settings; do
  ./bench/$program --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
done
