"""The rewrite keeps a workbook written by another program. The source comes
from the committed openpyxl fixture script, and from LibreOffice converting
it. Exported as loaded, the output is the source part for part; with one
edited cell only that worksheet (and the workbook's request to recalculate)
changes. Texts with a form feed or an escape lookalike are read back by
openpyxl and LibreOffice as written, from the rewrite and the new workbook."""
import os
import subprocess
import sys
import zipfile

from openpyxl.utils.escape import unescape

from readback_common import Checks, libreoffice_convert, libreoffice_csv, load_workbook, parse_arguments, run_export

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
        "page_from_source": True, "extra_sheets": [EMPTY_SHEET], "source": source, "destination": destination})
    checks.equal(f"{label} as loaded", error, None)
    checks.equal(f"{label} as loaded: progress ends at 100", events[-1]["percentage"], 100.0)
    checks.equal(f"{label} as loaded: parts", raw_entries(destination), raw_entries(source))
    book = load_workbook(destination)
    checks.equal(f"{label} as loaded: cells", cells(book), cells(source_book))
    checks.equal(f"{label} as loaded: sheets", book.sheetnames, source_book.sheetnames)

    # One edited cell, and two cells with texts XML cannot carry as they are.
    destination = os.path.join(work, f"{label}-edited.xlsx")
    _, error = run_export(arguments.tool, work, f"{label}-edited", {
        "page_from_source": True, "extra_sheets": [EMPTY_SHEET], "source": source, "destination": destination,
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
