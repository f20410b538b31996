"""Writes a long workbook for the rewrite's benchmark of moved rows
(run_rewrite_moves_bench.py): one worksheet "Big" of a header and ROWS data
rows of ten columns, its texts in the shared strings part as spreadsheet
programs store them (an id, a name, a city, numbers, a date serial, a flag,
a code), a styles part with a date format, and rows spanning their cells.

    make_long_workbook.py PATH ROWS
"""
import sys
import zipfile

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
RELS = "http://schemas.openxmlformats.org/package/2006/relationships"
DOC_RELS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
TYPE = "application/vnd.openxmlformats-officedocument.spreadsheetml."
HEADER = ["id", "name", "city", "amount", "quantity", "date", "rate", "flag", "code", "note"]
CITIES = ["Aberdeen", "Bergen", "Cork", "Dijon", "Essen", "Faro", "Ghent", "Hull", "Izmir", "Jena", "Kiel", "Lund"]
COLUMNS = "ABCDEFGHIJ"


def strings(rows):
    """The shared strings: the header, the cities, 5,000 names, 997 codes and a few notes."""
    items = list(HEADER) + CITIES
    items += [f"name {n:04d}" for n in range(5000)]
    items += [f"C{n:03d}" for n in range(997)]
    items += ["checked", "open", "late"]
    return items


def worksheet_pieces(rows, index):
    yield (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<worksheet xmlns="{MAIN}" '
           f'xmlns:r="{DOC_RELS}"><dimension ref="A1:J{rows + 1}"/><sheetViews><sheetView workbookViewId="0"/>'
           '</sheetViews><sheetFormatPr defaultRowHeight="15"/><cols><col min="1" max="1" width="10"/>'
           '<col min="2" max="3" width="14"/></cols><sheetData>')
    yield '<row r="1" spans="1:10">' + "".join(
        f'<c r="{COLUMNS[c]}1" t="s"><v>{index[HEADER[c]]}</v></c>' for c in range(10)) + "</row>"
    city, name, code, note = len(HEADER), len(HEADER) + len(CITIES), len(HEADER) + len(CITIES) + 5000, len(HEADER) + len(CITIES) + 5997
    piece = []
    for r in range(2, rows + 2):
        n = r - 1
        piece.append(
            f'<row r="{r}" spans="1:10"><c r="A{r}"><v>{n}</v></c>'
            f'<c r="B{r}" t="s"><v>{name + (n * 7919) % 5000}</v></c>'
            f'<c r="C{r}" t="s"><v>{city + n % 12}</v></c>'
            f'<c r="D{r}"><v>{(n * 37) % 100000 / 100}</v></c>'
            f'<c r="E{r}"><v>{(n * 13) % 500}</v></c>'
            f'<c r="F{r}" s="1"><v>{43000 + n % 3000}</v></c>'
            f'<c r="G{r}"><v>0.{(n * 7) % 1000:03d}</v></c>'
            f'<c r="H{r}" t="b"><v>{n % 2}</v></c>'
            f'<c r="I{r}" t="s"><v>{code + n % 997}</v></c>'
            f'<c r="J{r}" t="s"><v>{note + n % 3}</v></c></row>')
        if len(piece) == 10000:
            yield "".join(piece)
            piece = []
    yield "".join(piece)
    yield '</sheetData><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/></worksheet>'


def main():
    path, rows = sys.argv[1], int(sys.argv[2])
    items = strings(rows)
    index = {text: i for i, text in enumerate(items)}
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as package:
        package.writestr("[Content_Types].xml", (
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            f'<Override PartName="/xl/workbook.xml" ContentType="{TYPE}sheet.main+xml"/>'
            f'<Override PartName="/xl/worksheets/sheet1.xml" ContentType="{TYPE}worksheet+xml"/>'
            f'<Override PartName="/xl/sharedStrings.xml" ContentType="{TYPE}sharedStrings+xml"/>'
            f'<Override PartName="/xl/styles.xml" ContentType="{TYPE}styles+xml"/></Types>'))
        package.writestr("_rels/.rels", (
            f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="{RELS}">'
            f'<Relationship Id="rId1" Type="{DOC_RELS}/officeDocument" Target="xl/workbook.xml"/></Relationships>'))
        package.writestr("xl/workbook.xml", (
            f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<workbook xmlns="{MAIN}" xmlns:r="{DOC_RELS}">'
            '<sheets><sheet name="Big" sheetId="1" r:id="rId1"/></sheets></workbook>'))
        package.writestr("xl/_rels/workbook.xml.rels", (
            f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="{RELS}">'
            f'<Relationship Id="rId1" Type="{DOC_RELS}/worksheet" Target="worksheets/sheet1.xml"/>'
            f'<Relationship Id="rId2" Type="{DOC_RELS}/sharedStrings" Target="sharedStrings.xml"/>'
            f'<Relationship Id="rId3" Type="{DOC_RELS}/styles" Target="styles.xml"/></Relationships>'))
        package.writestr("xl/styles.xml", (
            f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<styleSheet xmlns="{MAIN}">'
            '<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>'
            '<fills count="2"><fill><patternFill patternType="none"/></fill>'
            '<fill><patternFill patternType="gray125"/></fill></fills>'
            '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
            '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
            '<cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>'
            '<xf numFmtId="14" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs>'
            '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles></styleSheet>'))
        package.writestr("xl/sharedStrings.xml", (
            f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<sst xmlns="{MAIN}" count="{len(items)}" '
            f'uniqueCount="{len(items)}">' + "".join(f"<si><t>{text}</t></si>" for text in items) + "</sst>"))
        with package.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as sheet:
            for piece in worksheet_pieces(rows, index):
                sheet.write(piece.encode())


if __name__ == "__main__":
    main()
