// Characters that Roboto lacks are drawn with fallback typefaces taken from the system's packages
// when the page is built and shipped as assets of the page: Droid Sans Fallback (Chinese,
// Japanese), DejaVu Sans (symbols), NanumGothic (Korean), Noto Sans Thai and Noto Sans
// Devanagari, tried in this order. The files are large, so a typeface is fetched only for a
// document that holds a character Roboto lacks, and added to the document only when it draws one
// of them; jsPDF embeds just the glyphs used. Neither writer shapes text: Arabic letters are drawn
// in their unjoined forms, and Devanagari vowel signs and conjuncts as separate glyphs in the
// order typed (the README says so).
//
// jsPDF sets a text in one font, so a document that needs a fallback gets run-aware versions of
// the jsPDF methods the PDF writer and its table plug-in call (text, getStringUnitWidth, which
// getTextWidth goes through, and splitTextToSize): each text is cut into runs of one font,
// measured and drawn run by run. Texts without such characters still go through jsPDF's own
// methods unchanged.
import type { jsPDF, TextOptionsLight } from 'jspdf';
import cjkUrl from '/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf?url';
import symbolsUrl from '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf?url';
import koreanUrl from '/usr/share/fonts/truetype/nanum/NanumGothic.ttf?url';
import thaiUrl from '/usr/share/fonts/truetype/noto/NotoSansThai-Regular.ttf?url';
import devanagariUrl from '/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf?url';
import { binaryString, PDF_FONT } from './robotoFont';

const FALLBACKS = [
  { file: 'DroidSansFallbackFull.ttf', url: cjkUrl, font: 'DroidSansFallback' },
  { file: 'DejaVuSans.ttf', url: symbolsUrl, font: 'DejaVuSans' },
  { file: 'NanumGothic.ttf', url: koreanUrl, font: 'NanumGothic' },
  { file: 'NotoSansThai-Regular.ttf', url: thaiUrl, font: 'NotoSansThai' },
  { file: 'NotoSansDevanagari-Regular.ttf', url: devanagariUrl, font: 'NotoSansDevanagari' },
] as const;

interface GlyphSource {
  characterToGlyph(code: number): number;
}
interface FontWithGlyphs {
  fontName: string;
  fontStyle: string;
  metadata: GlyphSource & { cmap: { unicode: { codeMap: Record<number, number> } } };
}
type Internal = { getFont(name?: string, style?: string): FontWithGlyphs; scaleFactor: number; getFontSize(): number };
const internalOf = (doc: jsPDF) => (doc as unknown as { internal: Internal }).internal;

/** The characters of the texts that Roboto (regular) cannot draw. */
function missingCharacters(doc: jsPDF, texts: Iterable<string>): Set<number> {
  const roboto = internalOf(doc).getFont(PDF_FONT, 'normal').metadata;
  const missing = new Set<number>();
  for (const text of texts) {
    for (let i = 0; i < text.length; i++) {
      const code = text.charCodeAt(i);
      // Characters beyond the 16-bit range (emoji) are in none of the fonts.
      const surrogate = code >= 0xd800 && code <= 0xdfff;
      if (code >= 0x80 && !surrogate && !missing.has(code) && roboto.characterToGlyph(code) === 0) missing.add(code);
    }
  }
  return missing;
}

interface LoadedFallback {
  file: string;
  glyphs: Map<number, number>;
}
const loaded = new Map<string, Promise<LoadedFallback>>();

function loadFallback(url: string): Promise<LoadedFallback> {
  let pending = loaded.get(url);
  if (!pending) {
    pending = (async () => {
      const response = await fetch(url);
      if (!response.ok) throw new Error(`Failed to load PDF font ${url}: ${response.status}`);
      const file = binaryString(new Uint8Array(await response.arrayBuffer()));
      return { file, glyphs: characterMap(file) };
    })();
    pending.catch(() => loaded.delete(url));
    loaded.set(url, pending);
  }
  return pending;
}

