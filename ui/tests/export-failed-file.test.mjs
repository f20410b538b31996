// A file whose reading failed after its first rows (a record with fewer fields) queued with a
// good file, against the real back end: the export writes the good file, leaves the bad one
// out and says so, with the reading's text, in its summary and the session log.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { freshDir } from './fixtures.mjs';
import { startSession } from './harness.mjs';
import { exportSucceeded, toExport, toPreview, writePeopleCsv } from './preview-steps.mjs';

describe('a file that failed to load, in the export run', () => {
  let s;
  let files;
  let desktop;
  before(async () => {
    const dir = freshDir('qv-failed-');
    files = { ragged: join(dir, 'ragged.csv'), good: writePeopleCsv(join(dir, 'people.csv')) };
    writeFileSync(files.ragged, 'a,b,c\n1,2,3\n4,5\n');
    desktop = freshDir('qv-failed-desktop-');
    s = await startSession({ viewport: { width: 1100, height: 700 }, desktopDir: desktop });
    s.answerOpen([files.ragged, files.good]);
    await s.page.getByRole('button', { name: 'Add File' }).click();
    await s.settled();
    await s.page.getByText('Ready').waitFor();
  });
  after(() => s?.close());

  it('marks the file "Error" after telling why, and logs it as failed', async () => {
    assert.equal(s.messages.length, 1);
    assert.match(s.messages[0].message, /^Failed to read file: .*ragged\.csv\n/);
    const statuses = await s.page.$$eval('tbody tr', (trs) => trs.map((tr) => tr.innerText.replace(/\s+/g, ' ')));
    assert.ok(statuses.some((r) => r.includes('ragged.csv') && r.includes('Error')), statuses.join(' | '));
    await s.screenshot('failed-file-queue');
    await s.page.getByRole('button', { name: /^View Logs/ }).click();
    const logs = s.page.getByRole('dialog', { name: 'Session Activity Logs' });
    const reason = s.messages[0].message.split('\n').slice(1).join('\n');
    await logs.getByText(`File: ragged.csv could not be loaded: ${reason}`).waitFor();
    const text = await logs.innerText();
    assert.ok(!text.includes('ragged.csv successfully loaded'), text);
    await logs.getByRole('button', { name: 'Close' }).click();
  });

  it('exports the good file only, naming the file left out and why', async () => {
    await toPreview(s);
    await toExport(s);
    await s.page.locator('[data-format="csv"]').click();
    const success = await exportSucceeded(s, () => s.page.getByRole('button', { name: 'Save' }).click());
    const text = await success.innerText();
    assert.match(text, /Successfully exported 1 file\(s\)!/);
    const reason = s.messages[0].message.split('\n').slice(1).join('\n');
    assert.ok(text.includes(`Left out ragged.csv: it could not be read (${reason}).`), text);
    await s.screenshot('failed-file-summary');
    await success.getByRole('button', { name: 'OK' }).click();

    const folder = join(desktop, 'Quorvix_vtrl_Exports');
    assert.equal(existsSync(join(folder, 'ragged_export_1.csv')), false, 'the rows read before the failure are not written as the file');
    assert.match(readFileSync(join(folder, 'people_export_2.csv'), 'utf8'), /^Name,Age\r?\nZoe,30\r?\n/);
    await s.page.getByRole('button', { name: /View Logs/ }).click();
    await s.page.getByText('Left out ragged.csv: it could not be read').waitFor();
  });
});
