#!/bin/sh
# The preview of text files whose records hold a million fields, nearly all
# empty: "read_excel" must cost memory by the text it shows, not by the
# empty fields. Makes the files (once) and measures, in one run, the full
# read and "read_excel" of each, with their peak resident memory.
# Usage: run_wide_text_bench.sh BUILD_DIR [DATA_DIR]
set -eu
build_dir=$1
data_dir=${2:-/tmp/qv-wide-text-bench}
mkdir -p "$data_dir"
# RECORDS records of FIELDS fields; every record's first field holds a value.
make_wide() {
  path=$1 records=$2 fields=$3
  [ -f "$path" ] && return
  head -c $((fields - 1)) /dev/zero | tr '\0' ',' > "$path.empty"
  r=1
  while [ "$r" -le "$records" ]; do
    printf 'row %d' "$r"
    cat "$path.empty"
    echo
    r=$((r + 1))
  done > "$path"
  rm -f "$path.empty"
}
make_wide "$data_dir/wide-20.csv" 20 1000000
make_wide "$data_dir/wide-100.csv" 100 1000000
# 600 records: the preview keeps its 500 rows, the count reads on.
make_wide "$data_dir/wide-600.csv" 600 100000
ls -l "$data_dir"/wide-*.csv
cat "$data_dir"/wide-*.csv > /dev/null
"$build_dir/bench/reading/bench_reading" "$data_dir/wide-20.csv" "$data_dir/wide-100.csv" "$data_dir/wide-600.csv"
