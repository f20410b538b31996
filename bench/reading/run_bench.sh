#!/bin/sh
# Makes the 1,000,000 × 20 CSV and XLSX (once) and measures, in one run, our
# reader against inflating the worksheet alone (in-process with zlib and
# ISA-L: the floor) and against xlsx2csv, ssconvert and LibreOffice headless
# converting the XLSX to CSV. Usage: run_bench.sh BUILD_DIR [DATA_DIR] [ROWS]
# Set QV_BENCH_NO_PEERS=1 to leave out the peers (they take minutes).
set -eu
build_dir=$1
data_dir=${2:-/tmp/qv-reading-bench}
rows=${3:-1000000}
bench_dir="$build_dir/bench/reading"
if [ ! -f "$data_dir/bench.xlsx" ] || [ ! -f "$data_dir/bench.csv" ]; then
  "$bench_dir/make_bench_files" "$data_dir" "$rows"
fi
ls -l "$data_dir/bench.csv" "$data_dir/bench.xlsx"
# Both files are read once first, so that every figure comes from the page
# cache: a file read cold measures the disk (0.3-0.4 s for the CSV here).
cat "$data_dir/bench.csv" "$data_dir/bench.xlsx" > /dev/null
unzip -l "$data_dir/bench.xlsx" | grep sheet1.xml

timed() {
  label=$1
  shift
  /usr/bin/time -f "%e s %M KB" -o "$data_dir/time.txt" sh -c "$*" > /dev/null 2>&1 || true
  printf '%-22s %s   (%s)\n' "$label" "$(cat "$data_dir/time.txt")" "$*"
}

echo "== floor"
"$bench_dir/inflate_floor" "$data_dir/bench.xlsx"
timed "unzip -p | wc -c" "unzip -p '$data_dir/bench.xlsx' xl/worksheets/sheet1.xml | wc -c"
echo "== ours"
"$bench_dir/bench_reading" "$data_dir/bench.xlsx" "$data_dir/bench.csv"
echo "== floor again (same run)"
"$bench_dir/inflate_floor" "$data_dir/bench.xlsx"
if [ -z "${QV_BENCH_NO_PEERS:-}" ]; then
  echo "== peers converting the XLSX to CSV"
  timed "xlsx2csv" "xlsx2csv '$data_dir/bench.xlsx' '$data_dir/out-xlsx2csv.csv'"
  timed "ssconvert" "ssconvert '$data_dir/bench.xlsx' '$data_dir/out-ssconvert.csv'"
  timed "LibreOffice headless" "soffice --headless --norestore -env:UserInstallation=file://$data_dir/lo-profile --convert-to csv --outdir '$data_dir/lo-out' '$data_dir/bench.xlsx'"
fi
