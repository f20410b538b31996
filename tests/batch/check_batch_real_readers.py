"""Runs "export_batch_data" through the real qv-command-host and opens what it
wrote with independent readers: Python's csv module and LibreOffice headless
(private profile) for CSV, TSV and TXT, json for JSON, sqlite3 for SQL.

usage: check_batch_real_readers.py <qv-command-host binary>
"""
import csv
import io
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest

import openpyxl

HOST = sys.argv.pop(1) if len(sys.argv) > 1 else "build/qv-command-host"

HEADER = ["Name", "City, Country", "Note"]
FIRST_ROWS = [["Ann \"Q\" O'Neil", "Oslo", "line one\nline two"], ["Björn", "Zürich, CH", ""]]
SECOND_ROWS = [["日本語", "a<b&c>", "tab\there {x} \\ y"], ["Emoji 😀", "two  spaces", "it's"]]


def csv_text(rows):
    out = io.StringIO()
    csv.writer(out, lineterminator="\n").writerows(rows)
    return out.getvalue()


def run_host(requests):
    completed = subprocess.run([HOST], input="".join(json.dumps(r) + "\n" for r in requests), capture_output=True,
                               text=True, timeout=120)
    lines = [json.loads(line) for line in completed.stdout.splitlines()]
    return {line["id"]: line for line in lines if "id" in line}, [line for line in lines if "event" in line]


class BatchOutputsInRealReaders(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        root = cls.folder.name
        cls.sources = [os.path.join(root, "a.csv"), os.path.join(root, "b.csv")]
        # Both sources have the header row; only the first one's is written.
        for path, rows in zip(cls.sources, (FIRST_ROWS, SECOND_ROWS)):
            with open(path, "w", encoding="utf-8", newline="") as f:
                f.write(csv_text([HEADER] + rows))
        options = {"skipDuplicates": False, "skipEmptyRows": True, "skipEmptyColumns": False,
                   "includeHeader": True, "freezeHeader": False, "autoSizeColumns": True}
        cls.outputs = {}
        requests = []
        for number, format in enumerate(("csv", "tsv", "txt", "json", "sql"), start=1):
            cls.outputs[format] = os.path.join(root, "out", "export." + format)
            requests.append({"id": number, "cmd": "export_batch_data",
                             "args": {"sourcePaths": cls.sources, "destinationPath": cls.outputs[format],
                                      "format": format.upper(), "columns": [], "options": options,
                                      "totalRows": 6}})
        cls.answers, cls.events = run_host(requests)
        cls.root = root

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def expected(self):
        return [HEADER] + FIRST_ROWS + SECOND_ROWS

    def test_every_call_answers_null_with_progress_events(self):
        self.assertEqual([self.answers[i] for i in range(1, 6)], [{"id": i, "ok": True, "value": None}
                                                                  for i in range(1, 6)])
        progress = [e["payload"] for e in self.events if e["event"] == "export-progress"]
        # One event per run at the row equal to the total (6 rows counted of each run).
        self.assertEqual(progress, [{"current": 6, "total": 6, "percentage": 100.0}] * 5)

    def test_delimited_text_in_pythons_csv_module(self):
        for format, delimiter in (("csv", ","), ("tsv", "\t"), ("txt", " ")):
            with open(self.outputs[format], encoding="utf-8", newline="") as f:
                rows = list(csv.reader(f, delimiter=delimiter))
            self.assertEqual(rows, self.expected(), format)

    def test_delimited_text_in_libreoffice(self):
        for format, separator in (("csv", 44), ("tsv", 9), ("txt", 32)):
            work = os.path.join(self.root, "lo-" + format)
            os.makedirs(work)
            # A ".txt" name would open as a text document; the CSV filter needs a ".csv" name.
            copy = os.path.join(work, "export.csv")
            shutil.copy(self.outputs[format], copy)
            profile = "file://" + os.path.join(self.root, "lo-profile")
            column_types = "/".join(f"{i}/2" for i in range(1, 4))
            subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--norestore",
                            "--infilter=CSV:%d,34,76,1,%s" % (separator, column_types), "--convert-to", "xlsx",
                            "--outdir", work, copy],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=180)
            sheet = openpyxl.load_workbook(os.path.join(work, "export.xlsx")).active
            rows = [["" if v is None else str(v) for v in row] for row in sheet.iter_rows(values_only=True)]
            self.assertEqual(rows, self.expected(), format)

    def test_json_loads_one_array_of_rows(self):
        with open(self.outputs["json"], encoding="utf-8") as f:
            self.assertEqual(json.loads(f.read()), self.expected())

    def test_sql_runs_in_sqlite(self):
        with open(self.outputs["sql"], encoding="utf-8") as f:
            script = f.read()
        db = sqlite3.connect(":memory:")
        db.execute("CREATE TABLE exported_table (name, city, note)")
        db.executescript(script)
        rows = [list(row) for row in db.execute("SELECT * FROM exported_table ORDER BY rowid")]
        self.assertEqual(rows, self.expected())


if __name__ == "__main__":
    unittest.main()
