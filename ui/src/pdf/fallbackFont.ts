// Characters that Roboto lacks are drawn with fallback typefaces taken from the system's packages
// when the page is built and shipped as assets of the page, tried in this order: Droid Sans
// Fallback (Chinese, Japanese), DejaVu Sans (symbols), NanumGothic (Korean), Symbola (emoji, in
// one colour, and more symbols), and one Noto face per script for Ethiopic, Georgian, Cherokee,
// Canadian syllabics, Yi, Vai, Ol Chiki and Osage. The files are large, so a typeface is fetched
// only for a document that holds a character Roboto lacks, and added to the document only when
// it draws one of them; jsPDF embeds just the glyphs used (see embeddedSubset.ts). Texts that
// need shaping or reordering, and ideographs beyond 16 bits, never get here: the export hands
// those documents to the back end (see backEndPdf.ts). So is a document with letters of a
// script, or emoji, that none of these faces has (emoji newer than Symbola's coverage): which
// ones they lack is read from the faces' own character maps.
import type { jsPDF } from 'jspdf';
import cjkUrl from '/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf?url';
import symbolsUrl from '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf?url';
import koreanUrl from '/usr/share/fonts/truetype/nanum/NanumGothic.ttf?url';
import emojiUrl from '/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf?url';
import ethiopicUrl from '/usr/share/fonts/truetype/noto/NotoSansEthiopic-Regular.ttf?url';
import georgianUrl from '/usr/share/fonts/truetype/noto/NotoSansGeorgian-Regular.ttf?url';
import cherokeeUrl from '/usr/share/fonts/truetype/noto/NotoSansCherokee-Regular.ttf?url';
import syllabicsUrl from '/usr/share/fonts/truetype/noto/NotoSansCanadianAboriginal-Regular.ttf?url';
import yiUrl from '/usr/share/fonts/truetype/noto/NotoSansYi-Regular.ttf?url';
import vaiUrl from '/usr/share/fonts/truetype/noto/NotoSansVai-Regular.ttf?url';
import olChikiUrl from '/usr/share/fonts/truetype/noto/NotoSansOlChiki-Regular.ttf?url';
import osageUrl from '/usr/share/fonts/truetype/noto/NotoSansOsage-Regular.ttf?url';
import { binaryString, PDF_FONT } from './robotoFont';
import { toUnicodeCmap } from './pdfFixups';
import { drawRunByRun } from './runByRun';
import { subsetName } from './subsetName';
import { currentFace, internalOf, type FontWithGlyphs } from './documentFonts';
import type { DrawingFace } from './textRuns';
import { embedAsSmallSubset } from './embeddedSubset';

const FALLBACKS = [
  { file: 'DroidSansFallbackFull.ttf', url: cjkUrl, font: 'DroidSansFallback' },
  { file: 'DejaVuSans.ttf', url: symbolsUrl, font: 'DejaVuSans' },
  { file: 'NanumGothic.ttf', url: koreanUrl, font: 'NanumGothic' },
  { file: 'Symbola_hint.ttf', url: emojiUrl, font: 'Symbola' },
  { file: 'NotoSansEthiopic-Regular.ttf', url: ethiopicUrl, font: 'NotoSansEthiopic' },
  { file: 'NotoSansGeorgian-Regular.ttf', url: georgianUrl, font: 'NotoSansGeorgian' },
  { file: 'NotoSansCherokee-Regular.ttf', url: cherokeeUrl, font: 'NotoSansCherokee' },
  { file: 'NotoSansCanadianAboriginal-Regular.ttf', url: syllabicsUrl, font: 'NotoSansCanadianAboriginal' },
  { file: 'NotoSansYi-Regular.ttf', url: yiUrl, font: 'NotoSansYi' },
  { file: 'NotoSansVai-Regular.ttf', url: vaiUrl, font: 'NotoSansVai' },
  { file: 'NotoSansOlChiki-Regular.ttf', url: olChikiUrl, font: 'NotoSansOlChiki' },
  { file: 'NotoSansOsage-Regular.ttf', url: osageUrl, font: 'NotoSansOsage' },
] as const;

/** Private-use code units that a face leaves unmapped stand, in that face, for characters beyond 16 bits. */
const SPARE_UNITS = { first: 0xe000, last: 0xf8ff };

/** A face's character map: code point to glyph. */
type Glyphs = Map<number, number>;

/** A fallback typeface added to a document. */
export class FallbackFace implements DrawingFace {
  /** Glyphs drawn for characters beyond the 16-bit range, with the character each stands for. */
  readonly wideCharacters = new Map<number, number>();
  private readonly unitOf = new Map<number, string>();
  private nextSpare = SPARE_UNITS.first;

  constructor(
    readonly font: FontWithGlyphs,
    private readonly glyphs: Glyphs,
  ) {
    const codeMap = font.metadata.cmap.unicode.codeMap;
    // jsPDF reads only the short character map, and trusts its 16-bit length; in Droid Sans
    // Fallback that map covers just a part of the font.
    for (const [code, glyph] of glyphs) if (code <= 0xffff) codeMap[code] = glyph;
    embedAsSmallSubset(font);
  }

