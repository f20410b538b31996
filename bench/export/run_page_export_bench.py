"""The page's export of a long sheet through the real command host, as the
page sends it: "read_excel" loads the workbook, the sheet's 500 rows with
their styles go back in "export_preview_data" with the rows held back, and
the export runs EXPORTS times in one host. Prints the wall time of each
export and the host's resident memory after it (and its peak so far), then
the batch export of the same file in a fresh host for comparison, and the
load average before and after.

    run_page_export_bench.py HOST WORKBOOK [FORMAT] [EXPORTS]

Make the workbook with make_wide_workbook.py (1,000 × 5,000 by default).
"""
import json
import os
import subprocess
import sys
import tempfile
import time

host_path, workbook = sys.argv[1], sys.argv[2]
fmt = sys.argv[3] if len(sys.argv) > 3 else "csv"
exports = int(sys.argv[4]) if len(sys.argv) > 4 else 10
OPTIONS = {"skipDuplicates": False, "skipEmptyRows": True, "skipEmptyColumns": False, "includeHeader": True,
           "freezeHeader": False, "autoSizeColumns": True}


def memory_mb(pid):
    values = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            key, _, rest = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                values[key] = int(rest.split()[0]) / 1024
    return values["VmRSS"], values["VmHWM"]


def page_text(value):
    if value is None:
        return ""
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, float):
        return str(int(value)) if value.is_integer() else repr(value)
    return str(value)


class Host:
    def __init__(self):
        self.process = subprocess.Popen([host_path], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.next_id = 0

    def call(self, command, args, keep_events=False):
        self.next_id += 1
        self.process.stdin.write(json.dumps({"id": self.next_id, "cmd": command, "args": args}).encode() + b"\n")
        self.process.stdin.flush()
        events = []
        for line in self.process.stdout:
            if keep_events or line.startswith(b'{"id"'):
                message = json.loads(line)
                if message.get("id") == self.next_id:
                    return message, events
                if "event" in message:
                    events.append(message)
        raise AssertionError("the host ended without answering " + command)

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=120)


print("load average before:", " ".join(open("/proc/loadavg").read().split()[:3]))
host = Host()
answer, events = host.call("read_excel", {"path": workbook}, keep_events=True)
assert answer["ok"], answer
sheets = []
for event in events:
    payload = event["payload"]
    if event["event"] == "sheet-meta":
        sheets.append({"name": payload["sheet_name"], "total": payload["total_rows"], "rows": [], "styles": []})
    elif event["event"] == "sheet-chunk":
        sheets[-1]["rows"].extend([page_text(v) for v in row] for row in payload["data"])
        sheets[-1]["styles"].extend(payload["styles"] or [])
records = []
for sheet in sheets:
    rows = sheet["rows"]
    records.append({"name": sheet["name"], "is_active": not records, "rows": rows, "cellStyles": sheet["styles"] or None,
                    "rowsHeldBack": sheet["total"] - len(rows), "sourceColumns": list(range(len(rows[0]))),
                    "sourceRows": list(range(len(rows))), "sorts": None})
del events
rss, peak = memory_mb(host.process.pid)
print(f"loaded {workbook}: {sum(s['total'] for s in sheets)} rows, host {rss:.0f} MB (peak {peak:.0f} MB)")
out_dir = tempfile.mkdtemp(prefix="qv-page-export-")
destination = os.path.join(out_dir, "out." + fmt)
args = {"sheets": records, "destinationPath": destination, "format": fmt, "options": OPTIONS,
        "columnsToInclude": [], "sourcePath": workbook}
first = None
for n in range(1, exports + 1):
    start = time.monotonic()
    answer, _ = host.call("export_preview_data", args)
    seconds = time.monotonic() - start
    assert answer["ok"], answer
    rss, peak = memory_mb(host.process.pid)
    first = first or rss
    print(f"page export {n:2}: {seconds:6.2f} s   host {rss:6.0f} MB after, peak {peak:6.0f} MB   "
          f"{os.path.getsize(destination)} bytes   after / first: {rss / first:.2f}")
host.close()

batch = Host()
start = time.monotonic()
answer, _ = batch.call("export_batch_data", {
    "sourcePaths": [workbook], "destinationPath": destination, "format": fmt, "columns": [], "options": OPTIONS,
    "totalRows": 0})
seconds = time.monotonic() - start
assert answer["ok"], answer
rss, peak = memory_mb(batch.process.pid)
print(f"batch export: {seconds:6.2f} s   host {rss:6.0f} MB after, peak {peak:6.0f} MB   "
      f"{os.path.getsize(destination)} bytes")
batch.close()
os.remove(destination)
os.rmdir(out_dir)
print("load average after:", " ".join(open("/proc/loadavg").read().split()[:3]))
