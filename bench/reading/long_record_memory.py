"""The peak memory of reading a text source whose one record is longer than
the reader takes, until its refusal: the preview ("read_excel") and the
batch export of the file through the real command host, each in a host of
its own, with the peak resident memory of the host, its answer and the
machine's load average.

    /usr/bin/python3 bench/reading/long_record_memory.py HOST [DATA_DIR]
"""
import json
import os
import subprocess
import sys
import time

HOST = sys.argv[1]
DATA = sys.argv[2] if len(sys.argv) > 2 else "/tmp/qv-long-record-bench"
RECORD_MB = 300
OPTIONS = {"skipDuplicates": False, "skipEmptyRows": True, "skipEmptyColumns": False, "includeHeader": True,
           "freezeHeader": False, "autoSizeColumns": True}


def make_source(path, quoted):
    if os.path.exists(path):
        return
    piece = b"x" * (1 << 20)
    with open(path + ".part", "wb") as out:
        out.write(b"h1,h2\n" + (b'"' if quoted else b""))
        for _ in range(RECORD_MB):
            out.write(piece)
        out.write((b'"' if quoted else b"") + b",end\n")
    os.rename(path + ".part", path)


def peak_of(request):
    """Runs one request in a fresh host: its answer and the host's peak resident memory in MB."""
    started = time.time()
    host = subprocess.Popen([HOST], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    host.stdin.write(json.dumps(request) + "\n")
    host.stdin.close()
    answer = None
    for line in host.stdout:
        message = json.loads(line)
        if message.get("id") == request["id"]:
            answer = message
    _, status, usage = os.wait4(host.pid, 0)
    return answer, usage.ru_maxrss / 1024, time.time() - started


def load_average():
    with open("/proc/loadavg") as load:
        return " ".join(load.read().split()[:3])


os.makedirs(DATA, exist_ok=True)
for quoted in (False, True):
    source = os.path.join(DATA, f"long-record{'-quoted' if quoted else ''}.csv")
    make_source(source, quoted)
    requests = {
        "read_excel": {"id": 1, "cmd": "read_excel", "args": {"path": source}},
        "export_batch_data": {"id": 1, "cmd": "export_batch_data", "args": {
            "sourcePaths": [source], "destinationPath": os.path.join(DATA, "out.csv"), "format": "csv",
            "columns": [], "options": OPTIONS, "totalRows": 0, "cellStyles": []}},
    }
    for name, request in requests.items():
        answer, peak_mb, seconds = peak_of(request)
        outcome = "ok" if answer and answer.get("ok") else (answer or {}).get("error", "no answer")
        print(f"{os.path.basename(source)} {name}: peak {peak_mb:.0f} MiB, {seconds:.1f} s, "
              f"load {load_average()}: {outcome}")
