"""Runs the real qv-command-host and checks its JSON-lines protocol: every
request answered exactly once, events of a call before its reply, bad lines
answered and skipped, unknown commands named, and a clean exit at the end of
input once the running calls are done."""
import json
import os
import random
import subprocess
import sys
import tempfile
import unittest

HOST = sys.argv.pop(1) if len(sys.argv) > 1 else "build/qv-command-host"


def run_host(lines):
    completed = subprocess.run([HOST], input="".join(line + "\n" for line in lines), capture_output=True,
                               text=True, timeout=60)
    return completed.returncode, [json.loads(line) for line in completed.stdout.splitlines()]


def replies(output):
    return [line for line in output if "id" in line]


class CommandHostProtocol(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        root = self.folder.name
        os.makedirs(os.path.join(root, "in", "sub"))
        for name in ("a.csv", "sub/b.xlsx", "c.txt"):
            with open(os.path.join(root, "in", name), "w") as f:
                f.write("h1,h2\n1,x\n")
        self.root = root

    def test_every_request_answered_once_with_events_first(self):
        csv_path = os.path.join(self.root, "in", "a.csv")
        pdf_path = os.path.join(self.root, "out", "deep", "doc.pdf")
        requests = [
            {"id": 1, "cmd": "scan_directory", "args": {"path": os.path.join(self.root, "in")}},
            {"id": 2, "cmd": "read_excel", "args": {"path": csv_path}},
            {"id": 3, "cmd": "save_pdf_file", "args": {"path": pdf_path, "data": [37, 80, 68, 70]}},
            {"id": 4, "cmd": "read_exce", "args": {}},
            {"id": 5, "cmd": "read_excel", "args": {}},
            {"id": "six", "cmd": "export_batch_data", "args": {"sourcePaths": 1}},
            {"id": 7, "cmd": "scan_directory"},
        ]
        # Lines read as they are parsed: one cut short and one with more after its
        # value fail whole, and the next line is read from its start.
        lines = [json.dumps(r) for r in requests] + [
            "not json", "", "[1,2]", '{"cmd":"read_excel"}', '{"id":9}',
            '{"id": 10, "cmd": "scan_directory", "args": {"path": ', '{"id": 11} {"id": 12}',
            json.dumps({"id": 13, "cmd": "read_exce", "args": {}}) + "\r"]
        code, output = run_host(lines)
        self.assertEqual(code, 0)

        answers = replies(output)
        by_id = {}
        for answer in answers:
            by_id.setdefault(json.dumps(answer["id"]), []).append(answer)
        for request in requests:
            self.assertEqual(len(by_id.get(json.dumps(request["id"]), [])), 1, request)

        self.assertEqual(by_id["1"][0], {"id": 1, "ok": True,
                                         "value": sorted(by_id["1"][0]["value"])})
        self.assertEqual(sorted(by_id["1"][0]["value"]),
                         sorted([os.path.join(self.root, "in", "a.csv"),
                                 os.path.join(self.root, "in", "sub", "b.xlsx")]))
        self.assertEqual(by_id["3"][0], {"id": 3, "ok": True, "value": None})
        with open(pdf_path, "rb") as f:
            self.assertEqual(f.read(), b"%PDF")
        self.assertEqual(by_id["4"][0], {"id": 4, "ok": False, "error": "Command read_exce not found"})
        self.assertEqual(by_id["5"][0]["error"],
                         "invalid args `path` for command `read_excel`: command read_excel missing required key path")
        self.assertEqual(by_id['"six"'][0]["error"],
                         "invalid args `sourcePaths` for command `export_batch_data`: invalid type: integer `1`, "
                         "expected a sequence")
        self.assertFalse(by_id["7"][0]["ok"])

        # Lines that are no request: an error each, with the id when there was one.
        self.assertEqual([a["id"] for a in by_id["null"]], [None, None, None])
        unreadable = "the call could not be read: its message is not valid JSON"
        self.assertEqual(by_id["10"], [{"id": 10, "ok": False, "error": unreadable}])
        self.assertEqual(by_id["11"], [{"id": 11, "ok": False, "error": unreadable}])
        self.assertEqual(by_id["13"][0], {"id": 13, "ok": False, "error": "Command read_exce not found"})
        self.assertEqual(len(by_id["9"]), 1)
        self.assertFalse(by_id["9"][0]["ok"])

        # The loading worker's events for the file all come before its reply.
        reply_at = output.index(by_id["2"][0])
        for position, line in enumerate(output):
            if "event" in line and isinstance(line["payload"], dict) and line["payload"].get("file_path") == csv_path:
                self.assertLess(position, reply_at, line)

    def test_a_20_mb_file_is_written_whole(self):
        # As the page's bridge writes the call: the command's name, then a JSON array of numbers.
        data = random.Random(45).randbytes(20 * 2**20)
        target = os.path.join(self.root, "out", "big.pdf")
        line = ('{"id":1,"cmd":"save_pdf_file","args":{"path":' + json.dumps(target) + ',"data":[' +
                ",".join(map(str, data)) + "]}}")
        code, output = run_host([line, json.dumps({"id": 2, "args": {}}),
                                 json.dumps({"id": 3, "cmd": None}), json.dumps({"id": 4, "cmd": ["save_pdf_file"]})])
        self.assertEqual(code, 0)
        self.assertEqual(output[0], {"id": 1, "ok": True, "value": None})
        with open(target, "rb") as written:
            self.assertTrue(written.read() == data)
        # Calls with an id and no command name are answered too.
        no_command = "the call names no command: its \"cmd\" is missing or not a text"
        self.assertEqual(output[1:], [{"id": i, "ok": False, "error": no_command} for i in (2, 3, 4)])

    def test_many_overlapping_calls_all_finish_before_exit(self):
        requests = [json.dumps({"id": i, "cmd": "scan_directory", "args": {"path": self.root}}) for i in range(200)]
        code, output = run_host(requests)
        self.assertEqual(code, 0)
        self.assertEqual(sorted(a["id"] for a in replies(output)), list(range(200)))
        self.assertTrue(all(a["ok"] and len(a["value"]) == 2 for a in replies(output)))

    def test_empty_input_exits_at_once(self):
        self.assertEqual(run_host([]), (0, []))


if __name__ == "__main__":
    unittest.main()
