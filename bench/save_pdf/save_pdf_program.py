"""Peak memory of "save_pdf_file" in the real program (see
run_save_pdf_program.sh): the page makes a file of SIZE_MB and calls the
command with it as its bridge (ui/src/bridge.ts) does in the program (the
bytes posted in pieces ahead of the call's text), then as a JSON
array of numbers in the posted text (as the bridge writes it where the
native side takes no bytes, and as the page sent it before). For each: the file is checked whole, and the program's own peak
resident memory during the call, its memory before, the wall time and the
load average are printed.

    save_pdf_program.py DRIVER_PORT PROGRAM OUT_DIR [SIZE_MB] [FORMS]

FORMS: "pieces,text" (both, the default), "pieces" or "text".
"""
import os
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "export"))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "e2e"))
import webdriver  # noqa: E402
from file_bytes import PAGE_SCRIPT, file_bytes  # noqa: E402
from process_memory import load_average, memory_mb, program_pid, reset_peak  # noqa: E402

port, program, out_dir = sys.argv[1:4]
size_mb = float(sys.argv[4]) if len(sys.argv) > 4 else 20
size = int(size_mb * 1024 * 1024)
forms = (sys.argv[5] if len(sys.argv) > 5 else "pieces,text").split(",")
program = os.path.realpath(program)

CALL = """
const [form, path, done] = arguments;
const id = 870000 + Math.floor(Math.random() * 10000);
const earlier = window.__qv.reply;
window.__qv.reply = (replyId, ok, value) => {
  if (replyId !== id) return earlier(replyId, ok, value);
  window.__qv.reply = earlier;
  done([ok, value]);
};
if (form === 'pieces') {
  // As the page's bridge posts them (ui/src/bridge.ts): pieces of 1 MiB ahead of the call.
  const bytes = window.__bytes;
  for (let start = 0; start === 0 || start < bytes.length; start += 1 << 20) {
    const piece = bytes.subarray(start, start + (1 << 20));
    const characters = [];
    for (let at = 0; at < piece.length; at += 8192) characters.push(String.fromCharCode(...piece.subarray(at, at + 8192)));
    window.webkit.messageHandlers.qv.postMessage({ bytesFor: id, key: 'data', piece: characters.join('') });
  }
  window.webkit.messageHandlers.qv.postMessage(JSON.stringify({ id, cmd: 'save_pdf_file', args: { path } }));
} else {
  window.webkit.messageHandlers.qv.postMessage(window.__text.replace('"id":0,', `"id":${id},`));
}
"""


expected = file_bytes(size)
failed = False
print(f"file {size / 2**20:.1f} MB; load average before: {load_average()}")
with webdriver.Session(port, program, request_timeout=600) as page:
    page.wait_for("return document.readyState === 'complete' && !!window.__qv")
    pid = program_pid(program)
    page.script(PAGE_SCRIPT + "window.__bytes = window.__fileBytes(arguments[0]); return null;", size)
    for form in forms:
        target = os.path.join(out_dir, f"{form}.pdf")
        if form == "text":
            page.script("""window.__text = '{"id":0,"cmd":"save_pdf_file","args":{"path":' +
                           JSON.stringify(arguments[0]) + ',"data":[' + window.__bytes.join(',') + ']}}';
                           return null;""", target)
        time.sleep(1)
        before, _ = memory_mb(pid)
        reset_peak(pid)
        start = time.time()
        answer = page.async_script(CALL, form, target)
        wall = time.time() - start
        _, peak = memory_mb(pid)
        same = os.path.exists(target) and open(target, "rb").read() == expected
        failed |= not (answer == [True, None] and same)
        label = "bytes in pieces ahead of the call" if form == "pieces" else "JSON array in the text"
        print(f"{label}: answer {answer}, file written whole: {same}; program: {before:.0f} MB before, "
              f"peak {peak:.0f} MB, {wall:.2f} s; load average {load_average()}")
        page.script("window.__text = null; return null;")
sys.exit(1 if failed else 0)
