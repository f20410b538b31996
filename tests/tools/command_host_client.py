"""A client of the command test host (qv-command-host), one call at a time as
the page makes them, and the page's forms of what the loader sends, for the
tests and benchmarks that drive the host as the page does.

    host = Host("build/qv-command-host")
    answer, events = host.call("read_excel", {"path": "a.xlsx"})
"""
import json
import subprocess


def page_text(value):
    """A loaded value as the page sends it."""
    if value is None:
        return ""
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, float):
        return str(int(value)) if value.is_integer() else repr(value)
    return str(value)


def page_rows(data, fill=None):
    """A chunk's rows as the page fills them: each as wide as the widest, with `fill`
    (the loader sends a row only up to its last value, a style row up to its last style
    other than the chunk's fill_style)."""
    width = max((len(row) for row in data), default=0)
    return [row + [fill] * (width - len(row)) for row in data]


# What a piece's text may reach before the next row goes to a new piece, as the page has it
# (ui/src/exportRun/exportPieces.ts).
PIECE_TEXT_LENGTH = 4 << 20


def _json(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


def row_pieces(sheets, piece_text_length=PIECE_TEXT_LENGTH):
    """The JSON texts of the `sheets` of each "export_preview_rows" piece, as the page cuts an
    export's sheets: stretches of rows and style rows of one sheet or more, in order."""
    entries, length = [], 0  # entries: [sheet, row texts, style row texts or None]
    def text():
        return "[" + ",".join(
            f'{{"sheet":{i},"rows":[{",".join(rows)}]' + ("" if styles is None else f',"cellStyles":[{",".join(styles)}]') + "}"
            for i, rows, styles in entries) + "]"
    for index, sheet in enumerate(sheets):
        rows, styles = sheet["rows"], sheet.get("cellStyles")
        for r in range(max(len(rows), len(styles or []))):
            if length >= piece_text_length:
                yield text()
                entries, length = [], 0
            if not entries or entries[-1][0] != index:
                entries.append([index, [], None if styles is None else []])
            for part, texts in ((rows, entries[-1][1]), (styles or [], entries[-1][2])):
                if r < len(part):
                    texts.append(_json(part[r]))
                    length += len(texts[-1]) + 1
    if entries:
        yield text()


def export_preview_data(host, args, export_id, keep_events=True):
    """An export as the page sends it: the sheets' rows ahead in pieces, then "export_preview_data"
    naming their export. (answer, events) of the first refused piece or of the call."""
    piece = 0
    for sheets in row_pieces(args["sheets"]):
        answer, events = host.call_json("export_preview_rows",
                                        f'{{"exportId":{export_id},"piece":{piece},"sheets":{sheets}}}', keep_events)
        if not answer["ok"]:
            return answer, events
        piece += 1
    sheets = [dict(s, rows=[], cellStyles=None if s.get("cellStyles") is None else []) for s in args["sheets"]]
    return host.call("export_preview_data", dict(args, sheets=sheets, exportId=export_id) if piece else
                     dict(args, sheets=sheets), keep_events)


def loaded_first_sheet(host, workbook):
    """The workbook's first sheet as the page holds it after "read_excel": its
    name, rows and their styles."""
    answer, events = host.call("read_excel", {"path": workbook})
    assert answer["ok"], answer
    sheet = {"rows": [], "styles": []}
    for event in events:
        payload = event["payload"]
        if event["event"] == "sheet-meta" and "name" not in sheet:
            sheet["name"] = payload["sheet_name"]
        elif event["event"] == "sheet-chunk" and payload["sheet_name"] == sheet["name"]:
            sheet["rows"].extend([page_text(v) for v in row] for row in page_rows(payload["data"]))
            sheet["styles"].extend(page_rows(payload["styles"] or [], payload.get("fill_style")))
    return sheet


class Host:
    def __init__(self, path):
        self.process = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.next_id = 0

    @property
    def pid(self):
        return self.process.pid

    def call(self, command, args, keep_events=True):
        """Sends one call and reads up to its answer: (answer, events). Without
        `keep_events` the events are passed over unread."""
        return self.call_json(command, json.dumps(args), keep_events)

    def call_json(self, command, args_json, keep_events=True):
        """The same with the arguments given as their JSON text."""
        self.next_id += 1
        self.process.stdin.write(f'{{"id":{self.next_id},"cmd":{json.dumps(command)},"args":{args_json}}}\n')
        self.process.stdin.flush()
        events = []
        for line in self.process.stdout:
            if not keep_events and not line.startswith('{"id"'):
                continue
            message = json.loads(line)
            if message.get("id") == self.next_id:
                return message, events
            if "event" in message:
                events.append(message)
        raise AssertionError("the host ended without answering " + command)

    def close(self, timeout=60):
        self.process.stdin.close()
        self.process.wait(timeout=timeout)
