"""Inserted, deleted and sorted rows and columns, exported by rewriting the
source, compared feature by feature with LibreOffice Calc doing the same
operations on the same workbook (headless, through its Python UNO bridge):
cell values and formulas of the sheet and of a sheet that reads it, names,
merged ranges, validation and conditional-format ranges (their extension
rules' too; a sort takes validations with their rows), notes, links, the
table's range and its filter criteria, the chart's ranges, row heights and
hidden rows, column widths and hidden columns, and the frozen pane. A sort
over merged cells, which Calc refuses, keeps Calc's values and the merges
whose rows stay together, and names the merges it undid. The cases on the
long sheet run again with it 20,000 rows long, every cell compared."""
import os
import re
import subprocess
import sys
import zipfile

sys.path.insert(0, os.path.dirname(__file__))
from readback_common import (Checks, CalcSession, load_workbook, parse_arguments, property_value,  # noqa: E402
                             run_export)

import uno  # noqa: E402
from openpyxl.utils import get_column_letter  # noqa: E402

arguments = parse_arguments()
work = arguments.work
# The long sheet of the second round: 20,000 rows of nine columns.
LONG_ROWS, LONG_WIDTH = 20_000, 9


def make_sources(long_rows, long_width=3):
    """The workbook with its long sheet `long_rows` rows long, and the same
    without merges: Calc sorts no rows holding merged cells, so its sorts
    start from that one."""
    paths = []
    for merged in (True, False):
        path = os.path.join(work, f"moves-{long_rows}{'' if merged else '-unmerged'}.xlsx")
        subprocess.run([sys.executable, os.path.join(arguments.fixtures, "make_moves_fixture.py"),
                        *([] if merged else ["--without-merge"]), "--long-rows", str(long_rows),
                        "--long-width", str(long_width), path], check=True)
        paths.append(path)
    return paths

# Each case: the grid's operations (page rows count the header as row 0, as
# do the sheet's rows from 0 in Calc's index) in the order the user made them.
INSERTED = "new"
CASES = [
    ("insert row", [{"insert_row": 3}]),
    ("insert row at the first data row", [{"insert_row": 1}]),
    ("delete row", [{"delete_row": 2}]),
    ("delete row of a note", [{"delete_row": 4}]),
    ("insert column", [{"insert_column": 1, "header": "New Col 9"}]),
    ("delete column", [{"delete_column": 2}]),
    ("delete the column of the table's filter criterion", [{"delete_column": 3}]),
    ("insert column before the filtered column", [{"insert_column": 3, "header": "New Col 9"}]),
    ("sort ascending", [{"sort": {"column": 0, "descending": False}}]),
    ("sort descending", [{"sort": {"column": 0, "descending": True}}]),
    ("delete row, insert column, insert row", [{"delete_row": 5}, {"insert_column": 3}, {"insert_row": 2}]),
    ("sort, then insert row and delete column", [{"sort": {"column": 0, "descending": False}}, {"insert_row": 4},
                                                 {"delete_column": 1}]),
    ("sort, then delete row", [{"sort": {"column": 0, "descending": False}}, {"delete_row": 2}]),
    ("insert column, then sort", [{"insert_column": 3, "header": "New Col 9"},
                                  {"sort": {"column": 0, "descending": False}}]),
    ("delete row, then sort", [{"delete_row": 2}, {"sort": {"column": 0, "descending": True}}]),
    ("insert and delete columns", [{"insert_column": 0}, {"delete_column": 6}, {"insert_column": 5}]),
    # "Long" has rows past the page and cells right of the page's columns.
    ("long: sort by a key past the page", [{"sheet": "Long", "sort": {"column": 0, "descending": False}}]),
    ("long: delete row, insert column", [{"sheet": "Long", "delete_row": 10}, {"sheet": "Long", "insert_column": 1}]),
    ("long: insert row between two sorts", [{"sheet": "Long", "sort": {"column": 2, "descending": False}},
                                            {"sheet": "Long", "insert_row": 3, "cells": ["new", "", "g1"]},
                                            {"sheet": "Long", "sort": {"column": 2, "descending": True}}]),
    ("long: sort, delete column, insert row", [{"sheet": "Long", "sort": {"column": 0, "descending": True}},
                                               {"sheet": "Long", "delete_column": 0},
                                               {"sheet": "Long", "insert_row": 1}]),
]

