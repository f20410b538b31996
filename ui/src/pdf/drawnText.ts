// A cell's text as the PDF writer draws it. jsPDF ends a text at the first character its font
// has no glyph for, so a control character would cut off the rest of the cell, in the drawing
// and in the text layer. The line-breaking controls (vertical tab, form feed, next line, line
// and paragraph separators) break the line as a line feed does; some programs store a line
// break inside a cell as a vertical tab. Every other control character but the tab is left
// out of the drawing.

const CONTROLS = /[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f-\u009f\u2028\u2029]/;
const LINE_BREAKS = /[\u000b\u000c\u0085\u2028\u2029]/g;
const LEFT_OUT = /[\u0000-\u0008\u000e-\u001f\u007f-\u0084\u0086-\u009f]/g;

export function drawnText(text: string): string {
  if (!CONTROLS.test(text)) return text;
  return text.replace(LINE_BREAKS, '\n').replace(LEFT_OUT, '');
}
