"""Pivot tables in a rewritten workbook whose rows moved, compared with
LibreOffice Calc doing the same insert on the same workbook (headless,
through its Python UNO bridge): after a row inserted above a pivot table,
Calc opens our file with each pivot table at the place Calc itself moves it
to, reading the range Calc's own file reads, and showing the same cells. A row
inserted inside a pivot table, or a sort whose rows run through one, is
refused, as Calc refuses it, and leaves the destination as it was."""
import os
import re
import sys
import zipfile

sys.path.insert(0, os.path.dirname(__file__))
from readback_common import Checks, CalcSession, parse_arguments, property_value, run_export  # noqa: E402

import uno  # noqa: E402

arguments = parse_arguments()
work = arguments.work
checks = Checks()

# Data!A1:C7: a header and six sales; below them, at A10, the pivot table
# "Sales" summing qty by region; on Report, at A3, "ByItem" summing qty by
# item over the same range.
SALES = [("region", "item", "qty"), ("north", "pen", 3), ("south", "pen", 5), ("north", "ink", 2),
         ("east", "ink", 7), ("south", "pad", 1), ("east", "pen", 4)]


def make_source(calc, path):
    document = calc.desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0,
                                                 (property_value("Hidden", True),))
    data = document.Sheets.getByIndex(0)
    data.Name = "Data"
    document.Sheets.insertNewByName("Report", 1)
    for r, row in enumerate(SALES):
        for c, value in enumerate(row):
            cell = data.getCellByPosition(c, r)
            if isinstance(value, str):
                cell.setString(value)
            else:
                cell.setValue(value)
    source = uno.createUnoStruct("com.sun.star.table.CellRangeAddress")
    source.Sheet, source.StartColumn, source.StartRow, source.EndColumn, source.EndRow = 0, 0, 0, 2, len(SALES) - 1
    for sheet_index, name, by, row in ((0, "Sales", "region", 9), (1, "ByItem", "item", 2)):
        tables = document.Sheets.getByIndex(sheet_index).getDataPilotTables()
        descriptor = tables.createDataPilotDescriptor()
        descriptor.setSourceRange(source)
        fields = descriptor.getDataPilotFields()
        fields.getByName(by).Orientation = uno.Enum("com.sun.star.sheet.DataPilotFieldOrientation", "ROW")
        quantity = fields.getByName("qty")
        quantity.Orientation = uno.Enum("com.sun.star.sheet.DataPilotFieldOrientation", "DATA")
        quantity.Function = uno.Enum("com.sun.star.sheet.GeneralFunction", "SUM")
        place = uno.createUnoStruct("com.sun.star.table.CellAddress")
        place.Sheet, place.Column, place.Row = sheet_index, 0, row
        tables.insertNewByName(name, place, descriptor)
    document.storeToURL(uno.systemPathToFileUrl(path), (property_value("FilterName", "Calc Office Open XML"),))
    document.close(True)


def range_text(address):
    def cell(column, row):
        letters = ""
        column += 1
        while column:
            column, rest = divmod(column - 1, 26)
            letters = chr(ord("A") + rest) + letters
        return f"{letters}{row + 1}"
    return f"{cell(address.StartColumn, address.StartRow)}:{cell(address.EndColumn, address.EndRow)}"


def features(calc, path):
    """What Calc shows of the workbook: each pivot table's place and source, and the cells of both sheets."""
    document = calc.load(path)
    found = {}
    try:
        for name in ("Data", "Report"):
            sheet = document.Sheets.getByName(name)
            tables = sheet.getDataPilotTables()
            for table_name in tables.getElementNames():
                table = tables.getByName(table_name)
                found[f"{table_name} place"] = range_text(table.getOutputRange())
                found[f"{table_name} source"] = range_text(table.getSourceRange())
            cursor = sheet.createCursor()
            cursor.gotoEndOfUsedArea(False)
            end = cursor.RangeAddress
            rows = sheet.getCellRangeByPosition(0, 0, end.EndColumn, end.EndRow).getDataArray()
            found[f"{name} cells"] = [list(row) for row in rows]
    finally:
        document.close(True)
    return found


