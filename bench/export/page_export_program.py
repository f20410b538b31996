"""The page's export of a long sheet in the real program (see
run_page_export_program.sh): the page calls "read_excel", keeps the sheet's
rows and styles as it does, and sends "export_preview_data" with the rows
held back, EXPORTS times. Prints each export's wall time and the program's
resident memory after it (and its peak), and the load average.

    page_export_program.py DRIVER_PORT PROGRAM WORKBOOK FORMAT EXPORTS OUT_DIR
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
import urllib.request  # noqa: E402
import json  # noqa: E402

import webdriver  # noqa: E402


class Session(webdriver.Session):
    """The tests' client with room for long exports on a busy machine."""

    def _request(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=900) as response:
            answer = json.load(response)
        return answer.get("value", answer) if path != "/session" else answer["value"]

port, program, workbook, fmt, exports, out_dir = sys.argv[1:7]
exports = int(exports)
program = os.path.realpath(program)


def program_pid():
    """The program's own process (the back end runs in it; the web content has a process of its own)."""
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.path.realpath(f"/proc/{entry}/exe") == program:
                    return int(entry)
            except OSError:
                pass
    raise AssertionError("the program is not running")


def memory_mb(pid):
    values = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            key, _, rest = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                values[key] = int(rest.split()[0]) / 1024
    return values["VmRSS"], values["VmHWM"]


# Posts one call as the page's bridge does and waits for its answer.
POST = """
    const [cmd, args, done] = arguments;
    const id = 900000 + Math.floor(Math.random() * 90000);
    const earlier = window.__qv.reply;
    window.__qv.reply = (replyId, ok, value) => {
      if (replyId !== id) return earlier(replyId, ok, value);
      window.__qv.reply = earlier;
      done([ok, value]);
    };
    window.webkit.messageHandlers.qv.postMessage(JSON.stringify({ id, cmd, args }));
"""

print("load average before:", " ".join(open("/proc/loadavg").read().split()[:3]))
with Session(port, program) as page:
    page.wait_for("return document.readyState === 'complete' && !!window.__qv")
    pid = program_pid()
    page.script("""
        window.__sheets = [];
        const earlierEvent = window.__qv.event;
        window.__qv.event = (name, payload) => {
          const p = typeof payload === 'string' ? JSON.parse(payload) : payload;
          if (name === 'sheet-meta') window.__sheets.push({ name: p.sheet_name, total: p.total_rows, rows: [], styles: [] });
          if (name === 'sheet-chunk') {
            const sheet = window.__sheets[window.__sheets.length - 1];
            for (const row of p.data) sheet.rows.push(row.map((v) => v === null ? '' : String(v)));
            for (const row of p.styles || []) sheet.styles.push(row);
          }
          earlierEvent(name, payload);
        };
        return null;""")
    page._request("POST", f"/session/{page.id}/timeouts", {"script": 900000})
    ok, value = page.async_script(POST, "read_excel", {"path": workbook})
    assert ok, value
    summary = page.script("""
        window.__exportArgs = (destination, format) => ({
          sheets: window.__sheets.map((s, i) => ({
            name: s.name, is_active: i === 0, rows: s.rows, cellStyles: s.styles.length ? s.styles : null,
            rowsHeldBack: s.total - s.rows.length, sourceColumns: s.rows[0].map((_, c) => c),
            sourceRows: s.rows.map((_, r) => r), sorts: null })),
          destinationPath: destination, format,
          options: { skipDuplicates: false, skipEmptyRows: true, skipEmptyColumns: false, includeHeader: true,
                     freezeHeader: false, autoSizeColumns: true },
          columnsToInclude: [], sourcePath: arguments[0] });
        return window.__sheets.map((s) => [s.name, s.total, s.rows.length]);""", workbook)
    rss, peak = memory_mb(pid)
    print(f"loaded {workbook}: {summary}, program {rss:.0f} MB (peak {peak:.0f} MB)")
    destination = os.path.join(out_dir, "page-export." + fmt)
    first = first_peak = None
    for n in range(1, exports + 1):
        start = time.monotonic()
        ok, value = page.async_script("""
            const [destination, format, done] = arguments;
            const id = 800000 + Math.floor(Math.random() * 90000);
            const earlier = window.__qv.reply;
            window.__qv.reply = (replyId, ok, value) => {
              if (replyId !== id) return earlier(replyId, ok, value);
              window.__qv.reply = earlier;
              done([ok, value]);
            };
            const args = window.__exportArgs(destination, format);
            window.webkit.messageHandlers.qv.postMessage(JSON.stringify({ id, cmd: 'export_preview_data', args }));
        """, destination, fmt)
        seconds = time.monotonic() - start
        assert ok, value
        rss, peak = memory_mb(pid)
        first, first_peak = first or rss, first_peak or peak
        print(f"page export {n:2}: {seconds:6.2f} s   program {rss:6.0f} MB after, peak {peak:6.0f} MB   "
              f"{os.path.getsize(destination)} bytes   after / first: {rss / first:.2f}")
    os.remove(destination)
print("load average after:", " ".join(open("/proc/loadavg").read().split()[:3]))
