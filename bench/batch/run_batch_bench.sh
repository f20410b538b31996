#!/bin/sh
# The batch export's formats, each exported from the generated 1,000,000 × 20
# CSV and XLSX sources through the real command host, with wall time and peak
# memory, beside our full read of the same files alone (and the ratio to it).
# For "xlsx" also libxlsxwriter alone writing the same cells (xlsx_cells_floor)
# and the ratio to it; for every format LibreOffice headless can write (those
# of LO_FORMATS, by default "csv xlsx ods dbf pdf html") also LibreOffice
# converting the same sources to it, with its wall time and peak memory
# (each conversion stopped after LO_TIMEOUT seconds, default 900; LO_FORMATS=
# empty leaves LibreOffice out); for "csv" also ssconvert (SSCONVERT=0 leaves
# it out). Every line of a run ends with the machine's load average (1, 5 and
# 15 minutes) as it was when the line was written.
# Then the crafted workbook (values at A1 and XFD1048576 only, from
# tests/fixtures/reading/make_corner_cells_workbook.py) through every format
# with skipEmptyRows on, and through those that keep a sheet's shape (or
# refuse it) with skipEmptyRows off: wall time, peak memory, output size and
# answer. CRAFTED=0 leaves it out.
# Each format runs once per variant of the options: "plain" (every option
# off), "dedup" (skipDuplicates on), "empty-columns" (skipEmptyColumns on,
# which reads every source a second time). The peers run with "plain" only.
# The load average is printed before the reads, after the batch exports and
# at the end: a busy machine starves the parallel reading and encoding, and
# the ratios are only meaningful beside it.
# BASE_HOST=path/to/another/qv-command-host (an earlier build) runs that
# host's export of the same source and format right before ours, one line
# each, and compares the two outputs byte for byte ("same bytes" or
# "OUTPUTS DIFFER"), so that a change is measured against its base
# interleaved, under the same load.
# Usage: run_batch_bench.sh BUILD_DIR [DATA_DIR] [ROWS] [FORMATS] [VARIANTS]
#   (defaults: /tmp/qv-reading-bench, 1000000, "dbf parquet feather pdf",
#    "plain"; the text formats: "csv tsv json sql"; the document formats:
#    "xlsx xml html md rtf vcf ods")
set -eu
lo_formats=${LO_FORMATS-csv xlsx ods dbf pdf html}
lo_timeout=${LO_TIMEOUT:-900}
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

# Whether two zip packages (ODS, XLSX) differ only in their entries' times:
# the same entries with the same CRCs and sizes, and no more differing bytes
# than their DOS time and date fields (4 bytes in each local and central
# header) hold. The packages stamp the time they are written.
zip_times_alone_differ() {
  entries=$(unzip -Z1 "$1" 2>/dev/null | wc -l) || return 1
  [ "$entries" -gt 0 ] || return 1
  [ "$(unzip -v "$1" 2>/dev/null | awk 'NR > 1 { $5 = $6 = ""; print }')" = \
    "$(unzip -v "$2" 2>/dev/null | awk 'NR > 1 { $5 = $6 = ""; print }')" ] || return 1
  [ "$(cmp -l "$1" "$2" | wc -l)" -le $((8 * entries)) ]
}

load() {
  echo "load $(cut -d' ' -f1-3 /proc/loadavg)"
}

load_average() {
  echo "== load average ($1): $(cut -d' ' -f1-3 /proc/loadavg)"
}

load_average "before"
# Three reads, the fastest of each kept for the ratios: the first read of a
# run may find the files out of the page cache, or the machine just busy.
echo "== our full read alone, three times ($(load))"
: > "$data_dir/read.txt"
for _ in 1 2 3; do
  "$build_dir/bench/reading/bench_reading" "$data_dir/bench.csv" "$data_dir/bench.xlsx" | tee -a "$data_dir/read.txt"
done

