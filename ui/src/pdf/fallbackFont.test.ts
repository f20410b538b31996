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
  writeFileSync(path, bytes);
  const text = execFileSync('pdftotext', ['-layout', path, '-'], { encoding: 'utf8' });
  const fonts = execFileSync('pdffonts', [path], { encoding: 'utf8' });
  return { bytes, text, fonts };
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

  it('leaves a document without such characters as it was: no fetch, no extra font', async () => {
    const records = [sheet('Staff', [['Name', 'City'], ['Björn', 'Zürich'], ['Борис', 'Αθήνα']])];
    const { text, fonts } = await written(records);
    expect(text).toContain('Борис');
    expect(fetched.filter((file) => FALLBACK_FILES.includes(file))).toEqual([]);
    expect(fonts).not.toMatch(/DroidSansFallback|DejaVuSans|Nanum|NotoSans/);
  }, 60_000);
});
