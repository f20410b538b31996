/// <reference types="node" />
// The page's PDF writer with the real jsPDF and the real font files, read back by pdftotext and
// pdffonts: characters Roboto lacks come out in the fallback typefaces, embedded as subsets, and a
// document without them neither fetches nor embeds any.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { inflateSync } from 'node:zlib';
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

/** The lines of the one-cell document's cell, as pdftotext gives them in its default or raw order. */
function cellLines(path: string, order: 'default' | 'raw'): string[] {
  const text = execFileSync('pdftotext', [...(order === 'raw' ? ['-raw'] : []), path, '-'], { encoding: 'utf8' });
  return text.split('\n').map((line) => line.trim()).filter((line) => line !== '' && line !== '\f' && !line.startsWith('Sheet:') && line !== 'Text');
}

/** The actual texts that the document's pages give for their marked spans, in order. */
function actualTexts(bytes: Uint8Array): string[] {
  const file = Buffer.from(bytes).toString('latin1');
  const texts: string[] = [];
  for (const stream of file.matchAll(/stream\r?\n([\s\S]*?)\r?\nendstream/g)) {
    let content: string;
    try {
      content = inflateSync(Buffer.from(stream[1], 'latin1')).toString('latin1');
    } catch {
      continue;
    }
    for (const [, hex] of content.matchAll(/\/ActualText <feff([0-9a-f]*)>/gi)) {
      texts.push(String.fromCharCode(...(hex.match(/.{4}/g) ?? []).map((unit) => parseInt(unit, 16))));
    }
  }
  return texts;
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
    // Compressed subsets of the typefaces (9.5 MB whole).
    expect(bytes.length).toBeLessThan(100_000);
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

  it('leaves a document with letters of a script or emoji it has no typeface for to the back end', async () => {
    const records = (text: string) => [sheet('Runes', [['Text'], [text]])];
    expect(await buildPdf(records('ᚠᚢᚦ ok'))).toBeNull();
    expect(await buildPdf(records('𐀀 Linear B'))).toBeNull();
    // Emoji newer than Symbola: the back end draws them in colour.
    for (const emoji of ['🥰', '🥺 ok', 'party 🥳', '🩷']) expect(await buildPdf(records(emoji)), emoji).toBeNull();
    // Symbols, private-use and unassigned characters that no face has get the mark instead.
    expect(await buildPdf(records('\u{1fb00} \ue000 \u0378'))).not.toBeNull();
  }, 60_000);

  it.each([
    ['Han', '葛', 'DroidSansFallback'],
    ['Hangul', '한', 'NanumGothic'],
    ['emoji', '🎉', 'Symbola'],
  ])('embeds a small subset for one %s character, next to the same sheet in Latin', async (_, character, font) => {
    const rows = Array.from({ length: 40 }, (_, k) => [`Row ${k}`, 'Zürich', 'Lorem ipsum dolor sit amet']);
    const latin = await written([sheet('Latin', [['A', 'B', 'C'], ...rows])]);
    const one = await written([sheet('Latin', [['A', 'B', 'C'], ...rows, [character, '', '']])]);
    expect(embeddedFonts(one.fonts).map((f) => [f.name.replace(/^[A-Z]{6}\+/, ''), f.sub])).toContainEqual([font, 'yes']);
    expect(one.text).toContain(character);
    expect(allInkedWords(one.path).find((word) => word.text === character)?.ink).toBeGreaterThan(20);
    // Roboto's four faces, compressed subsets; the fallback typefaces are 2.4 to 4.7 MB whole.
    expect(latin.bytes.length).toBeLessThan(30_000);
    expect(one.bytes.length - latin.bytes.length).toBeLessThan(30_000);
  }, 60_000);

  it('leaves a document without such characters as it was: no fetch, no extra font', async () => {
    const records = [sheet('Staff', [['Name', 'City'], ['Björn', 'Zürich'], ['Борис', 'Αθήνα']])];
    const { text, fonts } = await written(records);
    expect(text).toContain('Борис');
    expect(fetched.filter((file) => FALLBACK_FILES.includes(file))).toEqual([]);
    expect(fonts).not.toMatch(/DroidSansFallback|DejaVuSans|Nanum|NotoSans/);
  }, 60_000);
});

