#!/usr/bin/env bash
# Installs, builds and runs every test, the field tests once more on a virtual X display; fuzzes the
# settings-file reader for a bounded time; then builds everything once more with clang under
# AddressSanitizer and UndefinedBehaviorSanitizer and runs every test there, the window tests on the
# offscreen platform. A compiler warning fails every build.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
clang=$(scripts/setup.sh clang)

jobs=$(nproc 2>/dev/null || echo 2)
echo "== all tests"
(cd build && ctest --output-on-failure -j"$jobs")

echo "== field tests on a real X display (Xvfb), where the selection clipboard exists"
xvfb-run -a env QT_QPA_PLATFORM=xcb build/tests/test_window_services
echo "== browser tests that need windows to cover one another, on Xvfb"
xvfb-run -a env QT_QPA_PLATFORM=xcb build/tests/test_browser_window --gtest_filter='*ProgressWindowHasGone*'

echo "== settings file fuzzing (libFuzzer, $clang, 30 s)"
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER="$clang" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNOCTURO_FUZZ=ON \
  -DNOCTURO_BUILD_UI=OFF -DNOCTURO_BUILD_TESTS=OFF -DNOCTURO_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build build-fuzz -j"$jobs" --target settings_fuzz
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
if ! build-fuzz/fuzz/settings_fuzz -max_total_time=30 -artifact_prefix=build-fuzz/ "$corpus" fuzz/corpus \
    > build-fuzz/fuzz.log 2>&1; then
  tail -n 60 build-fuzz/fuzz.log
  echo "settings file fuzzing found a failure; see build-fuzz/fuzz.log"
  exit 1
fi
grep -E '^Done [0-9]+ runs' build-fuzz/fuzz.log || true

echo "== every test under AddressSanitizer + UndefinedBehaviorSanitizer ($clang)"
cmake -S . -B build-asan -DCMAKE_CXX_COMPILER="$clang" -DCMAKE_BUILD_TYPE=Debug -DNOCTURO_SANITIZE=ON \
  -DNOCTURO_BUILD_UI=ON -DNOCTURO_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j"$jobs")
