#!/usr/bin/env bash
# Installs, builds and starts Nocturo. An empty observation database is prepared in the current
# directory when none is there.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh" program
if [ ! -e obserwacje.sqlite ]; then
  sqlite3 obserwacje.sqlite < "$root/db/obserwacje.sql"
  echo "Prepared an empty obserwacje.sqlite in $(pwd)."
fi
exec "$root/build/nocturo"
