"""The rewrite of a source workbook read back by openpyxl and LibreOffice.
The source (made by the committed fixture script) has several sheets,
formulas, a shared formula, a defined name, a merged range, a chart, a
calculation chain and a sheet whose data start at C5. After an export with
edited cells and one unselected column, every other part reads back as it
was and the edited cells carry their new values and styles."""
import datetime
import os
import re
import shutil
import subprocess
import sys
import zipfile

from readback_common import PAGE_DEFAULTS, Checks, libreoffice_convert, libreoffice_csv, load_workbook, parse_arguments, run_export

arguments = parse_arguments()
checks = Checks()
work = arguments.work
source = os.path.join(work, "source.xlsx")
subprocess.run([sys.executable, os.path.join(arguments.fixtures, "make_rewrite_fixture.py"), source], check=True)

DEFAULT = {"fontFamily": "Calibri", "fontSize": 11.0}
HEADER = {"fontFamily": "Arial", "fontSize": 12.0, "fontWeight": "bold"}


def summary_sheet(edits=None, styles=None):
    """Summary as the loader sends it (A1:D6), with the page's edits."""
    rows = [["Item", "Qty", "Price", "Total"], ["apple", "5", "1.5", "7.5"], ["pear", "5", "2.25", "11.25"],
            ["plum", "7", "0.5", "3.5"], ["", "", "", ""], ["Notes", "", "", ""]]
    cell_styles = [[HEADER] * 4] + [[DEFAULT] * 4 for _ in rows[1:]]
    for (r, c), text in (edits or {}).items():
        rows[r][c] = text
    for (r, c), style in (styles or {}).items():
        cell_styles[r][c] = style
    return {"name": "Summary", "rows": rows, "cellStyles": cell_styles}


def offset_sheet(edits=None):
    rows = [["code", "value"], ["a", "1"], ["b", "2"], ["c", "true"]]
    for (r, c), text in (edits or {}).items():
        rows[r][c] = text
    return {"name": "Offset", "rows": rows, "cellStyles": [[DEFAULT, DEFAULT] for _ in rows]}


def long_date(n):
    """Long's date of row n (none under the merged range D590:D591)."""
    return None if n == 590 else datetime.datetime(2024, 1, 1) + datetime.timedelta(days=n)


def long_sheet(edits=None):
    """The first 500 rows of Long, as the page holds them (dates as serial numbers)."""
    rows = [["n", "square", "double", "when"]] + [[str(n), str(n * n), str(2 * n), str(45292 + n)]
                                                   for n in range(1, 500)]
    for (r, c), text in (edits or {}).items():
        rows[r][c] = text
    return {"name": "Long", "rows": rows}


def cells(sheet):
    return {cell.coordinate: cell.value for row in sheet.iter_rows() for cell in row if cell.value is not None}


def raw_entries(path):
    with zipfile.ZipFile(path) as package:
        return {info.filename: (info.CRC, info.compress_size, info.compress_type) for info in package.infolist()}


source_book = load_workbook(source)

# 0. The page's sheets exactly as the reader loads them, under the page's
#    default options: nothing differs, so the output is the source, part for
#    part (Summary's blank row 5 is compared too: the options choose no rows).
destination = os.path.join(work, "as-loaded.xlsx")
events, error = run_export(arguments.tool, work, "as-loaded", {
    "page_from_source": True, "options": PAGE_DEFAULTS, "source": source, "destination": destination})
checks.equal("as-loaded export", error, None)
checks.equal("as-loaded rows written", events[-1]["current"], 511)
checks.equal("as-loaded output is the source", raw_entries(destination), raw_entries(source))

# The same workbook as LibreOffice writes it: loaded unchanged it comes back
# unchanged; one edit lands where it belongs and keeps the formulas around it.
lo_source = libreoffice_convert(work, source, "xlsx", os.path.join(work, "lo-xlsx"))
destination = os.path.join(work, "lo-as-loaded.xlsx")
_, error = run_export(arguments.tool, work, "lo-as-loaded", {
    "page_from_source": True, "options": PAGE_DEFAULTS, "source": lo_source, "destination": destination})
checks.equal("LibreOffice workbook as loaded", (error, raw_entries(destination)), (None, raw_entries(lo_source)))
destination = os.path.join(work, "lo-edited.xlsx")
_, error = run_export(arguments.tool, work, "lo-edited", {
    "page_from_source": True, "options": PAGE_DEFAULTS, "source": lo_source, "destination": destination,
    "edits": [{"sheet": "Summary", "row": 2, "column": 1, "text": "50"},
              {"sheet": "Offset", "row": 1, "column": 0, "text": "z"}]})
