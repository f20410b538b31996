// Data Preview grid against the real back end: a styled XLSX and a CSV are imported,
// shown, switched between, sorted and filtered.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { freshDir } from './fixtures.mjs';
import { startSession } from './harness.mjs';
import { gridRows, importFiles, makeInputs, toExport, toPreview } from './preview-steps.mjs';

describe('data preview grid', () => {
  let s;
  let inputs;
  before(async () => {
    inputs = makeInputs(freshDir('qv-preview-'));
    s = await startSession({ viewport: { width: 1100, height: 700 } });
    await importFiles(s, [inputs.xlsx, inputs.csv]);
    await toPreview(s);
  });
  after(() => s?.close());

  const cell = (row, col) => s.page.locator(`[data-testid=grid] [data-row="${row}"][data-col="${col}"]`);

  it('shows the first file with letters, header, numbered rows, tail rows and its styles', async () => {
    await s.screenshot('preview-staff');
    assert.deepEqual(await gridRows(s), [
      ['1', 'Name', 'City', 'Score', 'Active'],
      ['2', 'Борис', 'Αθήνα', '10', 'true'],
      ['3', 'alice', 'Berlin', '9', 'false'],
      ['4', 'Carl', '<b>bold?</b>', '2.5', ''],
      ['5', 'Ада', 'Москва', '100', 'true'],
    ]);
    assert.equal(await s.page.locator('[data-testid=grid] b').count(), 0, 'file text is never markup');
    assert.deepEqual(await s.page.$$eval('[data-testid=grid] thead th', (ths) => ths.map((t) => t.textContent)), ['', 'A', 'B', 'C', 'D']);
    const tail = await s.page.$$eval('[data-testid=grid] tbody tr[data-tail]', (trs) => trs.map((tr) => tr.firstChild.textContent));
    assert.equal(tail.length, 20);
    assert.equal(tail[0], '6');
    assert.equal(tail[19], '25');
    assert.equal(await s.page.getByTestId('total-rows').textContent(), 'Total Rows: 4');
    assert.equal(await s.page.getByTestId('page-label').textContent(), 'Page 1 of 1');
    assert.equal(await s.page.getByTestId('counts').textContent(), '4 rows, 4 columns');

    const css = (loc) => loc.evaluate((el) => { const c = getComputedStyle(el); return [c.fontWeight, c.backgroundColor, c.color, c.fontStyle, c.textAlign]; });
    const [headWeight, headFill] = await css(cell(-1, 0));
    assert.equal(headWeight, '700');
    assert.equal(headFill, 'rgb(255, 255, 0)');
    const [, , red, italic] = await css(cell(0, 0));
    assert.equal(red, 'rgb(255, 0, 0)');
    assert.equal(italic, 'italic');
    assert.equal((await css(cell(1, 1)))[1], 'rgb(0, 255, 0)');
    assert.equal((await css(cell(0, 2)))[4], 'center');
  });

  it('selects a cell and a range and shows the address', async () => {
    await cell(1, 2).click();
    assert.equal(await s.page.getByTestId('cell-address').textContent(), 'C3');
    assert.equal(await s.page.getByTestId('formula-input').inputValue(), '9');
    await cell(0, 0).hover();
    await s.page.mouse.down();
    await cell(2, 1).hover();
    await s.page.mouse.up();
    const marked = await s.page.$$eval('[data-testid=grid] [data-row]', (cells) => cells.filter((c) => c.style.boxShadow).map((c) => `${c.dataset.row},${c.dataset.col}`));
    assert.deepEqual(marked, ['0,0', '0,1', '1,0', '1,1', '2,0', '2,1']);
  });

  it('sorts by a column as text, ascending then descending, with styles following their rows', async () => {
    await cell(-1, 0).hover();
    await s.page.locator('[data-sort-col="0"]').click();
    assert.deepEqual((await gridRows(s)).slice(1).map((r) => r[1]), ['alice', 'Carl', 'Ада', 'Борис']);
    const red = await cell(3, 0).evaluate((el) => getComputedStyle(el).color);
    assert.equal(red, 'rgb(255, 0, 0)', 'the red style moved with "Борис"');
    // The header keeps its style (seen once another cell is the current one).
    await cell(0, 1).click();
    assert.equal(await cell(-1, 0).evaluate((el) => getComputedStyle(el).backgroundColor), 'rgb(255, 255, 0)');
    await cell(-1, 0).hover();
    await s.page.locator('[data-sort-col="0"]').click();
    assert.deepEqual((await gridRows(s)).slice(1).map((r) => r[1]), ['Борис', 'Ада', 'Carl', 'alice']);
    // Numbers sort as text: "10" < "100" < "2.5" < "9".
    await cell(-1, 2).hover();
    await s.page.locator('[data-sort-col="2"]').click();
    assert.deepEqual((await gridRows(s)).slice(1).map((r) => r[3]), ['10', '100', '2.5', '9']);
    await s.page.getByRole('button', { name: /View Logs/ }).click();
    await s.page.getByText('Sheet: Staff, Column: Score (asc)').waitFor();
    await s.page.getByRole('dialog').getByRole('button', { name: 'Close' }).first().click();
  });

  it('filters rows by any cell, keeping row numbers and counts', async () => {
    await s.page.getByTestId('filter').fill('ΑΘΉ');
    assert.deepEqual(await gridRows(s), [['1', 'Name', 'City', 'Score', 'Active'], ['2', 'Борис', 'Αθήνα', '10', 'true']]);
    await s.page.getByTestId('filter').fill('nothing like it');
    assert.equal((await gridRows(s)).length, 1);
    assert.equal(await s.page.getByTestId('total-rows').textContent(), 'Total Rows: 4');
    await s.screenshot('preview-filter-empty');
    await s.page.getByTestId('filter').fill('');
  });

  it('switches sheets, keeping the sorted sheet sorted when it comes back', async () => {
    await s.page.getByRole('button', { name: 'Wide' }).click();
    const letters = await s.page.$$eval('[data-testid=grid] thead th', (ths) => ths.map((t) => t.textContent));
    assert.equal(letters.length, 29);
    assert.deepEqual(letters.slice(25), ['Y', 'Z', 'AA', 'AB']);
    await s.page.locator('[data-testid=grid] [data-row="0"][data-col="27"]').click();
    assert.equal(await s.page.getByTestId('cell-address').textContent(), 'AB2');
    await s.screenshot('preview-wide');
    await s.page.getByRole('button', { name: 'Staff' }).click();
    assert.deepEqual((await gridRows(s)).slice(1).map((r) => r[3]), ['10', '100', '2.5', '9']);
  });

  it('switches files by the selector and back, the sort kept in the store', async () => {
    const select = s.page.getByTestId('file-select');
    assert.deepEqual(await select.locator('option').allTextContents(), ['staff.xlsx', 'people.csv']);
    await select.selectOption(inputs.csv);
    await s.page.waitForFunction(() => document.querySelectorAll('[data-testid=grid] thead th').length === 3);
    assert.deepEqual(await gridRows(s), [['1', 'Name', 'Age'], ['2', 'Zoe', '30'], ['3', 'Ann', '25'], ['4', 'Émile', '41']]);
    assert.deepEqual(await s.page.$$eval('[data-testid=sheet-tabs] button', (b) => b.map((x) => x.textContent)), ['Data']);
    await s.screenshot('preview-csv');
    await select.selectOption(inputs.xlsx);
    await s.page.waitForFunction(() => document.querySelectorAll('[data-testid=grid] thead th').length === 5);
    assert.equal(await s.page.locator('[data-testid=sheet-tabs] [aria-selected=true]').textContent(), 'Staff');
    assert.deepEqual((await gridRows(s)).slice(1).map((r) => r[3]), ['10', '100', '2.5', '9']);
  });

  it('zooms between 50 % and 200 %', async () => {
    for (let i = 0; i < 6; i++) await s.page.getByTitle('Zoom out').click();
    assert.equal(await s.page.getByTestId('zoom-label').textContent(), '50%');
    for (let i = 0; i < 16; i++) await s.page.getByTitle('Zoom in').click();
    assert.equal(await s.page.getByTestId('zoom-label').textContent(), '200%');
    assert.equal(await s.page.getByTestId('grid').evaluate((t) => t.style.zoom), '2');
  });

  it('lists the shown file header as export columns, and comes back to the same grid', async () => {
    await toExport(s);
    assert.deepEqual(await s.page.getByTestId('column-list').locator('label').allTextContents(), ['Name', 'City', 'Score', 'Active']);
    await s.page.getByRole('button', { name: 'Back' }).click();
    await s.page.getByTestId('preview-screen').waitFor();
    assert.deepEqual((await gridRows(s)).slice(1).map((r) => r[3]), ['10', '100', '2.5', '9']);
    assert.deepEqual(s.consoleErrors.filter((e) => !/Failed to load resource/.test(e)), []);
  });
});
