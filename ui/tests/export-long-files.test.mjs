// Files longer than the page holds (2,000 rows; the loader sends the first 500) against the
// real back end: the pager bar tells the rows shown from the sheet's, Export Settings lists the
// grid's own columns, and a sorted sheet with an inserted column is exported to CSV and PDF
// with every row of the file, in the grid's order and column layout.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { freshDir, writeCsv, writeXlsx } from './fixtures.mjs';
import { startSession } from './harness.mjs';
import { exportSucceeded, gridRows, importFiles, toExport, toPreview, writePeopleCsv } from './preview-steps.mjs';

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

/** Texts of a PDF, one entry per table row of data: [Id, ..., Name, Amount] as pdftotext lays them out. */
function pdfDataRows(file) {
  const run = spawnSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  assert.equal(run.stderr, '', 'pdftotext reads the file without complaint');
  return run.stdout
    .split('\n')
    .map((line) => line.trim().split(/\s+/))
    .filter((cells) => cells.length >= 3 && /^\d+$/.test(cells[0]));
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

  const folder = () => join(desktop, 'Quorvix_vtrl_Exports');
  const cell = (row, col) => s.page.locator(`[data-testid=grid] [data-row="${row}"][data-col="${col}"]`);
  const totalRows = () => s.page.getByTestId('total-rows').textContent();
  const theme = () => s.page.getByRole('button', { name: 'Switch theme' }).click();

  async function show(path, columns) {
    await s.page.getByTestId('file-select').selectOption(path);
    await s.page.waitForFunction((n) => document.querySelectorAll('[data-testid=grid] thead th').length === n + 1, columns);
  }

  async function save(format) {
    await s.page.locator(`[data-format="${format}"]`).click();
    const success = await exportSucceeded(s, () => s.page.getByRole('button', { name: 'Save' }).click());
    await success.getByRole('button', { name: 'OK' }).click();
  }

  it('shows the sheet\'s row count beside the rows shown for a sheet the loader cut', async () => {
    await show(files.xlsx, 3);
    assert.equal(await totalRows(), 'Total Rows: 499 of 1,999');
    assert.equal(await s.page.getByTestId('page-label').textContent(), 'Page 1 of 1');
    await s.screenshot('long-pager');
    await theme();
    await s.screenshot('long-pager-dark');
    await theme();
    await show(files.csv, 3);
    assert.equal(await totalRows(), 'Total Rows: 499 of 1,999');
    await show(files.small, 2);
    assert.equal(await totalRows(), 'Total Rows: 3', 'a file held whole keeps the plain count');
  });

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
    assert.equal(await totalRows(), 'Total Rows: 499 of 1,999');

    await toExport(s);
    const labels = () => s.page.getByTestId('column-list').locator('label').allTextContents();
    assert.deepEqual(await labels(), ['Id', 'New Col 4', 'Name', 'Amount']);
    assert.equal(await s.page.locator('[data-column]:checked').count(), 4);
    await s.screenshot('long-export-columns');
    await theme();
    await s.screenshot('long-export-columns-dark');
    await theme();
  });

  it('exports the sorted sheet with its inserted column to CSV, every row in the grid\'s order', async () => {
    // Leave out the last column: the positions sent are the grid's.
    await s.page.locator('[data-column="3"]').uncheck();
    const before = s.commands.length;
    await save('csv');
    const sent = s.commands.slice(before).find((c) => c.cmd === 'export_preview_data');
    assert.deepEqual(sent.args.columnsToInclude, [0, 1, 2]);
    // The rows went ahead in pieces under the export's id.
    const firstPiece = s.commands.slice(before).find((c) => c.cmd === 'export_preview_rows' && c.args.exportId === sent.args.exportId);
    assert.deepEqual(firstPiece.args.sheets[0].rows[0], ['Id', 'New Col 4', 'Name', 'Amount']);

    const expected = sortedByName(DATA).map(([id, name], i) => [id, i === 0 ? 'first' : '', name].join(','));
    const lines = readFileSync(join(folder(), 'orders_export_1.csv'), 'utf8').trimEnd().split('\n');
    assert.equal(lines[0], 'Id,New Col 4,Name');
    assert.equal(lines.length, DATA.length + 1, 'every row of the file');
    assert.deepEqual(lines.slice(1), expected);

    // A file not shown keeps its file order; the same positions choose its columns.
    const ledger = readFileSync(join(folder(), 'ledger_export_2.csv'), 'utf8').trimEnd().split('\n');
    assert.deepEqual(ledger, [HEADER.join(','), ...DATA.map((r) => r.join(','))]);
  });

  it('exports the sheets the loader cut to PDF through the back end, every row in order', async () => {
    await s.page.getByRole('button', { name: 'Select All', exact: true }).click();
    const before = s.commands.length;
    await save('pdf');
    const calls = s.commands.slice(before).filter((c) => c.cmd === 'export_preview_data' || c.cmd === 'save_pdf_file');
    assert.deepEqual(
      calls.map((c) => [c.cmd, c.args.destinationPath ?? c.args.path, c.args.format ?? 'page']),
      [
        ['export_preview_data', join(folder(), 'orders_export_1.pdf'), 'pdf'],
        ['export_preview_data', join(folder(), 'ledger_export_2.pdf'), 'pdf'],
        ['save_pdf_file', join(folder(), 'people_export_3.pdf'), 'page'],
      ],
    );

    const orders = pdfDataRows(join(folder(), 'orders_export_1.pdf'));
    const sorted = sortedByName(DATA);
    assert.equal(orders.length, DATA.length, 'every row of the file');
    assert.deepEqual(orders.map((c) => [c[0], c.at(-2), c.at(-1)]), sorted);
    assert.deepEqual(orders[0], [sorted[0][0], 'first', sorted[0][1], sorted[0][2]]);

    const ledger = pdfDataRows(join(folder(), 'ledger_export_2.pdf'));
    assert.deepEqual(ledger, DATA);
    const people = spawnSync('pdftotext', [join(folder(), 'people_export_3.pdf'), '-'], { encoding: 'utf8' }).stdout;
    assert.match(people, /Zoe[\s\S]*Ann[\s\S]*Émile/);
    assert.deepEqual(s.consoleErrors.filter((e) => !/Failed to load resource/.test(e)), []);
  });
});
