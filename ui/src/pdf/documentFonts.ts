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
    cmap: { unicode: { codeMap: Record<number, number> } };
    /** Glyph to the 16-bit code that jsPDF writes into the font's text map. */
    toUnicode: Record<number, number>;
    /** The glyph-name table, which jsPDF copies into the embedded subset as it is. */
    post: { raw(): number[] | null };
  };
}
type Internal = { getFont(name?: string, style?: string): FontWithGlyphs; scaleFactor: number; getFontSize(): number };
export const internalOf = (doc: jsPDF) => (doc as unknown as { internal: Internal }).internal;

/** The current font as a face: it draws what its 16-bit character map, as jsPDF read it, holds. */
export function currentFace(font: FontWithGlyphs): DrawingFace {
  return {
    has: (code) => code < 0x80 || (code <= 0xffff && font.metadata.characterToGlyph(code) !== 0),
    units: (code) => String.fromCharCode(code),
  };
}

