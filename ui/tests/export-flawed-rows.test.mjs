// CSV files whose flaw lies past the 500 rows the page is sent (a record with fewer fields at
// line 1501, bytes that are not UTF-8 at line 1201), queued between two good files, against
// the real back end: loading reports the flaw and the queue shows it; the export run leaves
// the flawed files out with the reader's text, writes every other file, in CSV and in XLSX,
// and the summary and the session log say so. A run that still stops at a failure (a long
// file changed since it was loaded) says which files it had written.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { appendFileSync, existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { SYSTEM_PYTHON, freshDir, writeCsv } from './fixtures.mjs';
import { startSession } from './harness.mjs';
import { queueRows } from './shell-steps.mjs';
import { exportSucceeded, toExport, toPreview } from './preview-steps.mjs';

/** `rows` data lines after a header; `flaw(line)` may replace the text of a line (counted from 1). */
function writeLongCsv(path, rows, flaw) {
  const lines = [Buffer.from('id,name,amount\n')];
  for (let i = 1; i <= rows; i++) lines.push(flaw(i + 1) ?? Buffer.from(`${i},n${i},${i * 1.5}\n`));
  writeFileSync(path, Buffer.concat(lines));
  return path;
}

function xlsxRows(path) {
  const script = 'import json, sys, openpyxl\nws = openpyxl.load_workbook(sys.argv[1]).active\nprint(json.dumps([list(r) for r in ws.iter_rows(values_only=True)]))';
  return JSON.parse(execFileSync(SYSTEM_PYTHON, ['-c', script, path], { encoding: 'utf8' }));
}

async function sessionLog(s) {
  await s.page.getByRole('button', { name: /^View Logs/ }).click();
  const dialog = s.page.getByRole('dialog', { name: 'Session Activity Logs' });
  const text = await dialog.innerText();
  await dialog.getByRole('button', { name: 'Close' }).click();
  return text;
}

