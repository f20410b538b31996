"""What the page changed is what the rewritten workbook holds, read back by
openpyxl and LibreOffice (sources from the committed fixture script):
  - a restyled cell gets a format built on its own (a patterned fill stays
    patterned), and cells the page only showed keep their formats exactly;
  - the row options leave every row of a sheet with inserted rows in place,
    and every edit written;
  - a restyle in a workbook without a styles part adds one;
  - an array formula changes only as a whole: an edit of some of its cells
    is refused, edits of all of them replace it;
  - an edit of a table's header cell renames the table's column and the
    formulas that name it."""
import os
import re
import subprocess
import sys
import zipfile

from readback_common import Checks, libreoffice_convert, libreoffice_csv, load_workbook, parse_arguments, run_export

arguments = parse_arguments()
checks = Checks()
work = arguments.work
subprocess.run([sys.executable, os.path.join(arguments.fixtures, "make_whole_workbook_fixtures.py"), work], check=True)
openpyxl_source = os.path.join(work, "whole-openpyxl.xlsx")
xlsxwriter_source = os.path.join(work, "whole-xlsxwriter.xlsx")
ALL_SHEETS_CSV = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"


def export(name, case):
    destination = os.path.join(work, name + ".xlsx")
    _, error = run_export(arguments.tool, work, name, dict(case, destination=destination))
    checks.equal(f"{name}: export", error, None)
    return destination


def lo_sheets(name, path):
    """Every sheet as LibreOffice computes it: sheet name -> rows."""
    import csv
    folder = os.path.join(work, name + "-csv")
    libreoffice_convert(work, path, ALL_SHEETS_CSV, folder)
    base = os.path.splitext(os.path.basename(path))[0]
    sheets = {}
    for file in os.listdir(folder):
        with open(os.path.join(folder, file), newline="", encoding="utf-8") as data:
            sheets[file[len(base) + 1:-4]] = list(csv.reader(data))
    return sheets


def part(path, name):
    with zipfile.ZipFile(path) as package:
        return package.read(name).decode()


def table_part(path, table):
    """The text of the table part whose table is named `table`."""
    with zipfile.ZipFile(path) as package:
        for name in package.namelist():
            if name.startswith("xl/tables/") and f'displayName="{table}"' in package.read(name).decode():
                return package.read(name).decode()
    return ""


# A restyle built on the cell's own format: Styled!A2 (a darkGrid fill, green
# on yellow) made bold keeps its pattern; B2 (an indexed colour) and C2 (a
# fill whose alpha is 00) are only shown, so they keep their formats.
restyled = export("restyled", {"page_from_source": True, "source": openpyxl_source,
                               "restyles": [{"sheet": "Styled", "row": 1, "column": 0,
                                             "style": {"fontWeight": "bold"}}]})
source_sheet, sheet = load_workbook(openpyxl_source)["Styled"], load_workbook(restyled)["Styled"]
grid = sheet["A2"]
checks.equal("restyled: bold over the patterned fill",
             (grid.font.b, grid.fill.patternType, grid.fill.fgColor.rgb, grid.fill.bgColor.rgb),
             (True, "darkGrid", "FF00B050", "FFFFFF00"))
checks.equal("restyled: the shown cells keep their formats",
             [sheet[a].style_id for a in ("A1", "B2", "C2")], [source_sheet[a].style_id for a in ("A1", "B2", "C2")])
checks.equal("restyled: indexed colour and alpha as stored",
             (sheet["B2"].font.color.indexed, sheet["C2"].fill.fgColor.rgb), (10, "00FF0000"))
lo_restyled = load_workbook(libreoffice_convert(work, restyled, "xlsx", os.path.join(work, "lo-restyled")))["Styled"]
# (LibreOffice has no patterned fills: it shows the pattern's blend.)
checks.equal("restyled: LibreOffice reads bold over the fill",
             (lo_restyled["A2"].font.b, lo_restyled["A2"].fill.patternType), (True, "solid"))

