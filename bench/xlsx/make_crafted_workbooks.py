"""Writes small workbooks whose parts inflate to millions of XML elements, for
the rewrite's memory benchmark (run_rewrite_memory_bench.py). Each holds one
worksheet "Data" of three rows and a styles part; one part of each is huge:

    styles.xlsx       a styles part of 3,000,000 cell formats
    conditional.xlsx  a worksheet with 1,000,000 conditional-format blocks
    notes.xlsx        a notes part of 3,000,000 notes on the worksheet
    links.xlsx        a worksheet relationships part of 600,000 hyperlinks
    links-2m.xlsx     the same with 2,000,000 hyperlinks
    names.xlsx        a workbook part of 1,000,000 defined names

    make_crafted_workbooks.py FOLDER [WORKBOOK...]

WORKBOOK names the ones to make (all without). The rewrite's tests make
some of them too.
"""
import os
import sys
import zipfile

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
RELS = "http://schemas.openxmlformats.org/package/2006/relationships"
DOC_RELS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
TYPE = "application/vnd.openxmlformats-officedocument.spreadsheetml."

ROWS = ('<row r="1"><c r="A1" t="inlineStr"><is><t>name</t></is></c><c r="B1" t="inlineStr"><is><t>amount</t></is></c></row>'
        '<row r="2"><c r="A2" t="inlineStr"><is><t>north</t></is></c><c r="B2"><v>12</v></c></row>'
        '<row r="3"><c r="A3" t="inlineStr"><is><t>south</t></is></c><c r="B3"><v>7.5</v></c></row>')
STYLES_HEAD = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<styleSheet xmlns="{MAIN}">'
               '<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>'
               '<fills count="2"><fill><patternFill patternType="none"/></fill>'
               '<fill><patternFill patternType="gray125"/></fill></fills>'
               '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
               '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>')
STYLES_TAIL = '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles></styleSheet>'


def repeated(piece, times, chunk=100_000):
    """`piece` `times` times, as pieces of up to `chunk` repeats."""
    while times > 0:
        n = min(chunk, times)
        yield piece * n
        times -= n


def numbered(piece, times, twice=False, chunk=100_000):
    """`piece` `times` times with its {} (both, when `twice`) numbered from 1,
    as pieces of up to `chunk` repeats."""
    for start in range(1, times + 1, chunk):
        numbers = range(start, min(start + chunk, times + 1))
        yield "".join(piece.format(*((n, n) if twice else (n,))) for n in numbers)


def entry(name):
    info = zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0))
    info.compress_type = zipfile.ZIP_DEFLATED
    return info


def write_part(package, name, pieces):
    with package.open(entry(name), "w") as part:
        for piece in pieces:
            part.write(piece.encode())


def workbook(path, formats=1, after_rows=(), notes=0, links=0, names=0):
    sheet_rels = notes or links
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as package:
        package.writestr(entry("[Content_Types].xml"),
                         '<?xml version="1.0" encoding="UTF-8"?>'
                         '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                         '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                         '<Default Extension="xml" ContentType="application/xml"/>'
                         '<Default Extension="vml" ContentType="application/vnd.openxmlformats-officedocument.vmlDrawing"/>'
                         f'<Override PartName="/xl/workbook.xml" ContentType="{TYPE}sheet.main+xml"/>'
                         f'<Override PartName="/xl/worksheets/sheet1.xml" ContentType="{TYPE}worksheet+xml"/>'
                         f'<Override PartName="/xl/styles.xml" ContentType="{TYPE}styles+xml"/>'
                         + (f'<Override PartName="/xl/comments1.xml" ContentType="{TYPE}comments+xml"/>' if notes else "")
                         + '</Types>')
        package.writestr(entry("_rels/.rels"),
                         f'<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="{RELS}">'
                         f'<Relationship Id="rId1" Type="{DOC_RELS}/officeDocument" Target="xl/workbook.xml"/>'
                         '</Relationships>')
        write_part(package, "xl/workbook.xml",
                   [f'<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="{MAIN}" xmlns:r="{DOC_RELS}">'
                    '<sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets>',
                    *(["<definedNames>", *numbered('<definedName name="n{}">Data!$B$2:$B$3</definedName>', names),
                       "</definedNames>"] if names else []),
                    "</workbook>"])
        package.writestr(entry("xl/_rels/workbook.xml.rels"),
                         f'<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="{RELS}">'
                         f'<Relationship Id="rId1" Type="{DOC_RELS}/worksheet" Target="worksheets/sheet1.xml"/>'
                         f'<Relationship Id="rId2" Type="{DOC_RELS}/styles" Target="styles.xml"/>'
                         '</Relationships>')
        write_part(package, "xl/styles.xml",
                   [STYLES_HEAD, f'<cellXfs count="{formats}">',
                    *repeated('<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>', formats),
                    "</cellXfs>", STYLES_TAIL])
        write_part(package, "xl/worksheets/sheet1.xml",
                   [f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<worksheet xmlns="{MAIN}" '
                    f'xmlns:r="{DOC_RELS}"><dimension ref="A1:B3"/><sheetData>', ROWS, "</sheetData>", *after_rows,
                    '<legacyDrawing r:id="rId2"/>' if notes else "", "</worksheet>"])
        if sheet_rels:
            write_part(package, "xl/worksheets/_rels/sheet1.xml.rels",
                       [f'<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="{RELS}">',
                        f'<Relationship Id="rId1" Type="{DOC_RELS}/comments" Target="../comments1.xml"/>'
                        f'<Relationship Id="rId2" Type="{DOC_RELS}/vmlDrawing" Target="../drawings/vmlDrawing1.vml"/>'
                        if notes else "",
                        *numbered(f'<Relationship Id="rIdL{{}}" Type="{DOC_RELS}/hyperlink" '
                                  'Target="https://example.com/{}" TargetMode="External"/>', links, twice=True),
                        '</Relationships>'])
        if notes:
            write_part(package, "xl/comments1.xml",
                       [f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<comments xmlns="{MAIN}">'
                        '<authors><author>a</author></authors><commentList>',
                        *repeated('<comment ref="B3" authorId="0"><text><t>n</t></text></comment>', notes),
                        "</commentList></comments>"])
            package.writestr(entry("xl/drawings/vmlDrawing1.vml"),
                             '<xml xmlns:v="urn:schemas-microsoft-com:vml" xmlns:x="urn:schemas-microsoft-com:office:excel">'
                             '<v:shape type="#_x0000_t202"><x:ClientData ObjectType="Note"><x:Row>2</x:Row>'
                             '<x:Column>1</x:Column></x:ClientData></v:shape></xml>')


MADE = {
    "styles.xlsx": lambda path: workbook(path, formats=3_000_000),
    "conditional.xlsx": lambda path: workbook(path, after_rows=repeated(
        '<conditionalFormatting sqref="B2:B3"><cfRule type="cellIs" dxfId="0" priority="1" operator="greaterThan">'
        '<formula>10</formula></cfRule></conditionalFormatting>', 1_000_000)),
    "notes.xlsx": lambda path: workbook(path, notes=3_000_000),
    "links.xlsx": lambda path: workbook(path, links=600_000),
    "links-2m.xlsx": lambda path: workbook(path, links=2_000_000),
    "names.xlsx": lambda path: workbook(path, names=1_000_000),
}

if __name__ == "__main__":
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name in sys.argv[2:] or MADE:
        MADE[name](os.path.join(folder, name))
        print(name, os.path.getsize(os.path.join(folder, name)), "bytes")
