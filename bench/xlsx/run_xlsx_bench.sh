#!/bin/sh
# Runs the XLSX benchmarks side by side and prints the ratio of our new
# workbook to libxlsxwriter's own constant-memory writing of the same cells.
#   bench/xlsx/run_xlsx_bench.sh BUILD_DIR [ROWS] [SOURCE_ROWS]
set -eu
build=${1:?build folder}
rows=${2:-1000000}
source_rows=${3:-100000}
tool="$build/bench/xlsx/xlsx_write_bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for round in 1 2; do
  "$tool" baseline "$rows" "$work/baseline.xlsx"
  "$tool" new "$rows" "$work/new.xlsx"
done | tee "$work/times"
awk '$1 == "baseline" { b += $3 } $1 == "new" { n += $3 } END { printf "new / baseline: %.2f\n", n / b }' "$work/times"
"$tool" make-source "$source_rows" "$work/source.xlsx"
ls -l "$work/source.xlsx" | awk '{ printf "source of %s rows: %d bytes\n", "'"$source_rows"'", $5 }'
"$tool" rewrite "$work/source.xlsx" "$work/rewritten.xlsx"
