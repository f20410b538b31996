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
        self.next_id += 1
        self.process.stdin.write(json.dumps({"id": self.next_id, "cmd": command, "args": args}) + "\n")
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
