"""The rewrite keeps a workbook whole. The sources come from the committed
fixture script (as openpyxl and as xlsxwriter write them) and from
LibreOffice saving each: notes, links, validation, conditional formats,
merges, frozen panes, an autofilter or a table, array and shared formulas,
a chart, an image, rich text, hidden sheets, patterned and indexed styles,
a sheet of 700 rows with blank rows and a cell right of the columns the
page receives, and a report whose table and chart stand under a title and a
spacer row, with a styled empty row. Exported as loaded under the page's
default options, every part is the source's, byte for byte; with one edited
cell only that worksheet (and the workbook's request to recalculate)
changes, and another sheet's formulas still read the same far rows. No row
option and no column choice removes a row; an inserted blank row stays, and
everything below it moves down with every reference to it."""
import os
import re
import subprocess
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "fixtures", "xlsx"))
from make_whole_workbook_fixtures import REPORT_ROWS  # noqa: E402
from readback_common import Checks, libreoffice_convert, libreoffice_csv, load_workbook, parse_arguments, run_export

arguments = parse_arguments()
checks = Checks()
work = arguments.work
subprocess.run([sys.executable, os.path.join(arguments.fixtures, "make_whole_workbook_fixtures.py"), work], check=True)
sources = {}
for writer in ("openpyxl", "xlsxwriter"):
    made = os.path.join(work, f"whole-{writer}.xlsx")
    sources[writer] = made
    sources[f"LibreOffice from {writer}"] = libreoffice_convert(work, made, "xlsx", os.path.join(work, f"lo-{writer}"))


def cells(sheet):
    return {cell.coordinate: cell.value for row in sheet.iter_rows() for cell in row if cell.value is not None}


def parts(path):
    with zipfile.ZipFile(path) as package:
        return {name: package.read(name) for name in package.namelist()}


def sheet_parts(path):
    """Sheet name -> its worksheet part, through the workbook's relationships."""
    import re
    with zipfile.ZipFile(path) as package:
        workbook = package.read("xl/workbook.xml").decode()
        rels = package.read("xl/_rels/workbook.xml.rels").decode()
    targets = {}
    for rel in re.findall(r"<Relationship [^>]*>", rels):
        rid, target = re.search(r'Id="([^"]+)"', rel).group(1), re.search(r'Target="([^"]+)"', rel).group(1)
        targets[rid] = target.lstrip("/") if target.startswith("/") else "xl/" + target
    return {re.search(r'name="([^"]+)"', sheet).group(1): targets[re.search(r'r:id="([^"]+)"', sheet).group(1)]
            for sheet in re.findall(r"<(?:\w+:)?sheet [^>]*>", workbook)}


ALL_SHEETS_CSV = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"
RECALCULATION = {"xl/workbook.xml", "xl/calcChain.xml", "xl/_rels/workbook.xml.rels", "[Content_Types].xml"}

