// The page's PDF export of Chinese, Japanese, Korean and symbols that Roboto lacks, in the real
// page against the real back end: pdftotext gives the texts back, pdffonts lists the fallback
// typefaces as embedded, and the rendered page (pdftoppm) shows them; a file of Latin text only
// embeds none of them.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { freshDir, writeCsv } from './fixtures.mjs';
import { paths, startSession } from './harness.mjs';
import { importFiles, toExport, toPreview } from './preview-steps.mjs';

describe('PDF export of characters Roboto lacks', () => {
  let s;
  let desktop;
  before(async () => {
    const inputs = freshDir('qv-pdf-fallback-in-');
    desktop = freshDir('qv-desktop-');
    const cjk = writeCsv(join(inputs, 'asia.csv'), [
      ['Name', 'City', 'Note'],
      ['Ann', 'Tokyo 東京', 'ひらがな カタカナ'],
      ['Bob', '서울 Seoul', '★ ✓ ① ←'],
      ['Cid', 'Beijing 北京', '中文字符'],
    ]);
    const latin = writeCsv(join(inputs, 'latin.csv'), [['Name', 'City'], ['Björn', 'Zürich']]);
    s = await startSession({ viewport: { width: 1100, height: 700 }, desktopDir: desktop });
    await importFiles(s, [cjk, latin]);
    await toPreview(s);
    await toExport(s);
  });
  after(() => s?.close());

  it('writes the texts in the fallback typefaces, and only where they are needed', async () => {
    assert.equal(await s.page.locator('[data-format="pdf"]').getAttribute('aria-pressed'), 'true');
    await s.page.getByRole('button', { name: 'Save' }).click();
    const success = s.page.getByRole('dialog', { name: 'Export Successful' });
    await success.waitFor({ timeout: 60000 });
    await success.getByRole('button', { name: 'OK' }).click();

    const folder = join(desktop, 'Quorvix_vtrl_Exports');
    const asia = join(folder, 'asia_export_1.pdf');
    const text = execFileSync('pdftotext', ['-layout', asia, '-'], { encoding: 'utf8' });
    for (const word of ['Tokyo 東京', 'ひらがな カタカナ', '서울 Seoul', '★', '✓', '①', '←', 'Beijing 北京', '中文字符']) {
      assert.ok(text.includes(word), `the PDF holds ${word}:\n${text}`);
    }
    const fonts = execFileSync('pdffonts', [asia], { encoding: 'utf8' });
    for (const font of ['DroidSansFallback', 'DejaVuSans', 'NanumSquare']) {
      assert.match(fonts, new RegExp(`${font}\\s+CID TrueType\\s+Identity-H\\s+yes`));
    }
    mkdirSync(paths.screenshots, { recursive: true });
    execFileSync('pdftoppm', ['-r', '80', '-f', '1', '-l', '1', '-png', asia, join(paths.screenshots, 'export-pdf-fallback')]);

    const latinFonts = execFileSync('pdffonts', [join(folder, 'latin_export_2.pdf')], { encoding: 'utf8' });
    assert.doesNotMatch(latinFonts, /DroidSansFallback|DejaVuSans|NanumSquare/);
  });
});
