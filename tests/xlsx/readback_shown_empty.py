"""Sheets the page shows empty: one with formats but no values, one whose
formulas have no stored results (as openpyxl writes every formula). The page
shows each with its placeholder header A, B, C; typing one value changes that
cell alone: no placeholder is written, nothing moves, and another sheet's
formulas still read the same cells. Read back by openpyxl and by LibreOffice."""
import os

from openpyxl import Workbook
from openpyxl.styles import PatternFill

from readback_common import Checks, libreoffice_convert, load_workbook, parse_arguments, run_export

arguments = parse_arguments()
checks = Checks()
work = arguments.work
source = os.path.join(work, "shown-empty.xlsx")

book = Workbook()
form = book.active
form.title = "Form"
fill = PatternFill("solid", fgColor="FFFFCC00")
for row in form["B2:D6"]:
    for cell in row:
        cell.fill = fill
form.merge_cells("C4:D4")
form.row_dimensions[3].height = 30
form.column_dimensions["B"].width = 15
calc = book.create_sheet("Calc")
calc["A1"] = "=1+1"
calc["B2"] = "=A1*3"
uses = book.create_sheet("Uses")
uses["A1"] = "=Form!B2*2"
uses["A2"] = "=Calc!B2+Calc!C3"
uses["A3"] = "=Form!D6"
book.save(source)


def shape(path):
    book = load_workbook(path)
    form, calc, uses = book["Form"], book["Calc"], book["Uses"]
    return {
        "Form values": {c.coordinate: c.value for row in form.iter_rows() for c in row if c.value is not None},
        "Form fills": sorted(c.coordinate for row in form.iter_rows() for c in row if c.fill.fgColor.rgb == "FFFFCC00"),
        "Form merges": sorted(str(r) for r in form.merged_cells.ranges),
        "Form row 3 height": form.row_dimensions[3].height,
        "Form column B width": form.column_dimensions["B"].width,
        "Calc values": {c.coordinate: c.value for row in calc.iter_rows() for c in row if c.value is not None},
        "Uses formulas": [uses[a].value for a in ("A1", "A2", "A3")],
    }


expected = shape(source)
expected["Form values"] = {"B2": 21}
expected["Calc values"] = {"A1": "=1+1", "B2": "=A1*3", "C3": 5}
destination = os.path.join(work, "typed.xlsx")
# The page's default options (empty rows skipped) are in force.
_, error = run_export(arguments.tool, work, "typed", {
    "page_from_source": True, "source": source, "destination": destination, "placeholder_sheets": ["Form", "Calc"],
    "edits": [{"sheet": "Form", "row": 1, "column": 1, "text": "21"},
              {"sheet": "Calc", "row": 2, "column": 2, "text": "5"}]})
checks.equal("typed: export", error, None)
if error is None:
    ours = shape(destination)
    for feature, value in expected.items():
        checks.equal(f"typed: {feature}", ours[feature], value)
    # LibreOffice computes the other sheet's formulas from the typed cells where they stand.
    resaved = libreoffice_convert(work, destination, "xlsx", os.path.join(work, "lo"))
    results = load_workbook(resaved, data_only=True)
    checks.equal("LibreOffice: the typed cells and what reads them",
                 (results["Form"]["B2"].value, results["Form"]["A1"].value, results["Calc"]["C3"].value,
                  [results["Uses"][a].value for a in ("A1", "A2")]),
                 (21, None, 5, [42, 11]))
checks.finish()
