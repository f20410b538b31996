"""Opens the ODS and DBF fixtures with independent readers and compares cells.

usage: check_odsdbf_readers.py <odsdbf_fixture_files binary> <work folder>

ODS goes through odfpy (cell types, values and texts) and LibreOffice headless
(every sheet converted to CSV); DBF through dbfread (field names, types,
lengths and values).
"""
import csv
import glob
import os
import shutil
import subprocess
import sys

import dbfread
from odf import teletype
from odf.opendocument import load
from odf.table import Table, TableCell, TableRow
from odf.text import P

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def number(text):
    return ("float", text)


def string(text):
    return ("string", text)


# Expected tables: (name, rows of (value type, value or text)).
MIXED_ODS = [
    ("Zahlen & Text", [
        [string("Name"), string("Value"), string("Note")],
        [number(3.0), number(2.5), number(-0.001)],
        [number(12.0), string("1,5"), string("")],
        [string("Björn 日本語 😀"), string("  two  spaces"), string("tab\there")],
        [string("line one\nline two"), string("inf"), string("NaN")],
        [string("<a&b>"), string("1e999"), number(7.0)],
        # CR LF and a lone CR are one line break each.
        [string("a\nb"), string("c\nd"), string("end")],
    ]),
    ("Empty", []),
    ("Dup", [[string("x")]]),
    ("Dup", [[string("y")]]),
]
COLUMNS_ODS = [
    ("Picked", [[string("d"), string("b")], [number(4.0), number(2.0)]]),
    ("Dropped", []),
]
MANY_ODS = [("S%d" % i, [[string("k"), string("v")], [string("row"), number(float(i))]]) for i in range(40)]


def odf_tables(path):
    """Tables as (name, rows), trailing empty rows and cells left out."""
    tables = []
    for table in load(path).spreadsheet.getElementsByType(Table):
        rows = []
        for row in table.getElementsByType(TableRow):
            cells = []
            for cell in row.getElementsByType(TableCell):
                kind = cell.getAttribute("valuetype")
                if kind is None:
                    cells.append(None)
                elif kind == "float":
                    cells.append(("float", float(cell.getAttribute("value"))))
                else:
                    text = "\n".join(teletype.extractText(p) for p in cell.getElementsByType(P))
                    cells.append((kind, text))
            while cells and cells[-1] is None:
                cells.pop()
            rows.append(cells)
        while rows and not rows[-1]:
            rows.pop()
        tables.append((table.getAttribute("name"), rows))
    return tables


def display(value):
    kind, content = value
    if kind == "float":
        return ("%.15g" % content) if content != int(content) else str(int(content))
    return content


def libreoffice_sheets(path, work):
    """Every sheet of the ODS as CSV rows, through LibreOffice, by position."""
    out = os.path.join(work, "lo-" + os.path.basename(path))
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    profile = "file://" + os.path.join(work, "lo-profile")
    # Token 12 = -1: one CSV file per sheet, named <file>-<sheet>.csv.
    subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--norestore",
                    "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1",
                    "--outdir", out, path],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=180)
    return out


def check_ods(path, expected, work):
    name = os.path.basename(path)
    tables = odf_tables(path)
    check([t[0] for t in tables] == [t[0] for t in expected],
          "%s: odfpy table names %r" % (name, [t[0] for t in tables]))
    for (got_name, got_rows), (want_name, want_rows) in zip(tables, expected):
        check(got_rows == want_rows, "%s: odfpy table %s: %r" % (name, want_name, got_rows))

    out = libreoffice_sheets(path, work)
    base = os.path.splitext(name)[0]
    for want_name, want_rows in expected:
        if want_name == "Dup":
            continue  # LibreOffice renames the second of two equal names
        csv_path = os.path.join(out, "%s-%s.csv" % (base, want_name))
        if not os.path.exists(csv_path):
            check(False, "%s: LibreOffice wrote no sheet %s (%r)" % (name, want_name, sorted(os.listdir(out))))
            continue
        with open(csv_path, newline="", encoding="utf-8") as f:
            got = [row for row in csv.reader(f)]
        while got and not any(got[-1]):
            got.pop()
        # LibreOffice's CSV filter drops a TAB inside a cell, also from the
        # documents LibreOffice saves itself (<text:tab/>, as we write it).
        want = [[display(v).replace("\t", "") for v in row] for row in want_rows]
        got = [row[:len(w)] + [c for c in row[len(w):] if c] for row, w in zip(got, want)] + got[len(want):]
        check(got == want, "%s: LibreOffice sheet %s: %r" % (name, want_name, got))
    sheet_files = glob.glob(os.path.join(out, base + "-*.csv"))
    check(len(sheet_files) == len(expected), "%s: LibreOffice sheets %d" % (name, len(sheet_files)))


def check_dbf(path, fields, records):
    name = os.path.basename(path)
    table = dbfread.DBF(path, encoding="utf-8", char_decode_errors="strict")
    got_fields = [(f.name, f.type, f.length) for f in table.fields]
    check(got_fields == fields, "%s: fields %r" % (name, got_fields))
    got = [list(r.values()) for r in table]
    check(got == records, "%s: records %r" % (name, got))
    with open(path, "rb") as f:
        data = f.read()
    check(data[0] == 0x03 and data[29] == 0xF0 and data[-1] == 0x1A, "%s: version, language or end mark" % name)
    count = int.from_bytes(data[4:8], "little")
    check(count == len(records), "%s: record count %d" % (name, count))


def main():
    binary, work = sys.argv[1], sys.argv[2]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    subprocess.run([binary, work], check=True)

    check_ods(os.path.join(work, "mixed.ods"), MIXED_ODS, work)
    check_ods(os.path.join(work, "columns.ods"), COLUMNS_ODS, work)
    check_ods(os.path.join(work, "many.ods"), MANY_ODS, work)

    check_dbf(os.path.join(work, "mixed.dbf"),
              [("Col0", "C", 255), ("Col1", "C", 200), ("Col2", "C", 9), ("Col3", "C", 1), ("Col4", "C", 2)],
              [["h1", "h2", "", "", ""], ["a", "b", "", "", ""], ["c0", "c1", "c2", "", "c4"],
               ["x" * 255, "é" * 100, "日本語", "", "z"], ["é" * 127, "", "", "", ""]])
    check_dbf(os.path.join(work, "columns.dbf"), [("Col0", "C", 2), ("Col1", "C", 2)],
              [["h2", "h0"], ["c", "a"]])

    for failure in failures:
        print("FAIL:", failure)
    print("all ODS and DBF reader checks hold" if not failures else "%d checks failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