def first_row(place):
    """The row number of a place's first cell ("A10:B14" gives 10)."""
    return int(re.match(r"[A-Z]+(\d+)", place or "A0").group(1))


def pivot_parts(path):
    """The places and sources our package's pivot parts name."""
    with zipfile.ZipFile(path) as package:
        texts = {n: package.read(n).decode() for n in package.namelist() if n.startswith("xl/pivot")}
    return (sorted(p for t in texts.values() for p in re.findall(r'<(?:\w+:)?location [^>]*ref="([^"]*)"', t)),
            sorted(s for t in texts.values() for s in re.findall(r'<(?:\w+:)?worksheetSource [^>]*ref="([^"]*)"', t)))


calc = CalcSession(work, "pivots")
try:
    source = os.path.join(work, "pivots.xlsx")
    make_source(calc, source)
    before = features(calc, source)
    checks.equal("the source's pivot tables", {k: v for k, v in before.items() if "cells" not in k},
                 {"Sales place": before.get("Sales place"), "Sales source": "A1:C7",
                  "ByItem place": before.get("ByItem place"), "ByItem source": "A1:C7"})

    # A row inserted inside the sales (above the pivot table on Data).
    ours = os.path.join(work, "inserted-ours.xlsx")
    _, error = run_export(arguments.tool, work, "inserted", {
        "page_from_source": True, "source": source, "destination": ours,
        "page_ops": [{"sheet": "Data", "insert_row": 2}]})
    checks.equal("row inserted above the pivot table: export", error, None)
    if error is None:
        theirs = os.path.join(work, "inserted-calc.xlsx")
        document = calc.load(source)
        document.Sheets.getByName("Data").Rows.insertByIndex(2, 1)
        document.storeToURL(uno.systemPathToFileUrl(theirs), (property_value("FilterName", "Calc Office Open XML"),))
        document.close(True)
        expected = features(calc, theirs)
        checks.true("Calc moves Sales down one row",
                    first_row(expected.get("Sales place")) == first_row(before.get("Sales place")) + 1)
        got = features(calc, ours)
        for feature, value in expected.items():
            checks.equal(f"row inserted above the pivot table: {feature}", got.get(feature), value)
        checks.equal("row inserted above the pivot table: the parts' places and sources", pivot_parts(ours),
                     pivot_parts(theirs))

    # A row inserted through the pivot table's rows: refused, the earlier file kept.
    place = before.get("Sales place", "A10:B14")
    # Page rows count the header as row 0, so the place's first row number
    # is the page row of the pivot's second row.
    refused = os.path.join(work, "inside.xlsx")
    with open(refused, "wb") as earlier:
        earlier.write(b"earlier")
    _, error = run_export(arguments.tool, work, "inside", {
        "page_from_source": True, "source": source, "destination": refused,
        "page_ops": [{"sheet": "Data", "insert_row": first_row(place)}]})
    checks.equal("row inserted inside the pivot table: the failure", error,
                 f'The pivot table "Sales" at {place} of the sheet "Data" cannot be written: a row or column '
                 "inserted or deleted inside it would split it, and a pivot table moves only as a whole.")
    with open(refused, "rb") as kept:
        checks.true("row inserted inside the pivot table: the destination as it was", kept.read() == b"earlier")

    # A sort of the sheet's rows, which run through the pivot table: refused too.
    refused = os.path.join(work, "sorted.xlsx")
    _, error = run_export(arguments.tool, work, "sorted", {
        "page_from_source": True, "source": source, "destination": refused,
        "page_ops": [{"sheet": "Data", "sort": {"column": 0, "descending": False}}]})
    checks.equal("sort through the pivot table: the failure", error,
                 f'The pivot table "Sales" at {place} of the sheet "Data" cannot be written: the sort moves rows '
                 "through it, and a pivot table moves only as a whole.")
    checks.true("sort through the pivot table: no file", not os.path.exists(refused))
finally:
    calc.close()
checks.finish()
