"""Every cell the user changed is written or told, and no other cell is
rewritten, on small workbooks this script writes by hand:
  - cleared cells and an edit that makes a row a copy of another are written
    under the page's defaults and with duplicates skipped, and no row goes;
    with the header left out it keeps its source text, and an unticked
    column is neither written nor shown;
  - an edit of a cell that merged cells cover (not their first cell) is
    written and named in the notes with its merge;
  - unedited, an inline string cell with a formula and its result, and cells
    without a format of their own in a column that has one, come back byte
    for byte; a real restyle or a value typed into such a cell is written."""
import os
import re
import zipfile

from readback_common import Checks, load_workbook, parse_arguments, run_export

arguments = parse_arguments()
checks = Checks()
work = arguments.work

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
RELS = "http://schemas.openxmlformats.org/package/2006/relationships"
OFFICE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
# Format 0 plain, format 1 bold on a yellow fill (a column's style below).
STYLES = (f'<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="{MAIN}">'
          '<fonts count="2"><font><sz val="11"/><name val="Calibri"/></font>'
          '<font><b/><sz val="11"/><name val="Calibri"/></font></fonts>'
          '<fills count="3"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/>'
          '</fill><fill><patternFill patternType="solid"><fgColor rgb="FFFFFF00"/></patternFill></fill></fills>'
          '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
          '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
          '<cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>'
          '<xf numFmtId="0" fontId="1" fillId="2" borderId="0" xfId="0" applyFont="1" applyFill="1"/></cellXfs>'
          '</styleSheet>')


def text(value):
    return f'<is><t>{value}</t></is>'


def row_xml(number, cells):
    """A row of (column letter, value) cells: texts as inline strings, numbers as values."""
    out = "".join(f'<c r="{column}{number}" t="inlineStr">{text(value)}</c>' if isinstance(value, str)
                  else f'<c r="{column}{number}"><v>{value}</v></c>' for column, value in cells)
    return f'<row r="{number}">{out}</row>'


