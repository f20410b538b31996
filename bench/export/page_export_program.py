"""The page's export of a long sheet in the real program (see
run_page_export_program.sh): the page calls "read_excel", keeps the sheet's
rows and styles as it does (each row filled out as wide as the widest), and
sends them back as the page does, in pieces ("export_preview_rows") and then
"export_preview_data" with the rows held back, EXPORTS times. Prints
each export's wall time, the program's peak resident memory during it and its
resident memory after it, and the load average.

    page_export_program.py DRIVER_PORT PROGRAM WORKBOOK FORMAT EXPORTS OUT_DIR
"""
import os
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "e2e"))
import webdriver  # noqa: E402
from process_memory import load_average, memory_mb, program_pid, reset_peak  # noqa: E402

port, program, workbook, fmt, exports, out_dir = sys.argv[1:7]
exports = int(exports)
program = os.path.realpath(program)


print("load average before:", load_average())
with webdriver.Session(port, program, request_timeout=900) as page:
    page.wait_for("return document.readyState === 'complete' && !!window.__qv")
    pid = program_pid(program)
    page.script("""
        const fill = (rows, value) => {
          const width = Math.max(0, ...rows.map((r) => r.length));
          return rows.map((r) => r.concat(Array(width - r.length).fill(value)));
        };
        window.__sheets = [];
        const earlierEvent = window.__qv.event;
        window.__qv.event = (name, payload) => {
          const p = typeof payload === 'string' ? JSON.parse(payload) : payload;
          if (name === 'sheet-meta') window.__sheets.push({ name: p.sheet_name, total: p.total_rows, rows: [], styles: [] });
          if (name === 'sheet-chunk') {
            const sheet = window.__sheets[window.__sheets.length - 1];
            for (const row of fill(p.data, null)) sheet.rows.push(row.map((v) => v === null ? '' : String(v)));
            for (const row of fill(p.styles || [], p.fill_style ?? null)) sheet.styles.push(row);
          }
          earlierEvent(name, payload);
        };
        window.__exportArgs = (destination, format, sourcePath) => ({
          sheets: window.__sheets.map((s, i) => ({
            name: s.name, is_active: i === 0, rows: s.rows, cellStyles: s.styles.length ? s.styles : null,
            rowsHeldBack: s.total - s.rows.length, sourceColumns: s.rows[0].map((_, c) => c),
            sourceRows: s.rows.map((_, r) => r), sorts: null })),
          destinationPath: destination, format,
          options: { skipDuplicates: false, skipEmptyRows: true, skipEmptyColumns: false, includeHeader: true,
                     freezeHeader: false, autoSizeColumns: true },
          columnsToInclude: [], sourcePath });
        // Calls the program as the page's bridge does; resolves with [ok, value].
        let nextId = 800000;
        const call = (cmd, argsJson) => new Promise((resolve) => {
          const id = nextId++;
          const earlier = window.__qv.reply;
          window.__qv.reply = (replyId, ok, value) => {
            if (replyId !== id) return earlier(replyId, ok, value);
            window.__qv.reply = earlier;
            resolve([ok, value]);
          };
          window.webkit.messageHandlers.qv.postMessage(`{"id":${id},"cmd":"${cmd}","args":${argsJson}}`);
        });
        // The export as the page sends it (ui/src/exportRun/exportPieces.ts): the rows and
        // styles ahead in pieces of about 4 MiB of text, each answered before the next, then
        // the call naming their export.
        window.__exportInPieces = async (exportId, destination, format, sourcePath) => {
          const args = window.__exportArgs(destination, format, sourcePath);
          let entries = [], length = 0, piece = 0;
          const send = async () => {
            const [ok, value] = await call('export_preview_rows',
              `{"exportId":${exportId},"piece":${piece++},"sheets":${JSON.stringify(entries)}}`);
            entries = [];
            length = 0;
            if (!ok) throw value;
          };
          try {
            for (const [i, sheet] of args.sheets.entries()) {
              const styles = sheet.cellStyles;
              for (let r = 0; r < Math.max(sheet.rows.length, styles ? styles.length : 0); r++) {
                if (length >= (4 << 20)) await send();
                if (!entries.length || entries[entries.length - 1].sheet !== i) {
                  entries.push(styles ? { sheet: i, rows: [], cellStyles: [] } : { sheet: i, rows: [] });
                }
                const entry = entries[entries.length - 1];
                if (r < sheet.rows.length) { entry.rows.push(sheet.rows[r]); length += JSON.stringify(sheet.rows[r]).length + 1; }
                if (styles && r < styles.length) { entry.cellStyles.push(styles[r]); length += JSON.stringify(styles[r]).length + 1; }
              }
            }
            if (entries.length) await send();
          } catch (failure) {
            return [false, failure];
          }
          args.sheets = args.sheets.map((s) => ({ ...s, rows: [], cellStyles: s.cellStyles ? [] : null }));
          return call('export_preview_data', JSON.stringify({ ...args, exportId }));
        };
        return null;""")
    page._request("POST", f"/session/{page.id}/timeouts", {"script": 900000})
    ok, value = page.call("read_excel", {"path": workbook})
    assert ok, value
    summary = page.script("return window.__sheets.map((s) => [s.name, s.total, s.rows.length]);")
    rss, peak = memory_mb(pid)
    print(f"loaded {workbook}: {summary}, program {rss:.0f} MB (peak {peak:.0f} MB while loading)")
    destination = os.path.join(out_dir, "page-export." + fmt)
    first = None
    for n in range(1, exports + 1):
        before, _ = memory_mb(pid)
        reset_peak(pid)
        start = time.monotonic()
        ok, value = page.async_script("""
            const [exportId, destination, format, sourcePath, done] = arguments;
            window.__exportInPieces(exportId, destination, format, sourcePath).then(done);
        """, n, destination, fmt, workbook)
        seconds = time.monotonic() - start
        assert ok, value
        rss, peak = memory_mb(pid)
        first = first or peak
        print(f"page export {n:2}: {seconds:6.2f} s   program peak {peak:6.0f} MB ({peak - before:+5.0f} MB over "
              f"{before:.0f} MB before), {rss:6.0f} MB after   {os.path.getsize(destination)} bytes   "
              f"peak / first peak: {peak / first:.2f}")
    os.remove(destination)
print("load average after:", load_average())
