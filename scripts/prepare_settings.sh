#!/usr/bin/env bash
# scripts/prepare_settings.sh SETTINGS_FILE DATABASE_FILE
# Writes the settings file for a first start where there is none: the eight header lines of the AAVSO
# report (README.md, "AAVSO report header") and DATABASE_FILE, an absolute path, as the database. It
# holds no observer code, so the first start still opens the options dialog, whose save writes the
# code and the header line "#OBSCODE=" with it. Anything already at SETTINGS_FILE, even a link to
# nothing, is left as it is.
# The file is written as the program writes it: bytes as they are (a path need not be UTF-8), CR LF
# after every line, no byte-order mark.
set -euo pipefail
settings=$1
database=$2
root="$(cd "$(dirname "$0")/.." && pwd)"

if [ -e "$settings" ] || [ -L "$settings" ]; then
  exit 0
fi
version=$(sed -n 's/^project(Nocturo VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")

lines=(
  "[AAVSOCode]"
  ""
  "[AAVSOmemo]"
  "line1=#TYPE=Visual"
  "line2=#OBSCODE="
  "line3=#SOFTWARE=Nocturo $version"
  "line4=#DELIM=,"
  "line5=#DATE=JD"
  "line6=#OBSTYPE=Visual"
  "line7=#NAME,DATE,MAG,COMMENTCODE,COMP1,COMP2,CHART,NOTES"
  "line8=#"
)
# A value is one line: a path with a line break in it is left for the options dialog to ask for.
case "$database" in
  *$'\n'* | *$'\r'*)
    held="the AAVSO report header; the path of the database holds a line break, the options dialog asks for it" ;;
  *)
    lines+=("" "[DATABASE]" "path=$database")
    held="the AAVSO report header and the database $database" ;;
esac

# Written whole beside the target, then moved there unless something has appeared there meanwhile.
temporary=$(mktemp "$settings.XXXXXX")
trap 'rm -f "$temporary"' EXIT
printf '%s\r\n' "${lines[@]}" > "$temporary"
chmod "$(printf '%o' $((0666 & ~0$(umask))))" "$temporary"
# (Some releases of mv end with an error where -n leaves the target alone.)
mv -n "$temporary" "$settings" || [ -e "$settings" ] || [ -L "$settings" ]
if [ ! -e "$temporary" ]; then
  echo "Prepared the settings file $settings: $held."
fi
