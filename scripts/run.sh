#!/usr/bin/env bash
# Installs, builds and starts Nocturo. An empty observation database and the folder export/ (where
# the reports are offered and the CSV export writes) are prepared in the current directory when
# they are not there.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh" program
if [ ! -e obserwacje.sqlite ]; then
  sqlite3 obserwacje.sqlite < "$root/db/obserwacje.sql"
  echo "Prepared an empty obserwacje.sqlite in $(pwd)."
fi
if [ ! -d export ]; then
  mkdir export
  echo "Prepared the folder export in $(pwd)."
fi
exec "$root/build/nocturo"
