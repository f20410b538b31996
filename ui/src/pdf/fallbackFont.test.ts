/// <reference types="node" />
// The page's PDF writer with the real jsPDF and the real font files, read back by pdftotext and
// pdffonts: characters Roboto lacks come out in the fallback typefaces, embedded as subsets, and a
// document without them neither fetches nor embeds any.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MultiSheetData } from '../exportRun/exportRecords';
import { inkedWords, pageCount } from '../../tests/pdf-pages.mjs';
import { buildPdf } from './exportToPdf';

const FONT_FILES: Record<string, string> = {
  'Roboto-Regular.ttf': '/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf',
  'Roboto-Bold.ttf': '/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Bold.ttf',
  'Roboto-Italic.ttf': '/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Italic.ttf',
  'Roboto-BoldItalic.ttf': '/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-BoldItalic.ttf',
  'DroidSansFallbackFull.ttf': '/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf',
  'DejaVuSans.ttf': '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf',
  'NanumGothic.ttf': '/usr/share/fonts/truetype/nanum/NanumGothic.ttf',
  'Symbola_hint.ttf': '/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf',
  ...Object.fromEntries(
    ['Ethiopic', 'Georgian', 'Cherokee', 'CanadianAboriginal', 'Yi', 'Vai', 'OlChiki', 'Osage'].map((script) => [
      `NotoSans${script}-Regular.ttf`,
      `/usr/share/fonts/truetype/noto/NotoSans${script}-Regular.ttf`,
    ]),
  ),
};
const FALLBACK_FILES = Object.keys(FONT_FILES).filter((file) => !file.startsWith('Roboto'));

const fetched: string[] = [];
beforeEach(() => {
  fetched.length = 0;
  // The page fetches its font assets; here they come from the system's files of the same name.
  vi.stubGlobal('fetch', async (url: string) => {
    const name = Object.keys(FONT_FILES).find((file) => String(url).includes(file.replace('.ttf', '')));
    if (!name) return new Response(null, { status: 404 });
    fetched.push(name);
    return new Response(readFileSync(FONT_FILES[name]));
  });
});
afterEach(() => vi.unstubAllGlobals());

function sheet(name: string, rows: string[][]): MultiSheetData {
  return { name, is_active: true, rows, cellStyles: null, rowsHeldBack: 0, sourceColumns: null, sourceRows: null, sorts: null, operations: null };
}

async function written(records: MultiSheetData[]) {
  const path = join(mkdtempSync(join(tmpdir(), 'qv-pdf-')), 'out.pdf');
  const bytes = await buildPdf(records);
  if (bytes === null) throw new Error('the page left the document to the back end');
  writeFileSync(path, bytes);
  const text = execFileSync('pdftotext', ['-layout', path, '-'], { encoding: 'utf8' });
  const fonts = execFileSync('pdffonts', [path], { encoding: 'utf8' });
  return { path, bytes, text, fonts };
}

/** The embedded fonts as pdffonts lists them: name, whether embedded, whether a subset. */
function embeddedFonts(fonts: string) {
  return fonts
    .split('\n')
    .slice(2)
    .filter((line) => line.trim() !== '')
    .map((line) => {
      const [name, ...rest] = line.trim().split(/\s+/);
      const [emb, sub] = rest.slice(-5, -3);
      return { name, emb, sub };
    })
    .filter((font) => font.emb === 'yes');
}

/** The words of every page with the ink under each. */
function allInkedWords(path: string) {
  const words: { text: string; ink: number }[] = [];
  for (let page = 1; page <= pageCount(path); page++) words.push(...inkedWords(path, page));
  return words;
}

