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
import { buildPdf } from './exportToPdf';

const FONT_FILES: Record<string, string> = {
  'Roboto-Regular.ttf': '/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf',
  'Roboto-Bold.ttf': '/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Bold.ttf',
  'Roboto-Italic.ttf': '/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Italic.ttf',
  'Roboto-BoldItalic.ttf': '/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-BoldItalic.ttf',
  'DroidSansFallbackFull.ttf': '/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf',
  'DejaVuSans.ttf': '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf',
  'NanumGothic.ttf': '/usr/share/fonts/truetype/nanum/NanumGothic.ttf',
  'NotoSansThai-Regular.ttf': '/usr/share/fonts/truetype/noto/NotoSansThai-Regular.ttf',
  'NotoSansDevanagari-Regular.ttf': '/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf',
};
const FALLBACK_FILES = Object.keys(FONT_FILES).filter((file) => !file.startsWith('Roboto'));

// A spread of syllables over every leading consonant and vowel (the back end's test draws all 11,172
// in the same typeface; jsPDF takes minutes for them).
const SYLLABLE_STEP = 47;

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
  return { name, is_active: true, rows, cellStyles: null, rowsHeldBack: 0, sourceColumns: null, sourceRows: null, sorts: null };
}

async function written(records: MultiSheetData[]) {
  const path = join(mkdtempSync(join(tmpdir(), 'qv-pdf-')), 'out.pdf');
  const bytes = await buildPdf(records);
  writeFileSync(path, bytes);
  const text = execFileSync('pdftotext', ['-layout', path, '-'], { encoding: 'utf8' });
  const fonts = execFileSync('pdffonts', [path], { encoding: 'utf8' });
  return { path, bytes, text, fonts };
}

interface Word {
  text: string;
  box: [number, number, number, number];
}

/** Every word of a page as pdftotext places it (in points), with the dark pixels inside its box. */
function inkedWords(path: string, page: number, dpi = 100): { text: string; ink: number }[] {
  const pageArgs = ['-f', String(page), '-l', String(page)];
  const xml = execFileSync('pdftotext', ['-bbox', '-enc', 'UTF-8', ...pageArgs, path, '-'], { encoding: 'utf8' });
  const words: Word[] = [...xml.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g)].map(
    (m) => ({ text: m[5].replace(/&amp;/g, '&').replace(/&lt;/g, '<').replace(/&gt;/g, '>'), box: [+m[1], +m[2], +m[3], +m[4]] }),
  );
  const ppm = execFileSync('pdftoppm', ['-r', String(dpi), ...pageArgs, '-singlefile', path], { maxBuffer: 1 << 28 });
  const header = ppm.subarray(0, 64).toString('latin1').match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
  if (!header) throw new Error('pdftoppm gave no PPM');
  const [width, height, start] = [Number(header[1]), Number(header[2]), header[0].length];
  const scale = dpi / 72;
  return words.map(({ text, box }) => {
    let ink = 0;
    for (let y = Math.max(0, Math.floor(box[1] * scale)); y < Math.min(height, box[3] * scale); y++) {
      for (let x = Math.max(0, Math.floor(box[0] * scale)); x < Math.min(width, box[2] * scale); x++) {
        if (ppm[start + 3 * (y * width + x)] < 128) ink++;
      }
    }
    return { text, ink };
  });
}

function pageCount(path: string): number {
  return Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [path], { encoding: 'utf8' }))?.[1]);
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
    // Subsets of the typefaces (5.5 MB whole; jsPDF keeps the glyph numbers, so each subset
    // still has its typeface's tables of every glyph's place and width).
    expect(bytes.length).toBeLessThan(1_000_000);
  }, 60_000);

  it('draws Korean syllables, Thai and Devanagari, each with ink where pdftotext finds it', async () => {
    // (A typeface may list a character whose outline is empty: pdftotext still finds it, but the
    // page shows blank space; NanumSquareR has 8,693 such syllables, 펲 and 귉 among them.) Every
    // SYLLABLE_STEP-th syllable; two spaces between them keep each a word of its own.
    const syllables = Array.from({ length: Math.ceil((0xd7a3 - 0xac00 + 1) / SYLLABLE_STEP) }, (_, k) =>
      String.fromCharCode(0xac00 + k * SYLLABLE_STEP),
    );
    syllables.push('펲', '귉');
    const scripts = ['ภาษาไทย', 'สวัสดีครับ', 'กรุงเทพมหานคร', 'हिन्दी', 'नमस्ते', 'देवनागरी'];
    const rows = [['Text']];
    for (let k = 0; k < syllables.length; k += 150) rows.push([syllables.slice(k, k + 150).join('  ')]);
    for (const word of scripts) rows.push([word]);
    const { path, fonts } = await written([sheet('Scripts', rows)]);
    const found: string[] = [];
    for (let page = 1; page <= pageCount(path); page++) {
      for (const { text, ink } of inkedWords(path, page)) {
        if (['Sheet:', 'Scripts', 'Text'].includes(text)) continue;
        found.push(text);
        expect(ink, `${text} on page ${page} has ink`).toBeGreaterThan(4);
      }
    }
    expect(found.sort()).toEqual([...syllables, ...scripts].sort());
    for (const font of ['NanumGothic', 'NotoSansThai', 'NotoSansDevanagari']) {
      expect(fonts).toMatch(new RegExp(`${font}\\s+CID TrueType\\s+Identity-H\\s+yes`));
    }
  }, 120_000);

  it('leaves a document without such characters as it was: no fetch, no extra font', async () => {
    const records = [sheet('Staff', [['Name', 'City'], ['Björn', 'Zürich'], ['Борис', 'Αθήνα']])];
    const { text, fonts } = await written(records);
    expect(text).toContain('Борис');
    expect(fetched.filter((file) => FALLBACK_FILES.includes(file))).toEqual([]);
    expect(fonts).not.toMatch(/DroidSansFallback|DejaVuSans|Nanum|NotoSans/);
  }, 60_000);
});
