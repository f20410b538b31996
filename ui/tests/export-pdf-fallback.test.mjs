// The PDF export of characters Roboto lacks, in the real page against the real back end.
// The page writes Chinese, Japanese, Korean, symbols, emoji and the scripts it has a face for:
// pdftotext gives every cell's text back, pdffonts lists the typefaces as embedded subsets, the
// rendered pages (pdftoppm) show ink where each word stands, a character no typeface has shows
// as a mark with the character kept in the text, and a file of Latin text embeds none of them;
// one Han, Hangul or emoji character adds a small compressed subset. Control characters, soft
// hyphens and variation selectors neither cut nor show in a cell. A file holding right-to-left
// text, a script that needs shaping or emoji newer than the page's faces is written by the back
// end, with the same checks.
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
const NEW_EMOJI_CELLS = ['🥰 🥺 🥳'];
// Cells with characters the page draws otherwise than typed, and the lines pdftotext gives.
const DRAWN_OTHERWISE = [
  ['x\u000by end', ['x', 'y end']],
  ['a\u000cb\u2028c', ['a', 'b', 'c']],
  ['d\u0001e\u007ff end', ['def end']],
  ['葛\u{e0100}城', ['葛\u{e0100}城']],
  ['Silben\u00adtrennung', ['Silbentrennung']],
];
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
      writeCsv(join(inputs, 'han.csv'), [['Name', 'City'], ['Björn', 'Zürich 葛']]),
      writeCsv(join(inputs, 'hangul.csv'), [['Name', 'City'], ['Björn', 'Zürich 한']]),
      writeCsv(join(inputs, 'new-emoji.csv'), [['Text'], ...NEW_EMOJI_CELLS.map((cell) => [cell])]),
      ...DRAWN_OTHERWISE.map(([cell], k) => writeCsv(join(inputs, `otherwise-${k}.csv`), [['Text'], [cell]])),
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

  it('draws a character that no typeface has as a mark, keeping the character in the text', () => {
    const marks = join(folder, 'marks_export_5.pdf');
    assert.ok(textLines(marks).includes('ab\u{10fffd}cd \ue000 ef'), textLines(marks).join('\n'));
    const ink = new Map(cellWords(marks, ['Data', 'Text']).map((w) => [w.text, w.ink]));
    assert.ok(ink.get('\ue000') > 20, `the lone mark has ink (${ink.get('\ue000')})`);
    assert.ok(ink.get('ab\u{10fffd}cd') > 20);
  });

  it('adds a small compressed subset to a Latin file for one Han, Hangul or emoji character', () => {
    const latin = statSync(join(folder, 'latin_export_2.pdf')).size;
    assert.ok(latin < 30_000, `the Latin file has ${latin} bytes`);
    for (const [file, font, character] of [['emoji_export_6', 'Symbola', '🎉'], ['han_export_7', 'DroidSansFallback', '葛'], ['hangul_export_8', 'NanumGothic', '한']]) {
      const path = join(folder, `${file}.pdf`);
      assert.ok(statSync(path).size - latin <= 30_000, `${file} has ${statSync(path).size} bytes, the Latin file ${latin}`);
      assert.match(fontsOf(path), new RegExp(`[A-Z]{6}\\+${font}\\s+CID TrueType\\s+Identity-H\\s+yes\\s+yes`));
      assert.ok(pdftotext(path).includes(`Zürich ${character}`), pdftotext(path));
      const word = cellWords(path, ['Name', 'City']).find((w) => w.text === character);
      assert.ok(word?.ink > 20, `${character} has ink (${word?.ink})`);
    }
    execFileSync('pdftoppm', ['-r', '80', '-f', '1', '-l', '1', '-png', join(folder, 'han_export_7.pdf'), join(paths.screenshots, 'export-pdf-han')]);
  });

  it('has the back end write a file with emoji newer than the page\'s faces, the text kept', () => {
    const handed = join(folder, 'new-emoji_export_9.pdf');
    assert.doesNotMatch(producer(handed), /jsPDF/);
    // How the back end draws them and spaces its words is the back end's matter (and its tests').
    const lines = textLines(handed);
    for (const cell of NEW_EMOJI_CELLS) {
      assert.ok(lines.some((line) => characters(line) === characters(cell)), `the PDF holds every character of ${cell}:\n${lines.join('\n')}`);
    }
    execFileSync('pdftoppm', ['-r', '80', '-f', '1', '-l', '1', '-png', handed, join(paths.screenshots, 'export-pdf-new-emoji')]);
  });

  it('breaks a cell\'s line at a vertical tab, form feed or separator, and leaves out other controls and a soft hyphen', () => {
    DRAWN_OTHERWISE.forEach(([cell, lines], k) => {
      const path = join(folder, `otherwise-${k}_export_${10 + k}.pdf`);
      assert.match(producer(path), /jsPDF/);
      for (const order of [[], ['-raw']]) {
        const text = execFileSync('pdftotext', [...order, path, '-'], { encoding: 'utf8' });
        const got = text.split('\n').map((line) => line.trim()).filter((line) => line && line !== '\f' && !line.startsWith('Sheet:') && line !== 'Text');
        assert.deepEqual(got, lines, `${JSON.stringify(cell)} ${order.join('')}`);
      }
      assertInked(cellWords(path, ['Text']));
    });
    execFileSync('pdftoppm', ['-r', '80', '-f', '1', '-l', '1', '-png', join(folder, 'otherwise-0_export_10.pdf'), join(paths.screenshots, 'export-pdf-vertical-tab')]);
  });
});
