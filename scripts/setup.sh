#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks for one use of Nocturo, then builds what that use needs.
#   scripts/setup.sh program   the program only: builds the nocturo executable in build/
#   scripts/setup.sh test      the program, the tests, a virtual X display and clang (fuzz target, sanitizers):
#                              builds everything in build/
#   scripts/setup.sh bench     what the benchmarks need; scripts/bench.sh builds them in build-bench/
#   scripts/setup.sh clang     installs nothing: prints the clang++ that the test use installs
set -euo pipefail
cd "$(dirname "$0")/.."

# The fuzz target and the sanitizer run are built by clang and linked with its sanitizer runtime; the
# two must come from one release.
clang_version=14

use=${1:-test}
if [ "$use" = clang ]; then
  echo "clang++-$clang_version"
  exit 0
fi
# qt6-translations-l10n: Qt's own Polish texts (standard buttons, file dialogs).
packages=(g++ cmake make libsqlite3-dev sqlite3 qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
  fonts-dejavu-core)
case "$use" in
  program) ;;
  # acl, attr, e2fsprogs: setfacl/getfacl, setfattr/getfattr and chattr for the file-replacement tests.
  test) packages+=(libgtest-dev xvfb xauth "clang-$clang_version" "libclang-rt-$clang_version-dev" acl attr e2fsprogs) ;;
  bench) packages+=(libbenchmark-dev) ;;
  *) echo "usage: scripts/setup.sh program|test|bench|clang" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc 2>/dev/null || echo 2)
case "$use" in
  program)
    # Switching the tests off and on again later rebuilds nothing that was built.
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNOCTURO_BUILD_TESTS=OFF >/dev/null
    cmake --build build -j"$jobs" --target nocturo ;;
  test)
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNOCTURO_BUILD_TESTS=ON -DNOCTURO_WARNINGS_AS_ERRORS=ON \
      >/dev/null
    cmake --build build -j"$jobs" ;;
esac
