"""The page's export of a long sheet through the real command host, as the
page sends it: "read_excel" loads the workbook, the sheet's 500 rows with
their styles (each row filled out as wide as the widest, as the page does) go
back in pieces ("export_preview_rows") and then "export_preview_data" with the
rows held back, and the export runs
EXPORTS times in one host. Prints the wall time of each export, the host's
peak resident memory during it and its resident memory after it, then the
batch export of the same file in a fresh host for comparison, and the load
average before and after.

    run_page_export_bench.py HOST WORKBOOK [FORMAT] [EXPORTS]

Make the workbook with make_wide_workbook.py (1,000 × 5,000 by default).
"""
import os
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "tools"))
from command_host_client import Host, export_preview_data, page_rows, page_text  # noqa: E402
from process_memory import load_average, memory_mb, reset_peak  # noqa: E402

host_path, workbook = sys.argv[1], sys.argv[2]
fmt = sys.argv[3] if len(sys.argv) > 3 else "csv"
exports = int(sys.argv[4]) if len(sys.argv) > 4 else 10
OPTIONS = {"skipDuplicates": False, "skipEmptyRows": True, "skipEmptyColumns": False, "includeHeader": True,
           "freezeHeader": False, "autoSizeColumns": True}


def timed_call(host, send):
    """One export sent by `send(host)`, with the host's peak memory taken anew: (seconds, MB after, MB peak during)."""
    reset_peak(host.pid)
    start = time.monotonic()
    answer, _ = send(host)
    seconds = time.monotonic() - start
    assert answer["ok"], answer
    rss, peak = memory_mb(host.pid)
    return seconds, rss, peak


print("load average before:", load_average())
host = Host(host_path)
answer, events = host.call("read_excel", {"path": workbook})
assert answer["ok"], answer
sheets = []
for event in events:
    payload = event["payload"]
    if event["event"] == "sheet-meta":
        sheets.append({"name": payload["sheet_name"], "total": payload["total_rows"], "rows": [], "styles": []})
    elif event["event"] == "sheet-chunk":
        sheets[-1]["rows"].extend([page_text(v) for v in row] for row in page_rows(payload["data"]))
        sheets[-1]["styles"].extend(page_rows(payload["styles"] or [], payload.get("fill_style")))
records = []
for sheet in sheets:
    rows = sheet["rows"]
    records.append({"name": sheet["name"], "is_active": not records, "rows": rows, "cellStyles": sheet["styles"] or None,
                    "rowsHeldBack": sheet["total"] - len(rows), "sourceColumns": list(range(len(rows[0]))),
                    "sourceRows": list(range(len(rows))), "sorts": None})
del events
rss, peak = memory_mb(host.pid)
print(f"loaded {workbook}: {sum(s['total'] for s in sheets)} rows, host {rss:.0f} MB (peak {peak:.0f} MB while loading)")
out_dir = tempfile.mkdtemp(prefix="qv-page-export-")
destination = os.path.join(out_dir, "out." + fmt)
args = {"sheets": records, "destinationPath": destination, "format": fmt, "options": OPTIONS,
        "columnsToInclude": [], "sourcePath": workbook}
first = None
for n in range(1, exports + 1):
    seconds, rss, peak = timed_call(host, lambda h: export_preview_data(h, args, n, keep_events=False))
    first = first or peak
    print(f"page export {n:2}: {seconds:6.2f} s   host peak {peak:6.0f} MB, {rss:6.0f} MB after   "
          f"{os.path.getsize(destination)} bytes   peak / first peak: {peak / first:.2f}")
host.close(timeout=120)

batch = Host(host_path)
seconds, rss, peak = timed_call(batch, lambda h: h.call("export_batch_data", {
    "sourcePaths": [workbook], "destinationPath": destination, "format": fmt, "columns": [], "options": OPTIONS,
    "totalRows": 0}, keep_events=False))
print(f"batch export:  {seconds:6.2f} s   host peak {peak:6.0f} MB, {rss:6.0f} MB after   "
      f"{os.path.getsize(destination)} bytes")
batch.close(timeout=120)
os.remove(destination)
os.rmdir(out_dir)
print("load average after:", load_average())
