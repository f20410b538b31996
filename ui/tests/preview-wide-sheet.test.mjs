// A sheet as wide as a workbook can be (16,384 columns) against the real back end: the grid
// draws only the cells around the view, shows the sheet quickly and answers every step on
// its last column; the flow reports the grid's element count and the time to show it. A
// 500-row page of such a sheet, and an export of the wide file beside a long one, follow.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { freshDir, writeCsv } from './fixtures.mjs';
import { startSession } from './harness.mjs';
import { exportSucceeded, importFiles, toExport } from './preview-steps.mjs';

const WIDTH = 16384;
const LAST = WIDTH - 1;
const header = Array.from({ length: WIDTH }, (_, c) => `H${c + 1}`);
const wideRows = [header, ...[1, 2, 3].map((r) => Array.from({ length: WIDTH }, (_, c) => `r${r}c${c + 1}`))];

describe('a sheet of 16,384 columns', () => {
  let s;
  let files;
  let desktop;
  before(async () => {
    const dir = freshDir('qv-wide-');
    files = {
      wide: writeCsv(join(dir, 'wide.csv'), wideRows),
      long: join(dir, 'long.csv'),
    };
    const lines = ['Id,Name,Amount'];
    for (let i = 1; i <= 200000; i++) lines.push(`${i},name${i % 97},${(i * 37) % 1000}`);
    writeFileSync(files.long, lines.join('\n') + '\n');
    desktop = freshDir('qv-wide-desktop-');
    s = await startSession({ viewport: { width: 1100, height: 700 }, desktopDir: desktop });
    await importFiles(s, [files.wide, files.long]);
  });
  after(() => s?.close());

  const page = () => s.page;
  const cell = (row, col) => page().locator(`[data-testid=grid] [data-row="${row}"][data-col="${col}"]`);
  const gridNodes = () => page().evaluate(() => document.querySelector('[data-testid=grid]').getElementsByTagName('*').length);
  const scrollToEnd = () =>
    page().evaluate(() => {
      const el = document.querySelector('[data-testid=grid-scroll]');
      el.scrollLeft = el.scrollWidth;
    });

  it('shows the sheet with a few thousand elements, and reports how long that took', async (t) => {
    const started = Date.now();
    await page().getByRole('button', { name: 'Next' }).click();
    await cell(0, 0).waitFor();
    const shownIn = Date.now() - started;
    const nodes = await gridNodes();
    const all = await page().evaluate(() => document.getElementsByTagName('*').length);
    const heap = await page().evaluate(() => performance.memory?.usedJSHeapSize ?? 0);
    t.diagnostic(`16,384 x 3 shown in ${shownIn} ms; grid elements ${nodes}, page elements ${all}, JS heap ${(heap / 2 ** 20).toFixed(0)} MiB`);
    assert.ok(nodes < 10000, `the grid holds ${nodes} elements`);
    assert.equal(await page().getByTestId('counts').textContent(), '3 rows, 16384 columns');
    assert.equal(await cell(0, 0).textContent(), 'r1c1');
    await s.screenshot('wide-first-columns');
  });

  it('scrolls to the last column, XFD, and selects it', async () => {
    await scrollToEnd();
    await cell(0, LAST).waitFor();
    const letters = await page().$$eval('[data-testid=grid] thead th:not([data-spacer])', (ths) => ths.map((th) => th.textContent));
    assert.equal(letters.at(-1), 'XFD');
    assert.ok((await gridNodes()) < 10000);
    await cell(1, LAST).click();
    assert.equal(await page().getByTestId('cell-address').textContent(), 'XFD3');
    assert.equal(await page().getByTestId('formula-input').inputValue(), `r2c${WIDTH}`);
    // A range across the last two columns is copied as the user sees it.
    await page().evaluate(() => {
      window.__copied = [];
      Object.defineProperty(navigator, 'clipboard', { value: { writeText: async (text) => { window.__copied.push(text); } } });
    });
    await cell(0, LAST - 1).hover();
    await page().mouse.down();
    await cell(2, LAST).hover();
    await page().mouse.up();
    // A tail cell's menu keeps the range (a data cell's would collapse it).
    await page().locator(`[data-testid=grid] tr[data-tail="0"] td[data-tail-col="${LAST}"]`).click({ button: 'right' });
    await page().getByTestId('context-menu').getByRole('menuitem', { name: 'Copy' }).click();
    assert.deepEqual(await page().evaluate(() => window.__copied), [`r1c${WIDTH - 1}\tr1c${WIDTH}\nr2c${WIDTH - 1}\tr2c${WIDTH}\nr3c${WIDTH - 1}\tr3c${WIDTH}`]);
    await s.screenshot('wide-last-columns');
  });

  it('edits, filters and zooms on the last column', async (t) => {
    let started = Date.now();
    await page().getByTestId('edit-switch').click();
    await page().getByText('Editing Mode').waitFor();
    t.diagnostic(`edit switch answered in ${Date.now() - started} ms`);
    // The style toolbar floats over the right edge: the cell is clicked on its left part.
    const editable = cell(2, LAST).locator('[data-editable]');
    await editable.click({ position: { x: 6, y: 5 } });
    await page().keyboard.press('Control+A');
    await page().keyboard.type('last one');
    await page().keyboard.press('Enter');
    assert.equal(await cell(2, LAST).textContent(), 'last one');

    started = Date.now();
    await page().getByTestId('filter').fill('last one');
    await page().waitForFunction(() => document.querySelectorAll('[data-testid=grid] tbody tr[data-item^="d"]').length === 1);
    t.diagnostic(`a filter step answered in ${Date.now() - started} ms`);
    assert.equal(await cell(2, LAST).textContent(), 'last one');
    await page().getByTestId('filter').fill('');

    started = Date.now();
    await page().getByTitle('Zoom out').click();
    await page().getByTestId('zoom-label').getByText('90%').waitFor();
    t.diagnostic(`a zoom step answered in ${Date.now() - started} ms`);
    for (let i = 0; i < 4; i++) await page().getByTitle('Zoom out').click();
    assert.equal(await page().getByTestId('zoom-label').textContent(), '50%');
    await scrollToEnd();
    await cell(0, LAST).waitFor();
    // The last column is in view, drawn at half size.
    const box = await cell(0, LAST).boundingBox();
    const view = await page().getByTestId('grid-scroll').boundingBox();
    assert.ok(box.x >= view.x && box.x + box.width <= view.x + view.width + 1, `cell at ${box.x}..${box.x + box.width}, view ${view.x}..${view.x + view.width}`);
    await s.screenshot('wide-zoomed-out');
    for (let i = 0; i < 5; i++) await page().getByTitle('Zoom in').click();
    assert.equal(await page().getByTestId('zoom-label').textContent(), '100%');

    await page().getByRole('button', { name: /View Logs/ }).click();
    await page().getByText(`Sheet: Data, Row 3, Col H${WIDTH} | "r3c${WIDTH}" -> "last one"`).waitFor();
    await page().getByRole('dialog').getByRole('button', { name: 'Close' }).first().click();
  });

  it('exports the wide file and a long file, each whole', async (t) => {
    await toExport(s);
    await page().locator('[data-format="csv"]').click();
    const started = Date.now();
    const success = await exportSucceeded(s, () => page().getByRole('button', { name: 'Save' }).click());
    t.diagnostic(`16,384-column file and 200,000-row file exported in ${Date.now() - started} ms`);
    await success.getByRole('button', { name: 'OK' }).click();
    const wide = readFileSync(join(desktop, 'Quorvix_vtrl_Exports', 'wide_export_1.csv'), 'utf8').trimEnd().split(/\r?\n/);
    assert.equal(wide.length, 4);
    assert.deepEqual(wide.map((line) => line.split(',').length), [WIDTH, WIDTH, WIDTH, WIDTH]);
    assert.equal(wide[3].split(',')[LAST], 'last one');
    const long = readFileSync(join(desktop, 'Quorvix_vtrl_Exports', 'long_export_2.csv'), 'utf8').trimEnd().split(/\r?\n/);
    assert.equal(long.length, 200001);
    assert.equal(long[200000], `200000,name${200000 % 97},${(200000 * 37) % 1000}`);
  });
});

