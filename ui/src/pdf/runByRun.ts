// jsPDF sets a text in one font, so a document that needs fallback faces, the replacement mark
// or soft hyphens gets run-aware versions of the jsPDF methods the PDF writer and its table
// plug-in call (text, getStringUnitWidth, which getTextWidth goes through, and splitTextToSize):
// each text is cut into runs of one face, measured and drawn run by run. A soft hyphen is not
// drawn, but a line may break there, with a hyphen drawn at the break. Texts that the current
// font draws as they are still go through jsPDF's own methods unchanged.
import type { jsPDF, TextOptionsLight } from 'jspdf';
import { currentFace, internalOf } from './documentFonts';
import type { FallbackFace } from './fallbackFont';
import { runsDiffer, SOFT_HYPHEN, textGraphemes, textRuns } from './textRuns';

/** The length of the longest part of `word` that ends before a soft hyphen and is `fitting`, or 0. */
function hyphenatedPart(word: string, fitting: (part: string) => boolean): number {
  for (let at = word.lastIndexOf(SOFT_HYPHEN); at > 0; at = word.lastIndexOf(SOFT_HYPHEN, at - 1)) {
    if (fitting(word.slice(0, at))) return at;
  }
  return 0;
}

/** `text` as a PDF text string: UTF-16 with its byte-order mark, in hexadecimal. */
function pdfTextString(text: string): string {
  let hex = 'feff';
  for (let i = 0; i < text.length; i++) hex += text.charCodeAt(i).toString(16).padStart(4, '0');
  return `<${hex}>`;
}

export function drawRunByRun(doc: jsPDF, fallbacks: readonly FallbackFace[]): void {
  const internal = internalOf(doc);
  const original = {
    text: doc.text.bind(doc),
    getStringUnitWidth: doc.getStringUnitWidth.bind(doc),
    splitTextToSize: doc.splitTextToSize.bind(doc),
  };
  const runsOf = (text: string) => textRuns(text, currentFace(internal.getFont()), fallbacks);
  const needsRuns = (text: string) => runsDiffer(text, runsOf(text));

  /** Width of `text` at font size 1, in the document's units times the scale factor (as jsPDF's). */
  const unitWidth = (text: string): number => {
    const own = internal.getFont();
    return runsOf(text).reduce(
      (sum, run) => sum + original.getStringUnitWidth(run.units, { font: run.face?.font ?? own } as never),
      0,
    );
  };
  const width = (text: string, fontSize = internal.getFontSize()) => (unitWidth(text) * fontSize) / internal.scaleFactor;

  /**
   * Greedy lines of at most `maxWidth`: breaks at spaces, at a soft hyphen (drawing a hyphen
   * there) where the next part of a word fits, and inside a word too wide (as jsPDF does).
   */
  const split = (text: string, maxWidth: number, fontSize: number): string[] => {
    const fits = (line: string) => width(line, fontSize) <= maxWidth;
    const lines: string[] = [];
    for (const paragraph of text.split(/\r?\n/)) {
      let line = '';
      for (const word of paragraph.split(' ')) {
        let rest = word;
        for (;;) {
          const before = line === '' ? '' : `${line} `;
          if (fits(before + rest)) {
            line = before + rest;
            break;
          }
          const hyphenated = hyphenatedPart(rest, (part) => fits(`${before}${part}-`));
          if (hyphenated > 0) {
            lines.push(`${before}${rest.slice(0, hyphenated)}-`);
            line = '';
            rest = rest.slice(hyphenated + 1);
          } else if (line !== '') {
            lines.push(line);
            line = '';
          } else {
            for (const char of textGraphemes(rest)) {
              if (line !== '' && !fits(line + char)) {
                lines.push(line);
                line = '';
              }
              line += char;
            }
            break;
          }
        }
      }
      lines.push(line);
    }
    return lines;
  };

  const self = doc as unknown as Record<string, unknown>;
  self.getStringUnitWidth = (text: string, options?: object) =>
    options || !needsRuns(text) ? original.getStringUnitWidth(text, options as never) : unitWidth(text);
  self.splitTextToSize = (text: string | string[], maxWidth: number, options?: { fontSize?: number }) => {
    const all = Array.isArray(text) ? text : [text];
    if (!all.some(needsRuns)) return original.splitTextToSize(text as string, maxWidth, options);
    return all.flatMap((t) => split(t, maxWidth, options?.fontSize ?? internal.getFontSize()));
  };
  self.text = (text: string | string[], x: number, y: number, options?: TextOptionsLight, transform?: unknown) => {
    const lines = (Array.isArray(text) ? text : [text]).flatMap((t) => String(t).split(/\r\n|\r|\n/));
    if (!lines.some(needsRuns) || transform !== undefined || options?.maxWidth || options?.angle) {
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
        if (run.face) doc.setFont(run.face.font.fontName, 'normal');
        // A marked run carries its text for readers: a span whose actual text replaces the glyphs'.
        if (run.marked) internal.write(`/Span <</ActualText ${pdfTextString(run.text)}>> BDC`);
        original.text(run.units, left, y + i * lineHeight, rest);
        if (run.marked) internal.write('EMC');
        left += (original.getStringUnitWidth(run.units, { font: run.face?.font ?? own } as never) * internal.getFontSize()) / internal.scaleFactor;
        if (run.face) doc.setFont(own.fontName, own.fontStyle);
      }
    });
    return doc;
  };
}
