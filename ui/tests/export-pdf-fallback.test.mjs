// The page's PDF export of Chinese, Japanese, Korean, Thai, Devanagari and symbols that Roboto
// lacks, in the real page against the real back end: pdftotext gives the texts back, pdffonts
// lists the fallback typefaces as embedded, and the rendered pages (pdftoppm) show ink where each
// word stands; a file of Latin text only embeds none of them.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { freshDir, writeCsv } from './fixtures.mjs';
import { paths, startSession } from './harness.mjs';
import { inkedWords, pageCount } from './pdf-pages.mjs';
import { exportSucceeded, importFiles, toExport, toPreview } from './preview-steps.mjs';

// Korean syllables spread over every leading consonant and vowel, with two that NanumSquareR
// lists but draws blank; two spaces between them keep each a word of its own for pdftotext.
const SYLLABLES = [
  ...Array.from({ length: 238 }, (_, k) => String.fromCharCode(0xac00 + k * 47)),
  '펲',
  '귉',
];
const SCRIPT_WORDS = ['ภาษาไทย', 'สวัสดีครับ', 'กรุงเทพมหานคร', 'हिन्दी', 'नमस्ते', 'देवनागरी'];
const chunks = (items, size) => Array.from({ length: Math.ceil(items.length / size) }, (_, k) => items.slice(k * size, (k + 1) * size));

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
    const scripts = writeCsv(join(inputs, 'scripts.csv'), [
      ['Text'],
      ...chunks(SYLLABLES, 120).map((part) => [part.join('  ')]),
      ...SCRIPT_WORDS.map((word) => [word]),
    ]);
    s = await startSession({ viewport: { width: 1100, height: 700 }, desktopDir: desktop });
    await importFiles(s, [cjk, latin, scripts]);
    await toPreview(s);
    await toExport(s);
  });
  after(() => s?.close());

  it('writes the texts in the fallback typefaces, and only where they are needed', async () => {
    assert.equal(await s.page.locator('[data-format="pdf"]').getAttribute('aria-pressed'), 'true');
    const success = await exportSucceeded(s, () => s.page.getByRole('button', { name: 'Save' }).click());
    await success.getByRole('button', { name: 'OK' }).click();

    const folder = join(desktop, 'Quorvix_vtrl_Exports');
    const asia = join(folder, 'asia_export_1.pdf');
    const text = execFileSync('pdftotext', ['-layout', asia, '-'], { encoding: 'utf8' });
    for (const word of ['Tokyo 東京', 'ひらがな カタカナ', '서울 Seoul', '★', '✓', '①', '←', 'Beijing 北京', '中文字符']) {
      assert.ok(text.includes(word), `the PDF holds ${word}:\n${text}`);
    }
    const fonts = execFileSync('pdffonts', [asia], { encoding: 'utf8' });
    for (const font of ['DroidSansFallback', 'DejaVuSans', 'NanumGothic']) {
      assert.match(fonts, new RegExp(`${font}\\s+CID TrueType\\s+Identity-H\\s+yes`));
    }
    mkdirSync(paths.screenshots, { recursive: true });
    execFileSync('pdftoppm', ['-r', '80', '-f', '1', '-l', '1', '-png', asia, join(paths.screenshots, 'export-pdf-fallback')]);

    const latinFonts = execFileSync('pdffonts', [join(folder, 'latin_export_2.pdf')], { encoding: 'utf8' });
    assert.doesNotMatch(latinFonts, /DroidSansFallback|DejaVuSans|Nanum|NotoSans/);

    const drawn = join(folder, 'scripts_export_3.pdf');
    const found = [];
    for (let page = 1; page <= pageCount(drawn); page++) {
      for (const { text, ink } of inkedWords(drawn, page)) {
        if (['Sheet:', 'Data', 'Text'].includes(text)) continue;
        found.push(text);
        assert.ok(ink > 4, `${text} on page ${page} has ink (${ink})`);
      }
    }
    assert.deepEqual(found.sort(), [...SYLLABLES, ...SCRIPT_WORDS].sort());
    const scriptFonts = execFileSync('pdffonts', [drawn], { encoding: 'utf8' });
    for (const font of ['NanumGothic', 'NotoSansThai', 'NotoSansDevanagari']) {
      assert.match(scriptFonts, new RegExp(`${font}\\s+CID TrueType\\s+Identity-H\\s+yes`));
    }
    execFileSync('pdftoppm', ['-r', '80', '-f', '1', '-l', '1', '-png', drawn, join(paths.screenshots, 'export-pdf-scripts')]);
  });
});
