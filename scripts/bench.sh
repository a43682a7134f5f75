#!/usr/bin/env bash
# Builds the benchmarks in build-bench/ (Release) and runs them there; the generated databases of
# 1 000 to 1 000 000 observations are kept in build-bench/ for the next run. The window benchmarks run
# on the offscreen platform. Extra arguments go to both benchmark programs
# (e.g. --benchmark_filter=ExportCsv).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DNOCTURO_BUILD_BENCH=ON -DNOCTURO_BUILD_TESTS=OFF \
  -DNOCTURO_BUILD_UI=ON >/dev/null
cmake --build build-bench -j"$jobs" --target bench_browser bench_browser_window
cd build-bench
for program in bench_browser bench_browser_window; do
  ./bench/$program --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
done
