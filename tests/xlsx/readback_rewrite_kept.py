"""The rewrite keeps a workbook written by another program. The source comes
from the committed openpyxl fixture script, and from LibreOffice converting
it. Exported as loaded, the output is the source part for part; with one
edited cell only that worksheet (and the workbook's request to recalculate)
changes. Texts with a form feed or an escape lookalike are read back by
openpyxl and LibreOffice as written, from the rewrite and the new workbook.
A sheet that the page sorted, or reshaped (a row inserted, a column deleted,
sorted), is written in the grid's order: each cell with the value, number
format and (reading its own row) formula of the cell it came from."""
import os
import re
import subprocess
import sys
import zipfile

from openpyxl.utils.escape import unescape

from readback_common import PAGE_DEFAULTS, Checks, libreoffice_convert, libreoffice_csv, load_workbook, parse_arguments, run_export

arguments = parse_arguments()
checks = Checks()
work = arguments.work
openpyxl_source = os.path.join(work, "kept.xlsx")
subprocess.run([sys.executable, os.path.join(arguments.fixtures, "make_kept_workbook_fixture.py"), openpyxl_source],
               check=True)
sources = {"openpyxl": openpyxl_source,
           "LibreOffice": libreoffice_convert(work, openpyxl_source, "xlsx", os.path.join(work, "lo-xlsx"))}
# The page sends an empty sheet as one empty header row.
EMPTY_SHEET = {"name": "Empty", "rows": [[]]}
FORM_FEED, LOOKALIKE = "page\fbreak", "_x000D_"


def cells(book):
    """Every cell of every sheet: value, type and number format."""
    return {(sheet.title, cell.coordinate): (cell.value, cell.data_type, cell.number_format)
            for sheet in book for row in sheet.iter_rows() for cell in row if cell.value is not None}


def raw_entries(path):
    with zipfile.ZipFile(path) as package:
        return {info.filename: (info.CRC, info.compress_size) for info in package.infolist()}


def merged_and_names(book):
    return ({sheet.title: sorted(str(r) for r in sheet.merged_cells.ranges) for sheet in book},
            {name: book.defined_names[name].attr_text for name in book.defined_names})


for label, source in sources.items():
    source_book = load_workbook(source)
    properties = (source_book.properties.creator, source_book.properties.title)

    # Exported as loaded: nothing differs, every part is the source's.
    destination = os.path.join(work, f"{label}-as-loaded.xlsx")
    events, error = run_export(arguments.tool, work, f"{label}-as-loaded", {
        "page_from_source": True, "options": PAGE_DEFAULTS, "extra_sheets": [EMPTY_SHEET], "source": source, "destination": destination})
    checks.equal(f"{label} as loaded", error, None)
    checks.equal(f"{label} as loaded: progress ends at 100", events[-1]["percentage"], 100.0)
    checks.equal(f"{label} as loaded: parts", raw_entries(destination), raw_entries(source))
    book = load_workbook(destination)
    checks.equal(f"{label} as loaded: cells", cells(book), cells(source_book))
    checks.equal(f"{label} as loaded: sheets", book.sheetnames, source_book.sheetnames)

    # One edited cell, and two cells with texts XML cannot carry as they are.
    destination = os.path.join(work, f"{label}-edited.xlsx")
    _, error = run_export(arguments.tool, work, f"{label}-edited", {
        "page_from_source": True, "options": PAGE_DEFAULTS, "extra_sheets": [EMPTY_SHEET], "source": source, "destination": destination,
        "edits": [{"sheet": "Data", "row": 1, "column": 3, "text": "30"},
                  {"sheet": "Data", "row": 2, "column": 0, "text": FORM_FEED},
                  {"sheet": "Data", "row": 3, "column": 0, "text": LOOKALIKE}]})
    checks.equal(f"{label} edited", error, None)
    book = load_workbook(destination)
    expected = cells(source_book)
    expected[("Data", "D2")] = (30, "n", expected[("Data", "D2")][2])
    edited = {key: value for key, value in cells(book).items() if key not in {("Data", "A3"), ("Data", "A4")}}
    del expected[("Data", "A3")], expected[("Data", "A4")]
    checks.equal(f"{label} edited: every other cell as it was", edited, expected)
    checks.equal(f"{label} edited: openpyxl reads the texts back",
                 [unescape(book["Data"][a].value) for a in ("A3", "A4")], [FORM_FEED, LOOKALIKE])
    checks.equal(f"{label} edited: merged ranges and names", merged_and_names(book), merged_and_names(source_book))
    checks.equal(f"{label} edited: properties", (book.properties.creator, book.properties.title), properties)
    source_entries, output_entries = raw_entries(source), raw_entries(destination)
    changed = sorted(name for name in set(source_entries) | set(output_entries)
                     if source_entries.get(name) != output_entries.get(name))
    allowed = {"xl/worksheets/sheet1.xml", "xl/workbook.xml", "xl/calcChain.xml", "xl/_rels/workbook.xml.rels",
               "[Content_Types].xml"}
    checks.true(f"{label} edited: only the edited worksheet and the recalculation change ({changed})",
                "xl/worksheets/sheet1.xml" in changed and set(changed) <= allowed)
    lo_rows = libreoffice_csv(work, destination)
    checks.equal(f"{label} edited: LibreOffice reads the texts back", [row[0] for row in lo_rows[2:4]],
                 [FORM_FEED, LOOKALIKE])
    if label == "openpyxl":
        # (LibreOffice takes the stored results of a workbook it wrote itself.)
        checks.equal(f"{label} edited: LibreOffice computes the formula", lo_rows[1][4], "60")