# The row options never choose which rows the workbook keeps, nor which
# edits are written: two equal rows inserted under Far's header, the header
# edited, exported with includeHeader off and empty and duplicate rows
# skipped. The header keeps its source text, both inserted rows are written
# (the second one too, a copy of the first); the blank rows 100 and 600
# stay; every row below moves down by the two inserted, and Refs' formulas
# follow the rows they read.
rebuilt = export("rebuilt-options", {
    "page_from_source": True, "source": openpyxl_source,
    "options": {"skipEmptyRows": True, "skipDuplicates": True, "includeHeader": False},
    "edits": [{"sheet": "Far", "row": 0, "column": 0, "text": "ID"}],
    "page_ops": [{"sheet": "Far", "insert_row": 1, "cells": ["new", "twin"]},
                 {"sheet": "Far", "insert_row": 1, "cells": ["new", "twin"]}]})
book = load_workbook(rebuilt)
far = book["Far"]
column_b = [far.cell(row=r, column=2).value for r in range(1, 703)]
expected_b = ["name", "twin", "twin"] + [None if r in (100, 600) else f"item {r - 1}" for r in range(2, 701)]
checks.equal("options: the header is left as stored", far["A1"].value, "id")
checks.equal("options: both inserted rows written, the duplicate too", (far["A2"].value, far["A3"].value),
             ("new", "new"))
checks.equal("options: every other row kept, two rows down",
             [i + 1 for i, (a, b) in enumerate(zip(column_b, expected_b)) if a != b][:5], [])
checks.equal("options: no row lost", far.max_row, 702)
checks.equal("options: Refs follows the rows it reads", (book["Refs"]["A1"].value, book["Refs"]["A2"].value),
             ("=Far!B652", "=Far!C702"))
lo_far = lo_sheets("rebuilt-options", rebuilt)["Far"]
checks.equal("options: LibreOffice reads every row",
             [row[1] if len(row) > 1 else "" for row in lo_far[:4]] + [lo_far[101][1], lo_far[701][1]],
             ["name", "twin", "twin", "item 1", "", "item 699"])

# A workbook without a styles part: a restyle adds one.
bare = os.path.join(work, "bare.xlsx")
with zipfile.ZipFile(bare, "w") as package:
    package.writestr("[Content_Types].xml",
                     '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/'
                     'package/2006/content-types"><Default Extension="rels" ContentType="application/'
                     'vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" '
                     'ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="'
                     'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override '
                     'PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-'
                     'officedocument.spreadsheetml.worksheet+xml"/></Types>')
    package.writestr("_rels/.rels",
                     '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/'
                     'package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/'
                     'officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>')
    package.writestr("xl/workbook.xml",
                     '<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/'
                     'spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/'
                     'relationships"><sheets><sheet name="Bare" sheetId="1" r:id="rId1"/></sheets></workbook>')
    package.writestr("xl/_rels/workbook.xml.rels",
                     '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/'
                     'package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/'
                     'officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>')
    package.writestr("xl/worksheets/sheet1.xml",
                     '<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/'
                     'spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>head</t></is>'
                     '</c><c r="B1"><v>2</v></c></row></sheetData></worksheet>')
bare_out = export("bare-restyled", {"page_from_source": True, "source": bare,
                                    "restyles": [{"sheet": "Bare", "row": 0, "column": 0,
                                                  "style": {"fontWeight": "bold", "backgroundColor": "#ffff00"}}]})
for label, path in (("openpyxl", bare_out),
                    ("LibreOffice", libreoffice_convert(work, bare_out, "xlsx", os.path.join(work, "lo-bare")))):
    cell = load_workbook(path)["Bare"]["A1"]
    checks.equal(f"no styles part, read by {label}: the restyle",
                 (cell.value, cell.font.b, cell.fill.patternType, cell.fill.fgColor.rgb),
                 ("head", True, "solid", "FFFFFF00"))
checks.equal("no styles part: B1 as it was", load_workbook(bare_out)["Bare"]["B1"].value, 2)

