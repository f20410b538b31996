#!/bin/sh
# Runs the XLSX benchmarks side by side and prints the ratio of our new
# workbook to libxlsxwriter's own constant-memory writing of the same cells.
#   bench/xlsx/run_xlsx_bench.sh BUILD_DIR [ROWS] [SOURCE_ROWS]
# QV_BENCH_REWRITE_ONLY=1 leaves out the new workbook, for the memory of the
# rewrite alone (SOURCE_ROWS 1000000 makes a worksheet of about 1 GB of XML).
set -eu
build=${1:?build folder}
rows=${2:-1000000}
source_rows=${3:-100000}
tool="$build/bench/xlsx/xlsx_write_bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -z "${QV_BENCH_REWRITE_ONLY:-}" ]; then
  for round in 1 2; do
    "$tool" baseline "$rows" "$work/baseline.xlsx"
    "$tool" new "$rows" "$work/new.xlsx"
  done | tee "$work/times"
  awk '$1 == "baseline" { b += $3 } $1 == "new" { n += $3 } END { printf "new / baseline: %.2f\n", n / b }' "$work/times"
fi
"$tool" make-source "$source_rows" "$work/source.xlsx"
ls -l "$work/source.xlsx" | awk '{ printf "source of %s rows: %d bytes\n", "'"$source_rows"'", $5 }'
unzip -l "$work/source.xlsx" | grep 'sheet1.xml'
# Output: mode rows seconds peak_extra_MiB. Unedited, the worksheet is copied as stored.
"$tool" unedited "$work/source.xlsx" "$work/unedited.xlsx"
"$tool" rewrite "$work/source.xlsx" "$work/rewritten.xlsx"
# One row inserted: the page holds the header and 499 rows of the source's 1 + SOURCE_ROWS.
"$tool" insert-row "$work/source.xlsx" "$work/inserted.xlsx" $((source_rows + 1 - 500)) || true