# Our sorts start from the workbook with its merges, and keep every value as
# Calc's sort of the workbook without them does. Where the rows of a merge
# stay together and in order it goes with them; where the sort moves them
# apart it is undone and the export names it (sheet, ranges as they stood
# before that sort). Each sorted case: the merges of Data and Long after it,
# and the merges named; FAR stands for the merge over Long's last two rows.
FAR = "far merge"
MERGES_AFTER_SORTS = {
    "sort ascending": (["F2:G2"], [FAR], [("Data", ["G4:G5"])]),
    "sort descending": (["F7:G7"], [FAR], [("Data", ["G4:G5"])]),
    "sort, then insert row and delete column": (["E2:F2"], [FAR], [("Data", ["G4:G5"])]),
    "sort, then delete row": (["F2:G2"], [FAR], [("Data", ["G4:G5"])]),
    "delete row, then sort": ([], [FAR], [("Data", ["G3:G4"])]),
    "insert column, then sort": (["G2:H2"], [FAR], [("Data", ["H4:H5"])]),
    "long: sort by a key past the page": (["F3:G3", "G4:G5"], [], [("Long", [FAR])]),
    "long: insert row between two sorts": (["F3:G3", "G4:G5"], [], [("Long", [FAR])]),
    "long: sort, delete column, insert row": (["F3:G3", "G4:G5"], [], [("Long", [FAR])]),
}


def merges_after_sort(label, long_rows):
    """MERGES_AFTER_SORTS of the case, FAR spelled out for a long sheet of `long_rows` rows."""
    far = f"J{long_rows - 1}:K{long_rows}"
    spelled = lambda ranges: [far if r == FAR else r for r in ranges]  # noqa: E731
    data, long_merges, named = MERGES_AFTER_SORTS.get(label, (None, None, []))
    return (data, long_merges and spelled(long_merges),
            [(sheet, spelled(ranges)) for sheet, ranges in named])


def merges_named(notes):
    """The sheet and the ranges each note names."""
    return [(re.search(r'"([^"]+)"', note).group(1), re.findall(r"[A-Z]+[0-9]+:[A-Z]+[0-9]+", note))
            for note in notes]


# Where Calc keeps what the format tells otherwise, our output follows the
# format: a chart series whose column was deleted reads #REF!, as the
# series' formula does, and so does a table reference naming a deleted
# column, while Calc points both at the column that moved into the place.
# (Entries of a dict replace Calc's entries of the same key.)
OURS_WHERE_CALC_DIFFERS = {
    ("delete the column of the table's filter criterion", "chart ranges"): ["#REF!", "DATA!$A$2:$A$7"],
    ("delete column", "Refs formulas"): {"A7": "=SUM(#REF!)+ITEMS[[#TOTALS],[QTY]]"},
    ("sort, then insert row and delete column", "Refs formulas"): {"A7": "=SUM(ITEMS[PRICE])+#REF!"},
}
# Calc writes no column formulas of a table; ours keep theirs, a reference to
# a deleted column reading #REF!, and a deleted column's formula goes with it.
TABLE_COLUMN_FORMULAS = {
    "delete column": ["ITEMS[[#THISROW],[QTY]]*#REF!"],
    "delete the column of the table's filter criterion": [],
    "sort, then insert row and delete column": ["#REF!*ITEMS[[#THISROW],[PRICE]]"],
}


class Calc(CalcSession):
    """One headless LibreOffice for every case."""

    def __init__(self):
        super().__init__(work, "moves")

    def run(self, source, ops, destination):
        document = self.load(source)
        for op in ops:
            sheet = document.Sheets.getByName(op.get("sheet", "Data"))
            if "insert_row" in op:
                sheet.Rows.insertByIndex(op["insert_row"], 1)
                for column, text in enumerate(op.get("cells", [INSERTED])):
                    if text:
                        sheet.getCellByPosition(column, op["insert_row"]).setString(text)
            elif "delete_row" in op:
                sheet.Rows.removeByIndex(op["delete_row"], 1)
            elif "insert_column" in op:
                sheet.Columns.insertByIndex(op["insert_column"], 1)
                # The grid names a new column in its header row.
                if "header" in op:
                    sheet.getCellByPosition(op["insert_column"], 0).setString(op["header"])
            elif "delete_column" in op:
                sheet.Columns.removeByIndex(op["delete_column"], 1)
            elif "sort" in op:
                used = sheet.createCursor()
                used.gotoEndOfUsedArea(False)
                last_row, last_column = used.RangeAddress.EndRow, used.RangeAddress.EndColumn
                rows = sheet.getCellRangeByPosition(0, 1, last_column, last_row)
                field = uno.createUnoStruct("com.sun.star.table.TableSortField")
                field.Field = op["sort"]["column"]
                field.IsAscending = not op["sort"]["descending"]
                field.IsCaseSensitive = False
                descriptor = [item for item in rows.createSortDescriptor()
                              if item.Name not in ("SortFields", "ContainsHeader")]
                descriptor.append(property_value("SortFields", uno.Any("[]com.sun.star.table.TableSortField",
                                                                       (field,))))
                descriptor.append(property_value("ContainsHeader", False))
                uno.invoke(rows, "sort", (tuple(descriptor),))
        document.storeToURL(uno.systemPathToFileUrl(destination),
                            (property_value("FilterName", "Calc Office Open XML"),))
        document.close(True)


