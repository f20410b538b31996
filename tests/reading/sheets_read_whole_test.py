"""Workbooks whose cells come out of order, far past what fits in memory at
once, or name one cell twice, read through the real qv-command-host: the
full read (the batch export to JSON, and once to CSV) and "read_excel" give
every row of every sheet, equal to a reading by openpyxl and to our reading
of the same cells written in order. Worksheets that cannot be read (a CRC
off by one bit, XML cut short) fail the export with a text naming the sheet,
keeping the earlier output file, and "read_excel" shows the other sheets and
names the one left out; a chart sheet is no damaged sheet.

usage: sheets_read_whole_test.py <qv-command-host>
"""
import csv
import json
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile
from xml.sax.saxutils import escape

import openpyxl

HOST = sys.argv.pop(1) if len(sys.argv) > 1 else "build/qv-command-host"
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
OPTIONS = {"skipDuplicates": False, "skipEmptyRows": False, "skipEmptyColumns": False,
           "includeHeader": True, "freezeHeader": False, "autoSizeColumns": False}


def letters(column):
    out = ""
    while column:
        column, rest = divmod(column - 1, 26)
        out = chr(65 + rest) + out
    return out


def cell_xml(row, column, value):
    ref = "%s%d" % (letters(column), row)
    if isinstance(value, bool):
        return '<c r="%s" t="b"><v>%d</v></c>' % (ref, value)
    if isinstance(value, int):
        return '<c r="%s"><v>%d</v></c>' % (ref, value)
    return '<c r="%s" t="inlineStr"><is><t>%s</t></is></c>' % (ref, escape(value))


def sheet_xml(rows):
    """rows: (row number, [(column, value), ...]) in the order written."""
    body = "".join('<row r="%d">%s</row>' % (r, "".join(cell_xml(r, c, v) for c, v in cells)) for r, cells in rows)
    return '<worksheet xmlns="%s"><sheetData>%s</sheetData></worksheet>' % (MAIN, body)


def in_order(rows):
    """The same cells written in (row, column) order; of a cell named twice the later stands."""
    cells = {}
    for r, row_cells in rows:
        for c, v in row_cells:
            cells[(r, c)] = v
    by_row = {}
    for (r, c) in sorted(cells):
        by_row.setdefault(r, []).append((c, cells[(r, c)]))
    return sorted(by_row.items())


