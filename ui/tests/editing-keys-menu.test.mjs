// Editing keys, pastes, the context menu at the window's edges and edits across a file or
// sheet switch, in Chromium against the real back end.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { freshDir } from './fixtures.mjs';
import { startSession } from './harness.mjs';
import { gridRows, importFiles, makeInputs, toPreview } from './preview-steps.mjs';

const VIEW = { width: 900, height: 600 };

describe('editing keys, pastes and the context menu', () => {
  let s;
  let inputs;
  before(async () => {
    inputs = makeInputs(freshDir('qv-keys-'));
    s = await startSession({ viewport: VIEW });
    await s.context.grantPermissions(['clipboard-read', 'clipboard-write']);
    await importFiles(s, [inputs.xlsx, inputs.csv]);
    await toPreview(s);
    await s.page.getByTestId('edit-switch').click();
  });
  after(() => s?.close());

  const page = () => s.page;
  const cell = (row, col) => page().locator(`[data-testid=grid] [data-row="${row}"][data-col="${col}"]`);
  const editable = (row, col) => cell(row, col).locator('[data-editable]');
  const editorFocused = () => page().evaluate(() => document.activeElement?.hasAttribute('data-editable') ?? false);
  const logText = async () => {
    await page().getByRole('button', { name: /View Logs/ }).click();
    const text = await page().getByRole('dialog').textContent();
    await page().getByRole('dialog').getByRole('button', { name: 'Close' }).first().click();
    return text;
  };

  it('ends a header edit with Enter, adding no line break to the name', async () => {
    await editable(-1, 2).click();
    await page().keyboard.press('Control+A');
    await page().keyboard.type('7');
    await page().keyboard.press('Enter');
    assert.equal(await editorFocused(), false);
    assert.equal(await editable(-1, 2).textContent(), '7');
    assert.equal((await gridRows(s))[0][3], '7');
  });

  // (The page has no clipboard access here; the engine's own insertion of a multi-line text
  // gives the same line shapes as a paste. The real program's paste is tested under Xvfb.)
  it('keeps the line break and the TAB of a multi-line text put into a cell', async () => {
    await editable(1, 1).click();
    await page().keyboard.press('Control+A');
    await page().evaluate(() => document.execCommand('insertText', false, 'line1\nline2\tcol2'));
    await page().keyboard.press('Enter');
    assert.match(await logText(), /Row 2, Col City \| "Berlin" -> "line1\nline2\tcol2"/);
  });

  it('keeps a multi-line cell\'s line break when it is edited in the formula bar', async () => {
    // The cell holds line1\nline2\tcol2 from the test before.
    await cell(1, 1).click();
    const bar = page().getByTestId('formula-input');
    assert.equal(await bar.inputValue(), 'line1\nline2\tcol2');
    await bar.click();
    await bar.press('Control+End');
    await bar.pressSequentially('!');
    await bar.press('Enter');
    assert.equal(await bar.inputValue(), 'line1\nline2\tcol2!');
    assert.match(await logText(), /Row 2, Col City \| "line1\nline2\tcol2" -> "line1\nline2\tcol2!"/);
    await s.screenshot('formula-bar-multi-line');
  });

  it('commits an edit into its own file when the file is switched without the mouse', async () => {
    await editable(0, 0).click();
    await page().keyboard.press('Control+A');
    await page().keyboard.type('typed here');
    assert.equal(await editorFocused(), true);
    // The selector changes as a keyboard choice would change it: the editor keeps the focus.
    await page().evaluate((path) => {
      const select = document.querySelector('[data-testid=file-select]');
      select.value = path;
      select.dispatchEvent(new Event('change', { bubbles: true }));
    }, inputs.csv);
    await page().waitForFunction(() => document.querySelectorAll('[data-testid=grid] thead th').length === 3);
    assert.deepEqual((await gridRows(s))[1], ['2', 'Zoe', '30']);
    const log = await logText();
    assert.ok(log.includes('Sheet: Staff, Row 1, Col Name | "Борис" -> "typed here"'), log);
    assert.ok(!log.includes('Sheet: Data'), 'nothing was written into the other file');
    await page().getByTestId('file-select').selectOption(inputs.xlsx);
    await page().waitForFunction(() => document.querySelectorAll('[data-testid=grid] thead th').length === 5);
    assert.equal(await cell(0, 0).textContent(), 'typed here');
  });

  it('commits an edit into its own sheet when the sheet tab is chosen without the mouse', async () => {
    await editable(2, 0).click();
    await page().keyboard.press('Control+A');
    await page().keyboard.type('in staff');
    await page().evaluate(() => [...document.querySelectorAll('[data-testid=sheet-tabs] button')].find((b) => b.textContent === 'Wide').click());
    await page().waitForFunction(() => document.querySelectorAll('[data-testid=grid] thead th').length === 29);
    assert.equal(await cell(0, 0).textContent(), '1');
    const log = await logText();
    assert.ok(log.includes('Sheet: Staff, Row 3, Col Name | "Carl" -> "in staff"'), log);
    assert.ok(!log.includes('Sheet: Wide'), log);
    await page().getByRole('button', { name: 'Staff', exact: true }).click();
    assert.equal(await cell(2, 0).textContent(), 'in staff');
  });

  // Points near each corner of the grid's cells (inside its scroll bars).
  for (const [corner, right, bottom] of [['top-left', false, false], ['top-right', true, false], ['bottom-left', false, true], ['bottom-right', true, true]]) {
    it(`opens the whole menu inside the window near the ${corner} corner`, async () => {
      const grid = await page().getByTestId('grid-scroll').evaluate((el) => {
        const r = el.getBoundingClientRect();
        return { x: r.x, y: r.y, width: el.clientWidth, height: el.clientHeight };
      });
      const x = Math.round(right ? grid.x + grid.width - 6 : grid.x + 60);
      const y = Math.round(bottom ? grid.y + grid.height - 4 : grid.y + 30);
      await page().mouse.click(x, y, { button: 'right' });
      const menu = page().getByTestId('context-menu');
      await menu.waitFor();
      const box = await menu.boundingBox();
      assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= VIEW.width && box.y + box.height <= VIEW.height, `menu at ${JSON.stringify(box)}`);
      // Every item can be reached: the item itself is what lies at its centre.
      const reachable = await menu.getByRole('menuitem').evaluateAll((items) =>
        items.map((item) => {
          const r = item.getBoundingClientRect();
          return item.contains(document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2));
        }));
      assert.deepEqual(reachable, [true, true, true, true, true, true, true]);
      await s.screenshot(`menu-${corner}`);
      await page().mouse.click(5, 300);
      await menu.waitFor({ state: 'detached' });
    });
  }

  it('keeps the icon of the chosen help chapter', async () => {
    await page().getByRole('button', { name: 'Help' }).click();
    const chapter = page().getByRole('button', { name: '3: Conversion Engine' });
    await chapter.click();
    const icon = await chapter.locator('svg').boundingBox();
    assert.ok(icon && icon.width >= 15, `icon ${JSON.stringify(icon)}`);
    await s.screenshot('help-chapter-3');
  });
});
