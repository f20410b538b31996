// PDF export of a sheet of 150 columns, in the real page against the real back end: 100 rows
// are written by the page's own PDF writer, 600 rows (more than the page holds) by the back
// end's. Either way pdftotext finds every cell's text, and the rendered pages show ink where
// each text stands (nothing is cut away by a column too narrow for it).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { freshDir, writeCsv } from './fixtures.mjs';
import { paths, startSession } from './harness.mjs';
import { documentWords, inkedWords, pageCount } from './pdf-pages.mjs';
import { exportSucceeded, importFiles, toExport, toPreview } from './preview-steps.mjs';

const COLUMNS = 150;
const grid = (rows) => [
  Array.from({ length: COLUMNS }, (_, c) => `h${c}`),
  ...Array.from({ length: rows - 1 }, (_, r) => Array.from({ length: COLUMNS }, (_, c) => `r${r + 1}c${c}`)),
];

describe('PDF export of a sheet wider than a page', () => {
  let s;
  let desktop;
  const sheets = { wide100: grid(100), wide600: grid(600) };
  before(async () => {
    const inputs = freshDir('qv-pdf-wide-in-');
    desktop = freshDir('qv-desktop-');
    const files = Object.entries(sheets).map(([name, rows]) => writeCsv(join(inputs, `${name}.csv`), rows));
    s = await startSession({ viewport: { width: 1100, height: 700 }, desktopDir: desktop });
    await importFiles(s, files);
    await toPreview(s);
    await toExport(s);
  });
  after(() => s?.close());

  it('keeps every cell text on the page in both PDF writers', async () => {
    assert.equal(await s.page.locator('[data-format="pdf"]').getAttribute('aria-pressed'), 'true');
    const success = await exportSucceeded(s, () => s.page.getByRole('button', { name: 'Save' }).click());
    await success.getByRole('button', { name: 'OK' }).click();

    mkdirSync(paths.screenshots, { recursive: true });
    const folder = join(desktop, 'Quorvix_vtrl_Exports');
    for (const [k, [name, rows]] of Object.entries(sheets).entries()) {
      const pdf = join(folder, `${name}_export_${k + 1}.pdf`);
      const words = documentWords(pdf);
      const missing = rows.flat().filter((text) => !words.has(text));
      assert.deepEqual(missing.slice(0, 20), [], `${name}: ${missing.length} cell texts not found`);
      const pages = pageCount(pdf);
      for (const page of [1, Math.ceil(pages / 2), pages]) {
        const blank = inkedWords(pdf, page).filter(({ ink }) => ink < 3).map(({ text }) => text);
        assert.deepEqual(blank, [], `${name}, page ${page} of ${pages}: texts without ink`);
      }
      execFileSync('pdftoppm', ['-r', '60', '-f', '1', '-l', '2', '-png', pdf, join(paths.screenshots, name)]);
    }
  });
});
