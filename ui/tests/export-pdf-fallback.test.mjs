// The PDF export of characters Roboto lacks, in the real page against the real back end.
// The page writes Chinese, Japanese, Korean, symbols, emoji and the scripts it has a face for:
// pdftotext gives every cell's text back, pdffonts lists the typefaces as embedded subsets, the
// rendered pages (pdftoppm) show ink where each word stands, a character no typeface has shows
// as a mark, and a file of Latin text embeds none of them. A file holding right-to-left text or
// a script that needs shaping is written by the back end, with the same checks.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, statSync } from 'node:fs';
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
const PAGE_CELLS = [
  '😀 🎉 👍 👍🏽 👨‍👩‍👧 🇯🇵 1️⃣ ❤️',
  'ሰላም ኢትዮጵያ',
  'ᏣᎳᎩ ᐃᓄᒃᑎᑐᑦ ქართული',
  '𐓏𐓘𐓻𐓘𐓻𐓟 ꆈꌠꁱꂷ',
];
// One cell per script that the back end shapes, reorders or has the typeface for, beside
// Korean and emoji sequences. The order in which the back end draws right-to-left runs is the
// back end's own matter (and its tests'): here each of those cells must come back whole.
const HANDED_CELLS = [
  '한국어 훈민정음',
  '𠮷野家 𩸽',
  '👨‍👩‍👧 👍🏽 🎉',
  'বাংলা ভাষা',
  'हिन्दी नमस्ते',
  'ภาษาไทย สวัสดีครับ',
];
const RIGHT_TO_LEFT_CELLS = ['שלום 2024 abc', 'مرحبا 42 Cairo'];
// pdftotext marks the runs it finds right to left with embedding controls.
const withoutControls = (line) => line.replace(/[\u202a-\u202e]/g, '');
const characters = (text) => [...text.replace(/\s/g, '')].sort().join('');
const chunks = (items, size) => Array.from({ length: Math.ceil(items.length / size) }, (_, k) => items.slice(k * size, (k + 1) * size));

const pdftotext = (path) => execFileSync('pdftotext', ['-layout', path, '-'], { encoding: 'utf8' });
const textLines = (path) => pdftotext(path).split('\n').map((line) => line.trim());
const fontsOf = (path) => execFileSync('pdffonts', [path], { encoding: 'utf8' });
const producer = (path) => /Producer:\s*(.*)/.exec(execFileSync('pdfinfo', [path], { encoding: 'utf8' }))?.[1] ?? '';

/** The words of every page with the ink under each, leaving out the title and the head. */
function cellWords(path, head) {
  const words = [];
  for (let page = 1; page <= pageCount(path); page++) {
    for (const word of inkedWords(path, page)) if (!['Sheet:', ...head].includes(word.text)) words.push({ ...word, page });
  }
  return words;
}

function assertInked(words) {
  for (const { text, ink, page } of words) assert.ok(ink > 4, `${text} on page ${page} has ink (${ink})`);
}