# An array formula changes only as a whole (Data!D2:D6 = C2:C6*2, as
# LibreOffice saved it, results stored): an edit of one of its cells fails the
# export naming the cell and the array and leaves an earlier file as it was;
# edits of all its cells replace it, which LibreOffice and openpyxl read; an
# edit that gives a cell its own value again changes nothing.
lo_source = libreoffice_convert(work, openpyxl_source, "xlsx", os.path.join(work, "lo-source"))
stored = [c.value for c in load_workbook(lo_source, data_only=True)["Data"]["D"][1:6]]
array_cases = [
    ("array-one-cell", [(3, "99")],
     'The cell D4 of the sheet "Data" cannot be written: it is part of the array formula over D2:D6, which changes '
     "only as a whole. Undo the edit, or change every cell of D2:D6."),
    ("array-first-cell", [(1, "1")],
     'The cell D2 of the sheet "Data" cannot be written: it is part of the array formula over D2:D6, which changes '
     "only as a whole. Undo the edit, or change every cell of D2:D6."),
    ("array-every-cell", [(row, str(10 * row)) for row in range(1, 6)], None),
    ("array-own-value", [(3, str(stored[2]).removesuffix(".0"))], None),
]
for name, cells, failure in array_cases:
    destination = os.path.join(work, name + ".xlsx")
    with open(destination, "wb") as earlier:
        earlier.write(b"earlier")
    _, error = run_export(arguments.tool, work, name, {
        "page_from_source": True, "source": lo_source, "destination": destination,
        "edits": [{"sheet": "Data", "row": row, "column": 3, "text": text} for row, text in cells]})
    checks.equal(f"{name}: the export's failure", error, failure)
    if failure:
        with open(destination, "rb") as kept:
            checks.true(f"{name}: the earlier file as it was", kept.read() == b"earlier")
        continue
    if name == "array-own-value":
        checks.equal(f"{name}: the sheet as stored", part(destination, "xl/worksheets/sheet1.xml"),
                     part(lo_source, "xl/worksheets/sheet1.xml"))
        continue
    checks.equal(f"{name}: LibreOffice reads", [row[3] for row in lo_sheets(name, destination)["Data"][1:6]],
                 ["10", "20", "30", "40", "50"])
    written = load_workbook(destination)["Data"]
    checks.equal(f"{name}: openpyxl reads values, no array left",
                 ([c.value for c in written["D"][1:6]], dict(written.formula_attributes)),
                 ([10, 20, 30, 40, 50], {}))

# A table's header cell edited: the table column and the formulas naming it
# follow. openpyxl's Tally ("count" becomes "n"; no results stored, so
# LibreOffice computes the formula through the renamed column), and
# xlsxwriter's Produce ("amount" becomes "qty").
renamed = export("table-header", {"page_from_source": True, "source": openpyxl_source,
                                  "edits": [{"sheet": "Tally", "row": 0, "column": 1, "text": "n"}]})
checks.equal("table header: the table's columns",
             re.findall(r'<tableColumn [^>]*name="([^"]*)"', table_part(renamed, "Tally")), ["item", "n"])
checks.equal("table header: the formula naming it", load_workbook(renamed)["Refs"]["A3"].value, "=SUM(Tally[n])")
sheets = lo_sheets("table-header", renamed)
checks.equal("table header: LibreOffice reads the header and computes the formula",
             (sheets["Tally"][0], sheets["Refs"][2][0]), (["item", "n"], "7"))
renamed = export("table-header-xlsxwriter", {"page_from_source": True, "source": xlsxwriter_source,
                                             "edits": [{"sheet": "Data", "row": 0, "column": 2, "text": "qty"}]})
checks.equal("xlsxwriter's table header: the table's columns and the formula naming it",
             (re.findall(r'<tableColumn [^>]*name="([^"]*)"', table_part(renamed, "Produce")),
              load_workbook(renamed)["Refs"]["A3"].value), (["name", "kind", "qty"], "=SUM(Produce[qty])"))

checks.finish()
