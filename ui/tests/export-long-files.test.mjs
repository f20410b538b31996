// Files longer than the page holds (2,000 rows; the loader sends the first 500) against the
// real back end: Export Settings lists the grid's own columns of a sorted sheet with an
// inserted column.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { freshDir, writeCsv, writeXlsx } from './fixtures.mjs';
import { startSession } from './harness.mjs';
import { gridRows, importFiles, toExport, toPreview, writePeopleCsv } from './preview-steps.mjs';

// Names that repeat (equal keys keep their file order), differ only in case, and sort past
// "z" once lower-cased ("é" is U+00E9).
const NAMES = ['delta', 'Alpha', 'Écho', 'charlie', 'alpha', 'Bravo', 'écho', 'zulu', 'Delta', 'bravo', 'Charlie'];
const HEADER = ['Id', 'Name', 'Amount'];
/** Data rows 1 to 1,999 (with the header, 2,000 rows). */
const DATA = Array.from({ length: 1999 }, (_, k) => {
  const id = k + 1;
  return [String(id), NAMES[(id * 7) % NAMES.length], String((id * 37) % 1000)];
});

/** The grid's sort applied to the whole file: lower-cased texts, UTF-16 order, stable. */
function sortedByName(rows) {
  const key = (r) => r[1].toLowerCase();
  return [...rows].sort((a, b) => (key(a) < key(b) ? -1 : key(a) > key(b) ? 1 : 0));
}

describe('export of files longer than the page holds', () => {
  let s;
  let files;
  let desktop;
  before(async () => {
    const dir = freshDir('qv-long-');
    files = {
      csv: writeCsv(join(dir, 'orders.csv'), [HEADER, ...DATA]),
      xlsx: writeXlsx(join(dir, 'ledger.xlsx'), [{ name: 'Ledger', rows: [HEADER, ...DATA.map(([id, name, amount]) => [Number(id), name, Number(amount)])] }]),
      small: writePeopleCsv(join(dir, 'people.csv')),
    };
    desktop = freshDir('qv-long-desktop-');
    s = await startSession({ viewport: { width: 1100, height: 700 }, desktopDir: desktop });
    await importFiles(s, [files.csv, files.xlsx, files.small]);
    await toPreview(s);
  });
  after(() => s?.close());

  const cell = (row, col) => s.page.locator(`[data-testid=grid] [data-row="${row}"][data-col="${col}"]`);
  const theme = () => s.page.getByRole('button', { name: 'Switch theme' }).click();

  async function show(path, columns) {
    await s.page.getByTestId('file-select').selectOption(path);
    await s.page.waitForFunction((n) => document.querySelectorAll('[data-testid=grid] thead th').length === n + 1, columns);
  }

  it('lists an inserted column in Export Settings', async () => {
    await show(files.csv, 3);
    // Sort by Name, then insert a column between Id and Name and give one cell a value.
    await cell(-1, 1).hover();
    await s.page.locator('[data-sort-col="1"]').click();
    await s.page.getByTestId('edit-switch').click();
    await cell(0, 0).click({ button: 'right' });
    await s.page.getByTestId('context-menu').getByRole('menuitem', { name: 'Insert Col Right' }).click();
    await cell(0, 1).locator('[data-editable]').click();
    await s.page.keyboard.type('first');
    await s.page.keyboard.press('Enter');
    const expectedTop = sortedByName(DATA)[0];
    assert.deepEqual((await gridRows(s))[1], ['2', expectedTop[0], 'first', expectedTop[1], expectedTop[2]]);

    await toExport(s);
    const labels = () => s.page.getByTestId('column-list').locator('label').allTextContents();
    assert.deepEqual(await labels(), ['Id', 'New Col 4', 'Name', 'Amount']);
    assert.equal(await s.page.locator('[data-column]:checked').count(), 4);
    await s.screenshot('long-export-columns');
    await theme();
    await s.screenshot('long-export-columns-dark');
    await theme();
  });
});
