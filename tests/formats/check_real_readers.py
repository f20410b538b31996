"""Opens the exported fixture with independent readers and compares cells.

usage: check_real_readers.py <export_fixture_files binary> <work folder>

CSV, TSV and TXT and the RTF document go through LibreOffice headless (with a
private profile), JSON through json, XML through expat (ElementTree), HTML
through html5lib in strict mode, SQL through sqlite3, the vCards through
vobject; an RTF of three sheets through LibreOffice into ODT, read with odfpy.
"""
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

import html5lib
import openpyxl
import vobject
from odf import teletype
from odf.namespaces import TEXTNS
from odf.opendocument import load as load_odf
from odf.table import Table, TableRow
from odf.text import P

# The rows the fixture keeps with the default options (the all-blank row left out).
PEOPLE_NAME = 'People & <Co> "1"'
PEOPLE = [
    ["Name", "City, Country", "Note"],
    ["Ann \"Q\" O'Neil", "Oslo", "line one\nline two"],
    ["Björn", "Zürich, CH", ""],
    ["日本語", "a<b&c>", "tab\there {x} \\ y"],
    ["Emoji 😀", "", "last"],
]
SECOND_NAME = "Sales Q1-2024"
SECOND = [["Key", "Value"], ["k1", "v1"], ["k1", "v1"]]

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def soffice(args, work):
    profile = "file://" + os.path.join(work, "lo-profile")
    subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--norestore"] + args,
                   check=True, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=180)


def grid_of_xlsx(path):
    sheet = openpyxl.load_workbook(path).active
    rows = []
    for row in sheet.iter_rows(values_only=True):
        rows.append(["" if v is None else str(v) for v in row])
    return rows


def trimmed(rows):
    """Rows without trailing empty cells, and without trailing empty rows."""
    out = []
    for row in rows:
        row = list(row)
        while row and row[-1] == "":
            row.pop()
        out.append(row)
    while out and not out[-1]:
        out.pop()
    return out


def check_delimited(work, name, separator_code):
    # Filter options: separator, text delimiter ("), UTF-8, start at line 1,
    # every column as text so nothing is reinterpreted.
    source = os.path.join(work, name)
    copy = os.path.join(work, "lo-" + name.replace(".", "-") + ".csv")
    shutil.copy(source, copy)
    column_types = "/".join(f"{i}/2" for i in range(1, 4))
    soffice(["--infilter=CSV:%d,34,76,1,%s" % (separator_code, column_types), "--convert-to", "xlsx",
             "--outdir", work, copy], work)
    got = trimmed(grid_of_xlsx(copy[:-4] + ".xlsx"))
    # Two sheets: each followed by one empty record.
    expected = trimmed(PEOPLE + [[]] + SECOND)
    check(got == expected, f"{name} through LibreOffice: {got!r} != {expected!r}")


def check_json(work):
    with open(os.path.join(work, "fixture.json"), encoding="utf-8") as f:
        data = json.load(f)
    check(data == {PEOPLE_NAME: PEOPLE, SECOND_NAME: SECOND}, f"json: {data!r}")


def check_xml(work):
    root = ElementTree.parse(os.path.join(work, "fixture.xml")).getroot()
    sheets = [(s.get("name"), [[c.text or "" for c in r.findall("cell")] for r in s.findall("row")])
              for s in root.findall("sheet")]
    check(sheets == [(PEOPLE_NAME, PEOPLE), (SECOND_NAME, SECOND)], f"xml: {sheets!r}")


def check_html(work):
    with open(os.path.join(work, "fixture.html"), "rb") as f:
        document = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False).parse(f)
    headings = ["".join(h.itertext()) for h in document.iter("h2")]
    check(headings == ["Sheet: " + PEOPLE_NAME, "Sheet: " + SECOND_NAME], f"html headings: {headings!r}")
    tables = []
    for table in document.iter("table"):
        tables.append([["".join(cell.itertext()) for cell in tr if cell.tag in ("td", "th")]
                       for tr in table.iter("tr")])
    check(tables == [PEOPLE, SECOND], f"html tables: {tables!r}")
    header_cells = [cell.tag for cell in next(document.iter("tr"))]
    check(header_cells == ["th", "th", "th"], f"html header cells: {header_cells!r}")
    styled = next(document.iter("th")).get("style")
    check(styled == "font-weight:bold;", f"html header style: {styled!r}")


def check_controls(work):
    """Characters XML forbids are left out, so both documents still parse."""
    root = ElementTree.parse(os.path.join(work, "controls.xml")).getroot()
    sheet = root.find("sheet")
    cells = [c.text or "" for c in sheet.iter("cell")]
    check(sheet.get("name") == "controls" and cells == ["ab", "", "tab\tend"], f"controls.xml: {cells!r}")
    with open(os.path.join(work, "controls.html"), "rb") as f:
        document = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False).parse(f)
    cells = ["".join(c.itertext()) for c in document.iter("th")]
    check(cells == ["ab", "", "tab\tend"], f"controls.html: {cells!r}")


