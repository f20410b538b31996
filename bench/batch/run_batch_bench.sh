#!/bin/sh
# The batch export's formats, each exported from the generated 1,000,000 × 20
# CSV and XLSX sources through the real command host, with wall time and peak
# memory, beside our full read of the same files alone. For "xlsx" also
# libxlsxwriter alone writing the same cells (xlsx_cells_floor) and the ratio
# to it; for "xlsx" and "ods" also LibreOffice headless converting the same
# sources to that format.
# Usage: run_batch_bench.sh BUILD_DIR [DATA_DIR] [ROWS] [FORMATS]
#   (defaults: /tmp/qv-reading-bench, 1000000, "dbf parquet feather pdf";
#    the document formats: "xlsx xml html md rtf vcf ods")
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

# Runs a command under /usr/bin/time; leaves "SECONDS s KB KB" in time.txt.
timed() {
  /usr/bin/time -f "%e s %M KB" -o "$data_dir/time.txt" "$@"
}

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
    echo "$request" | timed "$host" | tail -n 1 > "$data_dir/answer.txt"
    printf '%-12s %-8s %-22s %12s bytes   %s\n' "$source" "$format" "$(cat "$data_dir/time.txt")" \
      "$(stat -c %s "$out" 2>/dev/null || echo -)" "$(cut -c1-80 "$data_dir/answer.txt")"
    ours=$(cut -d' ' -f1 "$data_dir/time.txt")
    rm -f "$out"
    if [ "$format" = xlsx ]; then
      timed "$build_dir/bench/batch/xlsx_cells_floor" "$data_dir/$source" "$out" > /dev/null
      floor=$(cut -d' ' -f1 "$data_dir/time.txt")
      printf '%-12s %-8s %-22s %12s bytes   ours / floor: %s\n' "$source" "floor" "$(cat "$data_dir/time.txt")" \
        "$(stat -c %s "$out" 2>/dev/null || echo -)" "$(awk "BEGIN { printf \"%.2f\", $ours / $floor }")"
      rm -f "$out"
    fi
    if [ "$format" = xlsx ] || [ "$format" = ods ]; then
      lo_out="$out_dir/lo-$format"
      timed soffice "-env:UserInstallation=file://$out_dir/lo-profile" --headless --norestore \
        --convert-to "$format" --outdir "$lo_out" "$data_dir/$source" > /dev/null 2>&1 || true
      lo_file="$lo_out/${source%.*}.$format"
      printf '%-12s %-8s %-22s %12s bytes   LibreOffice headless\n' "$source" "lo-$format" \
        "$(cat "$data_dir/time.txt")" "$(stat -c %s "$lo_file" 2>/dev/null || echo -)"
      rm -rf "$lo_out"
    fi
  done
done
