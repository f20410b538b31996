"""Loads two workbooks that hold almost nothing over the whole sheet through the
command host, as the page does, and checks what they send: values only at A1
and XFD1048576 (every row sent ends at column A, and the host's peak memory,
from /usr/bin/time -v, stays under 100 MB), and values only at XFD1 and
A1048576 (the first row is 16,384 cells wide, every other row and every style
row ends before its first cell, the style of the rest travelling once).

usage: corner_cells_memory_test.py <qv-command-host> <fixture script> <work folder>
"""
import json
import os
import re
import shutil
import subprocess
import sys

host, fixture_script, work = sys.argv[1:4]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
failures = []
FILL = {"fontFamily": "Calibri", "fontSize": 11.0}


def load(name, fixture_args):
    workbook = os.path.join(work, name)
    subprocess.run(["/usr/bin/python3", fixture_script, workbook, *fixture_args], check=True)
    request = json.dumps({"id": 1, "cmd": "read_excel", "args": {"path": workbook}}) + "\n"
    # A generous bound that only a hang would pass.
    run = subprocess.run(["/usr/bin/time", "-v", host], input=request.encode(), capture_output=True, timeout=60)
    if run.returncode != 0:
        failures.append("%s: host exited with %d: %s" % (name, run.returncode, run.stderr.decode(errors="replace")[-2000:]))
    lines = [json.loads(line) for line in run.stdout.decode().splitlines() if line.strip()]
    if [line.get("ok") for line in lines if "id" in line] != [True]:
        failures.append("%s: answer %r" % (name, [line for line in lines if "id" in line]))
    events = [(line["event"], line["payload"]) for line in lines if "event" in line]
    peak = re.search(r"Maximum resident set size \(kbytes\): (\d+)", run.stderr.decode())
    peak_mb = int(peak.group(1)) / 1024 if peak else None
    print("%s: peak resident size %s MB" % (name, "%.1f" % peak_mb if peak_mb is not None else "unknown"))
    names = [event for event, _ in events]
    if names != ["sheet-meta", "sheet-chunk", "file-done"]:
        failures.append("%s: events %r" % (name, names))
        return None, None, peak_mb
    if events[0][1]["total_rows"] != 1048576:
        failures.append("%s: total_rows %r" % (name, events[0][1]["total_rows"]))
    return events[1][1], lines, peak_mb


def widths(rows):
    return sorted({len(r) for r in rows})


chunk, _, peak_mb = load("corners.xlsx", [])
if chunk is not None:
    if chunk["data"] != [[1]] + [[]] * 499:
        failures.append("corners data: %d rows, widths %r" % (len(chunk["data"]), widths(chunk["data"])))
    if chunk["styles"] != [[]] * 500 or chunk.get("fill_style") != FILL:
        failures.append("corners styles widths %r, fill %r" % (widths(chunk["styles"]), chunk.get("fill_style")))
if peak_mb is None or peak_mb >= 100:
    failures.append("corners: peak resident size %s MB, not under 100 MB" % peak_mb)

chunk, _, _ = load("wide-first-row.xlsx", ["--wide-first-row"])
if chunk is not None:
    first = chunk["data"][0] if chunk["data"] else []
    if len(first) != 16384 or first[-1] != 1 or any(v is not None for v in first[:-1]):
        failures.append("wide first row: width %d, last %r" % (len(first), first[-1:]))
    if len(chunk["data"]) != 500 or any(row != [] for row in chunk["data"][1:]):
        failures.append("wide rows after the first: widths %r" % widths(chunk["data"][1:]))
    if chunk["styles"] != [[]] * 500 or chunk.get("fill_style") != FILL:
        failures.append("wide styles widths %r, fill %r" % (widths(chunk["styles"]), chunk.get("fill_style")))

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
