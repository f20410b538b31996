"""Runs "export_batch_data" through the real qv-command-host for the markup,
document and spreadsheet formats and opens what it wrote with independent
readers: expat for XML, html5lib (strict) for HTML, LibreOffice headless for
RTF, XLSX, ODS and DBF, vobject for vCard, openpyxl for XLSX, odfpy for ODS.

usage: check_batch_document_readers.py <qv-command-host binary>
"""
import csv
import json
import os
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

import html5lib
import openpyxl
import vobject
from odf import opendocument, table, text as odf_text
from openpyxl.styles import PatternFill

HOST = sys.argv.pop(1) if len(sys.argv) > 1 else "build/qv-command-host"

OPTIONS = {"skipDuplicates": False, "skipEmptyRows": False, "skipEmptyColumns": False,
           "includeHeader": True, "freezeHeader": False, "autoSizeColumns": False}


def run_host(requests):
    completed = subprocess.run([HOST], input="".join(json.dumps(r) + "\n" for r in requests), capture_output=True,
                               text=True, timeout=120)
    lines = [json.loads(line) for line in completed.stdout.splitlines()]
    return {line["id"]: line for line in lines if "id" in line}


def export(sources, destination, format, options=None, cell_styles=None):
    args = {"sourcePaths": sources, "destinationPath": destination, "format": format, "columns": [],
            "options": dict(OPTIONS, **(options or {})), "totalRows": 0}
    if cell_styles is not None:
        args["cellStyles"] = cell_styles
    return run_host([{"id": 1, "cmd": "export_batch_data", "args": args}])[1]


# LibreOffice's CSV filter with its options: comma, double quote, UTF-8.
CSV_UTF8 = "csv:Text - txt - csv (StarCalc):44,34,76"


def soffice_convert(folder, source, target, infilter=None):
    profile = "file://" + os.path.join(folder, "lo-profile")
    out_dir = os.path.join(folder, "lo-" + target.split(":")[0])
    options = ["--infilter=" + infilter] if infilter else []
    subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--norestore"] + options +
                   ["--convert-to", target, "--outdir", out_dir, source], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=180)
    return os.path.join(out_dir, os.path.splitext(os.path.basename(source))[0] + "." + target.split(":")[0])


def ods_rows(path):
    """Every row of the one table as (value type, value) pairs."""
    document = opendocument.load(path)
    tables = document.spreadsheet.getElementsByType(table.Table)
    rows = []
    for row in tables[0].getElementsByType(table.TableRow):
        cells = []
        for cell in row.getElementsByType(table.TableCell):
            kind = cell.getAttribute("valuetype")
            if kind == "float":
                cells.append(("float", float(cell.getAttribute("value"))))
            elif kind == "boolean":
                cells.append(("boolean", cell.getAttribute("booleanvalue")))
            elif kind == "string":
                paragraphs = ["".join(str(n) for n in p.childNodes) for p in cell.getElementsByType(odf_text.P)]
                cells.append(("string", "\n".join(paragraphs)))
        rows.append(cells)
    return [t.getAttribute("name") for t in tables], rows


