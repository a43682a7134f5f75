#!/usr/bin/env bash
# Installs, builds and starts Nocturo. An empty observation database and the folder export/ (where
# the reports are offered and the CSV export writes) are prepared in the current directory when
# they are not there. Without a settings file beside the executable, one is prepared with the AAVSO
# report header and that database, but no observer code: the first start asks for the code.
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
"$root/scripts/prepare_settings.sh" "$root/build/nocturo.ini" "$(pwd)/obserwacje.sqlite"
exec "$root/build/nocturo"
