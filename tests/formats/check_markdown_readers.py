"""Writes cell texts that Markdown would take as markup through both exports
("export_batch_data" from a CSV source, "export_preview_data" from the page's
rows) of the real qv-command-host, renders each file with python-markdown
(tables) and markdown-it (CommonMark with tables), and checks that every
table cell's text comes back exactly.

usage: check_markdown_readers.py <qv-command-host binary>
"""
import csv
import html.parser
import json
import os
import subprocess
import sys
import tempfile
import unittest

import markdown
from markdown_it import MarkdownIt

HOST = sys.argv.pop(1) if len(sys.argv) > 1 else "build/qv-command-host"

OPTIONS = {"skipDuplicates": False, "skipEmptyRows": False, "skipEmptyColumns": False,
           "includeHeader": True, "freezeHeader": False, "autoSizeColumns": False}

# Each text in a cell of its own; line breaks read back as LF.
HOSTILE = [
    "esc\\|pipe",
    "a\\b",
    "ends with \\",
    "\\\\|two backslashes",
    "</td><script>alert(1)</script>",
    "a & b &amp; &lt; &#60; &copy",
    "<http://example.com> <b>bold</b>",
    "*em* _u_ **strong** `code` [link](u) ![image](i)",
    "2*3*4 and snake_case_name",
    "`a|b`",
    "\\*not em\\*",
    "one\ntwo",
    "# not a heading",
    "> not a quote",
    "Zürich 東京",
    "",
]


class Cells(html.parser.HTMLParser):
    """The rows of the rendered tables, each cell as its text; a <br> is a
    line break, and any other element inside a cell is kept as its tag."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows = []
        self.cell = None

    def handle_starttag(self, tag, attrs):
        if tag == "tr":
            self.rows.append([])
        elif tag in ("td", "th"):
            self.cell = ""
        elif self.cell is not None:
            self.cell += "\n" if tag == "br" else "<" + tag + ">"

    def handle_endtag(self, tag):
        if tag in ("td", "th"):
            self.rows[-1].append(self.cell)
            self.cell = None
        elif self.cell is not None:
            self.cell += "</" + tag + ">"

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


def table_cells(rendered):
    parser = Cells()
    parser.feed(rendered)
    return parser.rows


RENDERERS = {
    "python-markdown": lambda text: markdown.markdown(text, extensions=["tables"]),
    "markdown-it": lambda text: MarkdownIt("commonmark").enable("table").render(text),
}


def call_host(command, args):
    request = json.dumps({"id": 1, "cmd": command, "args": args}) + "\n"
    completed = subprocess.run([HOST], input=request, capture_output=True, text=True, timeout=120)
    answers = [json.loads(line) for line in completed.stdout.splitlines()]
    return next(a for a in answers if a.get("id") == 1)


class MarkdownReadsBackExactly(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.header = ["h%d" % i for i in range(len(HOSTILE))]

    def path(self, name):
        return os.path.join(self.folder.name, name)

    def check_cells(self, file):
        with open(file, encoding="utf-8") as f:
            text = f.read()
        for name, render in RENDERERS.items():
            with self.subTest(reader=name):
                rows = table_cells(render(text))
                self.assertEqual(rows, [self.header, HOSTILE])

    def test_batch_export(self):
        source = self.path("hostile.csv")
        with open(source, "w", newline="", encoding="utf-8") as f:
            csv.writer(f).writerows([self.header, HOSTILE])
        out = self.path("batch.md")
        answer = call_host("export_batch_data", {
            "sourcePaths": [source], "destinationPath": out, "format": "md", "columns": [],
            "options": OPTIONS, "totalRows": 0})
        self.assertTrue(answer["ok"], answer)
        self.check_cells(out)

    def test_sheet_export(self):
        out = self.path("sheets.md")
        sheet = {"name": "Hostile", "is_active": True, "rows": [self.header, HOSTILE], "cellStyles": None}
        answer = call_host("export_preview_data", {
            "sheets": [sheet], "destinationPath": out, "format": "markdown", "options": OPTIONS,
            "columnsToInclude": []})
        self.assertTrue(answer["ok"], answer)
        self.check_cells(out)


if __name__ == "__main__":
    unittest.main()
