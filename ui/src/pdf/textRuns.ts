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
  /** The part of the text that the run stands for. */
  text: string;
  /**
   * Whether the glyphs drawn do not read back as `text`: it holds a character drawn as the
   * mark or left out of the drawing. The PDF then carries `text` beside the glyphs for readers.
   */
  marked: boolean;
}

export const REPLACEMENT_MARK = 0xfffd;
/** Invisible: the lines are broken at it (with a hyphen drawn at the break), and it is never drawn. */
export const SOFT_HYPHEN = '\u00ad';

const ASCII = /^[\u0000-\u007f]*$/;
const IGNORABLE = /^\p{Default_Ignorable_Code_Point}$/u;
const graphemes = new Intl.Segmenter(undefined, { granularity: 'grapheme' });

/** The user-perceived characters of `text`, in order. */
export function textGraphemes(text: string): string[] {
  return Array.from(graphemes.segment(text), (part) => part.segment);
}

/** Whether `face` has every character of `text`, all of them in the 16-bit range, and none is a soft hyphen. */
function drawsWhole(face: DrawingFace, text: string): boolean {
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if ((code >= 0xd800 && code <= 0xdfff) || code === 0xad || !face.has(code)) return false;
  }
  return true;
}

/**
 * Cuts `text` into runs: each character in the current face where it has it, else in the first
 * of `others` that has it; a character no face has becomes the replacement mark, and an
 * invisible formatting character (a joiner, a variation selector, a tag) that no face has is
 * left out of the drawing. A user-perceived character with such a character is marked with its
 * whole text; soft hyphens are left out.
 */
export function textRuns<Face extends DrawingFace>(text: string, own: DrawingFace, others: readonly Face[]): TextRun<Face>[] {
  if (ASCII.test(text) || drawsWhole(own, text)) return [{ units: text, face: null, text, marked: false }];
  const faces: (Face | null)[] = [null, ...others];
  const faceHas = (face: Face | null, code: number) => (face ?? own).has(code);
  const runs: TextRun<Face>[] = [];
  /** Text of marked characters of which nothing is drawn, kept for the next run drawn. */
  let undrawn = '';
  const draw = (face: Face | null, code: number, text: string, marked: boolean) => {
    const units = (face ?? own).units(code);
    const last = runs[runs.length - 1];
    if (last && last.face === face && last.marked === marked) {
      last.units += units;
      last.text += text;
    } else {
      runs.push({ units, face, text: undrawn + text, marked: marked || undrawn !== '' });
      undrawn = '';
    }
  };
  for (const grapheme of textGraphemes(text)) {
    if (grapheme === SOFT_HYPHEN) continue;
    const codes = Array.from(grapheme, (c) => c.codePointAt(0) as number);
    const whole = faces.find((face) => codes.every((code) => faceHas(face, code)));
    if (whole !== undefined) {
      codes.forEach((code) => draw(whole, code, String.fromCodePoint(code), false));
      continue;
    }
    const pieces: { face: Face | null; code: number }[] = [];
    let altered = false;
    for (const code of codes) {
      const face = faces.find((f) => faceHas(f, code));
      if (face !== undefined) {
        pieces.push({ face, code });
        continue;
      }
      altered = true;
      if (IGNORABLE.test(String.fromCodePoint(code))) continue;
      const mark = faces.find((f) => faceHas(f, REPLACEMENT_MARK));
      if (mark !== undefined) pieces.push({ face: mark, code: REPLACEMENT_MARK });
    }
    if (!altered) {
      for (const { face, code } of pieces) draw(face, code, String.fromCodePoint(code), false);
    } else if (pieces.length === 0) {
      const last = runs[runs.length - 1];
      if (last) {
        last.text += grapheme;
        last.marked = true;
      } else undrawn += grapheme;
    } else {
      // The first glyph stands for the whole character, the others for nothing more.
      pieces.forEach(({ face, code }, i) => draw(face, code, i === 0 ? grapheme : '', true));
    }
  }
  return runs;
}

/** Whether jsPDF, given `text` as it is in the current face, would draw something else than the runs. */
export function runsDiffer<Face extends DrawingFace>(text: string, runs: readonly TextRun<Face>[]): boolean {
  if (runs.length === 0) return text !== '';
  return runs.length > 1 || runs[0].face !== null || runs[0].units !== text || runs[0].marked;
}