describe('PDF fallback typeface', () => {
  it('draws Chinese, Japanese, Korean and symbols beside Latin text, in cells and headings', async () => {
    const long = '東京都渋谷区の長い住所です'.repeat(12);
    const { bytes, text, fonts } = await written([
      sheet('売上 Sales', [
        ['Name', 'City', 'Note'],
        ['Ann', 'Tokyo 東京', 'ひらがな カタカナ'],
        ['Bob', '서울 Seoul', '★ ✓ ① ← →'],
        ['Cid', 'Beijing 北京', long],
      ]),
    ]);
    for (const word of ['売上 Sales', 'Tokyo 東京', 'ひらがな', 'カタカナ', '서울 Seoul', 'Beijing 北京', '★', '①', '←']) {
      expect(text).toContain(word);
    }
    // The long text wraps inside its column: every character is there, over several lines.
    const wrapped = text.replace(/\s+/g, '');
    expect(wrapped).toContain(long);
    expect(text.split('\n').filter((line: string) => line.includes('長い住所')).length).toBeGreaterThan(1);
    for (const font of ['DroidSansFallback', 'DejaVuSans', 'NanumGothic']) {
      expect(fonts).toMatch(new RegExp(`${font}\\s+CID TrueType\\s+Identity-H\\s+yes`));
    }
    // Subsets of the typefaces (9.5 MB whole; jsPDF keeps the glyph numbers, so each subset
    // still has its typeface's tables of every glyph's place and width).
    expect(bytes.length).toBeLessThan(1_000_000);
  }, 60_000);

  it('draws each character of every script it sets, beyond the 16-bit range too, with the text kept for extraction', async () => {
    const cells = [
      '한국어 훈민정음 펲 귉',
      '日本語 中文 ひらがな',
      '😀 🎉 👍 👍🏽 👨‍👩‍👧 🇯🇵 1️⃣ ❤️ 🧑 🦊',
      'ሰላም ኢትዮጵያ',
      'ქართული ᲥᲐᲠᲗᲣᲚᲘ',
      'ᏣᎳᎩ ᏗᏎᏍᏗ',
      'ᐃᓄᒃᑎᑐᑦ ᓀᐦᐃᔭᐍᐏᐣ ᢰᢱᢲ',
      'ꆈꌠꁱꂷ ꕙꔤ ᱥᱟᱱᱛᱟᱲᱤ',
      '𐓏𐓘𐓻𐓘𐓻𐓟 𐒻𐓟',
      'Αθήνα Борис Zürich cafe\u0301',
    ];
    const { path, text, fonts } = await written([sheet('Scripts', [['Text'], ...cells.map((cell) => [cell])])]);
    const lines = text.split('\n').map((line) => line.trim());
    for (const cell of cells) expect(lines).toContain(cell);
    const words = allInkedWords(path).filter((word) => !['Sheet:', 'Scripts', 'Text'].includes(word.text));
    expect(words.map((word) => word.text).sort()).toEqual(cells.flatMap((cell) => cell.split(' ')).sort());
    for (const word of words) expect(word.ink, word.text).toBeGreaterThan(4);
    const embedded = embeddedFonts(fonts);
    expect([...new Set(embedded.map((font) => font.name.replace(/^[A-Z]{6}\+/, '')))].sort()).toEqual(
      ['Roboto', 'DroidSansFallback', 'DejaVuSans', 'NanumGothic', 'Symbola', 'NotoSansEthiopic', 'NotoSansGeorgian', 'NotoSansCherokee',
        'NotoSansCanadianAboriginal', 'NotoSansYi', 'NotoSansVai', 'NotoSansOlChiki', 'NotoSansOsage'].sort(),
    );
    for (const font of embedded) expect([font.name, font.emb, font.sub]).toEqual([font.name, 'yes', 'yes']);
  }, 120_000);

  it('draws a character that no typeface has as a visible mark, keeping the rest of the cell', async () => {
    const { path, text } = await written([sheet('Marks', [['Text'], ['ab\u{10fffd}cd \ue000 ef\u0378'], ['plain']])]);
    expect(text.split('\n').map((line) => line.trim())).toContain('ab\ufffdcd \ufffd ef\ufffd');
    const ink = new Map(allInkedWords(path).map((word) => [word.text, word.ink]));
    expect(ink.get('\ufffd')).toBeGreaterThan(20);
    expect(ink.get('ab\ufffdcd')).toBeGreaterThan((ink.get('plain') ?? 0) + 20);
  }, 120_000);

  it('leaves a document with letters of a script it has no typeface for to the back end', async () => {
    const records = (text: string) => [sheet('Runes', [['Text'], [text]])];
    expect(await buildPdf(records('ᚠᚢᚦ ok'))).toBeNull();
    expect(await buildPdf(records('𐀀 Linear B'))).toBeNull();
    // Symbols, private-use and unassigned characters that no face has get the mark instead.
    expect(await buildPdf(records('\u{1fa77} \ue000 \u0378'))).not.toBeNull();
  }, 60_000);

  it('embeds a small subset of the emoji face for a single emoji, next to the same sheet in Latin', async () => {
    const rows = Array.from({ length: 40 }, (_, k) => [`Row ${k}`, 'Zürich', 'Lorem ipsum dolor sit amet']);
    const latin = await written([sheet('Latin', [['A', 'B', 'C'], ...rows])]);
    const emoji = await written([sheet('Latin', [['A', 'B', 'C'], ...rows, ['🎉', '', '']])]);
    expect(embeddedFonts(emoji.fonts).map((font) => [font.name.replace(/^[A-Z]{6}\+/, ''), font.sub])).toContainEqual(['Symbola', 'yes']);
    // Roboto's four faces, as before; Symbola is 3.1 MB whole.
    expect(latin.bytes.length).toBeLessThan(200_000);
    expect(emoji.bytes.length - latin.bytes.length).toBeLessThan(100_000);
  }, 60_000);

  it('leaves a document without such characters as it was: no fetch, no extra font', async () => {
    const records = [sheet('Staff', [['Name', 'City'], ['Björn', 'Zürich'], ['Борис', 'Αθήνα']])];
    const { text, fonts } = await written(records);
    expect(text).toContain('Борис');
    expect(fetched.filter((file) => FALLBACK_FILES.includes(file))).toEqual([]);
    expect(fonts).not.toMatch(/DroidSansFallback|DejaVuSans|Nanum|NotoSans/);
  }, 60_000);
});
