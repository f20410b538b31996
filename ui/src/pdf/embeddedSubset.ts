// What jsPDF embeds of a TrueType face. jsPDF writes only the outlines of the glyphs a document
// draws, but keeps every glyph's number, and copies the face's character map, its glyph names
// and its table of every glyph's width as they stand: for a typeface of 50,000 ideographs that
// is 500 KB for a single character. A PDF reader finds a glyph by the number the page gives
// (the font's glyph numbers are its character codes) and takes the widths from the PDF's own
// width list, so the embedded face keeps:
// - a character map with no character (the PDF's text map names the text behind each glyph);
// - the glyph-name table without its names (version 3 of the table: its 32-byte head);
// - the widths of the glyphs drawn, every other glyph's entry set to zero.
// The zeros and the place table of the unused glyphs compress to almost nothing, so the
// document is written compressed (see exportToPdf.ts).
import type { FontWithGlyphs } from './documentFonts';

/** A character map (version 0) with one Windows Unicode table (format 4) holding only its closing segment. */
const EMPTY_CHARACTER_MAP = [
  0, 0, 0, 1, // version, one table
  0, 3, 0, 1, 0, 0, 0, 12, // Windows, Unicode BMP, at byte 12
  0, 4, 0, 24, 0, 0, // format 4, length 24, language
  0, 2, 0, 2, 0, 0, 0, 0, // twice the count of segments (one), search range 2, entry selector 0, range shift 0
  0xff, 0xff, 0, 0, // end code U+FFFF, padding
  0xff, 0xff, // start code U+FFFF
  0, 1, // delta 1 (U+FFFF to glyph 0)
  0, 0, // no range offset
];

/** The glyphs the document draws with the font, with the parts that its compound glyphs are built of. */
function glyphsDrawn(font: FontWithGlyphs): Set<number> {
  const used = [...new Set(font.metadata.glyIdsUsed)];
  return new Set(Object.keys(font.metadata.subset.glyphsFor(used)).map(Number).concat(used, 0));
}

/** The face's width table with zeros for every glyph not in `kept`. */
function widthsOf(table: number[], metrics: number, kept: ReadonlySet<number>): number[] {
  const out = new Array<number>(table.length).fill(0);
  for (const glyph of kept) {
    // The first `metrics` glyphs have a width and a side bearing (4 bytes); the rest only a side bearing.
    const [at, size] = glyph < metrics ? [4 * glyph, 4] : [4 * metrics + 2 * (glyph - metrics), 2];
    for (let k = at; k < at + size && k < table.length; k++) out[k] = table[k];
  }
  return out;
}

/** Has jsPDF embed `font` with the tables trimmed as above. */
export function embedAsSmallSubset(font: FontWithGlyphs): void {
  const { cmap, post, hmtx, hhea } = font.metadata;
  cmap.raw = () => [...EMPTY_CHARACTER_MAP];
  const names = post.raw.bind(post);
  post.raw = () => {
    const table = names();
    return table === null || table.length < 32 ? table : [0, 3, 0, 0, ...table.slice(4, 32)];
  };
  const widths = hmtx.raw.bind(hmtx);
  hmtx.raw = () => {
    const table = widths();
    return table === null ? table : widthsOf(table, hhea.numberOfMetrics, glyphsDrawn(font));
  };
}