/**
 * The Unicode character map of a TrueType file given as a binary string, for the characters of
 * the 16-bit range that jsPDF draws: the full map (format 12) where the file has one, else the
 * short one (format 4), its glyph list read by position. jsPDF reads only the short map, and
 * trusts its 16-bit length; in Droid Sans Fallback the short map covers just a part of the font.
 */
export function characterMap(file: string): Map<number, number> {
  const u16 = (at: number) => ((file.charCodeAt(at) & 0xff) << 8) | (file.charCodeAt(at + 1) & 0xff);
  const u32 = (at: number) => u16(at) * 0x10000 + u16(at + 2);
  const map = new Map<number, number>();
  let cmap = -1;
  for (let i = 0, tables = u16(4); i < tables; i++) {
    if (file.slice(12 + 16 * i, 16 + 16 * i) === 'cmap') cmap = u32(12 + 16 * i + 8);
  }
  if (cmap < 0) return map;
  const subtables: number[] = [];
  for (let i = 0, count = u16(cmap + 2); i < count; i++) {
    const record = cmap + 4 + 8 * i;
    const platform = u16(record);
    if (platform === 0 || (platform === 3 && (u16(record + 2) === 1 || u16(record + 2) === 10))) {
      subtables.push(cmap + u32(record + 4));
    }
  }
  const full = subtables.find((table) => u16(table) === 12);
  if (full !== undefined) {
    for (let g = 0, groups = u32(full + 12); g < groups; g++) {
      const group = full + 16 + 12 * g;
      const first = u32(group);
      const last = Math.min(u32(group + 4), 0xffff);
      for (let code = first; code <= last; code++) map.set(code, u32(group + 8) + code - first);
    }
    return map;
  }
  const short = subtables.find((table) => u16(table) === 4);
  if (short === undefined) return map;
  const segments = u16(short + 6) / 2;
  const ends = short + 14;
  const starts = ends + 2 * segments + 2;
  const deltas = starts + 2 * segments;
  const rangeOffsets = deltas + 2 * segments;
  for (let s = 0; s < segments; s++) {
    const start = u16(starts + 2 * s);
    const rangeOffset = u16(rangeOffsets + 2 * s);
    for (let code = start, end = u16(ends + 2 * s); code <= end && code !== 0xffff; code++) {
      let glyph = rangeOffset === 0 ? code : u16(rangeOffsets + 2 * s + rangeOffset + 2 * (code - start));
      if (rangeOffset !== 0 && glyph === 0) continue;
      glyph = (glyph + u16(deltas + 2 * s)) & 0xffff;
      if (glyph !== 0) map.set(code, glyph);
    }
  }
  return map;
}

/**
 * Adds to `doc` the fallback typefaces that draw the characters of `texts` Roboto lacks, and
 * makes the document draw and measure every text run by run. Nothing happens for texts that
 * Roboto draws whole.
 */
export async function addFallbackFonts(doc: jsPDF, texts: Iterable<string>): Promise<void> {
  const missing = missingCharacters(doc, texts);
  const added: FontWithGlyphs[] = [];
  for (const fallback of FALLBACKS) {
    if (missing.size === 0) break;
    const { file, glyphs } = await loadFallback(fallback.url);
    const drawn = [...missing].filter((code) => glyphs.has(code));
    if (drawn.length === 0) continue;
    drawn.forEach((code) => missing.delete(code));
    doc.addFileToVFS(fallback.file, file);
    doc.addFont(fallback.file, fallback.font, 'normal');
    const font = internalOf(doc).getFont(fallback.font, 'normal');
    for (const [code, glyph] of glyphs) font.metadata.cmap.unicode.codeMap[code] = glyph;
    added.push(font);
  }
  if (added.length > 0) drawRunByRun(doc, added);
}

/** A run of a text that one font draws: the current font (`font` null) or a fallback. */
export interface TextRun {
  text: string;
  font: FontWithGlyphs | null;
}

