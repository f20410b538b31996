"""An inserted row or column that would push something past the sheet's last
row or column is refused, as a spreadsheet refuses it: the export fails
naming the sheet and the first cell that would leave it (a value, a formula,
a note or a merged cell), and an earlier file at the destination stays as it
was. A last row holding only a format takes the insert, and so does a sheet
whose notes part is missing; openpyxl and LibreOffice read the moved cells."""
import os
import sys
import zipfile

sys.path.insert(0, os.path.dirname(__file__))
from readback_common import (Checks, libreoffice_convert, load_workbook,  # noqa: E402
                             parse_arguments, run_export)

from openpyxl import Workbook  # noqa: E402
from openpyxl.comments import Comment  # noqa: E402
from openpyxl.styles import PatternFill  # noqa: E402

arguments = parse_arguments()
work = arguments.work
checks = Checks()


def fixture(name, far, without_notes_part):
    """Data: a header and three rows, and what `far` puts at the sheet's end;
    `without_notes_part`: the package then loses its notes part, which its
    relationships still name."""
    book = Workbook()
    data = book.active
    data.title = "Data"
    data.append(["id", "name", "qty"])
    for row in ([1, "a", 3], [2, "b", 5], [3, "c", 7]):
        data.append(row)
    far(data)
    path = os.path.join(work, name + ".xlsx")
    book.save(path)
    if without_notes_part:
        with zipfile.ZipFile(path) as package:
            parts = {n: package.read(n) for n in package.namelist() if "comments" not in n}
        with zipfile.ZipFile(path, "w") as package:
            for n, data in parts.items():
                package.writestr(n, data)
    return path


def value_in_last_row(data):
    data["C1048576"] = "far"
    data["F1048576"] = 2


def note_left_of_it(data):
    value_in_last_row(data)
    data["B1048576"].comment = Comment("at the end", "Fixture")


def merge_into_last_row(data):
    data["D1048575"] = "merged"
    data.merge_cells("D1048575:E1048576")


def last_column(data):
    data["XFD3"] = 1
    data["XFD2"] = "=A2*2"


def format_only(data):
    data["A1048576"].fill = PatternFill("solid", fgColor="FFFF00")


def note_far_up(data):
    data["B2"].comment = Comment("near the top", "Fixture")


def refused(sheet, what, at, cell):
    return (f'The sheet "{sheet}" cannot be written: the {what} inserted at {what} {at} would push the cell {cell} '
            f"off the end of the sheet (past {'row 1,048,576' if what == 'row' else 'column XFD'}), and nothing "
            "may be pushed off a sheet.")


INSERT_ROW = {"sheet": "Data", "insert_row": 2}
INSERT_COLUMN = {"sheet": "Data", "insert_column": 1}
CASES = [
    ("a value in the last row", value_in_last_row, INSERT_ROW, refused("Data", "row", 3, "C1048576")),
    ("a note left of it", note_left_of_it, INSERT_ROW, refused("Data", "row", 3, "B1048576")),
    ("a merge reaching the last row", merge_into_last_row, INSERT_ROW, refused("Data", "row", 3, "D1048576")),
    ("a formula and a value in the last column", last_column, INSERT_COLUMN, refused("Data", "column", "B", "XFD2")),
    ("a format only", format_only, INSERT_ROW, None),
    ("a notes part that is missing", note_far_up, INSERT_ROW, None),
]

for label, far, op, failure in CASES:
    slug = label.replace(" ", "-")
    source = fixture(slug + "-source", far, without_notes_part=label.endswith("missing"))
    destination = os.path.join(work, slug + ".xlsx")
    with open(destination, "wb") as earlier:
        earlier.write(b"earlier")
    _, error = run_export(arguments.tool, work, slug, {
        "page_from_source": True, "source": source, "destination": destination,
        "page_ops": [op]})
    checks.equal(f"{label}: the export's failure", error, failure)
    if failure:
        with open(destination, "rb") as kept:
            checks.true(f"{label}: the earlier file as it was", kept.read() == b"earlier")
        continue
    # The insert stands: the rows below it moved down by one. (openpyxl
    # reads no package whose relationships name a missing part.)
    readers = [("LibreOffice", libreoffice_convert(work, destination, "xlsx", os.path.join(work, "lo")))]
    if not label.endswith("missing"):
        readers.append(("openpyxl", destination))
    for reader, path in readers:
        sheet = load_workbook(path)["Data"]
        checks.equal(f"{label}, read by {reader}: column A", [sheet.cell(r, 1).value for r in range(1, 6)],
                     ["id", 1, None, 2, 3])
checks.finish()
