"""Hostile input to the real command router through qv-command-host: a path
holding a NUL in every path argument of every command, messages nested far
past the bound, destinations that are named pipes, and sources that are
named pipes nothing writes to. Each is answered with a clear text (or, for a
pipe read, as an empty file), nothing is written that should not be, and the
host goes on answering the calls after them. A call that never answered
would fail the test by the host's generous timeout."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

HOST = sys.argv.pop(1) if len(sys.argv) > 1 else "build/qv-command-host"
OPTIONS = {"skipDuplicates": False, "skipEmptyRows": True, "skipEmptyColumns": False, "includeHeader": True,
           "freezeHeader": False, "autoSizeColumns": True}
TOO_DEEP = "the call nests arrays and objects more than 256 levels deep"


def run_host(lines):
    completed = subprocess.run([HOST], input="".join(line + "\n" for line in lines), capture_output=True,
                               text=True, timeout=120)
    answers = {}
    for line in completed.stdout.splitlines():
        answer = json.loads(line)
        if "id" in answer:
            answers.setdefault(json.dumps(answer["id"]), []).append(answer)
    return completed.returncode, answers


def preview_args(destination, source=None):
    args = {"sheets": [{"name": "S", "is_active": True, "rows": [["h"], ["1"]]}], "destinationPath": destination,
            "format": "csv", "options": OPTIONS, "columnsToInclude": []}
    if source is not None:
        args["sourcePath"] = source
    return args


def batch_args(sources, destination):
    return {"sourcePaths": sources, "destinationPath": destination, "format": "csv", "columns": [],
            "options": OPTIONS, "totalRows": 1, "cellStyles": []}


class HostileInput(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.root = self.folder.name
        os.makedirs(os.path.join(self.root, "in", "sub"))
        self.csv = os.path.join(self.root, "in", "a.csv")
        with open(self.csv, "w") as f:
            f.write("h\n1\n")

    def files_under_root(self):
        return sorted(os.path.relpath(os.path.join(d, n), self.root)
                      for d, _, names in os.walk(self.root) for n in names)

    def test_a_path_holding_a_nul_is_refused_in_every_command(self):
        # The folder walk once listed "in" again for every sub-folder, without end.
        nul = os.path.join(self.root, "in") + "\u0000x"
        out = os.path.join(self.root, "in", "out.csv") + "\u0000.txt"
        cases = [
            ("read_excel", {"path": nul}, "path"),
            ("scan_directory", {"path": nul}, "path"),
            ("save_pdf_file", {"path": out, "data": [37]}, "path"),
            ("export_preview_data", preview_args(out), "destinationPath"),
            ("export_preview_data", preview_args(os.path.join(self.root, "p.csv"), nul), "sourcePath"),
            ("export_batch_data", batch_args([self.csv, nul], os.path.join(self.root, "b.csv")), "sourcePaths"),
            ("export_batch_data", batch_args([self.csv], out), "destinationPath"),
            ("export_excel", {"data": [["a"]], "path": out}, "path"),
        ]
        requests = [json.dumps({"id": i, "cmd": cmd, "args": args}) for i, (cmd, args, _) in enumerate(cases)]
        requests.append(json.dumps({"id": "after", "cmd": "scan_directory", "args": {"path": self.root}}))
        code, answers = run_host(requests)
        self.assertEqual(code, 0)
        for i, (cmd, args, key) in enumerate(cases):
            value = args[key][-1] if isinstance(args[key], list) else args[key]
            self.assertEqual(answers[str(i)], [{"id": i, "ok": False, "error":
                f"invalid args `{key}` for command `{cmd}`: invalid value: string {json.dumps(value)}, "
                "expected a path without NUL characters"}], cmd)
        self.assertEqual(answers['"after"'][0]["value"], [self.csv])
        self.assertEqual(self.files_under_root(), ["in/a.csv"])

    def test_messages_nested_past_the_bound_are_answered_and_the_host_goes_on(self):
        deep_arrays = "[" * 300000 + "]" * 300000
        deep_objects = '{"a":' * 60000 + "1" + "}" * 60000
        lines = [
            '{"id":1,"cmd":"scan_directory","args":{"path":' + json.dumps(self.root) + ',"x":' + deep_arrays + "}}",
            '{"id":2,"cmd":"export_batch_data","args":{"cellStyles":[[' + deep_objects + "]]}}",
            '{"cmd":"scan_directory","id":' + "[" * 100000 + "]" * 100000 + "}",
            json.dumps({"id": 4, "cmd": "scan_directory", "args": {"path": self.root}}),
        ]
        code, answers = run_host(lines)
        self.assertEqual(code, 0)
        self.assertEqual(answers["1"], [{"id": 1, "ok": False, "error": TOO_DEEP}])
        self.assertEqual(answers["2"], [{"id": 2, "ok": False, "error": TOO_DEEP}])
        # The id itself keeps what lies within the bound, null past it.
        deep_id = [a for key, listed in answers.items() if key not in ("1", "2", "4") for a in listed]
        self.assertEqual([(a["ok"], a["error"]) for a in deep_id], [(False, TOO_DEEP)])
        self.assertEqual(answers["4"], [{"id": 4, "ok": True, "value": [self.csv]}])

    def test_a_lone_surrogate_reads_as_the_replacement_character_and_every_call_is_answered(self):
        # JSON.stringify writes a lone surrogate as an escape such as "\ud83d",
        # which a strict parser refuses: such calls once went unanswered.
        odd = os.path.join(self.root, "in", "odd\ufffd")
        os.makedirs(odd)
        odd_csv = os.path.join(odd, "t.csv")
        with open(odd_csv, "w") as f:
            f.write("h\n")
        out = os.path.join(self.root, "out.csv")
        export = preview_args(out)
        export["sheets"][0]["rows"] = [["h\ud83d"], ["\udc00x"]]
        lines = [
            json.dumps({"id": 1, "cmd": "scan_directory", "args": {"path": os.path.join(self.root, "in", "odd\ud83d")}}),
            json.dumps({"id": 2, "cmd": "export_preview_data", "args": export}),
            # Not JSON after its id: answered by that id.
            '{"id":3,"cmd":"scan_directory","args":{"path":"\\x"}}',
            json.dumps({"id": 4, "cmd": "scan_directory", "args": {"path": odd}}),
        ]
        code, answers = run_host(lines)
        self.assertEqual(code, 0)
        self.assertEqual(answers["1"], [{"id": 1, "ok": True, "value": [odd_csv]}])
        self.assertEqual(answers["2"], [{"id": 2, "ok": True, "value": None}])
        with open(out, "rb") as f:
            self.assertEqual(f.read(), "h\ufffd\n\ufffdx\n".encode())
        self.assertEqual(answers["3"], [{"id": 3, "ok": False,
                                         "error": "the call could not be read: its message is not valid JSON"}])
        self.assertEqual(answers["4"], [{"id": 4, "ok": True, "value": [odd_csv]}])

    def test_a_named_pipe_as_destination_is_refused_at_once(self):
        pipe = os.path.join(self.root, "pipe.out")
        os.mkfifo(pipe)
        cases = [
            ("save_pdf_file", {"path": pipe, "data": [37, 80, 68, 70]}),
            ("export_preview_data", preview_args(pipe)),
            ("export_preview_data", dict(preview_args(pipe), format="xlsx")),
            ("export_batch_data", batch_args([self.csv], pipe)),
            ("export_batch_data", dict(batch_args([self.csv], pipe), format="parquet")),
            ("export_excel", {"data": [["a"]], "path": pipe}),
        ]
        requests = [json.dumps({"id": i, "cmd": cmd, "args": args}) for i, (cmd, args) in enumerate(cases)]
        code, answers = run_host(requests)
        self.assertEqual(code, 0)
        refusal = f"Cannot write to {pipe}: it is a named pipe, not a regular file"
        for i, (cmd, _) in enumerate(cases):
            self.assertEqual(answers[str(i)], [{"id": i, "ok": False, "error": refusal}], cmd)
        self.assertTrue(os.path.exists(pipe) and not os.path.isfile(pipe))
        self.assertEqual(self.files_under_root(), ["in/a.csv", "pipe.out"])

    def test_a_named_pipe_that_nothing_writes_to_reads_as_empty_at_once(self):
        # Opening a pipe for reading used to wait for a writer, holding the
        # worker and leaving the load or export unanswered for good.
        text_pipe = os.path.join(self.root, "in", "pipe.csv")
        workbook_pipe = os.path.join(self.root, "in", "pipe.xlsx")
        os.mkfifo(text_pipe)
        os.mkfifo(workbook_pipe)
        out = os.path.join(self.root, "b.csv")
        code, answers = run_host([
            json.dumps({"id": 1, "cmd": "read_excel", "args": {"path": text_pipe}}),
            json.dumps({"id": 2, "cmd": "read_excel", "args": {"path": workbook_pipe}}),
            json.dumps({"id": 3, "cmd": "export_batch_data", "args": batch_args([text_pipe, self.csv], out)}),
            json.dumps({"id": 4, "cmd": "scan_directory", "args": {"path": self.root}}),
        ])
        self.assertEqual(code, 0)
        self.assertEqual(answers["1"], [{"id": 1, "ok": True, "value": None}])
        self.assertFalse(answers["2"][0]["ok"])
        self.assertEqual(answers["3"], [{"id": 3, "ok": True, "value": None}])
        with open(out) as f:
            self.assertEqual(f.read().splitlines(), ["h", "1"])
        self.assertEqual(answers["4"][0]["value"], [self.csv])


if __name__ == "__main__":
    unittest.main()
