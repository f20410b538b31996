#!/bin/sh
# "read_excel" of two workbooks of about 2 KB whose one sheet's used range is
# the whole sheet: values only at XFD1 and A1048576 (the first row is 16,384
# cells wide) and only at A1 and XFD1048576. Each is read RUNS times through
# the command host, as the page does; prints the host's peak resident memory
# (from /usr/bin/time -v), the wall time and the size of the events it sent.
# Usage: run_sparse_wide_bench.sh COMMAND_HOST [RUNS] [DATA_DIR]
set -eu
host=$1
runs=${2:-3}
data_dir=${3:-/tmp/qv-sparse-wide-bench}
here=$(cd "$(dirname "$0")" && pwd)
fixture=$here/../../tests/fixtures/reading/make_corner_cells_workbook.py
mkdir -p "$data_dir"
/usr/bin/python3 "$fixture" "$data_dir/wide-first-row.xlsx" --wide-first-row
/usr/bin/python3 "$fixture" "$data_dir/corners.xlsx"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for name in wide-first-row corners; do
  book=$data_dir/$name.xlsx
  r=1
  while [ "$r" -le "$runs" ]; do
    printf '{"id":1,"cmd":"read_excel","args":{"path":"%s"}}\n' "$book" |
      /usr/bin/time -f '%M %e' -o "$data_dir/time.txt" "$host" > "$data_dir/events.txt"
    set -- $(cat "$data_dir/time.txt")
    printf '%s (%s bytes): peak %d MB, %s s, events %d bytes\n' "$name.xlsx" "$(wc -c < "$book")" \
      $(($1 / 1024)) "$2" "$(wc -c < "$data_dir/events.txt")"
    r=$((r + 1))
  done
done