def write_workbook(path, sheets):
    """A package of the sheets [(name, worksheet body XML between <worksheet> and its end)], with STYLES."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as package:
        overrides = "".join(f'<Override PartName="/xl/worksheets/sheet{i + 1}.xml" ContentType="application/'
                            'vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
                            for i in range(len(sheets)))
        package.writestr("[Content_Types].xml",
                         '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/'
                         'package/2006/content-types"><Default Extension="rels" ContentType="application/'
                         'vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" '
                         'ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="'
                         'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
                         '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-'
                         f'officedocument.spreadsheetml.styles+xml"/>{overrides}</Types>')
        package.writestr("_rels/.rels",
                         f'<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="{RELS}"><Relationship '
                         f'Id="rId1" Type="{OFFICE}/officeDocument" Target="xl/workbook.xml"/></Relationships>')
        entries = "".join(f'<sheet name="{name}" sheetId="{i + 1}" r:id="rId{i + 1}"/>'
                          for i, (name, _) in enumerate(sheets))
        package.writestr("xl/workbook.xml",
                         f'<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="{MAIN}" xmlns:r="{OFFICE}">'
                         f'<sheets>{entries}</sheets></workbook>')
        rels = "".join(f'<Relationship Id="rId{i + 1}" Type="{OFFICE}/worksheet" Target="worksheets/sheet{i + 1}.xml"/>'
                       for i in range(len(sheets)))
        package.writestr("xl/_rels/workbook.xml.rels",
                         f'<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="{RELS}">{rels}'
                         f'<Relationship Id="rId{len(sheets) + 1}" Type="{OFFICE}/styles" Target="styles.xml"/>'
                         '</Relationships>')
        package.writestr("xl/styles.xml", STYLES)
        for i, (_, body) in enumerate(sheets):
            package.writestr(f"xl/worksheets/sheet{i + 1}.xml",
                             f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<worksheet xmlns="{MAIN}">'
                             f'{body}</worksheet>')
    return path


def parts(path):
    with zipfile.ZipFile(path) as package:
        return {name: package.read(name) for name in package.namelist()}


def cell_xml(path, part, address):
    """The <c> element of `address` in the worksheet `part`, as stored."""
    found = re.search(rf'<c r="{address}"(?:/>|[^/>]*/>|[^>]*>.*?</c>)', parts(path)[part].decode())
    return found.group(0) if found else None


def export(name, case, notes=None):
    destination = os.path.join(work, name + ".xlsx")
    _, error = run_export(arguments.tool, work, name, dict(case, destination=destination), notes)
    checks.equal(f"{name}: export", error, None)
    return destination


def column_values(path, sheet, column, rows):
    worksheet = load_workbook(path)[sheet]
    return [worksheet[f"{column}{r}"].value for r in range(1, rows + 1)]


# 1. The row options choose no rows. Fruit: a header, four rows, a blank row
#    and kiwi under it. Row 3 (pear) is cleared and row 5 (fig) made a copy
#    of row 2 (apple); under the page's defaults (empty rows skipped) and
#    with duplicates skipped too, both are written and every other row stays.
fruit_rows = [[("A", "name"), ("B", "qty")], [("A", "apple"), ("B", 5)], [("A", "pear"), ("B", 7)],
              [("A", "plum"), ("B", 9)], [("A", "fig"), ("B", 2)], [], [("A", "kiwi"), ("B", 4)]]
fruit = write_workbook(os.path.join(work, "fruit.xlsx"), [(
    "Fruit", '<dimension ref="A1:B7"/><sheetData>' +
    "".join(row_xml(n + 1, cells) for n, cells in enumerate(fruit_rows) if cells) + "</sheetData>")])
fruit_edits = [{"sheet": "Fruit", "row": 2, "column": 0, "text": ""}, {"sheet": "Fruit", "row": 2, "column": 1, "text": ""},
               {"sheet": "Fruit", "row": 4, "column": 0, "text": "apple"},
               {"sheet": "Fruit", "row": 4, "column": 1, "text": "5"}]
for label, options in (("defaults", {}), ("skip duplicates", {"skipDuplicates": True}),
                       ("skip duplicates, empty rows kept", {"skipDuplicates": True, "skipEmptyRows": False})):
    written = export(f"fruit-{label}", {"page_from_source": True, "source": fruit, "options": options,
                                        "edits": fruit_edits})
    checks.equal(f"fruit, {label}: the cleared row cleared, the copy written, no row gone",
                 (column_values(written, "Fruit", "A", 7), column_values(written, "Fruit", "B", 7)),
                 (["name", "apple", None, "plum", "apple", None, "kiwi"], ["qty", 5, None, 9, 5, None, 4]))

# The same edits and the header's, with the header left out and column B
# unticked: the header and column B keep their source texts, B is hidden.
written = export("fruit-header-off", {
    "page_from_source": True, "source": fruit, "columns": [0],
    "options": {"includeHeader": False, "skipDuplicates": True},
    "edits": fruit_edits + [{"sheet": "Fruit", "row": 0, "column": 0, "text": "NAME"}]})
checks.equal("fruit, header off, column A only: A written but its header, B kept",
             (column_values(written, "Fruit", "A", 7), column_values(written, "Fruit", "B", 7)),
             (["name", "apple", None, "plum", "apple", None, "kiwi"], ["qty", 5, 7, 9, 2, None, 4]))
checks.equal("fruit, header off, column A only: B hidden, A shown",
             [load_workbook(written)["Fruit"].column_dimensions[c].hidden for c in "AB"], [False, True])

# 2. Edits under merged cells: A1:A2 and B3:C4 merged. A2 and C4 (covered,
#    not first) are written and told with their merges; B3 (a merge's first
#    cell) and D2 (no merge) are written without a note, and clearing the
#    covered C3, which shows nothing either way, is not told.
merged_body = ('<dimension ref="A1:D4"/><sheetData>' +
               row_xml(1, [("A", "head"), ("B", "b"), ("C", "c"), ("D", "d")]) + row_xml(2, [("D", 1)]) +
               row_xml(3, [("A", "x"), ("B", "wide"), ("C", "gone")]) + row_xml(4, [("A", "y")]) +
               '</sheetData><mergeCells count="2"><mergeCell ref="A1:A2"/><mergeCell ref="B3:C4"/></mergeCells>')
merged = write_workbook(os.path.join(work, "merged.xlsx"), [("Merged", merged_body)])
notes = []
written = export("merged-edits", {"page_from_source": True, "source": merged, "edits": [
    {"sheet": "Merged", "row": 1, "column": 0, "text": "under"}, {"sheet": "Merged", "row": 2, "column": 1, "text": "top"},
    {"sheet": "Merged", "row": 3, "column": 2, "text": "corner"}, {"sheet": "Merged", "row": 1, "column": 3, "text": "2"},
    {"sheet": "Merged", "row": 2, "column": 2, "text": ""}]}, notes)
checks.equal("merged: the notes name each hidden cell and its merge", notes, [
    'Sheet "Merged": the edited cells A2 (in A1:A2), C4 (in B3:C4) lie inside merged cells, which show only their '
    'first cell; their values are written but stay hidden until the cells are unmerged.'])
merged_sheet = load_workbook(written)["Merged"]
checks.equal("merged: every edit written, the merges kept",
             ([">" + typed + "<" in (cell_xml(written, "xl/worksheets/sheet1.xml", a) or "")
               for a, typed in (("A2", "under"), ("C4", "corner"))],
              merged_sheet["B3"].value, merged_sheet["D2"].value, sorted(str(r) for r in merged_sheet.merged_cells.ranges)),
             ([True, True], "top", 2, ["A1:A2", "B3:C4"]))
notes = []
export("merged-one", {"page_from_source": True, "source": merged,
                      "edits": [{"sheet": "Merged", "row": 1, "column": 0, "text": "under"}]}, notes)
checks.equal("merged: one hidden cell", notes, [
    'Sheet "Merged": the edited cell A2 lies inside the merged cells A1:A2, which show only their first cell; '
    'its value is written but stays hidden until they are unmerged.'])

# 3. Cells no one changed are not rewritten. Kept: A2 an inline string with a
#    formula and its result as a value, A3 one with its result as an inline
#    string; column B styled (format 1) through its column entry, where B2
#    has no format and no value, B3 a value and no format, B4 neither, in a
#    row of its own; C3 a boolean cell without a value.
kept_body = ('<dimension ref="A1:C4"/><cols><col min="2" max="2" width="12" style="1" customWidth="1"/></cols>'
             '<sheetData>' + row_xml(1, [("A", "joined"), ("B", "styled"), ("C", "flag")]) +
             '<row r="2"><c r="A2" t="inlineStr"><f>"a"&amp;"b"</f><v>ab</v></c><c r="B2"/></row>'
             '<row r="3"><c r="A3" t="inlineStr"><f>"c"&amp;"d"</f><is><t>cd</t></is></c><c r="B3"><v>4</v></c>'
             '<c r="C3" t="b"><v></v></c></row>'
             '<row r="4"><c r="A4" t="inlineStr"><is><t>end</t></is></c><c r="B4"/></row></sheetData>')
kept = write_workbook(os.path.join(work, "kept.xlsx"), [("Kept", kept_body)])
source_parts = parts(kept)
written = export("kept-unedited", {"page_from_source": True, "source": kept})
checks.equal("kept: unedited, every part byte for byte",
             sorted(name for name, data in parts(written).items() if source_parts.get(name) != data), [])

# A real restyle of B2 (italic over its column's bold yellow) is written on a
# format built on the column's; a value typed into B4 keeps the column's
# format it showed; A2 and B3, untouched, stay as stored.
written = export("kept-restyled", {"page_from_source": True, "source": kept,
                                   "restyles": [{"sheet": "Kept", "row": 1, "column": 1,
                                                 "style": {"fontStyle": "italic"}}],
                                   "edits": [{"sheet": "Kept", "row": 3, "column": 1, "text": "typed"}]})
sheet = load_workbook(written)["Kept"]
checks.equal("kept: B2 restyled on its column's format, B4 typed in it",
             (sheet["B2"].font.i, sheet["B2"].font.b, sheet["B2"].fill.fgColor.rgb,
              sheet["B4"].value, sheet["B4"].font.b, sheet["B4"].fill.fgColor.rgb),
             (True, True, "FFFFFF00", "typed", True, "FFFFFF00"))
for address in ("A2", "A3", "B3"):
    checks.equal(f"kept: {address} as stored", cell_xml(written, "xl/worksheets/sheet1.xml", address),
                 cell_xml(kept, "xl/worksheets/sheet1.xml", address))

checks.finish()