echo "== batch export (wall time, peak resident memory of the whole process, output size)"
for source in bench.csv bench.xlsx; do
  full_read=$(awk -v path="$data_dir/$source" '$1 == "read_source_rows" && $2 == path && (best == "" || $3 < best) { best = $3 } END { print best }' "$data_dir/read.txt")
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
      if [ -n "${BASE_HOST:-}" ]; then
        echo "$request" | timed "$BASE_HOST" | tail -n 1 > "$data_dir/answer.txt"
        base=$(cut -d' ' -f1 "$data_dir/time.txt")
        printf '%-12s %-8s %-14s %-22s %12s bytes   base / full read: %s   %s   %s\n' "$source" "$format" "$variant" \
          "$(cat "$data_dir/time.txt")" "$(stat -c %s "$out" 2>/dev/null || echo -)" \
          "$(awk "BEGIN { printf \"%.2f\", $base / ${full_read:-0} }" 2>/dev/null || echo -)" \
          "$(cut -c1-60 "$data_dir/answer.txt")" "$(load)"
        if [ -f "$out" ]; then mv "$out" "$out.base"; fi
      fi
      echo "$request" | timed "$host" | tail -n 1 > "$data_dir/answer.txt"
      ours=$(cut -d' ' -f1 "$data_dir/time.txt")
      same=
      if [ -n "${BASE_HOST:-}" ]; then
        if cmp -s "$out" "$out.base"; then
          same="   same bytes"
        elif zip_times_alone_differ "$out" "$out.base"; then
          same="   same bytes but the zip entries' times"
        else
          same="   OUTPUTS DIFFER"
        fi
        rm -f "$out.base"
      fi
      printf '%-12s %-8s %-14s %-22s %12s bytes   ours / full read: %s   %s   %s%s\n' "$source" "$format" "$variant" \
        "$(cat "$data_dir/time.txt")" "$(stat -c %s "$out" 2>/dev/null || echo -)" \
        "$(awk "BEGIN { printf \"%.2f\", $ours / ${full_read:-0} }" 2>/dev/null || echo -)" \
        "$(cut -c1-60 "$data_dir/answer.txt")" "$(load)" "$same"
      rm -f "$out"
      [ "$variant" = plain ] || continue
      if [ "$format" = xlsx ]; then
        timed "$build_dir/bench/batch/xlsx_cells_floor" "$data_dir/$source" "$out" > /dev/null
        floor=$(cut -d' ' -f1 "$data_dir/time.txt")
        printf '%-12s %-8s %-14s %-22s %12s bytes   ours / floor: %s   %s\n' "$source" "floor" plain \
          "$(cat "$data_dir/time.txt")" "$(stat -c %s "$out" 2>/dev/null || echo -)" \
          "$(awk "BEGIN { printf \"%.2f\", $ours / $floor }")" "$(load)"
        rm -f "$out"
      fi
      if [ "$format" = csv ] && [ "${SSCONVERT:-1}" != 0 ]; then
        timed ssconvert "$data_dir/$source" "$out_dir/ssconvert.csv" > /dev/null 2>&1 || true
        printf '%-12s %-8s %-14s %-22s %12s bytes   ssconvert\n' "$source" "ss-csv" plain "$(cat "$data_dir/time.txt")" \
          "$(stat -c %s "$out_dir/ssconvert.csv" 2>/dev/null || echo -)"
        rm -f "$out_dir/ssconvert.csv"
      fi
      case " $lo_formats " in
        *" $format "*)
          lo_out="$out_dir/lo-$format"
          timed timeout "$lo_timeout" soffice "-env:UserInstallation=file://$out_dir/lo-profile" --headless --norestore \
            --convert-to "$format" --outdir "$lo_out" "$data_dir/$source" > /dev/null 2>&1 || true
          printf '%-12s %-8s %-14s %-22s %12s bytes   LibreOffice headless\n' "$source" "lo-$format" plain \
            "$(cat "$data_dir/time.txt")" "$(stat -c %s "$lo_out/${source%.*}.$format" 2>/dev/null || echo -)"
          rm -rf "$lo_out"
          ;;
      esac
    done
  done
done

load_average "after the batch exports"
[ "${CRAFTED:-1}" = 0 ] && exit 0
echo "== the crafted workbook: values at A1 and XFD1048576 only"
crafted="$data_dir/corners.xlsx"
script_dir=$(cd "$(dirname "$0")" && pwd)
/usr/bin/python3 "$script_dir/../../tests/fixtures/reading/make_corner_cells_workbook.py" "$crafted"
for skip_empty_rows in true false; do
  if [ "$skip_empty_rows" = true ]; then
    crafted_formats="csv tsv txt json sql xml html md rtf vcf xlsx ods parquet feather dbf pdf"
  else
    # The text formats write every one of the 17 billion empty cells out.
    crafted_formats="xlsx ods parquet feather dbf pdf"
  fi
  for format in $crafted_formats; do
    out="$out_dir/corners.$format"
    request="{\"id\":1,\"cmd\":\"export_batch_data\",\"args\":{\"sourcePaths\":[\"$crafted\"],\
\"destinationPath\":\"$out\",\"format\":\"$format\",\"columns\":[],\"options\":{\"skipDuplicates\":false,\
\"skipEmptyRows\":$skip_empty_rows,\"skipEmptyColumns\":false,\"includeHeader\":true,\"freezeHeader\":false,\
\"autoSizeColumns\":false},\"totalRows\":0}}"
    echo "$request" | timed "$host" | tail -n 1 > "$data_dir/answer.txt"
    printf '%-12s %-8s skipEmptyRows=%-6s %-22s %12s bytes   %s\n' corners.xlsx "$format" "$skip_empty_rows" \
      "$(cat "$data_dir/time.txt")" "$(stat -c %s "$out" 2>/dev/null || echo -)" "$(cut -c1-110 "$data_dir/answer.txt")"
    rm -f "$out"
  done
done
load_average "at the end"
