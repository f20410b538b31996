"""Numbers written by both new-workbook writers read back bit for bit by
openpyxl and by LibreOffice (its cell values through the UNO bridge, since
its CSV filter rounds to 15 digits): 10,000 random doubles (random bit
patterns and random fractions) and the edges: the largest and smallest
finite numbers, subnormals, -0, 1/7, 0.1 + 0.2, integers past 2**53.
The sheet export gets them as the page's texts (Python's repr, the shortest
round-trip text), the batch export from a CSV file of the same texts. Both
workbooks must also load without a warning from openpyxl."""
import argparse
import csv
import json
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import warnings

sys.path.insert(0, os.path.dirname(__file__))
from readback_common import CalcSession, Checks, load_workbook, run_export  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("--tool", required=True, help="xlsx_export_case")
parser.add_argument("--host", required=True, help="qv-command-host")
parser.add_argument("--work", required=True)
arguments = parser.parse_args()
shutil.rmtree(arguments.work, ignore_errors=True)
os.makedirs(arguments.work)
work = arguments.work
checks = Checks()

COLUMNS = 10
EDGES = [
    1.7976931348623157e308, -1.7976931348623157e308,  # largest finite
    2.2250738585072014e-308, -2.2250738585072014e-308,  # smallest normal
    5e-324, -5e-324, 1e-323, 2.225073858507201e-308, 4.9406564584124654e-320,  # subnormals
    -0.0, 0.0, 1 / 7, 0.1 + 0.2, 1e21, 1e-7, 123456.789e300,
    2.0 ** 53, 2.0 ** 53 + 2, 2.0 ** 63, -(2.0 ** 63), 1e16, 0.1, 1 / 3, math.pi, 1e15 + 0.3,
]


def random_doubles(count):
    """Random bit patterns (every exponent, subnormals included) and random fractions."""
    generator = random.Random(20261216)
    values = []
    while len(values) < count:
        if len(values) % 2 == 0:
            value = struct.unpack("<d", generator.getrandbits(64).to_bytes(8, "little"))[0]
            if not math.isfinite(value):
                continue
        else:
            value = generator.uniform(-1e6, 1e6) * 10.0 ** generator.randint(-12, 12)
        values.append(value)
    return values


def bits(value):
    return struct.pack("<d", float(value))


def grid(values):
    rows = [values[i:i + COLUMNS] for i in range(0, len(values), COLUMNS)]
    return [[repr(v) for v in row] for row in rows]


def compare(label, got_rows, values):
    """got_rows: rows of cells below the header, as the reader gives them."""
    got = [cell for row in got_rows for cell in row if cell is not None and cell != ""]
    checks.equal(f"{label}: count", len(got), len(values))
    wrong = [(repr(v), repr(g)) for v, g in zip(values, got)
             if not isinstance(g, (int, float)) or bits(g) != bits(v)]
    checks.equal(f"{label}: numbers not read back exactly (of {len(values)})", wrong[:10], [])


def read_openpyxl(label, path):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        sheet = load_workbook(path).worksheets[0]
        rows = [list(row) for row in sheet.iter_rows(min_row=2, values_only=True)]
    checks.equal(f"{label}: openpyxl warnings", [str(w.message) for w in caught], [])
    return rows


def read_libreoffice(calc, path):
    document = calc.load(path)
    try:
        sheet = document.Sheets.getByIndex(0)
        cursor = sheet.createCursor()
        cursor.gotoEndOfUsedArea(False)
        end = cursor.RangeAddress
        data = sheet.getCellRangeByPosition(0, 1, end.EndColumn, end.EndRow).getDataArray()
        return [list(row) for row in data]
    finally:
        document.close(True)


values = EDGES + random_doubles(10000 + (-len(EDGES)) % COLUMNS)  # full rows: the CSV stays rectangular
header = [f"c{i}" for i in range(COLUMNS)]

# The sheet export: the page's texts.
page_workbook = os.path.join(work, "page.xlsx")
_, error = run_export(arguments.tool, work, "page", {
    "sheets": [{"name": "Numbers", "rows": [header] + grid(values)}],
    "destination": page_workbook,
    "options": {"freezeHeader": True, "autoSizeColumns": True},
})
checks.equal("sheet export", error, None)

# The batch export: a CSV file of the same texts.
source = os.path.join(work, "numbers.csv")
with open(source, "w", newline="") as out:
    csv.writer(out).writerows([header] + grid(values))
batch_workbook = os.path.join(work, "batch.xlsx")
options = {"skipDuplicates": False, "skipEmptyRows": False, "skipEmptyColumns": False, "includeHeader": True,
           "freezeHeader": True, "autoSizeColumns": True}
request = {"id": 1, "cmd": "export_batch_data",
           "args": {"sourcePaths": [source], "destinationPath": batch_workbook, "format": "xlsx", "columns": [],
                    "options": options, "totalRows": 0}}
answer = subprocess.run([arguments.host], input=json.dumps(request) + "\n", capture_output=True, text=True,
                        timeout=300).stdout.splitlines()
checks.equal("batch export", [json.loads(line) for line in answer if '"id"' in line][-1].get("error"), None)

calc = CalcSession(work, "numbers")
try:
    for label, path in (("sheet export", page_workbook), ("batch export", batch_workbook)):
        compare(f"{label}, openpyxl", read_openpyxl(label, path), values)
        compare(f"{label}, LibreOffice", read_libreoffice(calc, path), values)
finally:
    calc.close()
checks.finish()
