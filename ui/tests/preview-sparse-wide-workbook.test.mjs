// A workbook of 2 KB whose used range is the whole sheet, holding values only at XFD1 and
// A1048576, against the real back end: the loader sends each row only as far as its last value
// or style, and the page still shows all 16,384 columns with the XFD1 cell in its place.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, it } from 'node:test';
import { freshDir, SYSTEM_PYTHON } from './fixtures.mjs';
import { startSession } from './harness.mjs';
import { importFiles, toPreview } from './preview-steps.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const FIXTURE = resolve(here, '..', '..', 'tests', 'fixtures', 'reading', 'make_corner_cells_workbook.py');
const LAST = 16383;

describe('a sparse workbook as wide as a sheet can be', () => {
  let s;
  let shownIn;
  before(async () => {
    const book = join(freshDir('qv-sparse-wide-'), 'sparse.xlsx');
    execFileSync(SYSTEM_PYTHON, [FIXTURE, book, '--wide-first-row']);
    s = await startSession({ viewport: { width: 1100, height: 700 } });
    const started = Date.now();
    await importFiles(s, [book]);
    await toPreview(s);
    await s.page.locator('[data-testid=grid] [data-row="0"][data-col="0"]').waitFor();
    shownIn = Date.now() - started;
  });
  after(() => s?.close());

  const cell = (row, col) => s.page.locator(`[data-testid=grid] [data-row="${row}"][data-col="${col}"]`);

  it('is sent small and shown with every column', async (t) => {
    const chunk = s.events.find((e) => e.event === 'sheet-chunk').payload;
    const sent = JSON.stringify(chunk).length;
    t.diagnostic(`sheet-chunk of ${sent} bytes; imported and shown in ${shownIn} ms`);
    assert.ok(sent < 1_000_000, `the chunk is ${sent} bytes`);
    assert.equal(await s.page.getByTestId('counts').textContent(), '499 rows, 16384 columns');
  });

  it('shows the XFD1 value as the last header cell, and empty cells below it', async () => {
    await s.page.evaluate(() => {
      const el = document.querySelector('[data-testid=grid-scroll]');
      el.scrollLeft = el.scrollWidth;
    });
    await cell(-1, LAST).waitFor();
    const letters = await s.page.$$eval('[data-testid=grid] thead th:not([data-spacer])', (ths) => ths.map((th) => th.textContent));
    assert.equal(letters.at(-1), 'XFD');
    assert.equal(await cell(-1, LAST).textContent(), '1');
    assert.equal(await cell(-1, LAST - 1).textContent(), '');
    await cell(0, LAST).click();
    assert.equal(await s.page.getByTestId('cell-address').textContent(), 'XFD2');
    assert.equal(await cell(0, LAST).textContent(), '');
    await s.screenshot('sparse-wide-last-columns');
  });
});