describe('PDF export of characters Roboto lacks', () => {
  let s;
  let folder;
  before(async () => {
    const inputs = freshDir('qv-pdf-fallback-in-');
    const desktop = freshDir('qv-desktop-');
    folder = join(desktop, 'Quorvix_vtrl_Exports');
    const files = [
      writeCsv(join(inputs, 'asia.csv'), [
        ['Name', 'City', 'Note'],
        ['Ann', 'Tokyo 東京', 'ひらがな カタカナ'],
        ['Bob', '서울 Seoul', '★ ✓ ① ←'],
        ['Cid', 'Beijing 北京', '中文字符'],
      ]),
      writeCsv(join(inputs, 'latin.csv'), [['Name', 'City'], ['Björn', 'Zürich']]),
      writeCsv(join(inputs, 'scripts.csv'), [
        ['Text'],
        ...chunks(SYLLABLES, 120).map((part) => [part.join('  ')]),
        ...PAGE_CELLS.map((cell) => [cell]),
      ]),
      writeCsv(join(inputs, 'handed.csv'), [['Text'], ...[...HANDED_CELLS, ...RIGHT_TO_LEFT_CELLS].map((cell) => [cell])]),
      writeCsv(join(inputs, 'marks.csv'), [['Text'], ['ab\u{10fffd}cd \ue000 ef']]),
      writeCsv(join(inputs, 'emoji.csv'), [['Name', 'City'], ['Björn', 'Zürich 🎉']]),
    ];
    s = await startSession({ viewport: { width: 1100, height: 700 }, desktopDir: desktop });
    await importFiles(s, files);
    await toPreview(s);
    await toExport(s);
    assert.equal(await s.page.locator('[data-format="pdf"]').getAttribute('aria-pressed'), 'true');
    const success = await exportSucceeded(s, () => s.page.getByRole('button', { name: 'Save' }).click());
    await success.getByRole('button', { name: 'OK' }).click();
    mkdirSync(paths.screenshots, { recursive: true });
  });
  after(() => s?.close());

  it('writes Chinese, Japanese, Korean and symbols in the fallback typefaces, and only where they are needed', () => {
    const asia = join(folder, 'asia_export_1.pdf');
    const text = pdftotext(asia);
    for (const word of ['Tokyo 東京', 'ひらがな カタカナ', '서울 Seoul', '★', '✓', '①', '←', 'Beijing 北京', '中文字符']) {
      assert.ok(text.includes(word), `the PDF holds ${word}:\n${text}`);
    }
    const fonts = fontsOf(asia);
    for (const font of ['DroidSansFallback', 'DejaVuSans', 'NanumGothic']) {
      assert.match(fonts, new RegExp(`[A-Z]{6}\\+${font}\\s+CID TrueType\\s+Identity-H\\s+yes\\s+yes`));
    }
    execFileSync('pdftoppm', ['-r', '80', '-f', '1', '-l', '1', '-png', asia, join(paths.screenshots, 'export-pdf-fallback')]);
    assert.doesNotMatch(fontsOf(join(folder, 'latin_export_2.pdf')), /DroidSansFallback|DejaVuSans|Nanum|NotoSans|Symbola/);
  });

  it('draws every Korean syllable, emoji and script the page has a face for, with each cell kept for extraction', () => {
    const drawn = join(folder, 'scripts_export_3.pdf');
    assert.match(producer(drawn), /jsPDF/);
    const words = cellWords(drawn, ['Data', 'Text']);
    assertInked(words);
    assert.deepEqual(words.map((w) => w.text).sort(), [...SYLLABLES, ...PAGE_CELLS.flatMap((cell) => cell.split(' '))].sort());
    const lines = textLines(drawn);
    for (const cell of PAGE_CELLS) assert.ok(lines.includes(cell), `the PDF holds the cell ${cell}`);
    const fonts = fontsOf(drawn);
    for (const font of ['NanumGothic', 'Symbola', 'NotoSansEthiopic', 'NotoSansCherokee', 'NotoSansOsage']) {
      assert.match(fonts, new RegExp(`[A-Z]{6}\\+${font}\\s+CID TrueType\\s+Identity-H\\s+yes\\s+yes`));
    }
    execFileSync('pdftoppm', ['-r', '80', '-f', '1', '-l', '1', '-png', drawn, join(paths.screenshots, 'export-pdf-scripts')]);
  });

  it('has the back end write a file with right-to-left text and shaped scripts, every cell drawn and kept', () => {
    const handed = join(folder, 'handed_export_4.pdf');
    assert.doesNotMatch(producer(handed), /jsPDF/);
    assertInked(cellWords(handed, ['Data', 'Text']));
    const lines = textLines(handed).map(withoutControls);
    for (const cell of HANDED_CELLS) assert.ok(lines.includes(cell), `the PDF holds the cell ${cell}:\n${lines.join('\n')}`);
    for (const cell of RIGHT_TO_LEFT_CELLS) {
      assert.ok(lines.some((line) => characters(line) === characters(cell)), `the PDF holds every character of ${cell}:\n${lines.join('\n')}`);
    }
    execFileSync('pdftoppm', ['-r', '80', '-f', '1', '-l', '1', '-png', handed, join(paths.screenshots, 'export-pdf-handed')]);
  });

  it('draws a character that no typeface has as a mark, keeping the rest of the cell', () => {
    const marks = join(folder, 'marks_export_5.pdf');
    assert.ok(textLines(marks).includes('ab\ufffdcd \ufffd ef'));
    const ink = new Map(cellWords(marks, ['Data', 'Text']).map((w) => [w.text, w.ink]));
    assert.ok(ink.get('\ufffd') > 20, `the lone mark has ink (${ink.get('\ufffd')})`);
    assert.ok(ink.get('ab\ufffdcd') > 20);
  });

  it('adds a small subset of the emoji face to a Latin file for a single emoji', () => {
    const latin = statSync(join(folder, 'latin_export_2.pdf')).size;
    const emoji = join(folder, 'emoji_export_6.pdf');
    assert.ok(latin < 200_000, `the Latin file has ${latin} bytes`);
    assert.ok(statSync(emoji).size - latin < 100_000, `the emoji file has ${statSync(emoji).size} bytes`);
    assert.match(fontsOf(emoji), /[A-Z]{6}\+Symbola\s+CID TrueType\s+Identity-H\s+yes\s+yes/);
  });
});
