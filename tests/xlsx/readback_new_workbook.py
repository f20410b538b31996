"""A new workbook read back by openpyxl and LibreOffice: cell types, every
style property, frozen header, fitted widths, sheet names with their fallback,
the column choice, and rows past the page's first 500 from a text source."""
import os

from readback_common import Checks, libreoffice_csv, load_workbook, parse_arguments, run_export

arguments = parse_arguments()
checks = Checks()
work = arguments.work

# Typed cells and styles.
header = ["text", "number", "styled"]
rows = [
    header,
    ["12", "-3.5", "bold"],
    ["1e3", "0007", "italic"],
    ["1,000", "12%", "underline"],
    [" 5", "NaN", "strike"],
    ["inf", "1e999", ""],
    ["true", "", "mixed"],
    ["a much longer text in the first column", "1234567.25", "centered"],
]
styles = [[{}, {}, {}] for _ in rows]
styles[0] = [{"fontWeight": "bold", "border": "1px solid #000000"}] * 3
styles[1][2] = {"fontWeight": "bold"}
styles[2][2] = {"fontStyle": "italic", "textAlign": "justify"}
styles[3][2] = {"textDecoration": "underline", "textAlign": "right"}
styles[4][2] = {"strikethrough": True, "fontFamily": "Arial", "fontSize": "14px"}
styles[5][2] = {"backgroundColor": "#1e293b", "borderLeft": "1px solid"}
styles[6][2] = {"color": "#FF0000", "backgroundColor": "transparent", "fontSize": 9, "fontFamily": "Courier New"}
styles[7][2] = {"textAlign": "center", "fontSize": "14 px", "color": "#000000"}
destination = os.path.join(work, "styled.xls")
events, error = run_export(arguments.tool, work, "styled", {
    "sheets": [{"name": "Styled", "rows": rows, "cellStyles": styles}],
    "destination": destination,
    "options": {"freezeHeader": True, "autoSizeColumns": True},
})
checks.equal("styled export", error, None)
checks.equal("last event", events[-1], {"current": 8, "total": 8, "percentage": 100.0})
book = load_workbook(destination)
sheet = book["Styled"]
expected_values = [
    ("A2", 12, "n"), ("B2", -3.5, "n"), ("A3", 1000, "n"), ("B3", 7, "n"), ("A4", "1,000", "s"),
    ("B4", "12%", "s"), ("A5", " 5", "s"), ("B5", "NaN", "s"), ("A6", "inf", "s"), ("B6", "1e999", "s"),
    ("A7", "true", "s"), ("B7", None, "n"), ("B8", 1234567.25, "n"), ("C1", "styled", "s"),
]
for address, value, kind in expected_values:
    checks.equal(f"{address} value", sheet[address].value, value)
    checks.equal(f"{address} type", sheet[address].data_type, kind)
checks.true("C2 bold", sheet["C2"].font.b)
checks.true("C3 italic", sheet["C3"].font.i)
checks.equal("C3 justify gives left", sheet["C3"].alignment.horizontal, "left")
checks.equal("C4 underline", sheet["C4"].font.u, "single")
checks.equal("C4 right", sheet["C4"].alignment.horizontal, "right")
checks.true("C5 strike", sheet["C5"].font.strike)
checks.equal("C5 font name", sheet["C5"].font.name, "Arial")
checks.equal("C5 size from px", sheet["C5"].font.sz, 14)
checks.equal("C6 blank but filled", (sheet["C6"].value, sheet["C6"].fill.fill_type, sheet["C6"].fill.fgColor.rgb),
             (None, "solid", "FF1E293B"))
checks.equal("C6 borderLeft draws nothing", sheet["C6"].border.left.style, None)
checks.equal("C7 colour", sheet["C7"].font.color.rgb, "FFFF0000")
checks.equal("C7 transparent fill", sheet["C7"].fill.fill_type, None)
checks.equal("C7 size and name", (sheet["C7"].font.sz, sheet["C7"].font.name), (9, "Courier New"))
checks.equal("C8 centre", sheet["C8"].alignment.horizontal, "center")
checks.equal("C8 '14 px' sets no size", sheet["C8"].font.sz, 11)
checks.equal("C8 black is kept", sheet["C8"].font.color.rgb, "FF000000")
checks.equal("A2 plain", (sheet["A2"].font.b, sheet["A2"].font.name, sheet["A2"].font.sz), (False, "Calibri", 11))
for side in ("left", "right", "top", "bottom"):
    checks.equal(f"A1 border {side}", getattr(sheet["A1"].border, side).style, "thin")
