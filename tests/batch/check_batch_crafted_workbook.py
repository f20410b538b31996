"""The crafted workbook of about 2 KB with values at A1 and XFD1048576 only
(a used range of 16,384 columns by 1,048,576 rows) through "export_batch_data"
in the real qv-command-host: with skipEmptyRows on, every format; with it off,
the formats that hold a sheet's shape rather than write every empty cell out
(XLSX, ODS, Parquet, Feather), and the two that cannot take such a table (DBF,
PDF), which refuse it. What was written is read back with openpyxl, expat,
Python's csv and json, hyparquet and apache-arrow. (With skipEmptyRows off the
text formats write every one of the 17 billion empty cells; they are left out.)

usage: check_batch_crafted_workbook.py <qv-command-host> <fixture script> <node> <cells reader>
"""
import csv
import json
import os
import subprocess
import sys
import tempfile
import unittest
import xml.parsers.expat
import zipfile

import openpyxl

HOST, FIXTURE_SCRIPT, NODE, CELLS_READER = sys.argv[1:5]
del sys.argv[1:5]

LAST_ROW, LAST_COLUMN = 1048576, 16384
DBF_REFUSAL = "A DBF table holds at most 2046 fields; this one would need 16384"
PDF_REFUSAL = 'Sheet "Corners" has 16384 columns, more than the 1077 a PDF table can hold'


def export(folder, fmt, skip_empty_rows):
    destination = os.path.join(folder, f"out-{'skip' if skip_empty_rows else 'keep'}.{fmt}")
    options = {"skipDuplicates": False, "skipEmptyRows": skip_empty_rows, "skipEmptyColumns": False,
               "includeHeader": True, "freezeHeader": False, "autoSizeColumns": False}
    request = {"id": 1, "cmd": "export_batch_data",
               "args": {"sourcePaths": [os.path.join(folder, "corners.xlsx")], "destinationPath": destination,
                        "format": fmt, "columns": [], "options": options, "totalRows": 0}}
    completed = subprocess.run([HOST], input=json.dumps(request) + "\n", capture_output=True, text=True, timeout=300)
    answers = [json.loads(line) for line in completed.stdout.splitlines() if line.startswith('{"id"')]
    return answers[0], destination


def columnar_cells(kind, path, *cells):
    completed = subprocess.run([NODE, CELLS_READER, kind, path, *cells], capture_output=True, text=True, timeout=300)
    if completed.returncode != 0:
        raise AssertionError(completed.stderr)
    return json.loads(completed.stdout)


def ods_rows(path):
    """The table rows of content.xml as (repeat, [(repeat, value type, text)]), read with expat."""
    rows = []
    cell = None
    parser = xml.parsers.expat.ParserCreate()

    def start(name, attributes):
        nonlocal cell
        if name == "table:table-row":
            rows.append((int(attributes.get("table:number-rows-repeated", "1")), []))
        elif name == "table:table-cell":
            cell = [int(attributes.get("table:number-columns-repeated", "1")), attributes.get("office:value-type"), ""]
            rows[-1][1].append(cell)

    def text(data):
        if cell is not None:
            cell[2] += data

    parser.StartElementHandler = start
    parser.CharacterDataHandler = text
    with zipfile.ZipFile(path) as package, package.open("content.xml") as content:
        while chunk := content.read(1 << 20):
            parser.Parse(chunk, False)
    parser.Parse(b"", True)
    return rows


class CraftedWorkbook(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        subprocess.run(["/usr/bin/python3", FIXTURE_SCRIPT, os.path.join(cls.folder.name, "corners.xlsx")],
                       check=True)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def run_ok(self, fmt, skip_empty_rows):
        answer, path = export(self.folder.name, fmt, skip_empty_rows)
        self.assertEqual(answer, {"id": 1, "ok": True, "value": None}, fmt)
        return path

    def test_tables_a_format_cannot_hold_are_refused_at_once(self):
        for skip_empty_rows in (True, False):
            for fmt, text in (("dbf", DBF_REFUSAL), ("pdf", PDF_REFUSAL)):
                with self.subTest(fmt=fmt, skip_empty_rows=skip_empty_rows):
                    answer, path = export(self.folder.name, fmt, skip_empty_rows)
                    self.assertEqual(answer, {"id": 1, "ok": False, "error": text})
                    self.assertFalse(os.path.exists(path))

    def test_skipping_empty_rows_leaves_the_two_corner_rows_in_every_format(self):
        for fmt in ("csv", "tsv", "txt", "json", "sql", "xml", "html", "md", "rtf", "vcf", "xlsx", "ods", "parquet",
                    "feather"):
            with self.subTest(fmt=fmt):
                self.run_ok(fmt, True)
        for fmt, delimiter in (("csv", ","), ("tsv", "\t"), ("txt", " ")):
            with open(os.path.join(self.folder.name, f"out-skip.{fmt}"), encoding="utf-8", newline="") as f:
                rows = list(csv.reader(f, delimiter=delimiter))
            self.assertEqual([len(row) for row in rows], [LAST_COLUMN, LAST_COLUMN], fmt)
            self.assertEqual((rows[0][0], rows[0][1:].count(""), rows[1][-1], rows[1][:-1].count("")),
                             ("1", LAST_COLUMN - 1, "2", LAST_COLUMN - 1), fmt)
        with open(os.path.join(self.folder.name, "out-skip.json"), encoding="utf-8") as f:
            rows = json.load(f)
        self.assertEqual(rows[0][:2] + rows[1][-2:], [1, None, None, 2])
        for fmt in ("parquet", "feather"):
            read = columnar_cells("parquet" if fmt == "parquet" else "arrow",
                                  os.path.join(self.folder.name, f"out-skip.{fmt}"),
                                  "col0:0", "col0:1", "col16383:0", "col16383:1")
            self.assertEqual(read, {"rows": 2, "columns": LAST_COLUMN, "cells": ["1n", None, None, "2n"]}, fmt)

    def test_keeping_empty_rows_keeps_the_whole_range_in_the_formats_that_hold_a_shape(self):
        xlsx = self.run_ok("xlsx", False)
        book = openpyxl.load_workbook(xlsx, read_only=True)
        sheet = book.active
        first = next(sheet.iter_rows(min_row=1, max_row=1, values_only=True))
        last = next(sheet.iter_rows(min_row=LAST_ROW, max_row=LAST_ROW, values_only=True))
        self.assertEqual((first[0], last[-1], len(last)), (1, 2, LAST_COLUMN))
        book.close()

        rows = ods_rows(self.run_ok("ods", False))
        self.assertEqual(sum(repeat for repeat, _ in rows), LAST_ROW)
        for repeat, cells in rows:
            self.assertEqual(sum(count for count, _, _ in cells), LAST_COLUMN)
        self.assertEqual(rows[0][1][0], [1, "float", "1"])
        self.assertEqual(rows[0][1][1], [LAST_COLUMN - 1, "string", ""])
        self.assertEqual(rows[-1][1][-1], [1, "float", "2"])

        for fmt in ("parquet", "feather"):
            path = self.run_ok(fmt, False)
            read = columnar_cells("parquet" if fmt == "parquet" else "arrow", path,
                                  "col0:0", "col0:1", "col16383:1048574", "col16383:1048575", "col5:500000")
            self.assertEqual(read, {"rows": LAST_ROW, "columns": LAST_COLUMN, "cells": ["1n", None, None, "2n", None]},
                             fmt)


if __name__ == "__main__":
    unittest.main()