checks.equal("LibreOffice workbook edited", error, None)
lo_book, edited_book = load_workbook(lo_source), load_workbook(destination)
for name in lo_book.sheetnames:
    expected = cells(lo_book[name])
    if name == "Summary":
        expected["B3"] = 50
    if name == "Offset":
        expected["C6"] = "z"
    checks.equal(f"LibreOffice workbook, {name} after the edits", cells(edited_book[name]), expected)

# 1. One edited, restyled cell, a number written in another form, a boolean
#    sent as "true", an edit in the sheet that starts at C5, column C unselected.
destination = os.path.join(work, "edited.xlsx")
events, error = run_export(arguments.tool, work, "edited", {
    "sheets": [
        summary_sheet(edits={(2, 1): "50", (1, 3): "7.50"},
                      styles={(2, 1): {"fontWeight": "bold", "backgroundColor": "#FFFF00"}}),
        offset_sheet(edits={(2, 1): "20"}),
        long_sheet(edits={(10, 1): "0"}),
    ],
    "destination": destination,
    "source": source,
    "columns": [0, 1, 3],
})
checks.equal("edited export", error, None)
# 510 rows compared (the empty fifth row of Summary too; Long's rows past
# the page's stay in the worksheet as they are, unwritten and uncounted): an
# event every 5 rows, then the end-of-run event.
checks.equal("progress ends at 100", events[-1], {"current": 510, "total": 510, "percentage": 100.0})
checks.equal("events under the step rule", len(events), 510 // 5 + 1)
book = load_workbook(destination)
checks.equal("sheet names", book.sheetnames, source_book.sheetnames)
summary, original = book["Summary"], source_book["Summary"]
expected = cells(original)
expected["B3"] = 50
checks.equal("Summary cells and formulas", cells(summary), expected)
checks.equal("B3 is a number", summary["B3"].data_type, "n")
checks.true("B3 bold", summary["B3"].font.b)
checks.equal("B3 fill", (summary["B3"].fill.fill_type, summary["B3"].fill.fgColor.rgb), ("solid", "FFFFFF00"))
checks.equal("B3 keeps its font otherwise", (summary["B3"].font.name, summary["B3"].font.sz), ("Calibri", 11))
checks.equal("B2 format untouched", summary["B2"].style_id, original["B2"].style_id)
checks.equal("header format untouched", summary["A1"].style_id, original["A1"].style_id)
checks.equal("hidden columns", {c: summary.column_dimensions[c].hidden for c in "ABCD"},
             {"A": False, "B": False, "C": True, "D": False})
checks.equal("widths kept", (summary.column_dimensions["A"].width, summary.column_dimensions["C"].width), (20, 13))
checks.equal("merged range", [str(r) for r in summary.merged_cells.ranges], ["A6:D6"])
checks.equal("defined name", book.defined_names["TaxRate"].attr_text, "Summary!$C$2")
offset = book["Offset"]
expected = cells(source_book["Offset"])
expected["D7"] = 20
checks.equal("Offset written where it came from", cells(offset), expected)
checks.equal("D8 stays a boolean", (offset["D8"].value, offset["D8"].data_type), (True, "b"))
checks.equal("Other unchanged", cells(book["Other"]), cells(source_book["Other"]))
expected = cells(source_book["Long"])
expected["B11"] = 0
checks.equal("Long: one cell changed, rows past the page's kept", cells(book["Long"]), expected)

source_entries, output_entries = raw_entries(source), raw_entries(destination)
changed = {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml", "xl/worksheets/sheet4.xml", "xl/styles.xml",
           "xl/workbook.xml", "xl/_rels/workbook.xml.rels", "[Content_Types].xml"}
checks.equal("calculation chain removed", sorted(set(source_entries) - set(output_entries)), ["xl/calcChain.xml"])
checks.equal("no part added", sorted(set(output_entries) - set(source_entries)), [])
for name, stored in source_entries.items():
    if name not in changed and name in output_entries:
        checks.equal(f"{name} copied as stored", output_entries[name], stored)
with zipfile.ZipFile(destination) as package:
    workbook_xml = package.read("xl/workbook.xml").decode()
    checks.true("recalculation on load", re.search(r'<calcPr[^>]*fullCalcOnLoad="1"', workbook_xml) is not None)
    checks.true("no calcChain relationship", b"calcChain" not in package.read("xl/_rels/workbook.xml.rels"))
    checks.true("no calcChain content type", b"calcChain" not in package.read("[Content_Types].xml"))
    with zipfile.ZipFile(source) as original_package:
        kept = original_package.read("xl/worksheets/sheet4.xml").split(b'<row r="501"')[1]
        checks.true("Long rows past the page's kept byte for byte",
                    package.read("xl/worksheets/sheet4.xml").endswith(b'<row r="501"' + kept))

lo_rows = libreoffice_csv(work, destination)
checks.equal("LibreOffice reads the edited sheet, recalculated", lo_rows[:4],
             [["Item", "Qty", "Price", "Total"], ["apple", "5", "1.5", "7.5"], ["pear", "50", "2.25", "112.5"],
              ["plum", "7", "0.5", "3.5"]])

# 2. Editing the cell that holds a shared formula's text: the other cells of
#    the group keep their formulas; typed page texts.
destination = os.path.join(work, "master.xlsx")
_, error = run_export(arguments.tool, work, "master", {
    "source": source,
    "sheets": [summary_sheet(edits={(1, 3): "100", (4, 0): "#n/a", (4, 1): "TRUE", (4, 2): "nan", (4, 3): "007",
                                    (5, 0): "", (3, 0): "1e3"})],
    "destination": destination,
    "options": {"skipEmptyRows": False},
})
checks.equal("master export", error, None)
summary = load_workbook(destination)["Summary"]
checks.equal("formulas of the group", [summary[a].value for a in ("D2", "D3", "D4")], [100, "=B3*C3", "=B4*C4"])
checks.equal("typed texts", [(summary[a].value, summary[a].data_type) for a in ("A5", "B5", "C5", "D5", "A4")],
             [("#N/A", "e"), (True, "b"), ("nan", "s"), (7, "n"), (1000, "n")])
checks.equal("emptied cell", summary["A6"].value, None)
checks.equal("merged range still there", [str(r) for r in summary.merged_cells.ranges], ["A6:D6"])
lo_rows = libreoffice_csv(work, destination)
checks.equal("LibreOffice computes the moved formulas", [row[3] for row in lo_rows[1:4]], ["100", "11.25", "3.5"])

# Editing the text of a shared formula whose cells reach past the page's rows.
destination = os.path.join(work, "long-master.xlsx")
_, error = run_export(arguments.tool, work, "long-master", {
    "sheets": [long_sheet(edits={(1, 2): "-1"})], "destination": destination, "source": source})
checks.equal("long master export", error, None)
long = load_workbook(destination)["Long"]
checks.equal("group cells keep moved formulas", [long[a].value for a in ("C2", "C3", "C501", "C600")],
             [-1, "=A3*2", "=A501*2", "=A600*2"])

# A chosen column past the rows' end selects nothing: the cells after it still
# go back to their own columns (B, not H), and column H is not hidden.
destination = os.path.join(work, "past-end.xlsx")
_, error = run_export(arguments.tool, work, "past-end", {
    "sheets": [summary_sheet(edits={(2, 1): "55"}, styles={(2, 1): {"fontStyle": "italic"}})],
    "destination": destination, "source": source, "columns": [0, 7, 1]})
checks.equal("past-end export", error, None)
summary = load_workbook(destination)["Summary"]
checks.equal("cell after a past-end index", (summary["B3"].value, summary["H3"].value), (55, None))
checks.true("its style lands with it", summary["B3"].font.i)
checks.equal("hidden columns with a past-end index", {c: summary.column_dimensions[c].hidden for c in "ABCDH"},
             {"A": False, "B": False, "C": True, "D": True, "H": False})

# 3. A row inserted on the page, a column added to a sheet longer than the
#    page: those sheets' cells are replaced by the page's rows (and the source's
#    rows past them), in place; the other sheets, the chart and the name stay.
summary = summary_sheet()
summary["rows"].insert(2, ["inserted", "1", "1", "1"])
summary["cellStyles"].insert(2, [DEFAULT] * 4)
long_rows = [row + ["x"] for row in long_sheet()["rows"]]
long_rows[0][-1] = "added"
destination = os.path.join(work, "reshaped.xlsx")
events, error = run_export(arguments.tool, work, "reshaped", {
    "sheets": [summary, {"name": "Long", "rows": long_rows, "rowsHeldBack": 100}], "destination": destination,
    "source": source})
checks.equal("reshaped export", error, None)
checks.equal("reshaped progress ends at 100", events[-1]["percentage"], 100.0)
book = load_workbook(destination)
checks.equal("reshaped sheets kept", book.sheetnames, source_book.sheetnames)
checks.equal("inserted row kept", [c.value for c in book["Summary"][3]], ["inserted", 1, 1, 1])
checks.equal("rows below it moved down", [c.value for c in book["Summary"][4]], ["pear", 5, 2.25, 11.25])
checks.equal("rows past the page's from the source", (book["Long"].max_row, book["Long"]["B600"].value), (600, 599 * 599))
checks.equal("other sheets untouched", (cells(book["Offset"]), cells(book["Other"])),
             (cells(source_book["Offset"]), cells(source_book["Other"])))
checks.equal("defined name kept", book.defined_names["TaxRate"].attr_text, "Summary!$C$2")
checks.true("chart kept", "xl/charts/chart1.xml" in raw_entries(destination))

# 5. Long as the grid holds it after a row inserted and column B deleted, and
#    after a sort on n (as text, falling): the whole sheet, the page's rows and
#    the 100 rows past them, in the grid's order, each cell with its source's
#    date format and its row's formula; the merged range goes with its two rows
#    where they stay together and is dropped where the sort parts them.
for name, ops, order, merged in [
        ("long-reshaped", [{"sheet": "Long", "delete_column": 1}, {"sheet": "Long", "insert_row": 1, "cells": ["new"]}],
         [None] + list(range(1, 600)), ["C591:C592"]),
        ("long-sorted", [{"sheet": "Long", "sort": {"column": 0, "descending": True}}],
         sorted(range(1, 600), key=str, reverse=True), [])]:
    destination = os.path.join(work, f"{name}.xlsx")
    events, error = run_export(arguments.tool, work, name, {
        "page_from_source": True, "options": PAGE_DEFAULTS, "source": source, "destination": destination, "page_ops": ops})
    checks.equal(f"{name} export", error, None)
    checks.equal(f"{name}: progress ends at 100", events[-1]["percentage"], 100.0)
    long = load_workbook(destination)["Long"]
    deleted = name == "long-reshaped"
    expected = [["n", "double", "when"] if deleted else ["n", "square", "double", "when"]]
    for r, n in enumerate(order, start=2):
        if n is None:
            expected.append(["new", None, None])
            continue
        row = [n] + ([] if deleted else [n * n]) + [f"=A{r}*2", long_date(n)]
        expected.append(row)
    checks.equal(f"{name}: every row in the grid's order", [[c.value for c in row] for row in long.iter_rows()], expected)
    date_column = "C" if deleted else "D"
    checks.equal(f"{name}: dates keep their format",
                 {long[f"{date_column}{r}"].number_format for r in range(2, len(order) + 2)
                  if long[f"{date_column}{r}"].value is not None}, {"yyyy-mm-dd"})
    checks.equal(f"{name}: merged ranges", [str(r) for r in long.merged_cells.ranges], merged)
    checks.equal(f"{name}: other sheets untouched", (cells(load_workbook(destination)["Summary"]),),
                 (cells(source_book["Summary"]),))

# 4. A source part with a DOCTYPE is not read: a new workbook from the page's rows.
doctype_source = os.path.join(work, "doctype.xlsx")
with zipfile.ZipFile(source) as package, zipfile.ZipFile(doctype_source, "w", zipfile.ZIP_DEFLATED) as out:
    for info in package.infolist():
        data = package.read(info.filename)
        if info.filename == "xl/workbook.xml":
            data = b'<!DOCTYPE workbook [<!ENTITY e "x">]>' + data
        out.writestr(info.filename, data)
destination = os.path.join(work, "doctype-out.xlsx")
_, error = run_export(arguments.tool, work, "doctype", {
    "sheets": [summary_sheet(edits={(2, 1): "50"})], "destination": destination, "source": doctype_source})
checks.equal("doctype export", error, None)
book = load_workbook(destination)
checks.equal("doctype fallback sheets", book.sheetnames, ["Summary"])
checks.equal("doctype fallback cells", book["Summary"]["B3"].value, 50)
checks.true("doctype fallback is a new workbook", "xl/charts/chart1.xml" not in raw_entries(destination))

checks.finish()
