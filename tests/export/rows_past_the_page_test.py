"""Sources longer than the page's 500 rows, through the real command host:
"read_excel" loads a 2,000-row CSV or XLSX file, the grid's operations are
applied to the rows the loader sent (as the page does, keeping where each row
and column came from), "export_preview_data" writes the sheet, and the output,
read back by Python's csv and json modules and openpyxl, must equal the same
operations applied to the whole file. Then sources changed or removed after
loading, and sheets held whole whose source is gone or unreadable; and the
rewrite of a workbook changed or removed after loading."""
import csv
import json
import os
import sys
import tempfile
import unittest

from openpyxl import Workbook, load_workbook

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import command_host_client  # noqa: E402
from command_host_client import page_rows, page_text  # noqa: E402

HOST = sys.argv.pop(1) if len(sys.argv) > 1 else "build/qv-command-host"
ROWS = 2000  # the header and 1,999 data rows

# Names that tell the grid's rule apart from others: case variants that tie,
# accents, digits compared as text, a full-width letter (after the emoji in
# UTF-16 order, before it in code point order).
NAMES = ["beta", "Alpha", "alpha", "Ärger", "zeta", "10", "9", "Éclair", "\U0001F600 smile", "\uFF21 wide", "omega",
         "ALPHA"]
OPTIONS = {"skipDuplicates": False, "skipEmptyRows": True, "skipEmptyColumns": False, "includeHeader": True,
           "freezeHeader": False, "autoSizeColumns": True}


def source_table():
    """The whole file as the page's texts: id, name, group, amount."""
    table = [["id", "name", "group", "amount"]]
    for i in range(1, ROWS):
        table.append([str(i), NAMES[(i * 7) % len(NAMES)], "g" + str(i % 5), str(i) + ".5"])
    return table


def write_csv(path, table):
    with open(path, "w", newline="", encoding="utf-8") as out:
        csv.writer(out, lineterminator="\n").writerows(table)


def write_xlsx(path, table):
    book = Workbook()
    sheet = book.active
    sheet.title = "Numbers"
    for r, row in enumerate(table):
        values = row if r == 0 else [int(row[0]), row[1], row[2], float(row[3])]
        sheet.append(values)
    book.save(path)


def grid_key(text):
    return text.lower().encode("utf-16-be")


class Grid:
    """A sheet as the grid holds it: rows (the header first), where each data
    row and column came from, and the sorts applied (each with the source
    column sorted by and the key every row had then). The same operations on
    the whole file give what the export must write."""

    def __init__(self, rows):
        self.header = list(rows[0])
        self.data = [list(r) for r in rows[1:]]
        self.source_rows = list(range(1, len(rows)))
        self.source_columns = list(range(len(self.header)))
        self.sorts = []

    def apply(self, op):
        kind = op[0]
        if kind == "sort":
            _, column, direction = op
            order = sorted(range(len(self.data)), key=lambda i: grid_key(self.cell(i, column)),
                           reverse=direction == "desc")
            # sorted() with reverse keeps equal keys in their order, as the grid does.
            keys = [None] + [self.cell(i, column) for i in order]
            for earlier in self.sorts:
                earlier["keys"] = [None] + [earlier["keys"][i + 1] for i in order]
            self.sorts.append({"sourceColumn": self.source_columns[column], "direction": direction, "keys": keys})
            self.data = [self.data[i] for i in order]
            self.source_rows = [self.source_rows[i] for i in order]
        elif kind == "insert_column":
            _, at, name = op
            self.header.insert(at, name)
            for row in self.data:
                row.insert(at, "")
            self.source_columns.insert(at, None)
        elif kind == "delete_column":
            _, column = op
            del self.header[column]
            for row in self.data:
                del row[column]
            del self.source_columns[column]
        elif kind == "insert_row":  # after the row of a source row, so the whole file inserts it there too
            _, after, text = op
            at = self.source_rows.index(after) + 1
            self.data.insert(at, [text] + [""] * (len(self.header) - 1))
            self.source_rows.insert(at, None)
            for earlier in self.sorts:
                earlier["keys"].insert(at + 1, None)
        elif kind == "rename":
            _, column, text = op
            self.header[column] = text
        elif kind == "edit":  # by source row, so the whole file edits the same row
            _, source_row, column, text = op
            if source_row in self.source_rows:
                self.data[self.source_rows.index(source_row)][column] = text
        return self

    def cell(self, i, column):
        row = self.data[i]
        return row[column] if column < len(row) else ""

    def rows(self):
        return [self.header] + self.data

    def record(self, name, rows_held_back):
        return {"name": name, "is_active": True, "rows": self.rows(), "cellStyles": None,
                "rowsHeldBack": rows_held_back, "sourceColumns": self.source_columns,
                "sourceRows": [0] + self.source_rows, "sorts": self.sorts}


