#!/usr/bin/env bash
# Installs what the benchmarks need, builds them in build-bench/ (Release) and runs them there; the
# generated databases of 1 000 to 1 000 000 observations and settings files of 500 KB to 50 MB are
# kept in build-bench/ for the next run. Extra arguments go to both benchmark programs
# (e.g. --benchmark_filter=ExportCsv).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh bench
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DNOCTURO_BUILD_BENCH=ON -DNOCTURO_BUILD_TESTS=OFF \
  -DNOCTURO_BUILD_UI=OFF >/dev/null
cmake --build build-bench -j"$jobs" --target bench_browser bench_settings
cd build-bench
./bench/bench_browser --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
./bench/bench_settings --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