describe('CSV files flawed past their first 500 rows, between good files', () => {
  let s;
  let files;
  let desktop;
  before(async () => {
    const dir = freshDir('qv-flawed-');
    files = {
      first: writeCsv(join(dir, 'first.csv'), [['Name', 'Age'], ['Zoe', '30']]),
      ragged: writeLongCsv(join(dir, 'ragged.csv'), 1999, (line) => (line === 1501 ? Buffer.from('1500,short\n') : null)),
      notUtf8: writeLongCsv(join(dir, 'latin.csv'), 1999, (line) => (line === 1201 ? Buffer.from([0x31, 0x2c, 0xff, 0x2c, 0x32, 0x0a]) : null)),
      last: writeCsv(join(dir, 'last.csv'), [['City', 'Pop'], ['Oslo', '700'], ['Rome', '2800']]),
      long: writeLongCsv(join(dir, 'long.csv'), 1999, () => null),
    };
    desktop = freshDir('qv-flawed-desktop-');
    s = await startSession({ viewport: { width: 1100, height: 700 }, desktopDir: desktop });
    s.answerOpen([files.first, files.ragged, files.notUtf8, files.last, files.long]);
    await s.page.getByRole('button', { name: 'Add File' }).click();
    await s.settled();
    // Every file is loaded, one after another, once each row shows its end state and its size.
    await s.page.waitForFunction(() => {
      const rows = [...document.querySelectorAll('[data-testid="queue-row"]')];
      return rows.length === 5 && rows.every((r) => {
        const cells = r.querySelectorAll('td');
        return /^(Ready|Error)$/.test(cells[2].textContent) && !/Loading|—/.test(cells[1].textContent);
      });
    }, null, { timeout: 120000 });
  });
  after(() => s?.close());

  it('shows each flaw in the queue with the file\'s size, tells why and logs it as failed', async () => {
    const rows = await queueRows(s.page);
    assert.deepEqual(rows.map((r) => [r[0], r[2]]), [
      ['first.csv', 'Ready'], ['ragged.csv', 'Error'], ['latin.csv', 'Error'], ['last.csv', 'Ready'], ['long.csv', 'Ready'],
    ]);
    for (const [name, size] of [['ragged.csv', rows[1][1]], ['latin.csv', rows[2][1]]]) {
      assert.match(size, /^\d+\.\d KB$/, `${name} shows its size`);
    }
    const reasons = s.messages.map((m) => m.message);
    assert.equal(reasons.length, 2, reasons.join(' | '));
    assert.match(reasons[0], /^Failed to read file: .*ragged\.csv\nCSV error: record 1500 \(line: 1501, /);
    assert.match(reasons[1], /^Failed to read file: .*latin\.csv\nCSV parse error: record 1200 \(line 1201, .*invalid utf-8/);
    const log = await sessionLog(s);
    assert.match(log, /IMPORT FAILED\]\s*File: ragged\.csv could not be loaded: CSV error: record 1500/);
    assert.match(log, /IMPORT FAILED\]\s*File: latin\.csv could not be loaded: CSV parse error: record 1200/);
    assert.ok(!/(ragged|latin)\.csv successfully loaded/.test(log), log);
    assert.match(log, /File: first\.csv successfully loaded\./);
    await s.screenshot('flawed-queue');
  });

  for (const format of ['csv', 'xlsx']) {
    it(`writes the good files and leaves the flawed ones out, saying why (${format})`, async () => {
      if (!(await s.page.getByTestId('export-screen').isVisible())) {
        await toPreview(s);
        await toExport(s);
      }
      await s.page.locator(`[data-format="${format}"]`).click();
      const success = await exportSucceeded(s, () => s.page.getByRole('button', { name: 'Save' }).click());
      const summary = await success.innerText();
      assert.match(summary, /Successfully exported 3 file\(s\)!/);
      assert.match(summary, /Left out ragged\.csv: it could not be read \(CSV error: record 1500 \(line: 1501, /);
      assert.match(summary, /Left out latin\.csv: it could not be read \(CSV parse error: record 1200 /);
      await s.screenshot(`flawed-summary-${format}`);
      await success.getByRole('button', { name: 'OK' }).click();

      const folder = join(desktop, 'Quorvix_vtrl_Exports');
      assert.equal(existsSync(join(folder, `ragged_export_2.${format}`)), false);
      assert.equal(existsSync(join(folder, `latin_export_3.${format}`)), false);
      const first = join(folder, `first_export_1.${format}`);
      const last = join(folder, `last_export_4.${format}`);
      const long = join(folder, `long_export_5.${format}`);
      if (format === 'csv') {
        assert.match(readFileSync(first, 'utf8'), /^Name,Age\r?\nZoe,30\r?\n/);
        assert.match(readFileSync(last, 'utf8'), /^City,Pop\r?\nOslo,700\r?\nRome,2800\r?\n/);
        const longLines = readFileSync(long, 'utf8').trimEnd().split(/\r?\n/);
        assert.deepEqual([longLines.length, longLines.at(-1)], [2000, '1999,n1999,2998.5']);
      } else {
        assert.deepEqual(xlsxRows(first), [['Name', 'Age'], ['Zoe', 30]]);
        assert.deepEqual(xlsxRows(last), [['City', 'Pop'], ['Oslo', 700], ['Rome', 2800]]);
        const longRows = xlsxRows(long);
        assert.deepEqual([longRows.length, longRows.at(-1)], [2000, [1999, 'n1999', 2998.5]]);
      }

      const log = await sessionLog(s);
      assert.match(log, /Left out ragged\.csv: it could not be read \(CSV error: record 1500/);
      assert.match(log, /Left out latin\.csv: it could not be read/);
      assert.ok(log.includes(`Successfully exported 1 sheet(s) to ${last}`), log);
      assert.ok(!log.includes('EXPORT FAILED'), log);
    });
  }

  it('says which files were written when a run stops at a file changed since it was loaded', async () => {
    appendFileSync(files.long, '2000,n2000,3000\n');
    const before = s.messages.length;
    await s.page.locator('[data-format="json"]').click();
    await s.page.getByRole('button', { name: 'Save' }).click();
    await s.waitFor(() => s.messages.length > before, { what: 'the export error', timeout: 60000 });
    const failure = s.messages.at(-1);
    assert.equal(failure.title, 'Export Error');
    assert.match(failure.message, /^Export failed:\n.*long\.csv.*\nWritten before the failure: first_export_1\.json, last_export_4\.json$/s);
    assert.equal(await s.page.getByRole('dialog', { name: 'Export Successful' }).count(), 0);
    const log = await sessionLog(s);
    assert.match(log, /Written before the failure: first_export_1\.json, last_export_4\.json/);
  });
});