class Host(command_host_client.Host):
    """The real command host, one call at a time, as the page makes them."""

    def __init__(self):
        super().__init__(HOST)

    def load(self, path, expect_ok=True):
        """The page's sheets of `path`: rows as texts and rows held back."""
        answer, events = self.call("read_excel", {"path": path})
        assert answer["ok"] == expect_ok, answer
        totals, sheets = {}, {}
        for event in events:
            payload = event["payload"]
            if event["event"] == "sheet-meta":
                totals[payload["sheet_name"]] = payload["total_rows"]
            elif event["event"] == "sheet-chunk":
                sheets.setdefault(payload["sheet_name"], []).extend(
                    [page_text(v) for v in row] for row in page_rows(payload["data"]))
        return {name: (rows, totals[name] - len(rows)) for name, rows in sheets.items()}

    def export(self, sheets, destination, fmt, source):
        answer, _ = self.call("export_preview_data", {
            "sheets": sheets, "destinationPath": destination, "format": fmt, "options": OPTIONS,
            "columnsToInclude": [], "sourcePath": source})
        return answer


def read_back(path, fmt):
    if fmt == "csv":
        with open(path, newline="", encoding="utf-8") as f:
            return list(csv.reader(f))
    if fmt == "json":
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    sheet = load_workbook(path).active
    return [[page_text(v) for v in row] for row in sheet.iter_rows(values_only=True)]


# What the grid did, and the formats each source is exported to.
CASES = [
    ("sort by name", [("sort", 1, "asc")]),
    ("sort by name, descending", [("sort", 1, "desc")]),
    ("sort by id as text", [("sort", 0, "asc")]),
    ("inserted column", [("insert_column", 1, "added")]),
    ("deleted column", [("delete_column", 2)]),
    ("renamed header", [("rename", 0, "Key")]),
    ("edit", [("edit", 250, 1, "edited"), ("edit", 499, 3, "last page row")]),
    # Stable sorts compose: the rows past the page follow every sort, not only the last.
    ("two sorts, the later one by groups", [("sort", 1, "desc"), ("sort", 2, "asc")]),
    # An edit after a sort leaves the row where the sort put it.
    ("sort then edit the sorted column", [("sort", 1, "asc"), ("edit", 100, 1, "zzz-edited")]),
    ("edit between two sorts", [("sort", 1, "asc"), ("edit", 100, 1, "zzz-edited"), ("sort", 2, "desc")]),
    ("sort then delete the sorted column", [("sort", 1, "asc"), ("delete_column", 1)]),
    # A row inserted after the sort stays below the row it was inserted under.
    ("sort then insert a row", [("sort", 1, "asc"), ("insert_row", 100, "inserted"), ("sort", 2, "asc"),
                                ("insert_row", 7, "second")]),
    ("sort by an inserted column", [("insert_column", 0, "added"), ("edit", 7, 0, "x"), ("sort", 0, "desc")]),
    ("all at once", [("edit", 40, 1, "aardvark"), ("insert_column", 1, "added"), ("delete_column", 3),
                     ("rename", 0, "Key"), ("sort", 2, "desc"), ("edit", 300, 3, "after the sort")]),
]
SOURCES = [("long.csv", "Data", write_csv, ["csv", "json", "xlsx"]), ("long.xlsx", "Numbers", write_xlsx, ["csv", "json"])]


