// The keyboard in Chromium: the file selector steps through every queued file with the arrow
// keys (passing over one that failed to load) and always names the file the grid shows; a dialog takes the focus, keeps Tab inside
// and lets no key reach the screen behind it, so Enter with the success dialog open closes
// the dialog instead of running the export again.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { freshDir, writeBrokenWorkbook, writeCsv } from './fixtures.mjs';
import { startSession } from './harness.mjs';
import { exportSucceeded, toExport, toPreview } from './preview-steps.mjs';

/** The selector's value, its shown label, and the grid's first data cell. */
function selectorAndGrid(s) {
  return s.page.evaluate(() => {
    const select = document.querySelector('[data-testid=file-select]');
    const cell = document.querySelector('[data-testid=grid] [data-row="0"][data-col="0"]');
    return [select.value, select.selectedOptions[0]?.textContent, cell?.textContent];
  });
}

/** What holds the focus: the name of the dialog it lies in (null outside), and its text. */
function focusPlace(s) {
  return s.page.evaluate(() => {
    const el = document.activeElement;
    return [el?.closest('[role=dialog]')?.getAttribute('aria-label') ?? null, (el?.textContent ?? '').trim()];
  });
}

describe('keyboard reach', () => {
  let s;
  let files;
  before(async () => {
    const dir = freshDir('qv-keys-');
    files = ['north', 'south', 'west'].map((name) => writeCsv(join(dir, `${name}.csv`), [['Region', 'Units'], [name.toUpperCase(), '1']]));
    s = await startSession({ desktopDir: freshDir('qv-keys-desktop-') });
    s.answerOpen([files[0], files[1], writeBrokenWorkbook(join(dir, 'broken.xlsx')), files[2]]);
    await s.page.getByRole('button', { name: 'Add File' }).click();
    await s.settled();
    await s.page.waitForFunction(() => document.body.innerText.split('Ready').length - 1 === 3 && document.body.innerText.includes('Error'));
    await toPreview(s);
  });
  after(() => s?.close());

  it('steps through every file with the arrow keys, the selector naming the file shown', async () => {
    assert.deepEqual(await selectorAndGrid(s), [files[0], 'north.csv', 'NORTH']);
    await s.page.getByTestId('file-select').focus();
    for (const [key, i] of [['ArrowDown', 1], ['ArrowDown', 2], ['ArrowDown', 2], ['ArrowUp', 1], ['ArrowUp', 0]]) {
      await s.page.keyboard.press(key);
      const name = ['north', 'south', 'west'][i];
      await s.page.waitForFunction((text) => document.querySelector('[data-testid=grid] [data-row="0"][data-col="0"]')?.textContent === text, name.toUpperCase());
      assert.deepEqual(await selectorAndGrid(s), [files[i], `${name}.csv`, name.toUpperCase()], `after ${key} towards ${name}`);
    }
  });

  it('keeps keys pressed in a dialog from the screen behind it', async () => {
    // Opened without moving the focus (as a dialog opened by the program itself is), so
    // only the dialog can take the focus off the selector.
    await s.page.getByTestId('file-select').focus();
    await s.page.getByRole('button', { name: /^View Logs/ }).evaluate((b) => b.click());
    const logs = s.page.getByRole('dialog', { name: 'Session Activity Logs' });
    await logs.waitFor();
    assert.equal((await focusPlace(s))[0], 'Session Activity Logs');
    for (let i = 0; i < 4; i++) {
      await s.page.keyboard.press(i % 2 ? 'Shift+Tab' : 'Tab');
      await s.page.keyboard.press('ArrowDown');
      assert.equal((await focusPlace(s))[0], 'Session Activity Logs', `Tab ${i + 1} stays in the dialog`);
    }
    assert.deepEqual(await selectorAndGrid(s), [files[0], 'north.csv', 'NORTH'], 'the arrows did not reach the selector');
    await logs.getByRole('button', { name: 'Close' }).click();
  });

  it('takes the focus to the success dialog, so Enter closes it and exports nothing again', async () => {
    await toExport(s);
    await s.page.locator('[data-format="csv"]').click();
    const save = s.page.getByRole('button', { name: 'Save' });
    await save.focus();
    const success = await exportSucceeded(s, () => s.page.keyboard.press('Enter'));
    await s.page.waitForFunction(() => document.activeElement?.closest('[role=dialog]'));
    assert.deepEqual(await focusPlace(s), ['Export Successful', 'OK']);
    await s.page.keyboard.press('Tab');
    await s.page.keyboard.press('Tab');
    assert.equal((await focusPlace(s))[0], 'Export Successful');
    await s.page.keyboard.press('Enter');
    await success.waitFor({ state: 'hidden' });
    await s.settled();
    const exports = s.commands.filter((c) => c.cmd === 'export_preview_data');
    assert.equal(exports.length, 3, 'each good file was written once');
    // The focus went back to Save; the dialog is gone, so a new Enter is a new choice.
    assert.equal(await save.evaluate((b) => b === document.activeElement), true);
    await s.screenshot('keyboard-after-success');
  });
});