for label, source in sources.items():
    source_parts = parts(source)

    # Exported as loaded: every part is the source's, byte for byte.
    destination = os.path.join(work, f"{label}-as-loaded.xlsx")
    events, error = run_export(arguments.tool, work, f"{label}-as-loaded",
                               {"page_from_source": True, "source": source, "destination": destination})
    checks.equal(f"{label} as loaded", error, None)
    checks.equal(f"{label} as loaded: progress ends at 100", events[-1]["percentage"] if events else None, 100.0)
    output_parts = parts(destination)
    checks.equal(f"{label} as loaded: part names", sorted(output_parts), sorted(source_parts))
    checks.equal(f"{label} as loaded: parts that differ",
                 sorted(name for name in source_parts if output_parts.get(name) != source_parts[name]), [])

    # One edited cell of Data: only its worksheet and the recalculation change;
    # Far keeps its far cell, merge and blank rows, and Refs reads the same rows.
    destination = os.path.join(work, f"{label}-edited.xlsx")
    _, error = run_export(arguments.tool, work, f"{label}-edited", {
        "page_from_source": True, "source": source, "destination": destination,
        "edits": [{"sheet": "Data", "row": 3, "column": 0, "text": "quince"}]})
    checks.equal(f"{label} edited", error, None)
    output_parts = parts(destination)
    data_part = sheet_parts(source)["Data"]
    changed = sorted(name for name in set(source_parts) | set(output_parts)
                     if source_parts.get(name) != output_parts.get(name))
    checks.true(f"{label} edited: only Data's worksheet and the recalculation change ({changed})",
                data_part in changed and set(changed) <= RECALCULATION | {data_part})
    book = load_workbook(destination)
    checks.equal(f"{label} edited: the edit", book["Data"]["A4"].value, "quince")
    far = book["Far"]
    checks.equal(f"{label} edited: Far's far cell, merge and rows",
                 (far["E650"].value, [str(r) for r in far.merged_cells.ranges], far["B99"].value, far["B100"].value,
                  far["B101"].value, far["B600"].value, far["B650"].value, far.max_row),
                 ("far", ["E650:F651"], "item 98", None, "item 100", None, "item 649", 700))
    if label == "openpyxl":
        # LibreOffice computes Refs from Far's rows as they stand (openpyxl
        # stores no results; every sheet converted, each to a file of its own).
        refs_only = os.path.join(work, f"{label}-refs")
        libreoffice_convert(work, destination, ALL_SHEETS_CSV, refs_only)
        refs_csv = [name for name in os.listdir(refs_only) if name.endswith("-Refs.csv")]
        checks.equal(f"{label} edited: LibreOffice writes a Refs sheet", len(refs_csv), 1)
        if refs_csv:
            with open(os.path.join(refs_only, refs_csv[0]), encoding="utf-8") as data:
                checks.equal(f"{label} edited: LibreOffice computes Refs from Far",
                             [line.strip() for line in data.read().splitlines()[:2]], ["item 649", "1048.5"])

    # The row options and a narrowed column choice remove no row: every
    # sheet's cells stay where they are; only the unticked column is hidden.
    source_book = load_workbook(source)
    for name, case in (("skip-duplicates", {"options": {"skipDuplicates": True, "includeHeader": False}}),
                       ("columns", {"columns": [0, 2]})):
        destination = os.path.join(work, f"{label}-{name}.xlsx")
        _, error = run_export(arguments.tool, work, f"{label}-{name}",
                              dict(case, page_from_source=True, source=source, destination=destination))
        checks.equal(f"{label} {name}", error, None)
        book = load_workbook(destination)
        for sheet in source_book.sheetnames:
            checks.equal(f"{label} {name}: {sheet} keeps every cell", cells(book[sheet]), cells(source_book[sheet]))
        if name == "columns":
            checks.equal(f"{label} columns: B hidden, A and C shown",
                         [book["Report"].column_dimensions[c].hidden for c in "ABC"], [False, True, False])
        else:
            checks.equal(f"{label} {name}: only the request to recalculate may change",
                         sorted(n for n, data in parts(destination).items() if source_parts.get(n) != data), [])

    # A blank row inserted between Report's spacer row and its table: the
    # row is there, and the table, its chart, its conditional format, the
    # styled empty row, the heights, the note and Refs' formula move down one.
    destination = os.path.join(work, f"{label}-inserted.xlsx")
    _, error = run_export(arguments.tool, work, f"{label}-inserted", {
        "page_from_source": True, "source": source, "destination": destination,
        "page_ops": [{"sheet": "Report", "insert_row": 2}]})
    checks.equal(f"{label} inserted", error, None)
    book = load_workbook(destination)
    report = book["Report"]
    checks.equal(f"{label} inserted: the cells", cells(report),
                 {"A1": "Quarterly report", **{f"{'ABC'[c]}{r + 4}": value for r, row in enumerate(REPORT_ROWS)
                                                for c, value in enumerate(row)},
                  "A12": "total", "C12": "=SUM(C5:C9)"})
    checks.equal(f"{label} inserted: table, merge, format, heights",
                 (report.tables["Sales"].ref, [str(r) for r in report.merged_cells.ranges],
                  [str(r.sqref) for r in report.conditional_formatting], report.row_dimensions[2].height,
                  report.row_dimensions[11].height, report["B10"].fill.fgColor.rgb, report["A12"].comment is not None),
                 ("A4:C9", ["A1:C1"], ["C5:C9"], 6, 6, source_book["Report"]["B9"].fill.fgColor.rgb, True))
    checks.equal(f"{label} inserted: Refs reads the moved total", book["Refs"]["A4"].value, "=Report!C12")
    chart_refs = sorted(set(re.findall(r"'?Report'?!\$[A-Z]+\$\d+(?::\$[A-Z]+\$\d+)?",
                                       " ".join(text.decode() for n, text in parts(destination).items()
                                                if n.startswith("xl/charts/chart")))))
    chart_refs = [ref.replace("'", "") for ref in chart_refs]
    checks.true(f"{label} inserted: the chart reads the moved amounts ({chart_refs})",
                "Report!$C$5:$C$9" in chart_refs and not any("$C$4:" in ref for ref in chart_refs))

checks.finish()
