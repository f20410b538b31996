#!/bin/sh
# Makes the 1,000,000 × 20 CSV and XLSX (once) and measures, in one run, our
# reader against inflating the worksheet alone and against xlsx2csv and
# ssconvert. Usage: run_bench.sh BUILD_DIR [DATA_DIR] [ROWS]
set -eu
build_dir=$1
data_dir=${2:-/tmp/qv-reading-bench}
rows=${3:-1000000}
bench_dir="$build_dir/bench/reading"
if [ ! -f "$data_dir/bench.xlsx" ] || [ ! -f "$data_dir/bench.csv" ]; then
  "$bench_dir/make_bench_files" "$data_dir" "$rows"
fi
ls -l "$data_dir/bench.csv" "$data_dir/bench.xlsx"
unzip -l "$data_dir/bench.xlsx" | grep sheet1.xml

timed() {
  label=$1
  shift
  /usr/bin/time -f "%e s %M KB" -o "$data_dir/time.txt" sh -c "$*" > /dev/null 2>&1 || true
  printf '%-22s %s   (%s)\n' "$label" "$(cat "$data_dir/time.txt")" "$*"
}

echo "== baselines"
timed "inflate worksheet" "unzip -p '$data_dir/bench.xlsx' xl/worksheets/sheet1.xml | wc -c"
timed "xlsx2csv" "xlsx2csv '$data_dir/bench.xlsx' '$data_dir/out-xlsx2csv.csv'"
timed "ssconvert" "ssconvert '$data_dir/bench.xlsx' '$data_dir/out-ssconvert.csv'"
echo "== ours"
"$bench_dir/bench_reading" "$data_dir/bench.xlsx" "$data_dir/bench.csv"
