#!/usr/bin/env bash
# Installs, builds and starts Nocturo. An empty observation database is prepared in the current
# directory when none is there.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
echo "The main window is not there yet: the build holds the window-free core only."
