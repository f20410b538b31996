#!/bin/sh
# The batch formats that need the whole run before they finish their file:
# DBF (two reads), Parquet, Feather and PDF, each exported from the generated
# 1,000,000 × 20 CSV and XLSX sources through the real command host, with
# wall time and peak memory, beside our full read of the same file alone.
# Usage: run_batch_bench.sh BUILD_DIR [DATA_DIR] [ROWS] [FORMATS]
#   (defaults: /tmp/qv-reading-bench, 1000000, "dbf parquet feather pdf")
set -eu
build_dir=$1
data_dir=${2:-/tmp/qv-reading-bench}
rows=${3:-1000000}
formats=${4:-dbf parquet feather pdf}
host="$build_dir/qv-command-host"
if [ ! -f "$data_dir/bench.xlsx" ] || [ ! -f "$data_dir/bench.csv" ]; then
  "$build_dir/bench/reading/make_bench_files" "$data_dir" "$rows"
fi
out_dir="$data_dir/batch-out"
mkdir -p "$out_dir"

echo "== our full read alone"
"$build_dir/bench/reading/bench_reading" "$data_dir/bench.csv" "$data_dir/bench.xlsx"

echo "== batch export (wall time, peak resident memory of the whole process, output size)"
for source in bench.csv bench.xlsx; do
  for format in $formats; do
    out="$out_dir/out-${source%.*}.$format"
    request="{\"id\":1,\"cmd\":\"export_batch_data\",\"args\":{\"sourcePaths\":[\"$data_dir/$source\"],\
\"destinationPath\":\"$out\",\"format\":\"$format\",\"columns\":[],\"options\":{\"skipDuplicates\":false,\
\"skipEmptyRows\":true,\"skipEmptyColumns\":false,\"includeHeader\":false,\"freezeHeader\":false,\
\"autoSizeColumns\":true},\"totalRows\":$rows}}"
    echo "$request" | /usr/bin/time -f "%e s %M KB" -o "$data_dir/time.txt" "$host" | tail -n 1 > "$data_dir/answer.txt"
    printf '%-12s %-8s %-22s %12s bytes   %s\n' "$source" "$format" "$(cat "$data_dir/time.txt")" \
      "$(stat -c %s "$out" 2>/dev/null || echo -)" "$(cut -c1-80 "$data_dir/answer.txt")"
    rm -f "$out"
  done
done