class RowsPastThePage(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.table = source_table()

    def path(self, name):
        return os.path.join(self.folder.name, name)

    def test_every_row_comes_out_as_the_grid_shows_the_sheet(self):
        for file_name, sheet_name, write, formats in SOURCES:
            source = self.path(file_name)
            write(source, self.table)
            host = Host()
            self.addCleanup(host.close)
            rows, held_back = host.load(source)[sheet_name]
            self.assertEqual((len(rows), held_back), (500, ROWS - 500))
            for label, ops in CASES:
                page, whole = Grid(rows), Grid(self.table)
                for op in ops:
                    page.apply(op)
                    whole.apply(op)
                for fmt in formats:
                    with self.subTest(source=file_name, case=label, format=fmt):
                        out = self.path(f"{label.replace(' ', '_')}.{file_name}.{fmt}")
                        answer = host.export([page.record(sheet_name, held_back)], out, fmt, source)
                        self.assertTrue(answer["ok"], answer)
                        self.assertEqual(read_back(out, fmt), whole.rows())

    def test_a_source_changed_or_removed_after_loading_fails_and_writes_nothing(self):
        cases = [
            ("changed", lambda p: write_csv(p, self.table + [["2000", "new", "g0", "1.5"]]),
             "has changed since it was loaded"),
            ("rewritten the same size", lambda p: write_csv(p, [r[:1] + [r[1].upper()] + r[2:] for r in self.table]),
             "has changed since it was loaded"),
            ("removed", os.remove, "is no longer there"),
        ]
        for label, change, text in cases:
            with self.subTest(label):
                source = self.path(label.replace(" ", "_") + ".csv")
                write_csv(source, self.table)
                host = Host()
                self.addCleanup(host.close)
                rows, held_back = host.load(source)["Data"]
                change(source)
                out = self.path(label.replace(" ", "_") + ".out.csv")
                with open(out, "w") as f:
                    f.write("earlier\n")
                answer = host.export([Grid(rows).apply(("sort", 1, "asc")).record("Data", held_back)], out, "csv",
                                     source)
                self.assertEqual(answer["error"],
                                 f"The file {source} {text}. Load it again to export all of its rows.")
                with open(out) as f:
                    self.assertEqual(f.read(), "earlier\n")

    def test_a_sheet_held_whole_never_reads_its_source(self):
        # The page's rows are all there is: the file may be gone, or have got
        # a record that is not UTF-8 right after the 500 the loader read (a
        # file holding one when it is loaded fails to load).
        def removed(path):
            os.remove(path)

        def bad_byte_after_row_500(path):
            with open(path, "ab") as f:
                f.write(b"\xff,x,g0,1.5\n")

        cases = [("gone", 300, removed, None), ("bad byte past row 500", 500, bad_byte_after_row_500, None)]
        for label, size, after_loading, before_loading in cases:
            with self.subTest(label):
                source = self.path(label.replace(" ", "_") + ".csv")
                small = self.table[:size]
                write_csv(source, small)
                if before_loading:
                    before_loading(source)
                host = Host()
                self.addCleanup(host.close)
                rows, held_back = host.load(source)["Data"]
                self.assertEqual(held_back, 0)
                if after_loading:
                    after_loading(source)
                ops = [("sort", 1, "desc"), ("insert_column", 0, "n")]
                page, whole = Grid(rows), Grid(small)
                for op in ops:
                    page.apply(op)
                    whole.apply(op)
                out = self.path(label.replace(" ", "_") + ".out.csv")
                answer = host.export([page.record("Data", held_back)], out, "csv", source)
                self.assertTrue(answer["ok"], answer)
                self.assertEqual(read_back(out, "csv"), whole.rows())

    def test_a_cut_sheet_with_an_unreadable_record_fails_instead_of_ending_early(self):
        # Loading fails at a record that is not UTF-8, though it lies past the
        # page's rows; an export asked for the rows past it anyway fails too,
        # rather than writing a file that ends where the count ended.
        source = self.path("bad_record.csv")
        write_csv(source, self.table[:1000])
        with open(source, "ab") as f:
            f.write(b"\xff,x,g0,1.5\n")
        with open(source, "a", newline="") as f:
            csv.writer(f, lineterminator="\n").writerows(self.table[1000:])
        host = Host()
        self.addCleanup(host.close)
        rows, held_back = host.load(source, expect_ok=False)["Data"]
        self.assertEqual(held_back, 500)
        out = self.path("bad_record.out.csv")
        answer = host.export([Grid(rows).record("Data", held_back)], out, "csv", source)
        self.assertTrue(answer["error"].startswith(f"Failed to read the rows after the first 500 from {source}"),
                        answer)
        self.assertFalse(os.path.exists(out))



class WorkbookChangedAfterLoading(unittest.TestCase):
    """An XLSX export rewrites its source workbook, taking from it all the page
    did not send: a source changed since loading fails the export before
    anything is written; a source that is gone gets a new workbook, and the
    answer's notes say so and what it does not keep."""

    def test_a_changed_source_is_not_rewritten_and_a_gone_one_gets_a_new_workbook(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        table = source_table()[:20]
        source = os.path.join(folder.name, "short.xlsx")
        write_xlsx(source, table)
        host = Host()
        self.addCleanup(host.close)
        rows, held_back = host.load(source)["Numbers"]
        self.assertEqual(held_back, 0)
        page = Grid(rows).apply(("edit", 3, 1, "edited"))

        write_xlsx(source, [row[:1] + ["other"] + row[2:] for row in table])
        out = os.path.join(folder.name, "out.xlsx")
        with open(out, "w") as f:
            f.write("earlier\n")
        answer = host.export([page.record("Numbers", held_back)], out, "xlsx", source)
        self.assertEqual(answer.get("error"), f"The file {source} has changed since it was loaded. "
                                              "Load it again to export it as a workbook.")
        with open(out) as f:
            self.assertEqual(f.read(), "earlier\n")

        os.remove(source)
        answer = host.export([page.record("Numbers", held_back)], out, "xlsx", source)
        self.assertTrue(answer["ok"], answer)
        self.assertEqual(read_back(out, "xlsx"), page.rows())
        self.assertEqual(answer["value"], {"notes": [
            f"The source workbook {source} is no longer there, so this file was written as a new workbook from the "
            "grid's values and cell styles: it does not keep the source's merged cells, formulas, charts or the "
            "workbook's own styles."]})


if __name__ == "__main__":
    unittest.main()
