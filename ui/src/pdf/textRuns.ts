// Cutting a text into runs that one font draws. jsPDF takes a text in one font as 16-bit code
// units and looks each unit up in the font's character map on its own, so a character beyond
// the 16-bit range (an emoji, a rare ideograph) would be lost as two surrogates that map to
// nothing. Each face therefore gives the code unit it is drawn with: the character itself in
// the 16-bit range, else a spare unit that the face maps to the character's glyph.
//
// A run keeps a user-perceived character (a letter with its accents, an emoji with its
// modifiers and joiners, a flag, a keycap) in one face where a face has all of it. A character
// that no face has is drawn as U+FFFD, so that the gap shows and the rest of the text stays.

/** A font that runs are drawn in. */
export interface DrawingFace {
  /** Whether the face has a glyph for the code point. */
  has(codePoint: number): boolean;
  /** The code units that jsPDF is given to draw the code point in this face. */
  units(codePoint: number): string;
}

/** A part of a text that one face draws: the document's current face (`face` null) or another. */
export interface TextRun<Face extends DrawingFace> {
  /** The code units to give jsPDF. */
  units: string;
  face: Face | null;
}

export const REPLACEMENT_MARK = 0xfffd;

const ASCII = /^[\u0000-\u007f]*$/;
const IGNORABLE = /^\p{Default_Ignorable_Code_Point}$/u;
const graphemes = new Intl.Segmenter(undefined, { granularity: 'grapheme' });

/** The user-perceived characters of `text`, in order. */
export function textGraphemes(text: string): string[] {
  return Array.from(graphemes.segment(text), (part) => part.segment);
}

/** Whether `face` has every character of `text`, all of them in the 16-bit range. */
function drawsWhole(face: DrawingFace, text: string): boolean {
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if ((code >= 0xd800 && code <= 0xdfff) || !face.has(code)) return false;
  }
  return true;
}

/**
 * Cuts `text` into runs: each character in the current face where it has it, else in the first
 * of `others` that has it; a character no face has becomes the replacement mark, and an
 * invisible formatting character (a joiner, a variation selector, a tag) that no face has is
 * left out of the drawing.
 */
export function textRuns<Face extends DrawingFace>(text: string, own: DrawingFace, others: readonly Face[]): TextRun<Face>[] {
  if (ASCII.test(text) || drawsWhole(own, text)) return [{ units: text, face: null }];
  const faces: (Face | null)[] = [null, ...others];
  const faceHas = (face: Face | null, code: number) => (face ?? own).has(code);
  const runs: TextRun<Face>[] = [];
  const draw = (face: Face | null, code: number) => {
    const units = (face ?? own).units(code);
    const last = runs[runs.length - 1];
    if (last && last.face === face) last.units += units;
    else runs.push({ units, face });
  };
  for (const grapheme of textGraphemes(text)) {
    const codes = Array.from(grapheme, (c) => c.codePointAt(0) as number);
    const whole = faces.find((face) => codes.every((code) => faceHas(face, code)));
    if (whole !== undefined) {
      codes.forEach((code) => draw(whole, code));
      continue;
    }
    for (const code of codes) {
      const face = faces.find((f) => faceHas(f, code));
      if (face !== undefined) draw(face, code);
      else if (!IGNORABLE.test(String.fromCodePoint(code))) {
        const mark = faces.find((f) => faceHas(f, REPLACEMENT_MARK));
        if (mark !== undefined) draw(mark, REPLACEMENT_MARK);
      }
    }
  }
  return runs;
}

/** Whether jsPDF, given `text` as it is in the current face, would draw something else than the runs. */
export function runsDiffer<Face extends DrawingFace>(text: string, runs: readonly TextRun<Face>[]): boolean {
  return runs.length > 1 || (runs.length === 1 && (runs[0].face !== null || runs[0].units !== text)) || (runs.length === 0 && text !== '');
}