/** Cuts `text` into runs: the current font where it has the character, else the first fallback that has it. */
function textRuns(text: string, own: GlyphSource, fallbacks: readonly FontWithGlyphs[]): TextRun[] {
  const runs: TextRun[] = [];
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    const font =
      code < 0x80 || own.characterToGlyph(code) !== 0
        ? null
        : (fallbacks.find((f) => f.metadata.characterToGlyph(code) !== 0) ?? null);
    const last = runs[runs.length - 1];
    if (last && last.font === font) last.text += text[i];
    else runs.push({ text: text[i], font });
  }
  return runs;
}

function drawRunByRun(doc: jsPDF, fallbacks: readonly FontWithGlyphs[]): void {
  const internal = internalOf(doc);
  const original = {
    text: doc.text.bind(doc),
    getStringUnitWidth: doc.getStringUnitWidth.bind(doc),
    splitTextToSize: doc.splitTextToSize.bind(doc),
  };
  const runsOf = (text: string) => textRuns(text, internal.getFont().metadata, fallbacks);
  const hasFallback = (text: string) => runsOf(text).some((r) => r.font !== null);

  /** Width of `text` at font size 1, in the document's units times the scale factor (as jsPDF's). */
  const unitWidth = (text: string): number => {
    const own = internal.getFont();
    return runsOf(text).reduce(
      (sum, run) => sum + original.getStringUnitWidth(run.text, { font: run.font ?? own } as never),
      0,
    );
  };
  const width = (text: string, fontSize = internal.getFontSize()) => (unitWidth(text) * fontSize) / internal.scaleFactor;

  /** Greedy lines of at most `maxWidth`: breaks at spaces, and inside a word too wide (as jsPDF does). */
  const split = (text: string, maxWidth: number, fontSize: number): string[] => {
    const lines: string[] = [];
    for (const paragraph of text.split(/\r?\n/)) {
      let line = '';
      for (const word of paragraph.split(' ')) {
        const candidate = line === '' ? word : `${line} ${word}`;
        if (width(candidate, fontSize) <= maxWidth) {
          line = candidate;
          continue;
        }
        if (line !== '') lines.push(line);
        line = '';
        for (const char of word) {
          if (line !== '' && width(line + char, fontSize) > maxWidth) {
            lines.push(line);
            line = '';
          }
          line += char;
        }
      }
      lines.push(line);
    }
    return lines;
  };

  const self = doc as unknown as Record<string, unknown>;
  self.getStringUnitWidth = (text: string, options?: object) =>
    options || !hasFallback(text) ? original.getStringUnitWidth(text, options as never) : unitWidth(text);
  self.splitTextToSize = (text: string | string[], maxWidth: number, options?: { fontSize?: number }) => {
    const all = Array.isArray(text) ? text : [text];
    if (!all.some(hasFallback)) return original.splitTextToSize(text as string, maxWidth, options);
    return all.flatMap((t) => split(t, maxWidth, options?.fontSize ?? internal.getFontSize()));
  };
  self.text = (text: string | string[], x: number, y: number, options?: TextOptionsLight, transform?: unknown) => {
    const lines = (Array.isArray(text) ? text : [text]).flatMap((t) => String(t).split(/\r\n|\r|\n/));
    if (!lines.some(hasFallback) || transform !== undefined || options?.maxWidth || options?.angle) {
      return original.text(text, x, y, options, transform as never);
    }
    const own = internal.getFont();
    const lineHeight = (internal.getFontSize() * doc.getLineHeightFactor()) / internal.scaleFactor;
    const { align, ...rest } = options ?? {};
    lines.forEach((line, i) => {
      let left = x;
      if (align === 'center') left -= width(line) / 2;
      if (align === 'right') left -= width(line);
      for (const run of runsOf(line)) {
        if (run.font) doc.setFont(run.font.fontName, 'normal');
        original.text(run.text, left, y + i * lineHeight, rest);
        if (run.font) doc.setFont(own.fontName, own.fontStyle);
        left += width(run.text);
      }
    });
    return doc;
  };
}
