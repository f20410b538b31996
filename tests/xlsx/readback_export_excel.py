""""export_excel" through the real command host, its workbooks read back by
openpyxl: texts stay texts (numbers and formulas included), ragged and empty
rows keep their positions, empty texts leave no cell, and the refusals (a
missing folder, the limits) leave an earlier file as it was and no folder."""
import json
import os
import subprocess
import sys

from readback_common import Checks, load_workbook, parse_arguments

arguments = parse_arguments()
checks = Checks()
work = arguments.work


def export_excel(data, path):
    """Calls export_excel once; returns the answer line of the host."""
    request = {"id": 1, "cmd": "export_excel", "args": {"data": data, "path": path}}
    result = subprocess.run([arguments.tool], input=json.dumps(request) + "\n", capture_output=True, text=True,
                            timeout=120, check=True)
    answers = [json.loads(line) for line in result.stdout.splitlines()]
    replies = [line for line in answers if "id" in line]
    checks.equal("one answer and no event", (len(replies), len(answers)), (1, 1))
    return replies[0]


def cells(sheet):
    """Every stored cell as (coordinate, value, type)."""
    return [(c.coordinate, c.value, c.data_type) for row in sheet.iter_rows() for c in row if c.value is not None]


# Texts that look like numbers, formulas or booleans stay texts; ragged rows,
# an empty row and empty texts.
grid = [["name", "42", "=1+1"], ["only A"], [], ["", "TRUE", "", " 7 "], ["Zürich\nline two", "😀"]]
target = os.path.join(work, "grid.xlsx")
checks.equal("grid answer", export_excel(grid, target), {"id": 1, "ok": True, "value": None})
book = load_workbook(target)
checks.equal("sheet names", book.sheetnames, ["Sheet1"])
sheet = book["Sheet1"]
checks.equal("grid cells", cells(sheet), [
    ("A1", "name", "s"), ("B1", "42", "s"), ("C1", "=1+1", "s"),
    ("A2", "only A", "s"),
    ("B4", "TRUE", "s"), ("D4", " 7 ", "s"),
    ("A5", "Zürich\nline two", "s"), ("B5", "😀", "s"),
])
checks.equal("no frozen pane", sheet.freeze_panes, None)
checks.equal("no widths", {k: d.width for k, d in sheet.column_dimensions.items() if d.customWidth}, {})
checks.equal("no formats", {c.style_id for row in sheet.iter_rows() for c in row if c.value is not None}, {0})

# An empty grid: one empty worksheet.
empty = os.path.join(work, "empty.xlsx")
checks.equal("empty answer", export_excel([], empty)["ok"], True)
book = load_workbook(empty)
checks.equal("empty grid", (book.sheetnames, cells(book["Sheet1"])), (["Sheet1"], []))

# Refusals keep an earlier file as it was and leave nothing beside it.
earlier = os.path.join(work, "refused", "earlier.xlsx")
os.makedirs(os.path.dirname(earlier))
refusals = [
    ("text of 32,768 characters", [["ok"], ["a" * 32768]], "String exceeds Excel's limit of 32,767 characters."),
    ("column 16,384", [[""] * 16384 + ["x"]], "Row or column exceeds Excel's allowed limits (1,048,576 x 16,384)."),
]
for label, data, text in refusals:
    with open(earlier, "wb") as out:
        out.write(b"earlier")
    answer = export_excel(data, earlier)
    checks.equal(label, answer.get("error"), text)
    with open(earlier, "rb") as kept:
        checks.equal(label + ": earlier file", kept.read(), b"earlier")
    checks.equal(label + ": folder", os.listdir(os.path.dirname(earlier)), ["earlier.xlsx"])

# Empty texts past the last column are no cells, so they are not refused.
wide = os.path.join(work, "wide.xlsx")
checks.equal("empty texts past the last column", export_excel([["x"] + [""] * 20000], wide)["ok"], True)
checks.equal("wide cells", cells(load_workbook(wide)["Sheet1"]), [("A1", "x", "s")])

# A 32,767-character text is written whole.
longest = os.path.join(work, "longest.xlsx")
checks.equal("32,767 characters", export_excel([["b" * 32767]], longest)["ok"], True)
checks.equal("longest text", len(load_workbook(longest)["Sheet1"]["A1"].value), 32767)

# A missing folder is not created; the I/O error's text is the answer.
missing = os.path.join(work, "missing", "deeper", "out.xlsx")
answer = export_excel([["a"]], missing)
checks.equal("missing folder", answer.get("error"), "No such file or directory (os error 2)")
checks.true("no folder created", not os.path.exists(os.path.join(work, "missing")))

checks.finish()