class BatchDocumentsInRealReaders(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        root = cls.folder.name
        cls.root = root
        cls.first = os.path.join(root, "first.csv")
        cls.second = os.path.join(root, "second.csv")
        with open(cls.first, "w", encoding="utf-8", newline="") as f:
            f.write('Name,Age,Note\nAnn,30,"a & b <c>"\nZürich,1.5,"&lt;"\n')
        with open(cls.second, "w", encoding="utf-8", newline="") as f:
            f.write('Name,Age,Note\nB\x01ob,41,"line one\nline two"\n')
        # A workbook source: a text "3", a boolean, an empty cell, two sheets.
        cls.workbook = os.path.join(root, "book.xlsx")
        book = openpyxl.Workbook()
        sheet = book.active
        sheet.title = "One"
        sheet.append(["Key", "Value", "Flag"])
        sheet.append(["3", 3, True])
        sheet.append(["x", None, False])
        book.create_sheet("Two").append(["second sheet", 7.25, "a\\b{c}"])
        book.save(cls.workbook)

    def path(self, name):
        return os.path.join(self.root, "out", name)

    def test_xml_parses_strictly_with_escapes_and_without_forbidden_characters(self):
        target = self.path("out.xml")
        self.assertEqual(export([self.first, self.second], target, "xml"), {"id": 1, "ok": True, "value": None})
        root = ElementTree.parse(target).getroot()
        rows = [[cell.text or "" for cell in row.findall("cell")] for row in root.findall("row")]
        self.assertEqual(root.tag, "root")
        self.assertEqual(rows, [["Name", "Age", "Note"], ["Ann", "30", "a & b <c>"], ["Zürich", "1.5", "&lt;"],
                                ["Bob", "41", "line one\nline two"]])

    def test_html_styles_stay_in_their_attribute(self):
        target = self.path("out.html")
        hostile = 'red" onclick="alert(1)"><script>x</script><b a="'
        styles = [
            [{"backgroundColor": hostile}, {}, None],
            [{"fontSize": 12, "fontWeight": "bold", "backgroundColor": "#FF0000"}, {"color": 5}, {"textAlign": "x"}],
            [{"color": ""}, "text", {"fontStyle": "italic", "color": "blue", "border": "1px"}],
        ]
        answer = export([self.first, self.second], target, "HTML", cell_styles=styles)
        self.assertEqual(answer, {"id": 1, "ok": True, "value": None})
        with open(target, "rb") as f:
            document = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False).parseFragment(f, transport_encoding="utf-8")
        rows = list(document.iter("tr"))
        cells = [[cell for cell in row] for row in rows]
        self.assertEqual([[cell.tag for cell in row] for row in cells], [["td"] * 3] * 4)
        self.assertEqual(list(document.iter("script")), [])
        self.assertEqual(list(document.iter("b")), [])
        self.assertEqual([["".join(cell.itertext()) for cell in row] for row in cells],
                         [["Name", "Age", "Note"], ["Ann", "30", "a & b <c>"], ["Zürich", "1.5", "&lt;"],
                          ["Bob", "41", "line one\nline two"]])
        self.assertEqual([[cell.get("style") for cell in row] for row in cells], [
            ["background-color: " + hostile + ";", None, None],
            ["background-color: #FF0000; font-weight: bold;", None, "text-align: x;"],
            ["color: ;", None, "color: blue; font-style: italic;"],
            [None, None, None],
        ])

    def test_html_read_without_a_given_encoding_keeps_every_letter(self):
        # A reader told nothing about the bytes (a browser opening the file
        # from disk) takes the encoding the file declares.
        source = os.path.join(self.root, "letters.csv")
        texts = ["Zürich", "Ærøskøbing", "東京", "서울 펲", "ภาษาไทย", "हिन्दी", "€ – ✓"]
        with open(source, "w", encoding="utf-8", newline="") as f:
            f.write("Text\n" + "\n".join(texts) + "\n")
        target = self.path("letters.html")
        self.assertEqual(export([source], target, "html"), {"id": 1, "ok": True, "value": None})
        parser = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False)
        with open(target, "rb") as f:
            document = parser.parseFragment(f)
        self.assertEqual(parser.documentEncoding, "utf-8")
        self.assertEqual(["".join(cell.itertext()) for cell in document.iter("td")], ["Text"] + texts)

    def test_dbf_opens_in_libreoffice_with_rows_and_without(self):
        empty = os.path.join(self.root, "empty.csv")
        open(empty, "w").close()
        for name, sources, rows in (("rows.dbf", [self.first], [["Name", "Age", "Note"], ["Ann", "30", "a & b <c>"],
                                                                  ["Zürich", "1.5", "&lt;"]]),
                                    ("empty.dbf", [empty], [])):
            with self.subTest(name):
                target = self.path(name)
                self.assertEqual(export(sources, target, "dbf"), {"id": 1, "ok": True, "value": None})
                # LibreOffice writes no CSV of a table it cannot load. It does not take
                # the header's UTF-8 mark, so the texts' character set is named (76: UTF-8).
                converted = soffice_convert(self.root, target, CSV_UTF8, infilter="dBase:76")
                with open(converted, encoding="utf-8", newline="") as f:
                    table = list(csv.reader(f))
                self.assertEqual(table[0][0].split(",")[0].upper(), "COL0")
                self.assertEqual(table[1:], rows)

    def test_rtf_reads_back_in_libreoffice(self):
        target = self.path("out.rtf")
        self.assertEqual(export([self.first, self.second, self.workbook], target, "rtf")["ok"], True)
        converted = soffice_convert(self.root, target, "txt:Text (encoded):UTF8")
        with open(converted, encoding="utf-8-sig") as f:
            lines = [line.strip() for line in f.read().splitlines()]
        for expected in ["Zürich", "a & b <c>", "&lt;", "line one", "line two", "a\\b{c}", "second sheet"]:
            self.assertIn(expected, lines)

    def test_vcards_one_per_row(self):
        target = self.path("out.vcf")
        self.assertEqual(export([self.first, self.second], target, "vcf")["ok"], True)
        with open(target, encoding="utf-8") as f:
            cards = list(vobject.readComponents(f.read()))
        self.assertEqual([[c.fn.value] + [n.value for n in c.contents.get("note", [])] for c in cards], [
            ["Name", "Col1: Age", "Col2: Note"], ["Ann", "Col1: 30", "Col2: a & b <c>"],
            ["Zürich", "Col1: 1.5", "Col2: &lt;"], ["B\x01ob", "Col1: 41", "Col2: line one\nline two"],
        ])

    def test_xlsx_typed_cells_styles_and_layout(self):
        target = self.path("out.xlsx")
        long_text = "w" * 400
        with open(os.path.join(self.root, "wide.csv"), "w") as f:
            f.write("h,n\n" + long_text + ",3\n")
        styles = [
            [{"backgroundColor": "#ef4444", "fontWeight": "bold"}, {"color": "#fff"}, {"fontStyle": "italic"}],
            [{"backgroundColor": "transparent", "fontWeight": "700"}, None, {"backgroundColor": "#00ff00"}],
        ]
        answer = export([self.workbook, os.path.join(self.root, "wide.csv")], target, "xlsx",
                        {"freezeHeader": True, "autoSizeColumns": True}, styles)
        self.assertEqual(answer, {"id": 1, "ok": True, "value": None})
        book = openpyxl.load_workbook(target)
        self.assertEqual(book.sheetnames, ["Sheet1"])
        sheet = book["Sheet1"]
        values = [[(c.value, c.data_type) for c in row] for row in sheet.iter_rows()]
        self.assertEqual(values[:5], [
            [("Key", "s"), ("Value", "s"), ("Flag", "s")],
            [("3", "s"), (3, "n"), (True, "b")],
            [("x", "s"), (None, "n"), (False, "b")],
            [("second sheet", "s"), (7.25, "n"), ("a\\b{c}", "s")],
            [(long_text, "s"), (3, "n"), (None, "n")],
        ])
        self.assertEqual(sheet.freeze_panes, "A2")
        a1, b1, c1 = sheet["A1"], sheet["B1"], sheet["C1"]
        self.assertEqual((a1.fill.fill_type, a1.fill.fgColor.rgb[-6:], a1.font.b), ("solid", "EF4444", True))
        self.assertEqual((b1.font.color.rgb[-6:], b1.font.b, b1.fill.fill_type), ("000FFF", False, None))
        self.assertTrue(c1.font.i)
        self.assertEqual((sheet["A2"].fill.fill_type, sheet["A2"].font.b), (None, False))
        self.assertEqual(sheet["C2"].fill.fgColor.rgb[-6:], "00FF00")
        self.assertEqual(sheet["A3"].style_id, 0)
        widths = {k: d.width for k, d in sheet.column_dimensions.items() if d.customWidth}
        self.assertEqual(sorted(widths), ["A", "B", "C"])
        self.assertTrue(all(0 < w <= 255 for w in widths.values()), widths)
        self.assertEqual(widths["A"], 255)
        # LibreOffice opens it too.
        converted = soffice_convert(self.root, target, CSV_UTF8)
        with open(converted, encoding="utf-8") as f:
            self.assertEqual(f.read().splitlines()[:2], ["Key,Value,Flag", "3,3,TRUE"])

    def test_xlsx_limits_refused_before_anything_is_saved(self):
        target = os.path.join(self.root, "limits", "limits.xlsx")
        os.makedirs(os.path.dirname(target), exist_ok=True)
        too_long = os.path.join(self.root, "long.csv")
        with open(too_long, "w") as f:
            f.write("h\n" + "a" * 32768 + "\n")
        too_wide = os.path.join(self.root, "wide16385.csv")
        with open(too_wide, "w") as f:
            f.write(",".join(["1"] * 16385) + "\n")
        for source, text in [(too_long, "String exceeds Excel's limit of 32,767 characters."),
                             (too_wide, "Row or column exceeds Excel's allowed limits (1,048,576 x 16,384).")]:
            with open(target, "wb") as f:
                f.write(b"earlier")
            self.assertEqual(export([source], target, "xls"), {"id": 1, "ok": False, "error": text})
            with open(target, "rb") as f:
                self.assertEqual(f.read(), b"earlier")
            self.assertEqual(sorted(os.listdir(os.path.dirname(target))), ["limits.xlsx"])

    def test_ods_one_table_of_typed_cells(self):
        target = self.path("out.ods")
        self.assertEqual(export([self.first, self.workbook], target, "ods")["ok"], True)
        names, rows = ods_rows(target)
        self.assertEqual(names, ["Exported Data"])
        self.assertEqual(rows, [
            [("string", "Name"), ("string", "Age"), ("string", "Note")],
            [("string", "Ann"), ("float", 30.0), ("string", "a & b <c>")],
            [("string", "Zürich"), ("float", 1.5), ("string", "&lt;")],
            [("string", "3"), ("float", 3.0), ("boolean", "true")],
            [("string", "x"), ("string", ""), ("boolean", "false")],
            [("string", "second sheet"), ("float", 7.25), ("string", "a\\b{c}")],
        ])
        converted = soffice_convert(self.root, target, CSV_UTF8)
        with open(converted, encoding="utf-8") as f:
            self.assertEqual(f.read().splitlines()[:4], ["Name,Age,Note", "Ann,30,a & b <c>", "Zürich,1.5,&lt;",
                                                         "3,3,TRUE"])


if __name__ == "__main__":
    unittest.main()
