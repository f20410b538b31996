// Sorted sheets longer than the page holds (2,000 rows; the page has the first 500) against the
// real back end: two sorts in a row, a sort then an edit of the sorted column, and a sort then
// deleting the sorted column. Each file is exported to CSV and XLSX and compared whole with the
// same steps applied by the test to the whole source.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { freshDir, SYSTEM_PYTHON, writeCsv, writeXlsx } from './fixtures.mjs';
import { startSession } from './harness.mjs';
import { exportSucceeded, gridRows, importFiles, toExport, toPreview } from './preview-steps.mjs';

const NAMES = ['delta', 'Alpha', 'Écho', 'charlie', 'alpha', 'Bravo', 'écho', 'zulu', 'Delta', 'bravo', 'Charlie'];
const HEADER = ['Id', 'Text', 'Grp', 'v'];
const DATA = Array.from({ length: 1999 }, (_, k) => {
  const id = k + 1;
  return [String(id), NAMES[(id * 7) % NAMES.length], `g${(id * 3) % 5}`, `v${id}`];
});

/** The grid's sort: lower-cased texts compared by UTF-16 code units, stable, in either direction. */
function sorted(rows, column, direction = 'asc') {
  const sign = direction === 'asc' ? 1 : -1;
  const key = (r) => (r[column] ?? '').toLowerCase();
  return [...rows].sort((a, b) => (key(a) < key(b) ? -sign : key(a) > key(b) ? sign : 0));
}

/** Rows of an XLSX's first sheet as the page's texts. */
function xlsxRows(file) {
  const out = execFileSync(SYSTEM_PYTHON, ['-c', `
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
def text(v):
    if v is None: return ""
    if isinstance(v, float) and v.is_integer(): return str(int(v))
    return str(v)
print(json.dumps([[text(v) for v in row] for row in ws.iter_rows(values_only=True)]))
`, file], { encoding: 'utf8', maxBuffer: 1 << 26 });
  return JSON.parse(out);
}

const csvRows = (file) => readFileSync(file, 'utf8').trimEnd().split('\n').map((l) => l.split(','));

describe('export of sorted sheets longer than the page holds', () => {
  let s;
  let files;
  let desktop;
  before(async () => {
    const dir = freshDir('qv-sorted-long-');
    const numbers = DATA.map(([id, text, grp, v]) => [Number(id), text, grp, v]);
    files = {
      twoSorts: writeXlsx(join(dir, 'two_sorts.xlsx'), [{ name: 'Rows', rows: [HEADER, ...numbers] }]),
      edited: writeCsv(join(dir, 'edited.csv'), [HEADER, ...DATA]),
      deleted: writeXlsx(join(dir, 'deleted.xlsx'), [{ name: 'Rows', rows: [HEADER, ...numbers] }]),
    };
    desktop = freshDir('qv-sorted-long-desktop-');
    s = await startSession({ viewport: { width: 1100, height: 700 }, desktopDir: desktop });
    await importFiles(s, [files.twoSorts, files.edited, files.deleted]);
    await toPreview(s);
  });
  after(() => s?.close());

  const out = (name) => join(desktop, 'Quorvix_vtrl_Exports', name);
  const cell = (row, col) => s.page.locator(`[data-testid=grid] [data-row="${row}"][data-col="${col}"]`);

  async function show(path) {
    await s.page.getByTestId('file-select').selectOption(path);
    await s.page.waitForFunction(() => document.querySelector('[data-testid=grid] tbody tr'));
  }

  async function sortBy(col) {
    await cell(-1, col).hover();
    await s.page.locator(`[data-sort-col="${col}"]`).click();
  }

  async function setEditing(on) {
    const button = s.page.getByTestId('edit-switch');
    if ((await button.getAttribute('aria-pressed')) !== String(on)) await button.click();
  }

  async function save(format) {
    await s.page.locator(`[data-format="${format}"]`).click();
    const success = await exportSucceeded(s, () => s.page.getByRole('button', { name: 'Save' }).click());
    await success.getByRole('button', { name: 'OK' }).click();
  }

  /** Exports the queue to CSV and XLSX and compares the file at `position` whole with `expected`. */
  async function exportAndCompare(name, position, expected) {
    await toExport(s);
    await save('csv');
    assert.deepEqual(csvRows(out(`${name}_export_${position}.csv`)), expected, 'CSV');
    await save('xlsx');
    assert.deepEqual(xlsxRows(out(`${name}_export_${position}.xlsx`)), expected, 'XLSX');
    await s.page.getByRole('button', { name: 'Back' }).click();
    await s.page.getByTestId('preview-screen').waitFor();
  }

  it('follows two sorts in a row: groups, and the names in order inside each', async () => {
    await show(files.twoSorts);
    await sortBy(1);
    await sortBy(2);
    const expected = [HEADER, ...sorted(sorted(DATA, 1), 2)];
    assert.deepEqual((await gridRows(s)).slice(1, 4).map((r) => r.slice(1)), sorted(sorted(DATA.slice(0, 499), 1), 2).slice(0, 3));
    await exportAndCompare('two_sorts', 1, expected);
  });

  it('keeps a row edited after the sort where the sort put it', async () => {
    await show(files.edited);
    await sortBy(3);
    const page = sorted(DATA.slice(0, 499), 3);
    const at = page.findIndex((r) => r[3] === 'v100');
    await setEditing(true);
    await cell(at, 3).locator('[data-editable]').click();
    await s.page.keyboard.press('Control+A');
    await s.page.keyboard.type('zzz-edited');
    await s.page.keyboard.press('Enter');
    await setEditing(false);
    assert.equal((await gridRows(s))[at + 1][4], 'zzz-edited');
    const expected = [HEADER, ...sorted(DATA, 3).map((r) => (r[3] === 'v100' ? [r[0], r[1], r[2], 'zzz-edited'] : r))];
    await exportAndCompare('edited', 2, expected);
  });

  it('still orders the rows past the page by a sorted column deleted later', async () => {
    await show(files.deleted);
    await sortBy(1);
    await setEditing(true);
    await cell(0, 1).click({ button: 'right' });
    await s.page.getByTestId('context-menu').getByRole('menuitem', { name: 'Delete Column' }).click();
    await s.page.getByRole('dialog', { name: 'Confirm Deletion' }).getByRole('button', { name: 'Delete' }).click();
    await setEditing(false);
    const drop = (r) => [r[0], r[2], r[3]];
    assert.deepEqual((await gridRows(s))[1].slice(1), drop(sorted(DATA.slice(0, 499), 1)[0]));
    await exportAndCompare('deleted', 3, [drop(HEADER), ...sorted(DATA, 1).map(drop)]);
  });
});