def formula_text(text):
    """A formula as both writers may spell it: no quotes a sheet name does not need."""
    text = re.sub(r"'([A-Za-z_][A-Za-z0-9_]*)'!", r"\1!", text)
    return text.replace(" ", "").upper()


def one_cell(ref):
    """"H2:H2" and "H2" are the same range."""
    first, _, last = (ref or "").partition(":")
    return first if first == last else ref


def cell_text(value):
    if isinstance(value, str) and value.startswith("="):
        return formula_text(value)
    if isinstance(value, float) and value.is_integer():
        return int(value)
    return value


def features(path):
    book = load_workbook(path)
    data, refs = book["Data"], book["Refs"]
    found = {}
    found["Data cells"] = {c.coordinate: cell_text(c.value) for row in data.iter_rows(max_row=12, max_col=10)
                           for c in row if c.value is not None}
    found["Long cells"] = {c.coordinate: cell_text(c.value) for row in book["Long"].iter_rows() for c in row
                           if c.value is not None}
    found["array formulas"] = {sheet.title: {cell: one_cell(attributes.get("ref")) for cell, attributes
                                             in sheet.formula_attributes.items() if attributes.get("t") == "array"}
                               for sheet in (data, refs)}
    # Calc stores every result; the rewrite leaves results to the recalculation on load.
    found["Refs formulas"] = {c.coordinate: cell_text(c.value) for row in refs.iter_rows() for c in row
                              if isinstance(c.value, str) and c.value.startswith("=")}
    names = {}
    for name in ("Prices", "FirstQty"):
        if name in book.defined_names:
            names[name] = formula_text(book.defined_names[name].attr_text)
    found["names"] = names
    found["print area"] = formula_text(str(data.print_area or ""))
    found["merged ranges"] = sorted(str(r) for r in data.merged_cells.ranges)
    # The ranges of one validation in any order.
    found["validation ranges"] = sorted(" ".join(sorted(str(v.sqref).split()))
                                        for v in data.data_validations.dataValidation)
    found["Long validation ranges"] = sorted(" ".join(sorted(str(v.sqref).split()))
                                             for v in book["Long"].data_validations.dataValidation)
    found["Long merged ranges"] = sorted(str(r) for r in book["Long"].merged_cells.ranges)
    found["conditional-format ranges"] = sorted(str(r.sqref) for r in data.conditional_formatting)
    found["notes"] = {c.coordinate: c.comment.text.strip() for row in data.iter_rows() for c in row if c.comment}
    found["links"] = {link.ref: link.target or link.location for link in data._hyperlinks}
    found["table ranges"] = sorted(t.ref for t in data.tables.values())
    found["table columns"] = [[c.name for c in t.tableColumns] for t in data.tables.values()]
    found["hidden rows"] = sorted(r for r, d in data.row_dimensions.items() if d.hidden)
    found["tall rows"] = sorted(r for r, d in data.row_dimensions.items() if d.height and d.height > 20)
    found["hidden columns"] = sorted(c for c, d in data.column_dimensions.items() if d.hidden and c < "H")
    found["wide columns"] = sorted(c for c, d in data.column_dimensions.items()
                                   if d.width and d.width > 12 and not d.hidden and c < "H")
    found["frozen pane"] = data.freeze_panes
    with zipfile.ZipFile(path) as package:
        charts = [n for n in package.namelist() if re.match(r"xl/charts/chart\d+\.xml$", n)]
        # The notes' boxes in the legacy drawing, at the cells they belong to.
        drawings = [n for n in package.namelist() if n.endswith(".vml")]
        found["note boxes"] = sorted(
            f"{get_column_letter(int(column) + 1)}{int(row) + 1}" for n in drawings
            for row, column in re.findall(r"<(?:\w+:)?Row>\s*(\d+)\s*</(?:\w+:)?Row>\s*<(?:\w+:)?Column>\s*(\d+)\s*</(?:\w+:)?Column>",
                                          package.read(n).decode(errors="replace")))
        worksheets = [n for n in package.namelist() if re.match(r"xl/worksheets/sheet\d+\.xml$", n)]
        found["extension ranges"] = sorted(
            r for n in worksheets
            for r in re.findall(r"<(?:\w+:)?sqref>([^<]*)</(?:\w+:)?sqref>", package.read(n).decode()))
        tables = [n for n in package.namelist() if re.match(r"xl/tables/table\d+\.xml$", n)]
        found["table filter columns"] = sorted(
            int(c) for n in tables for c in re.findall(r"<(?:\w+:)?filterColumn [^>]*colId=\"(\d+)\"",
                                                        package.read(n).decode()))
        found["table sort states"] = sorted(
            re.findall(r"<(?:\w+:)?sortState [^>]*ref=\"([^\"]+)\"", package.read(n).decode())[0] for n in tables
            if "sortState" in package.read(n).decode())
        found["table column formulas"] = sorted(
            formula_text(f) for n in tables
            for f in re.findall(r"<(?:\w+:)?calculatedColumnFormula[^>]*>([^<]*)<", package.read(n).decode()))
        found["chart ranges"] = sorted(formula_text(f) for n in charts
                                       for f in re.findall(r"<(?:\w+:)?f>([^<]*)</(?:\w+:)?f>", package.read(n).decode()))
    return found


