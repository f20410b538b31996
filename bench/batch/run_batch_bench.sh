#!/bin/sh
# The batch export's formats, each exported from the generated 1,000,000 × 20
# CSV and XLSX sources through the real command host, with wall time and peak
# memory, beside our full read of the same files alone (and the ratio to it).
# Each line runs ROUNDS rounds (default 3) of: the full read of its source,
# then the export, and keeps the fastest of each, so that the compared runs
# are interleaved under the same load. Beside the ratio it gives the ratio
# with the command host's start (one request that does nothing, timed first)
# taken off, since the full read is timed inside a running process, and the
# time as many bytes as the output holds take to reach the disk (dd with
# fdatasync, as the export's commit waits for it): where that exceeds the
# read, no writer of these bytes can finish within a small multiple of it.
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
# which reads every source a second time), "titled" (the CSV source with a
# title row above its data and includeHeader on, as the page sends it, so
# that the titles turn every column of numbers into a text column; the XLSX
# source, whose first row is data, is left out of it). The peers run with
# "plain" only.
# The load average is printed before the reads, after the batch exports and
# at the end: a busy machine starves the parallel reading and encoding, and
# the ratios are only meaningful beside it.
# BASE_HOST=path/to/another/qv-command-host (an earlier build) runs that
# host's export of the same source and format right before ours in each
# round, and compares the two outputs byte for byte ("same bytes" or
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
rounds=${ROUNDS:-3}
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

# Whether two zip packages hold the same members with the same contents
# (names, lengths and CRCs), whatever their deflated bytes.
zip_contents_same() {
  [ "$(unzip -v "$1" 2>/dev/null | awk 'NR > 3 { print $1, $7, $8 }')" = \
    "$(unzip -v "$2" 2>/dev/null | awk 'NR > 3 { print $1, $7, $8 }')" ] && unzip -tq "$1" > /dev/null 2>&1
}

load() {
  echo "load $(cut -d' ' -f1-3 /proc/loadavg)"
}

load_average() {
  echo "== load average ($1): $(cut -d' ' -f1-3 /proc/loadavg)"
}

load_average "before"
# The command host's start and one request that does nothing, fastest of
# three: every export through the host pays it, the full read (timed inside
# a running process) does not.
host_start=
for _ in 1 2 3; do
  echo '{"id":1,"cmd":"get_app_info","args":{}}' | timed "$host" > /dev/null
  t=$(cut -d' ' -f1 "$data_dir/time.txt")
  host_start=$(awk -v a="$t" -v b="$host_start" 'BEGIN { print (b == "" || a < b) ? a : b }')
done
echo "== the command host's start and one request: $host_start s ($(load))"

# Best (smallest) of a list of seconds.
best_of() {
  echo "$@" | tr ' ' '\n' | awk 'NF && (best == "" || $1 < best) { best = $1 } END { print best }'
}

# The time a file of as many bytes takes to reach the disk, as the export's
# commit waits for it (dd with fdatasync, after a sync so that no earlier
# output is still being written back; the faster of two): at least what any
# writer of these bytes needs before it can say the file is saved.
durable_write() {
  blocks=$(( ($1 + 1048575) / 1048576 ))
  times=
  for _ in 1 2; do
    sync
    /usr/bin/time -f "%e" -o "$data_dir/time.txt" dd if=/dev/zero of="$data_dir/durable.tmp" bs=1M count="$blocks" conv=fdatasync status=none
    times="$times $(cat "$data_dir/time.txt")"
    rm -f "$data_dir/durable.tmp"
  done
  best_of $times
}

