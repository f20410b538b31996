// Reading formula texts: the references they name (as grid ranges) and the function-name
// prefix being typed. Rows follow the grid's numbering: row 1 is the header row (-1),
// row n is data row n - 2.

export interface FormulaRefRange {
  minR: number;
  maxR: number;
  minC: number;
  maxC: number;
}

export const MAX_SUGGESTIONS = 10;

/** Column index of a spreadsheet column name: A is 0, Z is 25, AA is 26. */
export function columnIndex(letters: string): number {
  let n = 0;
  for (const ch of letters.toUpperCase()) n = n * 26 + (ch.charCodeAt(0) - 64);
  return n - 1;
}

function corner(part: string): { row: number; col: number } {
  const letters = /[A-Za-z]+/.exec(part)?.[0] ?? 'A';
  const digits = /\d+/.exec(part)?.[0] ?? '1';
  return { col: columnIndex(letters), row: Number.parseInt(digits, 10) - 2 };
}

/** A reference such as "B3" or "a1:C4" as a range of grid rows and columns. */
export function parseRangeRef(text: string): FormulaRefRange {
  const [first, second] = text.split(':');
  const a = corner(first ?? '');
  const b = second === undefined ? a : corner(second);
  return { minR: Math.min(a.row, b.row), maxR: Math.max(a.row, b.row), minC: Math.min(a.col, b.col), maxC: Math.max(a.col, b.col) };
}

const REFERENCE = /[A-Za-z]+\d+(?::[A-Za-z]+\d+)?/g;
const TYPED_NAME = /=([A-Za-z]*)$/;

export interface FormulaAnalysis {
  highlights: FormulaRefRange[];
  suggestions: string[];
}

/**
 * The references of a formula text and the function names offered for the name being typed
 * (the letters after the text's last "="). Not a formula: nothing.
 */
export function analyzeFormula(text: string, functionNames: readonly string[]): FormulaAnalysis {
  if (!text.startsWith('=')) return { highlights: [], suggestions: [] };
  const highlights = Array.from(text.matchAll(REFERENCE), (m) => parseRangeRef(m[0]));
  const prefix = TYPED_NAME.exec(text)?.[1].toUpperCase() ?? '';
  const suggestions = prefix === '' ? [] : functionNames.filter((n) => n.startsWith(prefix)).slice(0, MAX_SUGGESTIONS);
  return { highlights, suggestions };
}

/** Whether a data cell lies in any of the highlighted ranges. */
export function isHighlighted(highlights: readonly FormulaRefRange[], row: number, col: number): boolean {
  return highlights.some((h) => row >= h.minR && row <= h.maxR && col >= h.minC && col <= h.maxC);
}

/** The next highlighted suggestion for ArrowDown (+1) or ArrowUp (-1), wrapping round. */
export function moveSuggestion(index: number, step: 1 | -1, count: number): number {
  return count === 0 ? 0 : (index + step + count) % count;
}