describe('a 500-row page of a wide sheet', () => {
  let s;
  before(async () => {
    const dir = freshDir('qv-wide-page-');
    const cols = 2000;
    const rows = [Array.from({ length: cols }, (_, c) => `C${c + 1}`)];
    for (let r = 1; r <= 600; r++) rows.push(Array.from({ length: cols }, (_, c) => (c === 0 ? String(r) : `${r}.${c + 1}`)));
    const file = writeCsv(join(dir, 'tall-wide.csv'), rows);
    s = await startSession({ viewport: { width: 1100, height: 700 } });
    await importFiles(s, [file]);
    await page().getByRole('button', { name: 'Next' }).click();
    await s.page.locator('[data-testid=grid] [data-row="0"][data-col="0"]').waitFor();
  });
  after(() => s?.close());
  const page = () => s.page;

  it('draws the rows around the view, and every row of the page can be reached', async (t) => {
    const nodes = await page().evaluate(() => document.querySelector('[data-testid=grid]').getElementsByTagName('*').length);
    t.diagnostic(`500 rows x 2,000 columns: grid elements ${nodes}`);
    assert.ok(nodes < 10000, `the grid holds ${nodes} elements`);
    // The bottom of the page (the loader sends 500 rows, the header among them): row 500
    // (data row 498) and the tail rows after it.
    await page().evaluate(() => {
      const el = document.querySelector('[data-testid=grid-scroll]');
      el.scrollTop = el.scrollHeight;
    });
    const lastRow = page().locator('[data-testid=grid] [data-row="498"][data-col="0"]');
    await lastRow.waitFor();
    assert.equal(await lastRow.textContent(), '499');
    await page().locator('[data-testid=grid] tr[data-tail="19"]').waitFor();
    assert.equal(await page().locator('[data-testid=grid] tr[data-tail="19"] td').first().textContent(), '520');
    // Back at the top the header row is drawn again.
    await page().evaluate(() => {
      document.querySelector('[data-testid=grid-scroll]').scrollTop = 0;
    });
    await page().locator('[data-testid=grid] [data-row="-1"][data-col="0"]').waitFor();
    await s.screenshot('wide-page-top');
  });
});
