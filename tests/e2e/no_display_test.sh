#!/usr/bin/env bash
# Without a display the program ends with exit code 101 and one line on standard error.
#   no_display_test.sh PROGRAM
set -uo pipefail
program=$1
err=$(mktemp)
env -u DISPLAY -u WAYLAND_DISPLAY "$program" 2>"$err" >/dev/null
code=$?
lines=$(wc -l <"$err")
text=$(cat "$err")
rm -f "$err"
[ "$code" = 101 ] || { echo "FAIL: exit code $code, not 101 ($text)"; exit 1; }
[ "$lines" = 1 ] || { echo "FAIL: $lines lines on standard error: $text"; exit 1; }
echo "no display: exit 101, '$text'"
