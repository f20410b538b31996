// Page flows of the application shell and the dialogs, in Chromium against the
// real back end (the command test host).
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { button, expectQueue, footer, withSession } from './shell-steps.mjs';
import { freshDir, writeCsv } from './fixtures.mjs';

let root;
before(() => { root = freshDir(); });
after(() => rmSync(root, { recursive: true, force: true }));

describe('Application shell', () => {
  it('switches the theme and shows each dialog; the help dialog keeps its chapter', () =>
    withSession(async (s) => {
      const html = s.page.locator('html');
      await button(s, 'Help').click();
      await s.page.getByText('Help & Instructions').waitFor();
      await s.screenshot('dialog-help-light');
      await s.page.getByRole('button', { name: '2: Data Inspection' }).click();
      await s.page.getByText('Chapter 2: Data Inspection & Editing').waitFor();
      await s.page.getByRole('dialog').getByRole('button', { name: 'Close' }).click();
      await button(s, 'Help').click();
      await s.page.getByText('Chapter 2: Data Inspection & Editing').waitFor();
      await s.page.getByRole('dialog').getByRole('button', { name: 'Close' }).click();

      await button(s, 'Switch theme').click();
      assert.match((await html.getAttribute('class')) ?? '', /\bdark\b/);
      await s.screenshot('import-empty-dark');
      await button(s, 'Help').click();
      await s.screenshot('dialog-help-dark');
      await s.page.getByRole('dialog').getByRole('button', { name: 'Close' }).click();
      await button(s, 'About').click();
      await s.page.getByText('About Quorvix').waitFor();
      await s.screenshot('dialog-about-dark');
      await button(s, 'OK').click();
      await footer(s, 'View Logs (0)').click();
      await s.page.getByText('> No activity recorded yet...').waitFor();
      assert.equal(await button(s, 'Export Logs to File').isDisabled(), true);
      await s.screenshot('dialog-logs-empty-dark');
      await s.page.getByRole('dialog').getByRole('button', { name: 'Close' }).click();
      await button(s, 'Switch theme').click();
      assert.doesNotMatch((await html.getAttribute('class')) ?? '', /\bdark\b/);
      await button(s, 'About').click();
      await s.screenshot('dialog-about-light');
      await button(s, 'OK').click();

      await button(s, 'User guide').click();
      await s.waitFor(() => s.openedUrls.length === 1);
      assert.deepEqual(s.openedUrls, ['https://quorvix.example/vantorel/guide']);

      // With the network cut the page works; only the web font stays away.
      assert.ok(s.blocked.every((url) => url.includes('fonts.')), `blocked: ${s.blocked}`);
      assert.deepEqual(s.consoleErrors.filter((e) => !e.startsWith('Failed to load resource')), []);
    }));

  it('asks before closing: "No" keeps the window, "Yes" opens the product page and destroys it', () =>
    withSession(async (s) => {
      await s.requestClose();
      await s.page.getByText('Are you sure you want to close?').waitFor();
      await s.screenshot('dialog-confirm-close');
      await button(s, 'No').click();
      await s.page.getByText('Are you sure you want to close?').waitFor({ state: 'detached' });
      assert.deepEqual(s.windowOps, []);
      await s.page.locator('header').getByRole('button', { name: 'Close', exact: true }).click();
      await button(s, 'Yes').click();
      await s.waitFor(() => s.windowOps.includes('destroy'));
      assert.deepEqual(s.openedUrls, ['https://quorvix.example/vantorel']);
    }));

  it('"Yes" still closes when the product page cannot be opened', () =>
    withSession(async (s) => {
      s.plugins['opener|open_url'] = async () => { throw new Error('no browser'); };
      await s.requestClose();
      await button(s, 'Yes').click();
      await s.waitFor(() => s.windowOps.includes('destroy'));
      assert.ok(s.consoleErrors.some((e) => e.includes('Failed to open link:')));
    }));

  it('moves between the screens with logged navigation, and saves the session log through the save dialog', () =>
    withSession(async (s) => {
      assert.equal(await footer(s, 'Back').isDisabled(), true);
      await footer(s, 'Next').click();
      await footer(s, 'Next').click();
      await footer(s, 'Save').waitFor();
      await footer(s, 'Back').click();
      await footer(s, 'Back').click();
      await footer(s, 'View Logs (4)').click();
      await s.page.getByText('Tracking 4 actions in your current session').waitFor();
      await s.screenshot('dialog-logs-light');

      const target = join(root, 'saved', 'session_log.txt');
      s.answerSave(null);
      await button(s, 'Export Logs to File').click();
      await s.waitFor(() => s.saveAnswers.length === 0);
      assert.equal(existsSync(target), false);

      s.answerSave(target);
      await button(s, 'Export Logs to File').click();
      await s.waitFor(() => existsSync(target));
      const save = s.pluginCalls.filter((c) => c.op === 'dialog|save').at(-1).args.options;
      assert.deepEqual(save, { filters: [{ name: 'Text', extensions: ['txt'] }], defaultPath: 'session_log.txt' });
      const lines = readFileSync(target, 'utf8').split('\n');
      assert.equal(lines.length, 4);
      assert.match(lines[0], /^\[[^\]]+\] \[NAVIGATION\] Moved back to File Import screen$/);
      assert.match(lines[3], /^\[[^\]]+\] \[NAVIGATION\] Moved to Data Preview screen$/);
    }));

  it('on a Mac the window controls sit at the left of the title bar', () =>
    withSession(async (s) => {
      const names = await s.page.locator('header button').evaluateAll((b) => b.map((x) => x.getAttribute('aria-label')));
      assert.deepEqual(names.slice(0, 3), ['Close', 'Minimize', 'Maximize']);
      await s.page.locator('header').getByRole('button', { name: 'Minimize' }).click();
      await s.waitFor(() => s.windowOps.includes('minimize'));
      await s.screenshot('titlebar-mac');
    }, { userAgent: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15 (KHTML, like Gecko)' }));

  it('"Save" on Export Settings runs the export and shows the success dialog', () =>
    withSession(async (s) => {
      const csv = writeCsv(join(root, 'tides.csv'), [['Hour', 'Metres'], ['6', '1.2']]);
      s.answerOpen(csv);
      await button(s, 'Add File').click();
      await s.settled();
      await s.page.getByText('Ready', { exact: true }).waitFor();
      const names = await s.page.locator('header button').evaluateAll((b) => b.map((x) => x.getAttribute('aria-label')));
      assert.deepEqual(names.slice(-3), ['Minimize', 'Maximize', 'Close']);
      await footer(s, 'Next').click();
      await button(s, 'Switch theme').click();
      await s.page.getByText('Hour', { exact: true }).waitFor();
      await s.screenshot('preview-dark');
      await footer(s, 'Next').click();
      await s.page.getByText('Destination Folder').waitFor();
      await s.screenshot('export-settings-dark');
      await footer(s, 'Save').click();
      await s.page.getByText('Export Successful').waitFor();
      await s.screenshot('dialog-export-success-dark');
      const target = join(s.desktopDir, 'Quorvix_vtrl_Exports', 'tides_export.pdf');
      await s.waitFor(() => s.revealed.length === 1);
      assert.deepEqual(s.revealed, [target]);
      assert.equal(readFileSync(target).subarray(0, 5).toString(), '%PDF-');
      await s.page.getByText('Successfully exported 1 file(s)!').waitFor();
      await button(s, 'OK').click();
      await s.page.getByText('Export Successful').waitFor({ state: 'detached' });
      await footer(s, 'Back').click();
      await footer(s, 'Back').click();
      await expectQueue(s.page, [['tides.csv', 'Loaded', 'Ready']]);
    }, { desktopDir: join(freshDir('qv-desktop-'), 'Desktop') }));
});

