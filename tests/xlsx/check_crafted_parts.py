"""Small crafted workbooks whose relationships part or workbook part holds
millions of elements, exported through the real command host as the page
sends it, with the host's data allowed to grow by at most 300 MB past what
it holds once the workbook is loaded (prlimit --data; the loaded host's data
is mostly its threads' stacks, reserved and untouched): a
worksheet relationships part of 600,000 hyperlinks and a workbook part of
1,000,000 defined names (made by bench/xlsx/make_crafted_workbooks.py).
Unedited, the package comes back byte for byte; with a cell edited or a row
inserted, the edited parts are right and every other part keeps its bytes.

    check_crafted_parts.py --host HOST --maker make_crafted_workbooks.py --work FOLDER
"""
import argparse
import os
import re
import subprocess
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from command_host_client import Host, loaded_first_sheet  # noqa: E402
from readback_common import Checks  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("--host", required=True)
parser.add_argument("--maker", required=True)
parser.add_argument("--work", required=True)
arguments = parser.parse_args()
os.makedirs(arguments.work, exist_ok=True)
checks = Checks()

EXPORT_DATA_BYTES = 300 * 1000 * 1000
OPTIONS = {"skipDuplicates": False, "skipEmptyRows": True, "skipEmptyColumns": False, "includeHeader": True,
           "freezeHeader": False, "autoSizeColumns": True}
WORKBOOKS = ["links.xlsx", "names.xlsx"]
if not all(os.path.exists(os.path.join(arguments.work, name)) for name in WORKBOOKS):
    subprocess.run(["/usr/bin/python3", arguments.maker, arguments.work, *WORKBOOKS], check=True)


def parts(path):
    with zipfile.ZipFile(path) as package:
        return {name: package.read(name) for name in package.namelist()}


def limit_data_growth(host, growth):
    """Lets the host's data segment grow by at most `growth` bytes from now on."""
    with open(f"/proc/{host.pid}/status") as status:
        held = next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmData:"))
    subprocess.run(["prlimit", f"--pid={host.pid}", f"--data={held + growth}"], check=True)


def export(host, workbook, sheet, rows, operations, destination):
    answer, _ = host.call("export_preview_data", {
        "sheets": [{"name": sheet["name"], "is_active": True, "rows": rows, "cellStyles": None,
                    "operations": operations}],
        "destinationPath": destination, "format": "xlsx", "options": OPTIONS, "columnsToInclude": [],
        "sourcePath": workbook}, keep_events=False)
    return answer


def with_full_calculation(workbook_part):
    """The workbook part as a recalculation on load asks for it: a calcPr at
    its end (these workbooks have none, and nothing the schema puts after it)."""
    return workbook_part.replace(b"</workbook>", b'<calcPr fullCalcOnLoad="1"/></workbook>')


for name in WORKBOOKS:
    workbook = os.path.join(arguments.work, name)
    source = parts(workbook)
    host = Host(arguments.host)
    sheet = loaded_first_sheet(host, workbook)
    limit_data_growth(host, EXPORT_DATA_BYTES)
    checks.equal(f"{name}: loaded rows", sheet["rows"], [["name", "amount"], ["north", "12"], ["south", "7.5"]])

    unedited = os.path.join(arguments.work, "unedited-" + name)
    answer = export(host, workbook, sheet, sheet["rows"], [], unedited)
    checks.true(f"{name}: unedited answer: {answer}", answer.get("ok"))
    if answer.get("ok"):
        checks.true(f"{name}: unedited copy is the source", open(unedited, "rb").read() == open(workbook, "rb").read())

    edited = os.path.join(arguments.work, "edited-" + name)
    answer = export(host, workbook, sheet, [["name", "amount"], ["north", "13"], ["south", "7.5"]], [], edited)
    checks.true(f"{name}: edited answer: {answer}", answer.get("ok"))
    if answer.get("ok"):
        written = parts(edited)
        checks.true(f"{name}: the edited cell", b'<c r="B2"><v>13</v></c>' in written["xl/worksheets/sheet1.xml"])
        checks.true(f"{name}: the workbook part asks for a recalculation",
                    written["xl/workbook.xml"] == with_full_calculation(source["xl/workbook.xml"]))
        checks.equal(f"{name}: parts that keep their bytes",
                     [p for p in source if p not in ("xl/worksheets/sheet1.xml", "xl/workbook.xml")
                      and written.get(p) != source[p]], [])

    inserted = os.path.join(arguments.work, "inserted-" + name)
    rows = [["name", "amount"], ["inserted", ""], ["north", "12"], ["south", "7.5"]]
    answer = export(host, workbook, sheet, rows, [{"kind": "insertRow", "index": 1}], inserted)
    checks.true(f"{name}: inserted answer: {answer}", answer.get("ok"))
    if answer.get("ok"):
        written = parts(inserted)
        worksheet = written["xl/worksheets/sheet1.xml"].decode()
        checks.equal(f"{name}: rows after the insert", re.findall(r'<c r="(A\d)"[^>]*>(?:<is><t[^>]*>)?([^<]*)', worksheet),
                     [("A1", "name"), ("A2", "inserted"), ("A3", "north"), ("A4", "south")])
        # The defined names follow the moved rows, every one of them.
        expected = with_full_calculation(source["xl/workbook.xml"].replace(b"Data!$B$2:$B$3", b"Data!$B$3:$B$4"))
        checks.true(f"{name}: the workbook part", written["xl/workbook.xml"] == expected)
        checks.equal(f"{name}: parts that keep their bytes on the insert",
                     [p for p in source if p not in ("xl/worksheets/sheet1.xml", "xl/workbook.xml")
                      and written.get(p) != source[p]], [])
    host.close(timeout=120)

checks.finish()