def write_workbook(path, sheets, chart_sheet_after=None):
    """sheets: (name, worksheet XML); a chart sheet (part left out) may follow sheet `chart_sheet_after`."""
    entries, rels, overrides = [], [], []
    for i, (name, _) in enumerate(sheets, start=1):
        entries.append('<sheet name="%s" sheetId="%d" r:id="rId%d"/>' % (escape(name, {'"': "&quot;"}), i, i))
        rels.append('<Relationship Id="rId%d" Type="%s/worksheet" Target="worksheets/sheet%d.xml"/>' % (i, REL, i))
        overrides.append('<Override PartName="/xl/worksheets/sheet%d.xml" ContentType="application/'
                         'vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>' % i)
        if chart_sheet_after == i:
            entries.append('<sheet name="Chart" sheetId="99" r:id="rId99"/>')
            rels.append('<Relationship Id="rId99" Type="%s/chartsheet" Target="chartsheets/sheet1.xml"/>' % REL)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml",
                   '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/>'
                   '<Override PartName="/xl/workbook.xml" ContentType="application/'
                   'vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>%s</Types>' % "".join(overrides))
        z.writestr("_rels/.rels",
                   '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % REL)
        z.writestr("xl/workbook.xml", '<workbook xmlns="%s" xmlns:r="%s"><sheets>%s</sheets></workbook>'
                   % (MAIN, REL, "".join(entries)))
        z.writestr("xl/_rels/workbook.xml.rels",
                   '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">%s'
                   '</Relationships>' % "".join(rels))
        for i, (_, xml) in enumerate(sheets, start=1):
            z.writestr("xl/worksheets/sheet%d.xml" % i, xml)


def flip_stated_crc_bit(path, part):
    """Flips the lowest bit of the CRC-32 that the local header and the central directory state for `part`."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    name = part.encode()
    for signature, crc_at, name_at in ((b"PK\x03\x04", 14, 30), (b"PK\x01\x02", 16, 46)):
        at = data.find(signature)
        while at >= 0:
            if data[at + name_at:at + name_at + len(name)] == name:
                data[at + crc_at] ^= 0x01
            at = data.find(signature, at + 1)
    with open(path, "wb") as f:
        f.write(data)


def run_host(requests):
    completed = subprocess.run([HOST], input="".join(json.dumps(r) + "\n" for r in requests), capture_output=True,
                               text=True, timeout=600)
    lines = [json.loads(line) for line in completed.stdout.splitlines() if line.strip()]
    return {line["id"]: line for line in lines if "id" in line}, [line for line in lines if "event" in line]


def used_range_rows(cells):
    """{(row, column): value} as the rows of its used range, None where no cell holds a value."""
    if not cells:
        return []
    rows = [r for r, _ in cells]
    columns = range(min(c for _, c in cells), max(c for _, c in cells) + 1)
    return [[cells.get((r, c)) for c in columns] for r in range(min(rows), max(rows) + 1)]


def written_sheets(sheets):
    """The rows the test wrote, by sheet, each sheet's used range: of a cell named twice the later stands."""
    return [(name, used_range_rows({(r, c): v for r, row_cells in in_order(rows) for c, v in row_cells}))
            for name, rows in sheets]


def openpyxl_sheets(path):
    """Each worksheet's used range as openpyxl reads it."""
    book = openpyxl.load_workbook(path)
    sheets = []
    for ws in book.worksheets:
        cells = {k: c.value for k, c in ws._cells.items() if c.value is not None}
        sheets.append((ws.title, used_range_rows(cells)))
    return sheets


def preview_of(rows):
    """The first 500 rows, as "read_excel" sends them: as wide as the last column holding a value in them."""
    shown = rows[:500]
    width = max((max((i + 1 for i, v in enumerate(row) if v is not None), default=0) for row in shown), default=0)
    return [row[:width] for row in shown]


def long_text(n, size):
    return (str(n) + "-") * (size // (len(str(n)) + 1))


# The rows of each case's sheets, as written: (sheet name, [(row, [(column, value), ...]), ...]).
def row_one_last():
    rows = [(r, [(1, long_text(r, 17000))]) for r in range(2, 2002)]
    return [("Long", rows + [(1, [(1, "header"), (2, 7)])])]


def repeated_reference():
    rows = [(r, [(1, r), (2, "t%d" % r)]) for r in range(1, 2001)]
    rows.append((2001, [(1, "first"), (2, True), (1, "second")]))
    return [("Twice", rows)]


def widening_left():
    # Row 651, past the preview's rows, has the sheet's only cell in column A.
    rows = [(r, [(1, "far left"), (3, r)] if r == 651 else [(3, r), (4, "x%d" % (r % 7)), (5, r % 2 == 0)])
            for r in range(1, 700)]
    return [("Left", rows)]


def large_between_ordinary():
    ordinary = [(r, [(1, "o%d" % r), (2, r)]) for r in range(1, 301)]
    large = [(r, [(1, r), (2, long_text(r, 240))]) for r in range(1, 150001)]
    # Blocks of rows in reverse, and every 1,000th row's cells right to left.
    large = [row for start in range(len(large) - 1000, -1, -1000) for row in large[start:start + 1000]]
    large = [(r, cells[::-1] if r % 1000 == 0 else cells) for r, cells in large]
    return [("Before", ordinary), ("Large", large), ("After", ordinary[:50])]


def small_shuffled():
    rows = [(r, [(2, "s%d" % r), (1, r * 3), (3, r % 3 == 0)]) for r in range(1, 60)]
    rows = rows[30:] + rows[:30]
    return [("Small", rows)]


CASES = {
    "row_one_last": row_one_last,
    "repeated_reference": repeated_reference,
    "widening_left": widening_left,
    "large_between_ordinary": large_between_ordinary,
    "small_shuffled": small_shuffled,
}
# openpyxl takes many minutes over 150,000 rows: that case is checked
# against the cells the test wrote, which openpyxl confirms for the others.
OPENPYXL_TOO_SLOW = {"large_between_ordinary"}


def page_rows(data):
    """A chunk's rows as the page fills them: each as wide as the widest, with nulls (the
    loader sends a row only up to its last value)."""
    width = max((len(row) for row in data), default=0)
    return [row + [None] * (width - len(row)) for row in data]

class SheetsAreReadWhole(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        root = cls.folder.name
        cls.paths = {}
        cls.written = {}
        requests = []
        number = 0
        for name, make in CASES.items():
            sheets = make()
            cls.written[name] = written_sheets(sheets)
            for kind, arrange in (("written", lambda rows: rows), ("ordered", in_order)):
                path = os.path.join(root, "%s_%s.xlsx" % (name, kind))
                write_workbook(path, [(sheet, sheet_xml(arrange(rows))) for sheet, rows in sheets])
                out = os.path.join(root, "%s_%s.json" % (name, kind))
                cls.paths[(name, kind)] = (path, out, number + 1, number + 2)
                requests.append({"id": number + 1, "cmd": "read_excel", "args": {"path": path}})
                requests.append({"id": number + 2, "cmd": "export_batch_data",
                                 "args": {"sourcePaths": [path], "destinationPath": out, "format": "json",
                                          "columns": [], "options": OPTIONS, "totalRows": 0}})
                number += 2
        cls.csv_out = os.path.join(root, "large.csv")
        requests.append({"id": 1000, "cmd": "export_batch_data",
                         "args": {"sourcePaths": [cls.paths[("large_between_ordinary", "written")][0]],
                                  "destinationPath": cls.csv_out, "format": "csv", "columns": [],
                                  "options": OPTIONS, "totalRows": 0}})
        # One host a request: the reads then run one at a time, as the page makes them.
        cls.answers, cls.events = {}, []
        for request in requests:
            answers, events = run_host([request])
            cls.answers.update(answers)
            cls.events += events

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def previews(self, path):
        """The "sheet-chunk" rows of `path`, by sheet, and whether "file-done" came."""
        chunks = [e["payload"] for e in self.events if e["event"] == "sheet-chunk" and e["payload"]["file_path"] == path]
        done = any(e["event"] == "file-done" and e["payload"] == path for e in self.events)
        return [(c["sheet_name"], page_rows(c["data"])) for c in chunks], done

    def test_every_row_of_every_sheet_as_openpyxl_and_the_ordered_cells_give_it(self):
        for name in CASES:
            with self.subTest(case=name):
                path, out, read_id, export_id = self.paths[(name, "written")]
                expected = self.written[name]
                if name not in OPENPYXL_TOO_SLOW:
                    self.assertEqual(openpyxl_sheets(path), expected)
                self.assertTrue(self.answers[read_id]["ok"], self.answers[read_id])
                self.assertIsNone(self.answers[read_id]["value"])
                self.assertTrue(self.answers[export_id]["ok"], self.answers[export_id])
                with open(out, encoding="utf-8") as f:
                    full = json.load(f)
                self.assertEqual(len(full), sum(len(rows) for _, rows in expected))
                self.assertEqual(full, [row for _, rows in expected for row in rows])
                previews, done = self.previews(path)
                self.assertTrue(done)
                self.assertEqual(previews, [(sheet, preview_of(rows)) for sheet, rows in expected])

                ordered_path, ordered_out, _, _ = self.paths[(name, "ordered")]
                with open(ordered_out, encoding="utf-8") as f:
                    self.assertEqual(full, json.load(f))
                self.assertEqual(previews, self.previews(ordered_path)[0])

    def test_the_csv_export_holds_every_row(self):
        self.assertTrue(self.answers[1000]["ok"], self.answers[1000])
        expected = self.written["large_between_ordinary"]
        text = lambda v: "" if v is None else str(v)
        with open(self.csv_out, encoding="utf-8", newline="") as f:
            self.assertEqual(list(csv.reader(f)), [[text(v) for v in row] for _, rows in expected for row in rows])


class DamagedSheetsAreNamed(unittest.TestCase):
    def test_a_damaged_worksheet_fails_the_export_and_is_left_out_of_the_preview(self):
        good = sheet_xml([(r, [(1, "r%d" % r), (2, r)]) for r in range(1, 1001)])
        truncated = good[:len(good) // 2]
        cases = [
            ("crc", good, 'Sheet "Middle" cannot be read: its data in the file is damaged '
                          '(Zip error: CRC error in xl/worksheets/sheet2.xml)'),
            ("cut_short", truncated, 'Sheet "Middle" cannot be read: its data in the file is damaged or cut short '
                                     '(Xml error: unclosed token in xl/worksheets/sheet2.xml (line 1, column %d))'
             % (len(truncated) + 1)),
        ]
        with tempfile.TemporaryDirectory() as root:
            requests = []
            for number, (name, middle, _) in enumerate(cases):
                path = os.path.join(root, name + ".xlsx")
                write_workbook(path, [("First", good), ("Middle", middle), ("Last", good)], chart_sheet_after=1)
                if name == "crc":
                    flip_stated_crc_bit(path, "xl/worksheets/sheet2.xml")
                for format in ("csv", "json"):
                    out = os.path.join(root, "%s.%s" % (name, format))
                    with open(out, "w") as f:
                        f.write("earlier\n")
                requests.append({"id": 10 * number + 1, "cmd": "read_excel", "args": {"path": path}})
                for offset, format in ((2, "csv"), (3, "json")):
                    requests.append({"id": 10 * number + offset, "cmd": "export_batch_data",
                                     "args": {"sourcePaths": [path], "destinationPath": os.path.join(
                                         root, "%s.%s" % (name, format)), "format": format, "columns": [],
                                         "options": OPTIONS, "totalRows": 0}})
            answers, events = {}, []
            for request in requests:
                answered, sent = run_host([request])
                answers.update(answered)
                events += sent
            for number, (name, _, export_text) in enumerate(cases):
                with self.subTest(case=name):
                    path = os.path.join(root, name + ".xlsx")
                    read = answers[10 * number + 1]
                    self.assertTrue(read["ok"], read)
                    self.assertEqual(read["value"], export_text.replace("cannot be read", "was left out"))
                    mine = [(e["event"], e["payload"]["sheet_name"]) for e in events
                            if e["event"] in ("sheet-meta", "sheet-chunk") and e["payload"]["file_path"] == path]
                    mine += [(e["event"], e["payload"]) for e in events if e["event"] == "file-done" and e["payload"] == path]
                    self.assertEqual(mine, [("sheet-meta", "First"), ("sheet-chunk", "First"),
                                            ("sheet-meta", "Chart"), ("sheet-chunk", "Chart"),
                                            ("sheet-meta", "Last"), ("sheet-chunk", "Last"), ("file-done", path)])
                    for offset, format in ((2, "csv"), (3, "json")):
                        answer = answers[10 * number + offset]
                        self.assertEqual((answer["ok"], answer.get("error")), (False, export_text), format)
                        with open(os.path.join(root, "%s.%s" % (name, format))) as f:
                            self.assertEqual(f.read(), "earlier\n", format)


if __name__ == "__main__":
    unittest.main()