echo "== batch export: ROUNDS=$rounds rounds of (full read of the source, [base,] ours), the fastest of each"
echo "   columns: source format variant | ours fastest (every round) peak | output bytes | full read |"
echo "   ours / full read | ours less the host's start / full read | the output's durable write |"
echo "   ours / the larger of the full read and the durable write | answer | load"
for source in bench.csv bench.xlsx; do
  for format in $formats; do
    for variant in $variants; do
      source_file=$data_dir/$source include_header=false skip_duplicates=false skip_empty_columns=false
      case $variant in
        plain) ;;
        dedup) skip_duplicates=true ;;
        empty-columns) skip_empty_columns=true ;;
        titled)
          [ "$source" = bench.csv ] || continue
          source_file=$data_dir/bench-titled.csv
          if [ ! -f "$source_file" ]; then
            titles=$(head -n 1 "$data_dir/bench.csv" | awk -F, '{ for (i = 1; i <= NF; i++) printf "%stitle %d", (i > 1 ? "," : ""), i }')
            { echo "$titles"; cat "$data_dir/bench.csv"; } > "$source_file"
          fi
          include_header=true
          ;;
        *) echo "unknown variant: $variant" >&2; exit 2 ;;
      esac
      out="$out_dir/out-${source%.*}.$format"
      request="{\"id\":1,\"cmd\":\"export_batch_data\",\"args\":{\"sourcePaths\":[\"$source_file\"],\
\"destinationPath\":\"$out\",\"format\":\"$format\",\"columns\":[],\"options\":{\"skipDuplicates\":$skip_duplicates,\
\"skipEmptyRows\":true,\"skipEmptyColumns\":$skip_empty_columns,\"includeHeader\":$include_header,\"freezeHeader\":false,\
\"autoSizeColumns\":true},\"totalRows\":$rows}}"
      reads= ours_times= base_times= peak=0 base_peak=0 same=
      round=0
      while [ "$round" -lt "$rounds" ]; do
        round=$((round + 1))
        reads="$reads $("$build_dir/bench/reading/bench_reading" --full-read-only "$source_file" | awk '{ print $3 }')"
        if [ -n "${BASE_HOST:-}" ]; then
          rm -f "$out"
          echo "$request" | timed "$BASE_HOST" | tail -n 1 > /dev/null
          base_times="$base_times $(cut -d' ' -f1 "$data_dir/time.txt")"
          base_peak=$(awk -v a="$(cut -d' ' -f3 "$data_dir/time.txt")" -v b="$base_peak" 'BEGIN { print (a > b) ? a : b }')
          if [ -f "$out" ]; then mv "$out" "$out.base"; fi
        fi
        rm -f "$out"
        echo "$request" | timed "$host" | tail -n 1 > "$data_dir/answer.txt"
        ours_times="$ours_times $(cut -d' ' -f1 "$data_dir/time.txt")"
        peak=$(awk -v a="$(cut -d' ' -f3 "$data_dir/time.txt")" -v b="$peak" 'BEGIN { print (a > b) ? a : b }')
        if [ -n "${BASE_HOST:-}" ]; then
          if cmp -s "$out" "$out.base"; then
            :
          elif zip_times_alone_differ "$out" "$out.base"; then
            [ -n "$same" ] || same="   same bytes but the zip entries' times"
          elif zip_contents_same "$out" "$out.base"; then
            case $same in *DIFFER*) ;; *) same="   same contents, other deflated bytes (round $round)" ;; esac
          else
            same="   OUTPUTS DIFFER"
          fi
          rm -f "$out.base"
        fi
      done
      [ -n "${BASE_HOST:-}" ] && [ -z "$same" ] && same="   same bytes"
      full_read=$(best_of $reads)
      ours=$(best_of $ours_times)
      size=$(stat -c %s "$out" 2>/dev/null || echo -)
      disk=-
      rm -f "$out"
      if [ "$size" != - ]; then disk=$(durable_write "$size"); fi
      if [ -n "${BASE_HOST:-}" ]; then
        base=$(best_of $base_times)
        printf '%-12s %-8s %-14s base %5s s (%s) %7.1f MB   base / full read: %s\n' "$source" "$format" "$variant" \
          "$base" "$(echo $base_times)" "$(awk "BEGIN { print $base_peak / 1024 }")" \
          "$(awk "BEGIN { printf \"%.2f\", $base / $full_read }")"
      fi
      printf '%-12s %-8s %-14s ours %5s s (%s) %7.1f MB %12s bytes   read %s s   ours / read: %s   less start: %s   durable write %s s   ours / max(read, write): %s   %s   %s%s\n' \
        "$source" "$format" "$variant" "$ours" "$(echo $ours_times)" "$(awk "BEGIN { print $peak / 1024 }")" "$size" \
        "$full_read" "$(awk "BEGIN { printf \"%.2f\", $ours / $full_read }")" \
        "$(awk "BEGIN { printf \"%.2f\", ($ours - $host_start) / $full_read }")" "$disk" \
        "$(awk -v d="$disk" "BEGIN { f = (d != \"-\" && d + 0 > $full_read) ? d : $full_read; printf \"%.2f\", $ours / f }")" \
        "$(cut -c1-40 "$data_dir/answer.txt")" "$(load)" "$same"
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