def data_rows(book):
    """Data's rows by their first cell's text: each cell's (value, number format)."""
    return {row[0].value: [(cell.value, cell.number_format) for cell in row]
            for row in book["Data"].iter_rows() if row[0].value is not None}


def moved(formula, row, columns):
    """A formula of the source's own row as it reads in row `row` of the output."""
    return re.sub(r"([A-Z]+)[0-9]+", lambda m: columns[m.group(1)] + str(row), formula)


def expected_data(source_book, order, kept_columns, inserted):
    """Data as the grid holds it: the header, then the `order` of source rows
    (their first cells' texts; "" for the blank row, None for the inserted
    row), each with the columns in `kept_columns` (source letters)."""
    by_name = data_rows(source_book)
    letters = {letter: "ABCDE"[i] for i, letter in enumerate(kept_columns)}
    header = [cell.value for cell in source_book["Data"][1]]
    rows = [[(header["ABCDE".index(letter)], None) for letter in kept_columns]]
    for r, name in enumerate(order, start=2):
        if name is None:
            rows.append(inserted)
            continue
        if name == "":
            rows.append([(None, "General")] * len(kept_columns))
            continue
        cells = [by_name[name]["ABCDE".index(letter)] for letter in kept_columns]
        rows.append([(moved(v, r, letters) if isinstance(v, str) and v.startswith("=") else v, f) for v, f in cells])
    return rows


def output_data(book):
    return [[(cell.value, cell.number_format if r > 1 else None) for cell in row]
            for r, row in enumerate(book["Data"].iter_rows(), start=1)]


def lo_by_name(rows, kept_columns):
    return {row[0]: [row["ABCDE".index(letter)] for letter in kept_columns] for row in rows if row and row[0]}


reshapes = {
    # Sorted by "when" (the serial numbers' texts): the blank row (kept,
    # although the row options skip empty rows) and the note first; every
    # row keeps its own date format.
    "sorted": {"ops": [{"sheet": "Data", "sort": {"column": 1}}], "kept": "ABCDE",
               "order": ["", "merged note", "plum", "apple", "pear"]},
    # Sorted by name, falling; column C deleted; a row inserted under the header.
    "reshaped": {"ops": [{"sheet": "Data", "sort": {"column": 0, "descending": True}},
                         {"sheet": "Data", "delete_column": 2},
                         {"sheet": "Data", "insert_row": 1, "cells": ["new", "", "7"]}],
                 "kept": "ABDE", "order": [None, "plum", "pear", "merged note", "apple"]},
}
for label, source in sources.items():
    source_book = load_workbook(source)
    source_lo_rows = libreoffice_csv(work, source)
    for name, reshape in reshapes.items():
        destination = os.path.join(work, f"{label}-{name}.xlsx")
        events, error = run_export(arguments.tool, work, f"{label}-{name}", {
            "page_from_source": True, "options": PAGE_DEFAULTS, "extra_sheets": [EMPTY_SHEET], "source": source, "destination": destination,
            "page_ops": reshape["ops"]})
        checks.equal(f"{label} {name}", error, None)
        checks.equal(f"{label} {name}: progress ends at 100", events[-1]["percentage"], 100.0)
        book = load_workbook(destination)
        inserted = [("new", "General"), (None, "General"), (7, "General"), (None, "General")]
        expected = expected_data(source_book, reshape["order"], reshape["kept"], inserted)
        checks.equal(f"{label} {name}: cells in the grid's order, formats and formulas with them",
                     output_data(book), expected)
        note_row = 2 + reshape["order"].index("merged note")
        checks.equal(f"{label} {name}: the merged range goes with its row",
                     [str(r) for r in book["Data"].merged_cells.ranges], [f"A{note_row}:B{note_row}"])
        checks.equal(f"{label} {name}: sheets, other sheets' cells, names, properties",
                     (book.sheetnames, {key: value for key, value in cells(book).items() if key[0] != "Data"},
                      merged_and_names(book)[1], (book.properties.creator, book.properties.title)),
                     (source_book.sheetnames,
                      {key: value for key, value in cells(source_book).items() if key[0] != "Data"},
                      merged_and_names(source_book)[1], properties))
        # LibreOffice reads the same values in the same order and computes the
        # moved formulas from their own rows.
        source_lo = lo_by_name(source_lo_rows, reshape["kept"])
        source_lo[None] = ["new", "", "7", ""]
        source_lo[""] = [""] * len(reshape["kept"])
        lo_rows = libreoffice_csv(work, destination)
        expected_lo = [source_lo["name"]] + [source_lo[row_name] for row_name in reshape["order"]]
        checks.equal(f"{label} {name}: LibreOffice reads the grid's order",
                     [row for row in lo_rows if row and row[0] and row[0] != "merged note"],
                     [row for row in expected_lo if row[0] and row[0] != "merged note"])

# The new workbook writes such texts the same way.
destination = os.path.join(work, "new-workbook.xlsx")
_, error = run_export(arguments.tool, work, "new-workbook", {
    "sheets": [{"name": "S", "rows": [["text"], [FORM_FEED], [LOOKALIKE], ["_x005F_"]]}], "destination": destination})
checks.equal("new workbook", error, None)
texts = [FORM_FEED, LOOKALIKE, "_x005F_"]
checks.equal("new workbook: openpyxl reads the texts back",
             [unescape(c.value) for c in load_workbook(destination)["S"]["A"][1:]], texts)
checks.equal("new workbook: LibreOffice reads the texts back",
             [row[0] for row in libreoffice_csv(work, destination)[1:]], texts)

checks.finish()
