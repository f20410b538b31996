"""The memory of the rewrite of small workbooks whose parts inflate to millions
of XML elements, through the real command host as the page sends it:
"read_excel" loads each workbook (make_crafted_workbooks.py), then its sheet
goes back to "export_preview_data" as xlsx four times: unedited, with one
row inserted under the header, with one cell's value edited, and with one
cell made bold. Prints the host's peak resident memory during each export
(taken anew before it), its time and its answer.

    run_rewrite_memory_bench.py HOST [FOLDER [WORKBOOK...]]

FOLDER holds the workbooks; without it they are made in a temporary folder.
WORKBOOK names the ones to measure (all without).
"""
import os
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "tools"))
sys.path.insert(0, os.path.join(here, "..", "export"))
from command_host_client import Host, loaded_first_sheet  # noqa: E402
from process_memory import load_average, memory_mb, reset_peak  # noqa: E402

host_path = sys.argv[1]
folder = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="qv-crafted-")
WORKBOOKS = ["styles.xlsx", "conditional.xlsx", "notes.xlsx", "links.xlsx", "links-2m.xlsx", "names.xlsx"]
if not all(os.path.exists(os.path.join(folder, name)) for name in WORKBOOKS):
    subprocess.run(["/usr/bin/python3", os.path.join(here, "make_crafted_workbooks.py"), folder], check=True)
MEASURED = sys.argv[3:] or WORKBOOKS
CHANGES = ("unedited", "one inserted row", "one cell edited", "one cell made bold")
OPTIONS = {"skipDuplicates": False, "skipEmptyRows": True, "skipEmptyColumns": False, "includeHeader": True,
           "freezeHeader": False, "autoSizeColumns": True}


def record(sheet, change):
    rows, styles = [list(r) for r in sheet["rows"]], [list(s) for s in sheet["styles"]]
    operations = []
    if change == "one cell made bold":
        width = len(rows[0])
        styles = [(s + [None] * width)[:width] for s in styles + [[]] * (len(rows) - len(styles))]
        styles[1][0] = dict(styles[1][0] or {}, fontWeight="bold")
    if change == "one cell edited":
        rows[1][1] = "13"
    if change == "one inserted row":
        rows.insert(1, ["inserted"] + [""] * (len(rows[0]) - 1))
        if styles:
            styles.insert(1, [None] * len(styles[0]))
        operations.append({"kind": "insertRow", "index": 1})
    return {"name": sheet["name"], "is_active": True, "rows": rows, "cellStyles": styles or None,
            "operations": operations}


print("load average before:", load_average())
out_dir = tempfile.mkdtemp(prefix="qv-rewrite-memory-")
for name in MEASURED:
    workbook = os.path.join(folder, name)
    host = Host(host_path)
    sheet = loaded_first_sheet(host, workbook)
    for n, change in enumerate(CHANGES):
        destination = os.path.join(out_dir, f"{n}-{name}")
        reset_peak(host.pid)
        start = time.monotonic()
        answer, _ = host.call("export_preview_data", {
            "sheets": [record(sheet, change)], "destinationPath": destination, "format": "xlsx",
            "options": OPTIONS, "columnsToInclude": [], "sourcePath": workbook}, keep_events=False)
        seconds = time.monotonic() - start
        _, peak = memory_mb(host.pid)
        outcome = "written" if answer["ok"] else "refused: " + answer["error"]
        print(f"{name:17} ({os.path.getsize(workbook):7} bytes) {change:18} "
              f"peak {peak:6.0f} MB  {seconds:6.2f} s  {outcome}")
    host.close(timeout=120)
print("load average after:", load_average())
