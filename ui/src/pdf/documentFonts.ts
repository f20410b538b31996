// jsPDF's own record of a font in a document, as far as the PDF writer reads and extends it,
// and the document's current font seen as a face that text runs are drawn in.
import type { jsPDF } from 'jspdf';
import type { DrawingFace } from './textRuns';

export interface FontWithGlyphs {
  fontName: string;
  fontStyle: string;
  /** The document's number of the font's dictionary, known once the document is written. */
  objectNumber?: number;
  metadata: {
    characterToGlyph(code: number): number;
    /** The character map; `raw` is the table as jsPDF copies it into the embedded subset. */
    cmap: { unicode: { codeMap: Record<number, number> }; raw(): number[] | null };
    /** Glyph to the 16-bit code that jsPDF writes into the font's text map. */
    toUnicode: Record<number, number>;
    /** Every glyph the document drew with the font, once per character drawn. */
    glyIdsUsed: number[];
    /** The glyphs to embed: each one asked for with the parts of the compound ones, by glyph number. */
    subset: { glyphsFor(glyphs: number[]): Record<number, unknown> };
    /** Tables that jsPDF copies into the embedded subset: glyph names, widths and the count of widths. */
    post: { raw(): number[] | null };
    hmtx: { raw(): number[] | null };
    hhea: { numberOfMetrics: number };
  };
}
type Internal = {
  getFont(name?: string, style?: string): FontWithGlyphs;
  scaleFactor: number;
  getFontSize(): number;
  /** Writes an operator into the current page's content. */
  write(operator: string): void;
};
export const internalOf = (doc: jsPDF) => (doc as unknown as { internal: Internal }).internal;

/** The current font as a face: it draws what its 16-bit character map, as jsPDF read it, holds. */
export function currentFace(font: FontWithGlyphs): DrawingFace {
  return {
    has: (code) => code < 0x80 || (code <= 0xffff && font.metadata.characterToGlyph(code) !== 0),
    units: (code) => String.fromCharCode(code),
  };
}

