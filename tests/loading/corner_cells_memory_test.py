"""Loads the workbook with values only at A1 and XFD1048576 through the command
host, as the page does, and checks what it costs: every row sent one cell
wide, and the host's peak memory (from /usr/bin/time -v) under 100 MB.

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
workbook = os.path.join(work, "corners.xlsx")
subprocess.run(["/usr/bin/python3", fixture_script, workbook], check=True)

request = json.dumps({"id": 1, "cmd": "read_excel", "args": {"path": workbook}}) + "\n"
# A generous bound that only a hang would pass; the figure that matters is memory.
run = subprocess.run(["/usr/bin/time", "-v", host], input=request.encode(), capture_output=True, timeout=60)
failures = []
if run.returncode != 0:
    failures.append("host exited with %d: %s" % (run.returncode, run.stderr.decode(errors="replace")[-2000:]))

lines = [json.loads(line) for line in run.stdout.decode().splitlines() if line.strip()]
events = [(line["event"], line["payload"]) for line in lines if "event" in line]
names = [name for name, _ in events]
if names != ["sheet-meta", "sheet-chunk", "file-done"]:
    failures.append("events %r" % names)
else:
    meta, chunk = events[0][1], events[1][1]
    if meta["total_rows"] != 1048576:
        failures.append("total_rows %r" % meta["total_rows"])
    expected = [[1]] + [[None]] * 499
    if chunk["data"] != expected:
        failures.append("data: %d rows, widths %r" % (len(chunk["data"]), sorted({len(r) for r in chunk["data"]})))
    if len(chunk["styles"]) != 500 or any(len(row) != 1 for row in chunk["styles"]):
        failures.append("styles widths %r" % sorted({len(r) for r in chunk["styles"]}))
if [line.get("ok") for line in lines if "id" in line] != [True]:
    failures.append("answer %r" % [line for line in lines if "id" in line])

peak = re.search(r"Maximum resident set size \(kbytes\): (\d+)", run.stderr.decode())
peak_mb = int(peak.group(1)) / 1024 if peak else None
print("peak resident size: %s MB" % ("%.1f" % peak_mb if peak_mb is not None else "unknown"))
if peak_mb is None or peak_mb >= 100:
    failures.append("peak resident size %s MB, not under 100 MB" % peak_mb)

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
