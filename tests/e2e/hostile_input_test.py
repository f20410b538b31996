"""Hostile page calls in the real program: paths holding a NUL, messages nested
far past the bound, writes that would leave the file-system scope through
"..", a dangling link or a link met after a missing folder, destinations
that are named pipes, and rows sent ahead of an export out of order or by a
page that is gone. Each is answered (or, without a usable id, dropped) and
the program goes on answering. A call left unanswered fails by WebDriver's
timeout. Run by page_bridge_test.sh, which sets up the home folder.

    hostile_input_test.py DRIVER_PORT PROGRAM WORK_DIR
"""
import json
import os
import sys

from webdriver import Session

port, program, work = sys.argv[1], sys.argv[2], sys.argv[3]
home = os.path.join(work, "home")
outside = os.path.join(work, "outside")
data = os.path.join(home, "data")
table = os.path.join(data, "table.csv")
failures = []
TOO_DEEP = "the call nests arrays and objects more than 256 levels deep"
OPTIONS = {"skipDuplicates": False, "skipEmptyRows": True, "skipEmptyColumns": False, "includeHeader": True,
           "freezeHeader": False, "autoSizeColumns": True}


def check(name, condition, detail=""):
    print(("ok   " if condition else "FAIL ") + name + ("" if condition else f": {detail}"))
    if not condition:
        failures.append(name)


os.symlink(outside, os.path.join(home, "link-out"))
os.symlink(os.path.join(outside, "target.txt"), os.path.join(home, "dangling"))
pipe = os.path.join(home, "pipe.pdf")
os.mkfifo(pipe)


def still_answers(page, after):
    answer = page.call("scan_directory", {"path": data})
    check(f"the program answers after {after}", answer == (True, [table]), f"got {answer}")


def raw_call(page, text_script, call_id):
    """Posts a message whose JSON text the page script builds, and returns the
    answer of call `call_id` as (ok, value)."""
    return tuple(page.async_script("""
        const [id, done] = arguments;
        const earlier = window.__qv.reply;
        window.__qv.reply = (replyId, ok, value) => {
          if (replyId !== id) return earlier(replyId, ok, value);
          window.__qv.reply = earlier;
          done([ok, value]);
        };
        window.webkit.messageHandlers.qv.postMessage(""" + text_script + ");", call_id))


