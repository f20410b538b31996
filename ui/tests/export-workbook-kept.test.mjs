// A styled workbook imported, previewed and saved as XLSX without a change, against the real
// back end: the export rewrites the source, and every part of it comes back byte for byte
// (the page's picture of each cell's style is no restyle).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { freshDir, SYSTEM_PYTHON } from './fixtures.mjs';
import { startSession } from './harness.mjs';
import { exportSucceeded, importFiles, toExport, toPreview, writeStyledWorkbook } from './preview-steps.mjs';

/** The names of the parts that differ between two packages, or are in one only. */
const differingParts = (a, b) =>
  JSON.parse(execFileSync(SYSTEM_PYTHON, ['-c', `
import json, sys, zipfile
a, b = (zipfile.ZipFile(p) for p in sys.argv[1:3])
names = set(a.namelist()) | set(b.namelist())
read = lambda z, n: z.read(n) if n in z.namelist() else None
print(json.dumps(sorted(n for n in names if read(a, n) != read(b, n))))
`, a, b], { encoding: 'utf8' }));

describe('an unedited workbook saved as XLSX', () => {
  let s;
  let source;
  let desktop;
  before(async () => {
    source = writeStyledWorkbook(join(freshDir('qv-kept-in-'), 'staff.xlsx'));
    desktop = freshDir('qv-desktop-');
    s = await startSession({ viewport: { width: 1100, height: 700 }, desktopDir: desktop });
    await importFiles(s, [source]);
    await toPreview(s);
    await toExport(s);
  });
  after(() => s?.close());

  it('keeps every part of the source', async () => {
    await s.page.locator('[data-format="xlsx"]').click();
    const success = await exportSucceeded(s, () => s.page.getByRole('button', { name: 'Save' }).click());
    await s.screenshot('export-kept-workbook');
    await success.getByRole('button', { name: 'OK' }).click();
    const folder = join(desktop, 'Quorvix_vtrl_Exports');
    assert.deepEqual(readdirSync(folder), ['staff_export.xlsx']);
    assert.deepEqual(differingParts(source, join(folder, 'staff_export.xlsx')), []);
  });
});
