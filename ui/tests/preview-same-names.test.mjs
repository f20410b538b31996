// Two files of the same name from different folders stay apart: in the file selector, in
// the grid, and in the export, where each is written from its own sheets.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, it } from 'node:test';
import { freshDir, writeCsv } from './fixtures.mjs';
import { startSession } from './harness.mjs';
import { exportSucceeded, gridRows, importFiles, toExport, toPreview } from './preview-steps.mjs';

let s;
let root;
before(async () => {
  root = freshDir('qv-same-names-');
  for (const folder of ['north', 'south']) mkdirSync(join(root, folder));
  writeCsv(join(root, 'north', 'sales.csv'), [['Region', 'Units'], ['North', '5']]);
  writeCsv(join(root, 'south', 'sales.csv'), [['Region', 'Units'], ['South', '7']]);
  s = await startSession({ desktopDir: join(root, 'desktop') });
  await importFiles(s, [join(root, 'north', 'sales.csv'), join(root, 'south', 'sales.csv')]);
  await toPreview(s);
});
after(() => s?.close());

it('shows, switches and exports each of two files named alike', async () => {
  const select = s.page.getByTestId('file-select');
  assert.deepEqual(await select.locator('option').allTextContents(), ['sales.csv', 'sales.csv']);
  assert.deepEqual((await gridRows(s))[1], ['2', 'North', '5']);
  await select.selectOption(join(root, 'south', 'sales.csv'));
  await s.page.waitForFunction(() => document.querySelector('[data-testid=grid] [data-row="0"][data-col="0"]')?.textContent === 'South');
  await s.screenshot('same-names-south');

  await toExport(s);
  await s.page.locator('[data-format="csv"]').click();
  await exportSucceeded(s, () => s.page.getByRole('button', { name: 'Save' }).click());
  const out = join(root, 'desktop', 'Quorvix_vtrl_Exports');
  assert.equal(readFileSync(join(out, 'sales_export_1.csv'), 'utf8'), 'Region,Units\nNorth,5\n');
  assert.equal(readFileSync(join(out, 'sales_export_2.csv'), 'utf8'), 'Region,Units\nSouth,7\n');
  const sources = s.commands.filter((c) => c.cmd === 'export_preview_data').map((c) => c.args.sourcePath);
  assert.deepEqual(sources, [join(root, 'north', 'sales.csv'), join(root, 'south', 'sales.csv')]);
});
