"""Peak memory of "save_pdf_file" in the command host: one call carrying a
file of SIZE_MB as the page's bridge writes it, a JSON array of numbers with
the command's name before the arguments, run under /usr/bin/time. Checks
that the file is written whole and prints the host's peak resident memory,
its wall time and the load average.

    save_pdf_host_memory.py COMMAND_HOST [SIZE_MB]
"""
import json
import os
import re
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "export"))
from file_bytes import file_bytes  # noqa: E402
from process_memory import load_average  # noqa: E402

host = sys.argv[1]
size_mb = float(sys.argv[2]) if len(sys.argv) > 2 else 20
size = int(size_mb * 1024 * 1024)

with tempfile.TemporaryDirectory() as work:
    target = os.path.join(work, "out", "file.pdf")
    data = file_bytes(size)
    request = os.path.join(work, "request.jsonl")
    with open(request, "w") as line:
        line.write('{"id":1,"cmd":"save_pdf_file","args":{"path":' + json.dumps(target) + ',"data":[')
        line.write(",".join(map(str, data)))
        line.write("]}}\n")
    print(f"file {size / 2**20:.1f} MB, message {os.path.getsize(request) / 2**20:.1f} MB")
    print("load average before:", load_average())
    with open(request, "rb") as stdin:
        run = subprocess.run(["/usr/bin/time", "-f", "%M %e", host], stdin=stdin, capture_output=True, text=True)
    if not run.stdout.strip():
        sys.exit(f"the host gave no answer: {run.stderr}")
    answer = json.loads(run.stdout.strip().splitlines()[-1])
    peak_kb, wall = re.findall(r"^(\d+) ([\d.]+)$", run.stderr, re.M)[-1]
    print("answer:", answer)
    with open(target, "rb") as written:
        same = written.read() == data
    print(f"file written whole: {same}")
    print(f"command host: peak {int(peak_kb) / 1024:.0f} MB, {float(wall):.2f} s")
    print("load average after:", load_average())
    sys.exit(0 if answer.get("ok") and same else 1)
