"""The rewrite of long sheets whose rows or columns the user moved, through
the real command host as the page sends it: "read_excel" loads each
workbook (make_long_workbook.py: 200,000 and 1,000,000 rows of ten columns
by default), then the sheet goes back to "export_preview_data" as xlsx,
its rows in pieces as the page sends them, once unedited and once each with
a row inserted under the header, that row deleted, a column inserted at B
and the rows sorted by the name column (as the grid sorts them). Prints for
each its time, the host's peak resident memory during it (taken anew before
it) and the time's ratio to the batch conversion of the same workbook to CSV
(in a fresh host, timed first), with the load average before and after each
workbook; memory does not depend on the load, time does.

    run_rewrite_moves_bench.py HOST [ROWS ...] [--folder FOLDER] [--edits EDIT,...]

FOLDER keeps the workbooks (long-ROWS.xlsx) between runs; without it they
are made in a temporary folder. EDIT is one of unedited, insert-row,
delete-row, insert-column, sort.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "tools"))
sys.path.insert(0, os.path.join(here, "..", "export"))
from command_host_client import Host, export_preview_data, page_rows, page_text  # noqa: E402
from process_memory import load_average, memory_mb, reset_peak  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("host")
parser.add_argument("rows", nargs="*", type=int, default=[200_000, 1_000_000])
parser.add_argument("--folder")
parser.add_argument("--edits", default="unedited,insert-row,delete-row,insert-column,sort")
arguments = parser.parse_args()
folder = arguments.folder or tempfile.mkdtemp(prefix="qv-long-")
os.makedirs(folder, exist_ok=True)
OPTIONS = {"skipDuplicates": False, "skipEmptyRows": True, "skipEmptyColumns": False, "includeHeader": True,
           "freezeHeader": False, "autoSizeColumns": True}
SORTED_COLUMN = 1


def loaded_record(host, workbook):
    """The workbook's sheet as the page holds it after loading: its first rows, their styles and provenance."""
    answer, events = host.call("read_excel", {"path": workbook})
    assert answer["ok"], answer
    sheet = {"rows": [], "styles": []}
    for event in events:
        payload = event["payload"]
        if event["event"] == "sheet-meta":
            sheet["name"], sheet["total"] = payload["sheet_name"], payload["total_rows"]
        elif event["event"] == "sheet-chunk":
            sheet["rows"].extend([page_text(v) for v in row] for row in page_rows(payload["data"]))
            sheet["styles"].extend(page_rows(payload["styles"] or [], payload.get("fill_style")))
    rows = sheet["rows"]
    width = len(rows[0])
    styles = [(s + [None] * width)[:width] for s in sheet["styles"] + [[]] * (len(rows) - len(sheet["styles"]))]
    return {"name": sheet["name"], "is_active": True, "rows": rows, "cellStyles": styles,
            "rowsHeldBack": sheet["total"] - len(rows), "sourceColumns": list(range(width)),
            "sourceRows": list(range(len(rows))), "sorts": [], "operations": []}


def edited(record, edit):
    """The record after the grid made `edit`, with the operation recorded as the page records it."""
    rows, styles = [list(r) for r in record["rows"]], [list(s) for s in record["cellStyles"]]
    source_rows, source_columns = list(record["sourceRows"]), list(record["sourceColumns"])
    operations, sorts = [], []
    width = len(rows[0])
    if edit == "insert-row":
        rows.insert(1, [""] * width)
        styles.insert(1, [None] * width)
        source_rows.insert(1, None)
        operations.append({"kind": "insertRow", "index": 1})
    elif edit == "delete-row":
        del rows[1], styles[1], source_rows[1]
        operations.append({"kind": "deleteRow", "index": 1})
    elif edit == "insert-column":
        for row in rows:
            row.insert(1, "")
        for row in styles:
            row.insert(1, None)
        rows[0][1] = "New Col 11"
        source_columns.insert(1, None)
        operations.append({"kind": "insertColumn", "index": 1})
    elif edit == "sort":
        texts = [row[SORTED_COLUMN] for row in rows[1:]]
        order = sorted(range(len(texts)), key=lambda i: texts[i].lower())
        keys = [None] + [texts[i] for i in order]
        rows = [rows[0]] + [rows[i + 1] for i in order]
        styles = [styles[0]] + [styles[i + 1] for i in order]
        source_rows = [source_rows[0]] + [source_rows[i + 1] for i in order]
        sorts.append({"sourceColumn": SORTED_COLUMN, "direction": "asc", "keys": keys})
        operations.append({"kind": "sort", "index": SORTED_COLUMN, "direction": "asc", "keys": [None] + texts})
    return dict(record, rows=rows, cellStyles=styles, sourceRows=source_rows, sourceColumns=source_columns,
                sorts=sorts, operations=operations)


def timed(host, send):
    """(seconds, peak MB, answer) of one call, the host's peak taken anew before it."""
    reset_peak(host.pid)
    start = time.monotonic()
    answer, _ = send(host)
    seconds = time.monotonic() - start
    return seconds, memory_mb(host.pid)[1], answer


out_dir = tempfile.mkdtemp(prefix="qv-rewrite-moves-")
for rows in arguments.rows:
    workbook = os.path.join(folder, f"long-{rows}.xlsx")
    if not os.path.exists(workbook):
        subprocess.run([sys.executable, os.path.join(here, "make_long_workbook.py"), workbook, str(rows)], check=True)
    print(f"{os.path.basename(workbook)}: {rows:,} rows, {os.path.getsize(workbook):,} bytes; "
          f"load average before: {load_average()}")
    batch = Host(arguments.host)
    csv_path = os.path.join(out_dir, "batch.csv")
    batch_seconds, batch_peak, answer = timed(batch, lambda h: h.call("export_batch_data", {
        "sourcePaths": [workbook], "destinationPath": csv_path, "format": "csv", "columns": [], "options": OPTIONS,
        "totalRows": 0}, keep_events=False))
    assert answer["ok"], answer
    batch.close(timeout=300)
    os.remove(csv_path)
    print(f"  batch XLSX to CSV   {batch_seconds:6.2f} s  peak {batch_peak:6.0f} MB")
    host = Host(arguments.host)
    record = loaded_record(host, workbook)
    for n, edit in enumerate(arguments.edits.split(",")):
        destination = os.path.join(out_dir, f"{rows}-{edit}.xlsx")
        args = {"sheets": [edited(record, edit)], "destinationPath": destination, "format": "xlsx",
                "options": OPTIONS, "columnsToInclude": [], "sourcePath": workbook}
        seconds, peak, answer = timed(host, lambda h: export_preview_data(h, args, n + 1, keep_events=False))
        outcome = "written" if answer["ok"] else "refused: " + answer["error"]
        print(f"  {edit:18}  {seconds:6.2f} s  peak {peak:6.0f} MB  {seconds / batch_seconds:5.1f}x the batch CSV  "
              f"{outcome}", flush=True)
        if os.path.exists(destination):
            os.remove(destination)
    host.close(timeout=300)
    print(f"  load average after: {load_average()}")
os.rmdir(out_dir)