checks.true("A1 bold", sheet["A1"].font.b)
checks.equal("frozen header", sheet.freeze_panes, "A2")
width_a = sheet.column_dimensions["A"].width
width_b = sheet.column_dimensions["B"].width
checks.true(f"column A fits its longest text ({width_a})", 38 <= width_a <= 45)
checks.true(f"column B fits 1234567.25 ({width_b})", 10 <= width_b <= 14)

# LibreOffice reads the same cells.
lo_rows = libreoffice_csv(work, destination)
checks.equal("LibreOffice header", lo_rows[0], header)
checks.equal("LibreOffice numbers", [row[:2] for row in lo_rows[1:4]], [["12", "-3.5"], ["1000", "7"], ["1,000", "12%"]])
checks.equal("LibreOffice texts", [row[:2] for row in lo_rows[4:7]], [[" 5", "NaN"], ["inf", "1e999"], ["true", ""]])

# Sheet names: refused names fall back to Sheet<position>, never to a name in use.
names = ["Good", "x" * 40, "bad:name", "good", "", "'quoted'", "Sheet7", "bad/"]
destination = os.path.join(work, "names.xlsx")
_, error = run_export(arguments.tool, work, "names", {
    "sheets": [{"name": name, "rows": [["v"], [str(i)]]} for i, name in enumerate(names)],
    "destination": destination,
})
checks.equal("names export", error, None)
book = load_workbook(destination)
checks.equal("sheet names", book.sheetnames,
             ["Good", "Sheet2", "Sheet3", "Sheet4", "Sheet5", "Sheet6", "Sheet7", "Sheet8"])
checks.equal("sheet contents in list order", [ws["A2"].value for ws in book], list(range(len(names))))
destination = os.path.join(work, "taken.xlsx")
_, error = run_export(arguments.tool, work, "taken", {
    "sheets": [{"name": "Sheet2", "rows": []}, {"name": "a*b", "rows": []}], "destination": destination})
checks.equal("taken export", error, None)
checks.equal("fallback name in use", load_workbook(destination).sheetnames, ["Sheet2", "Sheet2 (2)"])

# Column choice, no header, frozen first data row, duplicates and blank rows dropped.
destination = os.path.join(work, "columns.xlsx")
_, error = run_export(arguments.tool, work, "columns", {
    "sheets": [{"name": "C", "rows": [["a", "b", "c"], ["1", "2", "3"], ["1", "2", "3"], [" ", "", "\t"],
                                      ["4", "5", "6"]],
                "cellStyles": [[{}, {}, {"fontWeight": "bold"}], [{}, {}, {"fontWeight": "bold"}]]}],
    "destination": destination,
    "columns": [2, 0],
    "options": {"includeHeader": False, "skipDuplicates": True, "freezeHeader": True, "autoSizeColumns": False},
})
checks.equal("columns export", error, None)
sheet = load_workbook(destination)["C"]
checks.equal("compact cells", [[c.value for c in row] for row in sheet.iter_rows()], [[3, 1], [6, 4]])
checks.true("style follows its source column", sheet["A1"].font.b and not sheet["B1"].font.b)
checks.equal("first data row frozen", sheet.freeze_panes, "A2")
checks.equal("no fitted width", sheet.column_dimensions["A"].width, 13)

# A text source: rows past the page's first 500 come from the file.
source = os.path.join(work, "long.csv")
with open(source, "w") as out:
    out.write("n,double\n")
    for n in range(1, 700):
        out.write(f"{n},{2 * n}\n")
page_rows = [["n", "double"]] + [[str(n), str(2 * n)] for n in range(1, 500)]
destination = os.path.join(work, "long.xlsx")
events, error = run_export(arguments.tool, work, "long", {
    "sheets": [{"name": "Data", "rows": page_rows, "rowsHeldBack": 200}], "destination": destination, "source": source})
checks.equal("long export", error, None)
sheet = load_workbook(destination)["Data"]
checks.equal("every source row", sheet.max_row, 700)
checks.equal("last row", [sheet["A700"].value, sheet["B700"].value], [699, 1398])
checks.equal("end event", events[-1], {"current": 700, "total": 700, "percentage": 100.0})

checks.finish()
