// Maps a grid cell's CellStyle onto the PDF table cell's style: fill and text colour, bold and
// italic, horizontal alignment and font size. Other keys (decoration, family, borders) are not
// carried into the PDF.
import type { CellStyle, StyleRow } from '../types';
import { hexToRgb } from './hexToRgb';

export type PdfFontStyle = 'normal' | 'bold' | 'italic' | 'bolditalic';
export type PdfHAlign = 'left' | 'center' | 'right' | 'justify';

export interface PdfCellPatch {
  fillColor?: [number, number, number];
  textColor?: [number, number, number];
  fontStyle?: PdfFontStyle;
  halign?: PdfHAlign;
  fontSize?: number;
}

/** A fontSize as a number: numbers as they are, texts by their leading number ("14px" -> 14). */
export function fontSizeNumber(value: unknown): number | undefined {
  if (typeof value === 'number') return Number.isFinite(value) ? value : undefined;
  if (typeof value === 'string') {
    const n = parseFloat(value);
    return Number.isFinite(n) ? n : undefined;
  }
  return undefined;
}

const H_ALIGNS: readonly string[] = ['left', 'center', 'right', 'justify'];

export function pdfCellPatch(style: CellStyle | null | undefined): PdfCellPatch {
  const patch: PdfCellPatch = {};
  if (!style || typeof style !== 'object') return patch;
  if (style.backgroundColor && style.backgroundColor !== 'transparent') {
    const fill = hexToRgb(style.backgroundColor);
    if (fill) patch.fillColor = fill;
  }
  const text = hexToRgb(style.color);
  if (text) patch.textColor = text;
  const bold = style.fontWeight === 'bold';
  const italic = style.fontStyle === 'italic';
  if (bold && italic) patch.fontStyle = 'bolditalic';
  else if (bold) patch.fontStyle = 'bold';
  else if (italic) patch.fontStyle = 'italic';
  // The table only knows these alignments; CSS values such as "start" would break its layout.
  if (typeof style.textAlign === 'string' && H_ALIGNS.includes(style.textAlign)) patch.halign = style.textAlign as PdfHAlign;
  const size = fontSizeNumber(style.fontSize);
  if (size !== undefined && size > 0) patch.fontSize = size;
  return patch;
}

/** The style of a table cell: style row 0 for the head, body row r takes style row r + 1. */
export function styleForCell(cellStyles: readonly (StyleRow | null | undefined)[] | null | undefined, section: string, rowIndex: number, colIndex: number): CellStyle | null {
  if (!cellStyles) return null;
  const row = cellStyles[section === 'head' ? 0 : rowIndex + 1];
  const style = row ? row[colIndex] : null;
  return style && typeof style === 'object' ? style : null;
}