def check_breaks(work):
    """A carriage return inside a cell comes back as written."""
    root = ElementTree.parse(os.path.join(work, "breaks.xml")).getroot()
    cells = [c.text or "" for c in root.iter("cell")]
    check(cells == ["a\r\nb", "c"], f"breaks.xml: {cells!r}")
    # HTML carries a CR only as the reference &#13;, which the standard lets
    # through while noting it; nothing else may be noted.
    parser = html5lib.HTMLParser(namespaceHTMLElements=False)
    with open(os.path.join(work, "breaks.html"), "rb") as f:
        document = parser.parse(f)
    cells = ["".join(c.itertext()) for c in document.iter("th")]
    check(cells == ["a\r\nb", "c"], f"breaks.html: {cells!r}")
    notes = {error[1] for error in parser.errors}
    check(notes == {"illegal-codepoint-for-numeric-entity"}, f"breaks.html parse errors: {parser.errors!r}")


def check_rtf_tables(work):
    """Three sheets through LibreOffice into ODT: a table per sheet, each title a paragraph outside them."""
    source = os.path.join(work, "three.rtf")
    out = os.path.join(work, "rtf-odt")
    soffice(["--convert-to", "odt", "--outdir", out, source], work)
    text = load_odf(os.path.join(out, "three.odt")).text
    # A cell keeps the space the writer puts before \cell.
    tables = [[[teletype.extractText(p).strip() for p in row.getElementsByType(P)] for row in table.getElementsByType(TableRow)]
              for table in text.getElementsByType(Table)]
    expected = [[["h1", "h2"], [name + " a", "b"]] for name in ("One", "Two", "Three")]
    check(tables == expected, f"three.rtf tables through LibreOffice: {tables!r}")
    outside = [teletype.extractText(p) for p in text.childNodes if p.qname in ((TEXTNS, "p"), (TEXTNS, "h"))]
    for name in ("One", "Two", "Three"):
        check("Sheet: " + name in outside, f"three.rtf: title of {name} not a paragraph of its own in {outside!r}")


def check_rtf(work):
    source = os.path.join(work, "fixture.rtf")
    soffice(["--convert-to", "txt:Text (encoded):UTF8", "--outdir", os.path.join(work, "rtf-text"), source], work)
    with open(os.path.join(work, "rtf-text", "fixture.txt"), encoding="utf-8-sig") as f:
        text = f.read()
    lines = [line.strip() for line in text.splitlines()]
    for expected in ["Sheet: " + PEOPLE_NAME, "Sheet: " + SECOND_NAME, "Björn", "Zürich, CH", "日本語",
                     "Emoji 😀", "a<b&c>", "tab\there {x} \\ y", "line one", "line two", "Ann \"Q\" O'Neil"]:
        check(expected in lines, f"rtf through LibreOffice: no line {expected!r} in {lines!r}")


def check_sql(work):
    with open(os.path.join(work, "fixture.sql"), encoding="utf-8") as f:
        script = f.read()
    db = sqlite3.connect(":memory:")
    db.execute("CREATE TABLE People____Co___1_ (a, b, c)")
    db.execute("CREATE TABLE Sales_Q1_2024 (a, b)")
    db.executescript(script)
    people = [list(r) for r in db.execute("SELECT * FROM People____Co___1_ ORDER BY rowid")]
    second = [list(r) for r in db.execute("SELECT * FROM Sales_Q1_2024 ORDER BY rowid")]
    check(people == PEOPLE, f"sql people: {people!r}")
    check(second == SECOND, f"sql second: {second!r}")

    # An empty header row writes no statement and a NUL is left out: every other row loads.
    with open(os.path.join(work, "edges.sql"), encoding="utf-8") as f:
        script = f.read()
    db = sqlite3.connect(":memory:")
    db.execute("CREATE TABLE Edges (a, b)")
    db.executescript(script)
    edges = [list(r) for r in db.execute("SELECT * FROM Edges ORDER BY rowid")]
    check(edges == [["ab", "c"], ["d", "e"]], f"sql edges: {edges!r}")


def check_vcard(work):
    """One card per row, every value whole: a line break or a backslash in a
    cell neither ends its card nor starts another one."""
    with open(os.path.join(work, "fixture.vcf"), encoding="utf-8") as f:
        cards = list(vobject.readComponents(f.read()))
    got = [[card.fn.value] + [note.value.split(": ", 1)[1] for note in card.contents.get("note", [])]
           for card in cards]
    check(got == PEOPLE + SECOND, f"vcard: {got!r}")


def main():
    tool, work = sys.argv[1], sys.argv[2]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    subprocess.run([tool, work], check=True)
    check_delimited(work, "fixture.csv", 44)
    check_delimited(work, "fixture.tsv", 9)
    check_delimited(work, "fixture.txt", 32)
    check_json(work)
    check_xml(work)
    check_controls(work)
    check_html(work)
    check_breaks(work)
    check_rtf(work)
    check_rtf_tables(work)
    check_sql(work)
    check_vcard(work)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