  has(code: number): boolean {
    return this.glyphs.has(code);
  }

  units(code: number): string {
    if (code <= 0xffff) return String.fromCharCode(code);
    let unit = this.unitOf.get(code);
    if (unit === undefined) {
      const codeMap = this.font.metadata.cmap.unicode.codeMap;
      while (this.nextSpare <= SPARE_UNITS.last && codeMap[this.nextSpare] !== undefined) this.nextSpare++;
      if (this.nextSpare > SPARE_UNITS.last) {
        throw new Error(`The PDF holds more different characters of ${this.font.fontName} than it can draw`);
      }
      const glyph = this.glyphs.get(code) as number;
      codeMap[this.nextSpare] = glyph;
      this.wideCharacters.set(glyph, code);
      unit = String.fromCharCode(this.nextSpare++);
      this.unitOf.set(code, unit);
    }
    return unit;
  }
}

/**
 * The text maps of the faces that drew characters beyond the 16-bit range, by the number of
 * each face's font dictionary, for the document just written: every glyph the face drew, with
 * the character it stands for.
 */
export function wideTextMaps(faces: readonly FallbackFace[]): Map<number, string> {
  const maps = new Map<number, string>();
  for (const face of faces) {
    if (face.wideCharacters.size === 0 || face.font.objectNumber === undefined) continue;
    const texts = new Map<number, string>();
    for (const [glyph, code] of Object.entries(face.font.metadata.toUnicode)) texts.set(Number(glyph), String.fromCharCode(code));
    for (const [glyph, code] of face.wideCharacters) if (texts.has(glyph)) texts.set(glyph, String.fromCodePoint(code));
    maps.set(face.font.objectNumber, toUnicodeCmap(texts));
  }
  return maps;
}

/** The code points beyond ASCII of the texts. */
function documentCharacters(texts: Iterable<string>): Set<number> {
  const characters = new Set<number>();
  for (const text of texts) {
    if (!/[^\u0000-\u007f]/.test(text)) continue;
    for (const char of text) characters.add(char.codePointAt(0) as number);
  }
  return characters;
}

interface LoadedFallback {
  file: string;
  glyphs: Glyphs;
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
 * The Unicode character map of a TrueType file given as a binary string: the full map
 * (format 12) where the file has one, else the short one (format 4), its glyph list read by
 * position.
 */
export function characterMap(file: string): Glyphs {
  const u16 = (at: number) => ((file.charCodeAt(at) & 0xff) << 8) | (file.charCodeAt(at + 1) & 0xff);
  const u32 = (at: number) => u16(at) * 0x10000 + u16(at + 2);
  const map: Glyphs = new Map();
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
      const last = Math.min(u32(group + 4), 0x10ffff);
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

/** The fallback typefaces a document got, and whether it is left to the back end's writer. */
export interface DocumentFallbacks {
  faces: FallbackFace[];
  /**
   * Whether it holds a letter, digit or sign of a script, or an emoji, that no face has (not a
   * symbol, an unassigned or a private-use character): the back end has faces for more scripts,
   * and colour emoji of newer Unicode versions than Symbola's.
   */
  leftToBackEnd: boolean;
}

const OF_NO_SCRIPT = /^[\p{Script=Common}\p{Script=Inherited}\p{Script=Unknown}]$/u;
const EMOJI = /^\p{Extended_Pictographic}$/u;
const SOFT_HYPHEN = 0xad;

/**
 * Adds to `doc` the fallback typefaces that draw the characters of `texts` Roboto lacks, and
 * makes the document draw and measure every text run by run. Nothing happens for texts that
 * Roboto draws whole and that hold no soft hyphen (which the runs break lines at).
 */
export async function addFallbackFonts(doc: jsPDF, texts: Iterable<string>): Promise<DocumentFallbacks> {
  const characters = documentCharacters(texts);
  const roboto = currentFace(internalOf(doc).getFont(PDF_FONT, 'normal'));
  const missing = new Set([...characters].filter((code) => !roboto.has(code)));
  const faces: FallbackFace[] = [];
  for (const fallback of FALLBACKS) {
    if (missing.size === 0) break;
    const { file, glyphs } = await loadFallback(fallback.url);
    const drawn = [...missing].filter((code) => glyphs.has(code));
    if (drawn.length === 0) continue;
    drawn.forEach((code) => missing.delete(code));
    const name = subsetName(faces.length + 1, fallback.font);
    doc.addFileToVFS(fallback.file, file);
    doc.addFont(fallback.file, name, 'normal');
    faces.push(new FallbackFace(internalOf(doc).getFont(name, 'normal'), glyphs));
  }
  // Characters that no face has still need the runs, which draw them as the replacement mark.
  if (faces.length > 0 || missing.size > 0 || characters.has(SOFT_HYPHEN)) drawRunByRun(doc, faces);
  const leftToBackEnd = [...missing].some((code) => {
    const char = String.fromCodePoint(code);
    return !OF_NO_SCRIPT.test(char) || EMOJI.test(char);
  });
  return { faces, leftToBackEnd };
}