with Session(port, program) as page:
    page.wait_for("return document.readyState === 'complete' && !!window.__qv")

    # A NUL in a path: the folder walk once never ended on one.
    nul_path = data + "\u0000x"
    answer = page.call("scan_directory", {"path": nul_path})
    check("scan_directory refuses a NUL path", answer[0] is False and "expected a path without NUL characters" in answer[1],
          f"got {answer}")
    answer = page.call("save_pdf_file", {"path": os.path.join(home, "a.pdf\u0000.txt"), "data": [37]})
    check("save_pdf_file refuses a NUL path", answer[0] is False and "NUL" in answer[1], f"got {answer}")
    answer = page.call("plugin:fs|write_text_file", {"path": os.path.join(home, "log.txt\u0000x"), "contents": "x"})
    check("write_text_file refuses a NUL path", answer[0] is False and "NUL" in answer[1], f"got {answer}")
    check("nothing written for a NUL path", not os.path.exists(os.path.join(home, "a.pdf"))
          and not os.path.exists(os.path.join(home, "log.txt")))
    still_answers(page, "NUL paths")

    # Deep nesting: answered with a clear text, then the next call as ever.
    answer = raw_call(page, """'{"id":' + id + ',"cmd":"scan_directory","args":{"path":"/","x":' +
                               '['.repeat(300000) + ']'.repeat(300000) + '}}'""", 910001)
    check("300,000 nested arrays answered", answer == (False, TOO_DEEP), f"got {answer}")
    answer = raw_call(page, """'{"id":' + id + ',"cmd":"plugin:fs|write_text_file","args":{"contents":' +
                               '{"a":'.repeat(60000) + '1' + '}'.repeat(60000) + '}}'""", 910002)
    check("60,000 nested objects answered", answer == (False, TOO_DEEP), f"got {answer}")
    page.script("""window.webkit.messageHandlers.qv.postMessage(
        '{"cmd":"scan_directory","id":' + '['.repeat(100000) + ']'.repeat(100000) + '}'); return null;""")
    still_answers(page, "deep messages")

    # The file-system scope: nothing leaves it, a plain write stays possible.
    refused = [
        (".. past a missing folder, then a link to outside", os.path.join(home, "nonexist", "..", "link-out", "weak.txt")),
        ("a dangling link to a file outside", os.path.join(home, "dangling")),
        ("a dangling link met after a missing folder", os.path.join(home, "nonexist", "..", "dangling")),
        ("a link to outside", os.path.join(home, "link-out", "x.txt")),
    ]
    for name, path in refused:
        answer = page.call("plugin:fs|write_text_file", {"path": path, "contents": "weak"})
        check(f"write refused: {name}", answer[0] is False and answer[1].startswith("forbidden path"), f"got {answer}")
    check("nothing written outside the scope", os.listdir(outside) == [], f"found {os.listdir(outside)}")
    plain = os.path.join(home, "Desktop", "log.txt")
    answer = page.call("plugin:fs|write_text_file", {"path": plain, "contents": "hello\n"})
    check("a plain write inside the scope works", answer == (True, None) and open(plain).read() == "hello\n",
          f"got {answer}")

    # A named pipe with no reader as destination: "save_pdf_file" runs on the
    # thread that delivers every page call, so a wait there froze the window.
    refusal = f"Cannot write to {pipe}: it is a named pipe, not a regular file"
    answer = page.call("save_pdf_file", {"path": pipe, "data": [37, 80, 68, 70]})
    check("save_pdf_file to a pipe refused", answer == (False, refusal), f"got {answer}")
    answer = page.call("export_preview_data", {"sheets": [{"name": "S", "is_active": True, "rows": [["h"], ["1"]]}],
                                               "destinationPath": pipe, "format": "csv", "options": OPTIONS,
                                               "columnsToInclude": []})
    check("an export to a pipe refused", answer == (False, refusal), f"got {answer}")
    answer = page.call("plugin:fs|write_text_file", {"path": pipe, "contents": "x"})
    check("write_text_file to a pipe refused", answer == (False, refusal), f"got {answer}")
    still_answers(page, "pipes as destinations")

    # Rows sent ahead of an export: taken by the export call that names them, refused out of
    # order, and gone with the page that sent them.
    def piece(export_id, number, sheets):
        return page.call("export_preview_rows", {"exportId": export_id, "piece": number, "sheets": sheets})

    def export(export_id, destination):
        return page.call("export_preview_data", {
            "sheets": [{"name": "S", "is_active": True, "rows": []}], "destinationPath": destination, "format": "csv",
            "options": OPTIONS, "columnsToInclude": [], "exportId": export_id})

    staged_csv = os.path.join(home, "Desktop", "staged.csv")
    answers = [piece(70, 0, [{"sheet": 0, "rows": [["h"], ["1"]]}]), piece(70, 1, [{"sheet": 0, "rows": [["2"]]}]),
               export(70, staged_csv)]
    check("an export of staged rows writes them", answers == [(True, None)] * 3 and
          open(staged_csv).read() == "h\n1\n2\n", f"got {answers}")
    answer = piece(71, 1, [{"sheet": 0, "rows": [["h"]]}])
    check("a piece before its export refused", answer == (False, "No rows are staged for export 71: its pieces begin "
                                                          "with piece 0, not 1"), f"got {answer}")
    answer = piece(72, 0, [{"sheet": 10 ** 15, "rows": [["h"]]}])
    check("a sheet position far past the others staged", answer == (True, None), f"got {answer}")
    check("a piece for a sheet the export lacks fails the export", export(72, staged_csv) == (
        False, f"Rows were staged for sheet {10 ** 15} of export 72, but the export has 1 sheets"))
    answer = piece(73, 0, [{"sheet": 0, "rows": [["h"]]}])
    check("a piece staged before the page reloads", answer == (True, None), f"got {answer}")
    page.reload()
    answer = export(73, staged_csv)
    check("a reloaded page's staged rows are gone", answer == (False, "No rows are staged for export 73"),
          f"got {answer}")
    still_answers(page, "rows sent ahead")

    # A lone UTF-16 surrogate, as JSON.stringify writes it ("\ud83d"), reads as
    # U+FFFD in a path, a cell and a text file's content; such calls once
    # went unanswered.
    odd = os.path.join(home, "odd\ufffd")
    os.makedirs(odd)
    odd_table = os.path.join(odd, "t.csv")
    with open(odd_table, "w") as f:
        f.write("h\n")

    def call_with_lone_surrogate(command, args_script, call_id):
        return raw_call(page, """'{"id":' + id + ',"cmd":"%s","args":' + JSON.stringify(%s) + '}'""" % (
            command, args_script), call_id)

    answer = call_with_lone_surrogate("scan_directory", '{path: %s + "\\ud83d"}' % json.dumps(
        os.path.join(home, "odd")), 910011)
    check("a path with a lone surrogate is read as U+FFFD", answer == (True, [odd_table]), f"got {answer}")
    odd_csv = os.path.join(home, "Desktop", "odd.csv")
    answer = call_with_lone_surrogate("export_preview_data", """{sheets: [{name: "S", is_active: true,
        rows: [["h"], ["x\\ud83d"]]}], destinationPath: %s, format: "csv", options: %s, columnsToInclude: []}""" % (
        json.dumps(odd_csv), json.dumps(OPTIONS)), 910012)
    check("a cell with a lone surrogate is exported as U+FFFD", answer == (True, None) and
          open(odd_csv, "rb").read() == b"h\nx\xef\xbf\xbd\n", f"got {answer}")
    odd_text = os.path.join(home, "Desktop", "odd.txt")
    answer = call_with_lone_surrogate("plugin:fs|write_text_file", '{path: %s, contents: "a\\udc00b"}' % json.dumps(
        odd_text), 910013)
    check("text with a lone surrogate is written as U+FFFD", answer == (True, None) and
          open(odd_text, "rb").read() == b"a\xef\xbf\xbdb", f"got {answer}")
    answer = raw_call(page, """'{"id":' + id + ',"cmd":"scan_directory","args":{"path":"\\\\x"}}'""", 910014)
    check("a message that is no JSON after its id is answered", answer == (
        False, "the call could not be read: its message is not valid JSON"), f"got {answer}")
    still_answers(page, "lone surrogates")

    # A trailing slash names a folder: the file before it is not written instead.
    slashed = os.path.join(home, "Desktop", "ts.txt") + "/"
    answer = page.call("plugin:fs|write_text_file", {"path": slashed, "contents": "x"})
    check("a file path ending in a slash refused", answer == (
        False, f"Cannot write to {slashed}: the path of a file cannot end in a slash"), f"got {answer}")
    check("nothing written for a path ending in a slash", not os.path.exists(slashed[:-1]))

    # Every call with an id is answered, also one without a command name: the page's
    # promise for it would wait for ever.
    no_command = "the call names no command: its \"cmd\" is missing or not a text"
    for number, (name, cmd) in enumerate([("no cmd", ""), ("cmd a number", ',"cmd":4711'),
                                          ("cmd null", ',"cmd":null'), ("cmd an array", ',"cmd":["save_pdf_file"]'),
                                          ("cmd an object", ',"cmd":{}')]):
        answer = raw_call(page, """'{"id":' + id + '%s,"args":{}}'""" % cmd, 910020 + number)
        check(f"a call with {name} is answered", answer == (False, no_command), f"got {answer}")
    still_answers(page, "calls without a command name")

    # Bytes posted in pieces ahead of their call, as the page's bridge does in the program:
    # written whole; a piece that is no bytes spoils the call; pieces of another call are
    # not taken; what the bridge never posts is passed over.
    def call_with_pieces(args, pieces_script, call_id):
        return tuple(page.async_script("""
            const [args, piecesScript, id, done] = arguments;
            const earlier = window.__qv.reply;
            window.__qv.reply = (replyId, ok, value) => {
              if (replyId !== id) return earlier(replyId, ok, value);
              window.__qv.reply = earlier;
              done([ok, value]);
            };
            const post = (message) => window.webkit.messageHandlers.qv.postMessage(message);
            new Function('id', 'post', piecesScript)(id, post);
            post(JSON.stringify({ id, cmd: 'save_pdf_file', args }));
        """, args, pieces_script, call_id))

    pieces_pdf = os.path.join(home, "Desktop", "pieces.pdf")
    expected = bytes((i * 7919) % 256 for i in range(3 << 20))
    answer = call_with_pieces({"path": pieces_pdf}, """
        const bytes = Uint8Array.from({ length: 3 << 20 }, (_, i) => (i * 7919) % 256);
        for (let start = 0; start < bytes.length; start += 1 << 20) {
          let text = '';
          for (const byte of bytes.subarray(start, start + (1 << 20))) text += String.fromCharCode(byte);
          post({ bytesFor: id, key: 'data', piece: text });
        }""", 910030)
    check("bytes posted in pieces are written whole", answer == (True, None) and
          open(pieces_pdf, "rb").read() == expected, f"got {answer}")
    answer = call_with_pieces({"path": pieces_pdf}, """
        post({ bytesFor: id, key: 'data', piece: 'ab' });
        post({ bytesFor: id, key: 'data', piece: 'c\u0100d' });
        post({ bytesFor: id, key: 'data', piece: 'ef' });""", 910031)
    check("a piece with a character past U+00FF spoils the call", answer == (False, "malformed call"), f"got {answer}")
    answer = call_with_pieces({"path": pieces_pdf}, "post({ bytesFor: id + 1, key: 'data', piece: 'x' });", 910032)
    check("pieces of another call are not taken", answer == (
        False, "invalid args `data` for command `save_pdf_file`: command save_pdf_file missing required key data"),
        f"got {answer}")
    answer = call_with_pieces({"path": pieces_pdf + "\u0000x"}, "post({ bytesFor: id, key: 'data', piece: 'x' });",
                              910033)
    check("a NUL path refused with bytes in pieces", answer[0] is False and "NUL" in answer[1], f"got {answer}")
    answer = call_with_pieces({"path": pieces_pdf}, """
        for (const odd of [{ bytesFor: '1', key: 'data', piece: 'x' }, { bytesFor: id, key: 5, piece: 'x' },
                           { bytesFor: id, key: 'data', piece: [1] }, [id, 'data', 'x'], 5, null, { call: 1 }])
          post(odd);""", 910034)
    check("what the bridge never posts is passed over", answer == (
        False, "invalid args `data` for command `save_pdf_file`: command save_pdf_file missing required key data"),
        f"got {answer}")
    check("the file stays as it was", open(pieces_pdf, "rb").read() == expected)
    still_answers(page, "bytes posted in pieces")

sys.exit(1 if failures else 0)
