// Editing in the Data Preview grid against the real back end: a cell edited in place, a style
// from the toolbar, a formula typed in the formula bar with its result, rows and columns from
// the context menu, and the edits found again in the exported CSV file.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { freshDir, writeCsv } from './fixtures.mjs';
import { startSession } from './harness.mjs';
import { exportSucceeded, gridRows, importFiles, makeInputs, toExport, toPreview } from './preview-steps.mjs';

describe('grid editing, styling and formulas', () => {
  let s;
  let desktop;
  let calc;
  before(async () => {
    const dir = freshDir('qv-editing-');
    const inputs = makeInputs(dir);
    calc = writeCsv(join(dir, 'calc.csv'), [['Qty', 'Twice'], ['7', '=A2*2'], ['=1/0', '=NOSUCHFN(1)']]);
    desktop = freshDir('qv-editing-desktop-');
    s = await startSession({ viewport: { width: 1100, height: 700 }, desktopDir: desktop });
    await importFiles(s, [inputs.xlsx, calc]);
    await toPreview(s);
    // The clipboard write is captured, so the copied text can be read back.
    await s.page.evaluate(() => {
      window.__copied = [];
      Object.defineProperty(navigator, 'clipboard', { value: { writeText: async (t) => { window.__copied.push(t); } } });
    });
  });
  after(() => s?.close());

  const page = () => s.page;
  const cell = (row, col) => page().locator(`[data-testid=grid] [data-row="${row}"][data-col="${col}"]`);
  const editable = (row, col) => cell(row, col).locator('[data-editable]');
  const menu = () => page().getByTestId('context-menu');
  const menuItem = (name) => menu().getByRole('menuitem', { name });
  const formulaInput = () => page().getByTestId('formula-input');
  const cssOf = (row, col, prop) => cell(row, col).evaluate((el, p) => getComputedStyle(el)[p], prop);

  it('outside edit mode, copies from the menu while the other items stay inert', async () => {
    const sw = page().getByTestId('edit-switch');
    assert.equal((await sw.textContent()).trim(), 'Enable Edit');
    await cell(0, 0).hover();
    await page().mouse.down();
    await cell(1, 2).hover();
    await page().mouse.up();
    await page().locator('[data-testid=grid] tr[data-tail="0"] td[data-tail-col="1"]').click({ button: 'right' });
    await menu().waitFor();
    await s.screenshot('editing-menu-view-mode');
    assert.equal(await menuItem('Insert Row Above').getAttribute('aria-disabled'), 'true');
    await menuItem('Insert Row Above').click({ force: true });
    assert.equal(await menu().count(), 1, 'a disabled item does nothing and the menu stays');
    assert.equal((await gridRows(s)).length, 5);
    await menuItem('Copy').click();
    assert.equal(await menu().count(), 0);
    assert.deepEqual(await page().evaluate(() => window.__copied), ['Борис\tΑθήνα\t10\nalice\tBerlin\t9']);
    assert.equal(await formulaInput().getAttribute('readonly'), '');
    assert.equal(await formulaInput().getAttribute('placeholder'), 'Enable Edit mode to modify data');
  });

  it('edits a cell in place, logging the change, and keeps typed markup as text', async () => {
    await page().getByTestId('edit-switch').click();
    assert.equal((await page().getByTestId('edit-switch').textContent()).trim(), 'Editing Mode');
    await editable(0, 2).click();
    await page().keyboard.press('Control+A');
    await page().keyboard.type('43');
    await page().keyboard.press('Enter');
    assert.equal(await cell(0, 2).textContent(), '43');
    // Left unchanged: no log entry.
    await editable(1, 2).click();
    await page().keyboard.press('Enter');
    await editable(1, 1).click();
    await page().keyboard.press('Control+A');
    await page().keyboard.type('<i>x</i>');
    await page().keyboard.press('Enter');
    assert.equal(await cell(1, 1).textContent(), '<i>x</i>');
    assert.equal(await page().locator('[data-testid=grid] i').count(), 0, 'typed text is never markup');
    // A header name edited in place, then through the formula bar, and back again.
    await editable(-1, 3).click();
    await page().keyboard.press('Control+A');
    await page().keyboard.type('On');
    await cell(2, 0).click();
    assert.equal((await gridRows(s))[0][4], 'On');
    await cell(-1, 3).click();
    await formulaInput().fill('Active');
    assert.equal((await gridRows(s))[0][4], 'Active');
  });

  it('styles the selection from the toolbar', async () => {
    await cell(0, 2).click();
    await page().locator('[data-style-group="Text format"] > button').hover();
    await page().getByTitle('Bold').click();
    await page().getByLabel('Font size').selectOption('16');
    await page().locator('[data-style-group="Fill color"] > button').hover();
    await page().locator('[data-style-group="Fill color"] [data-swatch="#22c55e"]').click();
    await page().locator('[data-style-group="Borders"] > button').hover();
    await page().getByTitle('All Borders').click();
    await cell(1, 0).click();
    assert.equal(await cssOf(0, 2, 'fontWeight'), '700');
    assert.equal(await cssOf(0, 2, 'backgroundColor'), 'rgb(34, 197, 94)');
    assert.equal(await cssOf(0, 2, 'borderTopColor'), 'rgb(107, 114, 128)');
    assert.equal(await cssOf(0, 2, 'fontSize'), '16px');
    await cell(0, 2).click();
    await page().locator('[data-style-group="Text format"] > button').hover();
    assert.equal(await page().getByTitle('Bold').getAttribute('aria-pressed'), 'true');
    await s.screenshot('editing-toolbar');
    await page().getByRole('button', { name: 'Switch theme' }).click();
    await page().locator('[data-style-group="Fill color"] > button').hover();
    await s.screenshot('editing-toolbar-dark');
    await page().getByRole('button', { name: 'Switch theme' }).click();
  });

  it('types a formula in the formula bar with suggestions, highlights and its result', async () => {
    await cell(3, 2).click();
    await formulaInput().click();
    await formulaInput().press('Control+A');
    await formulaInput().press('Backspace');
    await formulaInput().pressSequentially('=SU');
    const suggestions = page().getByTestId('suggestions');
    await suggestions.waitFor();
    const names = await suggestions.locator('li > span:first-child').allTextContents();
    assert.ok(names.includes('SUM') && names.every((n) => n.startsWith('SU')) && names.length <= 10, names.join());
    await formulaInput().press('ArrowUp');
    assert.equal(await suggestions.locator('[aria-selected=true] span:first-child').textContent(), names.at(-1));
    await formulaInput().press('Escape');
    await formulaInput().press('Control+A');
    await formulaInput().pressSequentially('=C2+C3*2');
    // While the bar has the focus, the referenced cells are marked.
    assert.match(await cell(0, 2).evaluate((el) => el.style.boxShadow), /147, 51, 234/);
    assert.match(await cell(1, 2).evaluate((el) => el.style.boxShadow), /147, 51, 234/);
    await s.screenshot('editing-formula-highlights');
    await formulaInput().press('Enter');
    assert.equal(await cell(3, 2).textContent(), '61');
    await cell(2, 2).click();
    await page().waitForTimeout(250);
    assert.doesNotMatch(await cell(0, 2).evaluate((el) => el.style.boxShadow), /147, 51, 234/, 'highlights go when the bar loses the focus');
    // Focusing the formula cell in place shows its text; leaving it shows the result again.
    await editable(3, 2).click();
    assert.equal(await editable(3, 2).textContent(), '=C2+C3*2');
    await page().keyboard.press('Enter');
    assert.equal(await cell(3, 2).textContent(), '61');
    assert.equal(await formulaInput().getAttribute('placeholder'), 'Enter data or formula...');
  });

  it('inserts and deletes rows and columns from the menu', async () => {
    await cell(0, 0).click({ button: 'right' });
    await menuItem('Insert Row Above').click();
    let rows = await gridRows(s);
    assert.deepEqual(rows[1], ['2', '', '', '', '']);
    assert.equal(rows[2][1], 'Борис');
    assert.equal(await cssOf(1, 0, 'color'), 'rgb(255, 0, 0)', 'the red style moved with its row');
    await cell(-1, 3).click({ button: 'right' });
    await menuItem('Insert Row Below').click();
    assert.equal(await menu().count(), 1, 'rows are not inserted on the header row');
    await menuItem('Insert Col Right').click();
    assert.deepEqual((await gridRows(s))[0], ['1', 'Name', 'City', 'Score', 'Active', 'New Col 5']);
    await cell(0, 0).click({ button: 'right' });
    await menuItem('Delete Row').click();
    const dialog = page().getByRole('dialog', { name: 'Confirm Deletion' });
    assert.equal(await dialog.getByTestId('confirm-text').textContent(), 'Are you sure you want to delete this row? This action cannot be undone.');
    await s.screenshot('editing-confirm');
    await dialog.getByRole('button', { name: 'Delete' }).click();
    rows = await gridRows(s);
    assert.equal(rows[1][1], 'Борис');
    await cell(0, 4).click({ button: 'right' });
    await menuItem('Delete Column').click();
    assert.match(await dialog.getByTestId('confirm-text').textContent(), /delete this col\?/);
    await dialog.getByRole('button', { name: 'Delete' }).click();
    assert.equal((await gridRows(s))[0].length, 5);
    // The formula still computes after the row went and came back.
    assert.equal(await cell(3, 2).textContent(), '61');
  });

  it('logs each cell change, and exports the edits to CSV', async () => {
    await page().getByRole('button', { name: /View Logs/ }).click();
    await page().getByText('Sheet: Staff, Row 1, Col Score | "10" -> "43"').waitFor();
    const logText = await page().getByRole('dialog').textContent();
    assert.ok(!logText.includes('Row 2, Col Score'), 'an unchanged cell is not logged');
    assert.ok(logText.includes('Row 4, Col Score | "" -> "="'), 'each formula bar change is logged');
    await page().getByRole('dialog').getByRole('button', { name: 'Close' }).first().click();

    await toExport(s);
    await page().locator('[data-format="csv"]').click();
    const success = await exportSucceeded(s, () => page().getByRole('button', { name: 'Save' }).click());
    await success.getByRole('button', { name: 'OK' }).click();
    const csv = readFileSync(join(desktop, 'Quorvix_vtrl_Exports', 'staff_export_1.csv'), 'utf8');
    const lines = csv.trimEnd().split(/\r?\n/);
    assert.equal(lines[0], 'Name,City,Score,Active');
    assert.equal(lines[1], 'Борис,Αθήνα,43,true');
    assert.equal(lines[2], 'alice,<i>x</i>,9,false');
    assert.ok(lines[4].startsWith('Ада,Москва,=C2+C3*2'), lines[4]);
    assert.deepEqual(s.consoleErrors.filter((e) => !/Failed to load resource/.test(e)), []);
  });

  it('shows the formula results of a file switched to, and formulas are kept as text in the file', async () => {
    await page().getByRole('button', { name: 'Back' }).click();
    await page().getByTestId('preview-screen').waitFor();
    await page().getByTestId('file-select').selectOption(calc);
    await page().waitForFunction(() => document.querySelectorAll('[data-testid=grid] thead th').length === 3);
    const rows = await gridRows(s);
    assert.deepEqual(rows.slice(1).map((r) => r.slice(1, 3)), [['7', '14'], ['', rows[2][2]]], 'a division by zero shows empty');
    assert.match(rows[2][2], /NOSUCHFN/, 'an unknown function shows the engine message');
    await cell(1, 1).click();
    assert.equal(await formulaInput().inputValue(), '=NOSUCHFN(1)');
    await s.screenshot('editing-formulas-csv');
    const csv = readFileSync(join(desktop, 'Quorvix_vtrl_Exports', 'calc_export_2.csv'), 'utf8');
    assert.match(csv, /^Qty,Twice\r?\n7,=A2\*2\r?\n/);
  });
});