describe('PDF cells with characters drawn otherwise than typed', () => {
  it.each([
    { name: 'a vertical tab breaks the line', cell: 'x\u000by end', lines: ['x', 'y end'] },
    { name: 'form feed, next line and the separators break the line', cell: 'a\u000cb\u0085c\u2028d\u2029e', lines: ['a', 'b', 'c', 'd', 'e'] },
    { name: 'other control characters are left out', cell: 'a\u0001b\u001fc\u007fd\u009be end', lines: ['abcde end'] },
    { name: 'private-use and unassigned characters are drawn as the mark and kept', cell: 'ab\u{10fffd}cd \ue000 ef\u0378', lines: ['ab\u{10fffd}cd \ue000 ef\u0378'], mark: '\ue000' },
    {
      name: 'noncharacters are drawn as the mark and kept',
      cell: 'n\ufffe\uffff o\ufdd0\ufdef \u{1fffe}\u{10ffff}',
      // pdftotext gives any noncharacter as U+FFFD; the PDF holds them as they are.
      lines: ['n\ufffd\ufffd o\ufffd\ufffd \ufffd\ufffd'],
      actual: ['\ufffe\uffff', '\ufdd0\ufdef', '\u{1fffe}\u{10ffff}'],
    },
    { name: 'a variation selector is kept', cell: '葛\u{e0100}城 ❤\ufe0e', lines: ['葛\u{e0100}城 ❤\ufe0e'] },
    { name: 'a tag sequence is kept', cell: '\u{1f3f4}\u{e0067}\u{e0062}\u{e0073}\u{e0063}\u{e0074}\u{e007f} flag', lines: ['\u{1f3f4}\u{e0067}\u{e0062}\u{e0073}\u{e0063}\u{e0074}\u{e007f} flag'] },
    { name: 'a soft hyphen is not drawn where the line goes on', cell: 'Silben\u00adtrennung and 東\u00ad京', lines: ['Silbentrennung and 東京'] },
  ])('$name', async ({ cell, lines, mark, actual }) => {
    const { path, bytes } = await written([sheet('Cases', [['Text'], [cell]])]);
    expect(cellLines(path, 'default')).toEqual(lines);
    expect(cellLines(path, 'raw')).toEqual(lines);
    const words = allInkedWords(path);
    for (const word of words) expect(word.ink, word.text).toBeGreaterThan(4);
    if (mark) expect(words.find((word) => word.text === mark)?.ink).toBeGreaterThan(20);
    if (actual) expect(actualTexts(bytes)).toEqual(actual);
  }, 60_000);

  it('breaks a line at a soft hyphen with a hyphen drawn there, and nowhere else in a word', async () => {
    const word = 'Donau\u00addampf\u00adschiff\u00adfahrts\u00adgesellschafts\u00adkapitäns\u00admütze';
    const cell = Array(8).fill(word).join(' ');
    const { path } = await written([sheet('Cases', [['Text'], [cell]])]);
    // pdftotext joins a word hyphenated at the end of a line in its default order, and gives the
    // lines as drawn in raw order.
    expect(cellLines(path, 'default')).toEqual([cell.replace(/\u00ad/g, '')]);
    const lines = cellLines(path, 'raw');
    expect(lines.length).toBeGreaterThan(1);
    const parts = word.split('\u00ad');
    for (const line of lines.slice(0, -1)) {
      // Each line ends at a space or after a part of the word, with the hyphen.
      const last = line.split(' ').pop() as string;
      expect(last.endsWith('-') ? parts.some((_, k) => k > 0 && last === `${parts.slice(0, k).join('')}-`) : last === parts.join('')).toBe(true);
    }
    const joined = lines.map((line) => (line.endsWith('-') ? line.slice(0, -1) : `${line} `)).join('').trim();
    expect(joined).toBe(cell.replace(/\u00ad/g, ''));
    expect(lines.join('')).not.toContain('\u00ad');
    for (const w of allInkedWords(path)) expect(w.ink, w.text).toBeGreaterThan(4);
  }, 60_000);
});