checks = Checks()
calc = Calc()


def run_cases(long_rows, cases, round_label="", long_width=3):
    """Each case exported from the workbook whose long sheet has `long_rows`
    rows (of `long_width` columns) and compared with Calc's doing the same."""
    source, unmerged_source = make_sources(long_rows, long_width)
    # The untouched workbook reads the same both ways, so what follows compares the operations alone.
    unchanged = features(source)
    for case_label, ops in cases:
        label = round_label + case_label
        sorted_case = any("sort" in op for op in ops)
        slug = re.sub(r"[^a-z0-9]+", "-", label)
        ours_path = os.path.join(work, f"{slug}-ours.xlsx")
        calc_path = os.path.join(work, f"{slug}-calc.xlsx")
        page_ops = [{"sheet": "Data", **({"cells": [INSERTED]} if "insert_row" in op else {}), **op} for op in ops]
        notes = []
        _, error = run_export(arguments.tool, work, slug, {
            "page_from_source": True, "source": source, "destination": ours_path, "page_ops": page_ops}, notes)
        checks.equal(f"{label}: export", error, None)
        if error:
            continue
        calc.run(unmerged_source if sorted_case else source, ops, calc_path)
        ours, theirs = features(ours_path), features(calc_path)
        data_merges, long_merges, named = merges_after_sort(case_label, long_rows)
        if sorted_case:
            theirs["merged ranges"], theirs["Long merged ranges"] = data_merges, long_merges
        checks.equal(f"{label}: merges named to the user", merges_named(notes), named)
        # A sort of the table's rows leaves no stored sort that the rows no
        # longer follow; Calc stores the sort it made in its own way, so the
        # stored sort is not compared with Calc's.
        del theirs["table sort states"]
        data_ops = [op for op in ops if op.get("sheet", "Data") == "Data"]
        if any("sort" in op for op in data_ops):
            checks.equal(f"{label}: table sort states", ours["table sort states"], [])
        elif not data_ops:
            checks.equal(f"{label}: table sort states", ours["table sort states"], unchanged["table sort states"])
        for feature, expected in theirs.items():
            ours_instead = OURS_WHERE_CALC_DIFFERS.get((case_label, feature))
            if isinstance(ours_instead, dict):
                expected = {**expected, **ours_instead}
            elif ours_instead is not None:
                expected = ours_instead
            if feature == "table column formulas":
                expected = TABLE_COLUMN_FORMULAS.get(case_label, unchanged[feature])
            if isinstance(expected, dict) and isinstance(ours[feature], dict) and ours[feature] != expected:
                # Name the differing entries only (the first 20).
                keys = set(expected) | set(ours[feature])
                expected = {k: expected.get(k) for k in sorted(keys) if expected.get(k) != ours[feature].get(k)}
                expected = dict(list(expected.items())[:20])
                checks.equal(f"{label}: {feature}", {k: ours[feature].get(k) for k in expected}, expected)
                continue
            # Calc run headless keeps no view, so its file has no frozen pane.
            if feature == "frozen pane" and expected is None:
                continue
            checks.equal(f"{label}: {feature}", ours[feature], expected)
        # No operation reaches into the frozen top row: the pane stays.
        checks.equal(f"{label}: frozen pane", ours["frozen pane"], unchanged["frozen pane"])
        # What the operations do not touch stays as the source has it.
        checks.equal(f"{label}: names not moved stay", set(ours["names"]), set(unchanged["names"]))


try:
    run_cases(600, CASES)
    # Sorts, inserts and deletes of a long sheet past any size a tree of it would fit.
    run_cases(LONG_ROWS, [(label, ops) for label, ops in CASES if label.startswith("long:")], f"{LONG_ROWS} rows, ",
              LONG_WIDTH)
finally:
    calc.close()
checks.finish()
