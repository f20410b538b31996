#!/bin/sh
# The batch export's formats, each exported from the generated 1,000,000 × 20
# CSV and XLSX sources through the real command host, with wall time and peak
# memory, beside our full read of the same files alone (and the ratio to it).
# For "xlsx" also libxlsxwriter alone writing the same cells (xlsx_cells_floor)
# and the ratio to it; for "xlsx" and "ods" also LibreOffice headless
# converting the same sources to that format; for "csv" also ssconvert and
# LibreOffice headless converting the same sources to CSV.
# Each format runs once per variant of the options: "plain" (every option
# off), "dedup" (skipDuplicates on), "empty-columns" (skipEmptyColumns on,
# which reads every source a second time). The peers run with "plain" only.
# Usage: run_batch_bench.sh BUILD_DIR [DATA_DIR] [ROWS] [FORMATS] [VARIANTS]
#   (defaults: /tmp/qv-reading-bench, 1000000, "dbf parquet feather pdf",
#    "plain"; the text formats: "csv tsv json sql"; the document formats:
#    "xlsx xml html md rtf vcf ods")
set -eu
build_dir=$1
data_dir=${2:-/tmp/qv-reading-bench}
rows=${3:-1000000}
formats=${4:-dbf parquet feather pdf}
variants=${5:-plain}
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
"$build_dir/bench/reading/bench_reading" "$data_dir/bench.csv" "$data_dir/bench.xlsx" | tee "$data_dir/read.txt"

echo "== batch export (wall time, peak resident memory of the whole process, output size)"
for source in bench.csv bench.xlsx; do
  full_read=$(awk -v path="$data_dir/$source" '$1 == "read_source_rows" && $2 == path { print $3 }' "$data_dir/read.txt")
  for format in $formats; do
    for variant in $variants; do
      case $variant in
        plain) skip_duplicates=false; skip_empty_columns=false ;;
        dedup) skip_duplicates=true; skip_empty_columns=false ;;
        empty-columns) skip_duplicates=false; skip_empty_columns=true ;;
        *) echo "unknown variant: $variant" >&2; exit 2 ;;
      esac
      out="$out_dir/out-${source%.*}.$format"
      request="{\"id\":1,\"cmd\":\"export_batch_data\",\"args\":{\"sourcePaths\":[\"$data_dir/$source\"],\
\"destinationPath\":\"$out\",\"format\":\"$format\",\"columns\":[],\"options\":{\"skipDuplicates\":$skip_duplicates,\
\"skipEmptyRows\":true,\"skipEmptyColumns\":$skip_empty_columns,\"includeHeader\":false,\"freezeHeader\":false,\
\"autoSizeColumns\":true},\"totalRows\":$rows}}"
      echo "$request" | timed "$host" | tail -n 1 > "$data_dir/answer.txt"
      ours=$(cut -d' ' -f1 "$data_dir/time.txt")
      printf '%-12s %-8s %-14s %-22s %12s bytes   ours / full read: %s   %s\n' "$source" "$format" "$variant" \
        "$(cat "$data_dir/time.txt")" "$(stat -c %s "$out" 2>/dev/null || echo -)" \
        "$(awk "BEGIN { printf \"%.2f\", $ours / ${full_read:-0} }" 2>/dev/null || echo -)" \
        "$(cut -c1-60 "$data_dir/answer.txt")"
      rm -f "$out"
      [ "$variant" = plain ] || continue
      if [ "$format" = xlsx ]; then
        timed "$build_dir/bench/batch/xlsx_cells_floor" "$data_dir/$source" "$out" > /dev/null
        floor=$(cut -d' ' -f1 "$data_dir/time.txt")
        printf '%-12s %-8s %-14s %-22s %12s bytes   ours / floor: %s\n' "$source" "floor" plain "$(cat "$data_dir/time.txt")" \
          "$(stat -c %s "$out" 2>/dev/null || echo -)" "$(awk "BEGIN { printf \"%.2f\", $ours / $floor }")"
        rm -f "$out"
      fi
      if [ "$format" = xlsx ] || [ "$format" = ods ]; then
        lo_out="$out_dir/lo-$format"
        timed soffice "-env:UserInstallation=file://$out_dir/lo-profile" --headless --norestore \
          --convert-to "$format" --outdir "$lo_out" "$data_dir/$source" > /dev/null 2>&1 || true
        lo_file="$lo_out/${source%.*}.$format"
        printf '%-12s %-8s %-14s %-22s %12s bytes   LibreOffice headless\n' "$source" "lo-$format" plain \
          "$(cat "$data_dir/time.txt")" "$(stat -c %s "$lo_file" 2>/dev/null || echo -)"
        rm -rf "$lo_out"
      fi
      if [ "$format" = csv ]; then
        timed ssconvert "$data_dir/$source" "$out_dir/ssconvert.csv" > /dev/null 2>&1 || true
        printf '%-12s %-8s %-14s %-22s %12s bytes   ssconvert\n' "$source" "ss-csv" plain "$(cat "$data_dir/time.txt")" \
          "$(stat -c %s "$out_dir/ssconvert.csv" 2>/dev/null || echo -)"
        rm -f "$out_dir/ssconvert.csv"
        lo_out="$out_dir/lo-csv"
        timed soffice "-env:UserInstallation=file://$out_dir/lo-profile" --headless --norestore \
          --convert-to csv --outdir "$lo_out" "$data_dir/$source" > /dev/null 2>&1 || true
        printf '%-12s %-8s %-14s %-22s %12s bytes   LibreOffice headless\n' "$source" "lo-csv" plain \
          "$(cat "$data_dir/time.txt")" "$(stat -c %s "$lo_out/${source%.*}.csv" 2>/dev/null || echo -)"
        rm -rf "$lo_out"
      fi
    done
  done
done
