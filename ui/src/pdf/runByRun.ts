// jsPDF sets a text in one font, so a document that needs fallback faces (or the replacement
// mark) gets run-aware versions of the jsPDF methods the PDF writer and its table plug-in call
// (text, getStringUnitWidth, which getTextWidth goes through, and splitTextToSize): each text is
// cut into runs of one face, measured and drawn run by run. Texts that the current font draws
// as they are still go through jsPDF's own methods unchanged.
import type { jsPDF, TextOptionsLight } from 'jspdf';
import { currentFace, internalOf } from './documentFonts';
import type { FallbackFace } from './fallbackFont';
import { runsDiffer, textGraphemes, textRuns } from './textRuns';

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
        for (const char of textGraphemes(word)) {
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
        original.text(run.units, left, y + i * lineHeight, rest);
        left += (original.getStringUnitWidth(run.units, { font: run.face?.font ?? own } as never) * internal.getFontSize()) / internal.scaleFactor;
        if (run.face) doc.setFont(own.fontName, own.fontStyle);
      }
    });
    return doc;
  };
}
