// Page flows of the File Import screen, in Chromium against the real back end
// (the command test host).
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { button, expectQueue, footer, queueRows, withSession } from './shell-steps.mjs';
import { freshDir, makeMixedFolder, writeCsv, writeXlsx } from './fixtures.mjs';

let root;
before(() => { root = freshDir(); });
after(() => rmSync(root, { recursive: true, force: true }));

describe('File Import', () => {
  it('adds a CSV and an XLSX by the open dialog, previews the first finished file, and adds nothing twice', () =>
    withSession(async (s) => {
      const csv = writeCsv(join(root, 'cities.csv'), [['City', 'Population'], ['Oslo', '709000'], ['Lima', '9750000']]);
      const xlsx = writeXlsx(join(root, 'stock.xlsx'), [
        { name: 'Items', rows: [['Item', 'Qty'], ['Bolt', 40]] },
        { name: 'Second', rows: [['Other'], ['x']] },
      ]);
      await s.screenshot('import-empty-light');
      s.answerOpen([csv, xlsx]);
      await button(s, 'Add File').click();
      await s.settled();
      await s.page.getByText('Queue (2)').waitFor();
      await expectQueue(s.page, [
        ['cities.csv', 'Loaded', 'Ready'],
        ['stock.xlsx', 'Loaded', 'Ready'],
      ]);
      const open = s.pluginCalls.find((c) => c.op === 'dialog|open').args.options;
      assert.deepEqual(open, { multiple: true, filters: [{ name: 'Excel Files', extensions: ['xlsx', 'xls', 'csv'] }] });
      assert.deepEqual(s.messages, []);
      await s.screenshot('import-queue-light');

      // The same file again, alone and inside its folder's scan, adds nothing and says nothing.
      s.answerOpen(csv);
      await button(s, 'Add File').click();
      await s.settled();
      assert.equal((await queueRows(s.page)).length, 2);
      assert.deepEqual(s.messages, []);
      assert.equal(s.commands.filter((c) => c.cmd === 'read_excel').length, 2);

      // The first finished file is the preview's data; the log counts the two imports and the move.
      await footer(s, 'Next').click();
      await s.page.getByText('Oslo').waitFor();
      await s.page.getByText('View Logs (3)').waitFor();
      await s.screenshot('preview-first-file');
    }));

  it('imports a folder: the broken workbook and the old .xls end as "Error" with their message, size and log line, TXT is not queued', () =>
    withSession(async (s) => {
      const f = makeMixedFolder(root);
      s.answerOpen([f.dir]);
      await button(s, 'Add Folder').click();
      await s.settled();
      await s.waitFor(() => s.messages.length === 2, { what: 'two message boxes' });
      await s.page.waitForFunction(() =>
        document.querySelectorAll('[data-testid="queue-row"]').length === 4 &&
        !/Converting|—/.test(document.body.innerText));
      const rows = await queueRows(s.page);
      const byName = Object.fromEntries(rows.map((r) => [r[0], r.slice(1)]));
      assert.deepEqual(Object.keys(byName).sort(), ['broken.xlsx', 'legacy.xls', 'people.csv', 'sales.xlsx']);
      assert.deepEqual(byName['people.csv'], ['Loaded', 'Ready']);
      assert.deepEqual(byName['sales.xlsx'], ['Loaded', 'Ready']);
      // A failed file's size column shows its size, not that it is loading or loaded.
      assert.deepEqual(byName['broken.xlsx'], ['23 B', 'Error']);
      assert.deepEqual(byName['legacy.xls'], ['512 B', 'Error']);
      for (const [i, path] of [f.broken, f.xls].entries()) {
        const m = s.messages.find((msg) => msg.message.startsWith(`Failed to read file: ${path}\n`));
        assert.ok(m, `message for ${path} in ${JSON.stringify(s.messages)} (${i})`);
        assert.equal(m.title, 'Import Error');
        assert.equal(m.kind, 'error');
        assert.ok(m.message.split('\n')[1].length > 0, 'the failure reason follows the lead-in');
      }
      const folderOptions = s.pluginCalls.find((c) => c.op === 'dialog|open').args.options;
      assert.deepEqual(folderOptions, { multiple: true, directory: true });

      // A failed entry reads as an error, a ready one does not.
      const statusClass = (name) =>
        s.page.locator('[data-testid="queue-row"]', { hasText: name }).locator('td').nth(2).getAttribute('class');
      assert.match(await statusClass('broken.xlsx'), /text-red-/);
      assert.match(await statusClass('people.csv'), /text-green-/);
      await s.screenshot('import-folder-errors');

      // The bin button removes exactly that entry.
      await s.page.locator('[data-testid="queue-row"]', { hasText: 'legacy.xls' }).getByRole('button').click();
      await s.page.getByText('Queue (3)').waitFor();
      assert.ok(!(await queueRows(s.page)).some((r) => r[0] === 'legacy.xls'));

      // Dropping the same folder again adds nothing.
      await s.drop([f.dir]);
      await s.settled();
      await s.waitFor(() => s.messages.length === 3, { what: 'the third message box' });
      await s.page.getByText('Queue (4)').waitFor();
      assert.equal((await queueRows(s.page)).length, 4, 'the removed entry comes back, the others stay single');
      assert.equal(s.messages.length, 3, 'only the re-added old .xls is reported again');
    }));

  it('shows the drop overlay while dragging and imports the dropped paths', () =>
    withSession(async (s) => {
      const a = writeCsv(join(root, 'dropped-a.csv'), [['A'], ['1']]);
      const b = writeCsv(join(root, 'dropped-b.csv'), [['B'], ['2']]);
      await s.emit('qv://drag-drop', { type: 'enter', paths: [a, b], position: { x: 10, y: 10 } });
      await s.page.getByText('Drop files or folders here', { exact: true }).waitFor();
      await s.screenshot('import-drop-overlay');
      await s.emit('qv://drag-drop', { type: 'leave', paths: [], position: { x: 0, y: 0 } });
      await s.page.getByTestId('drop-overlay').waitFor({ state: 'detached' });
      await s.drop([a, b]);
      await s.settled();
      await s.page.getByText('Queue (2)').waitFor();
      assert.equal(await s.page.getByTestId('drop-overlay').count(), 0);
      assert.deepEqual((await queueRows(s.page)).map((r) => r[0]), ['dropped-a.csv', 'dropped-b.csv']);
      assert.deepEqual(
        s.commands.filter((c) => c.cmd === 'scan_directory').map((c) => c.args.path),
        [a, b],
      );

      // Drops are heard only while File Import is shown.
      const c = writeCsv(join(root, 'dropped-c.csv'), [['C'], ['3']]);
      await footer(s, 'Next').click();
      await s.drop([c]);
      await s.settled();
      await footer(s, 'Back').click();
      assert.equal((await queueRows(s.page)).length, 2);
      assert.equal(s.listenerCount('qv://drag-drop'), 1);
    }));

  it('a file that finishes while Data Preview is shown becomes "Ready" without becoming the shown data', () =>
    withSession(async (s) => {
      const late = writeCsv(join(root, 'late.csv'), [['Late'], ['value-late']]);
      const next = writeCsv(join(root, 'next.csv'), [['Next'], ['value-next']]);
      s.answerOpen(late);
      s.holdCommands((cmd) => cmd === 'read_excel');
      await button(s, 'Add File').click();
      await s.waitFor(() => s.commands.some((c) => c.cmd === 'read_excel'), { what: 'the read' });
      await footer(s, 'Next').click();
      await s.page.getByText('Total Rows').first().waitFor();
      s.releaseCommands();
      await s.settled();
      assert.equal(await s.page.getByText('value-late').count(), 0, 'the preview keeps its placeholder');
      await footer(s, 'Back').click();
      await expectQueue(s.page, [['late.csv', 'Loaded', 'Ready']]);

      // Back on File Import, the next file to finish becomes the shown data.
      s.answerOpen(next);
      await button(s, 'Add File').click();
      await s.settled();
      await footer(s, 'Next').click();
      await s.page.getByText('value-next').waitFor();
    }));

  it('renders file-derived text as text, never as markup', () =>
    withSession(async (s) => {
      const name = '<img src=x onerror="window.__hacked=1">.csv';
      const csv = writeCsv(join(root, name), [['<b>head</b>'], ['<i>cell</i>']]);
      s.answerOpen(csv);
      await button(s, 'Add File').click();
      await s.settled();
      await s.page.getByText(name, { exact: true }).first().waitFor();
      await footer(s, 'Next').click();
      await s.page.getByText('<i>cell</i>', { exact: true }).waitFor();
      assert.equal(await s.page.evaluate(() => window.__hacked ?? null), null);
      assert.equal(await s.page.locator('main img[src="x"]').count(), 0);
      assert.equal(await s.page.locator('main b, main i', { hasText: /^(head|cell)$/ }).count(), 0);
    }));

  it('reports a failing open dialog and adds nothing', () =>
    withSession(async (s) => {
      s.answerOpen({ error: 'portal gone' });
      await button(s, 'Add File').click();
      await s.waitFor(() => s.messages.length === 1);
      assert.deepEqual(s.messages[0], { message: 'Failed to select files:\nportal gone', title: 'Import Error', kind: 'error' });
      s.answerOpen({ error: 'portal gone' });
      await button(s, 'Add Folder').click();
      await s.waitFor(() => s.messages.length === 2);
      assert.deepEqual(s.messages[1], { message: 'Failed to select folder:\nportal gone', title: 'Folder Import Error', kind: 'error' });
      s.answerOpen(null);
      await button(s, 'Add File').click();
      await s.settled();
      assert.equal(s.commands.length, 0);
      await s.page.getByText('File not imported yet').waitFor();
    }));
});

