// Style patches of the styling toolbar and how they are written into the grid's style rows.
// Style row 0 belongs to the header row, style row i + 1 to data row i.
import type { CellStyle, StyleRow } from '../../types';
import type { Rect } from '../editing/editRules';

export type ToggleKey = 'fontWeight' | 'fontStyle' | 'textDecoration' | 'fontFamily' | 'fontSize' | 'textAlign' | 'color' | 'backgroundColor';
export type BorderType = 'all' | 'outside' | 'inside' | 'none';

export type StylePatch =
  | { key: ToggleKey; value: string }
  | { borderType: BorderType }
  | { borderColor: string };

const BORDER_KEYS = ['border', 'borderTop', 'borderBottom', 'borderLeft', 'borderRight'] as const;

/** What a key becomes when a patch switches it off; undefined removes the key. */
const OFF_VALUE: Partial<Record<ToggleKey, string>> = { fontWeight: 'normal', fontStyle: 'normal', textDecoration: 'none' };

const line = (colour: string) => `1px solid ${colour}`;

function patchedStyle(old: CellStyle, patch: StylePatch, edges: { top: boolean; bottom: boolean; left: boolean; right: boolean }, borderChoice: string): CellStyle {
  const style: CellStyle = { ...old };
  if ('borderType' in patch) {
    const l = line(borderChoice);
    switch (patch.borderType) {
      case 'none':
        for (const k of BORDER_KEYS) delete style[k];
        break;
      case 'all':
        for (const k of BORDER_KEYS) style[k] = l;
        break;
      case 'outside':
        if (edges.top) style.borderTop = l;
        if (edges.bottom) style.borderBottom = l;
        if (edges.left) style.borderLeft = l;
        if (edges.right) style.borderRight = l;
        break;
      case 'inside':
        if (!edges.top) style.borderTop = l;
        if (!edges.bottom) style.borderBottom = l;
        if (!edges.left) style.borderLeft = l;
        if (!edges.right) style.borderRight = l;
        break;
    }
  } else if ('borderColor' in patch) {
    for (const k of BORDER_KEYS) if (style[k] !== undefined) style[k] = line(patch.borderColor);
  } else {
    const { key, value } = patch;
    if (old[key] === value) {
      const off = OFF_VALUE[key];
      if (off === undefined) delete style[key];
      else style[key] = off;
    } else {
      style[key] = value;
    }
  }
  return style;
}

/**
 * Writes one patch into every cell of `rect` (rows: -1 header, i data row i). Missing style
 * rows inside the range are created empty; rows in between that do not exist stay missing.
 * Returns a new style grid; rows outside the range are shared with the old one.
 */
export function applyStylePatch(cellStyles: StyleRow[], rect: Rect, patch: StylePatch, borderChoice: string): StyleRow[] {
  const next = cellStyles.slice();
  for (let r = rect.top; r <= rect.bottom; r++) {
    const styleIndex = r + 1;
    const row: StyleRow = (next[styleIndex] ?? []).slice();
    for (let c = rect.left; c <= rect.right; c++) {
      const edges = { top: r === rect.top, bottom: r === rect.bottom, left: c === rect.left, right: c === rect.right };
      row[c] = patchedStyle(row[c] ?? {}, patch, edges, borderChoice);
    }
    next[styleIndex] = row;
  }
  return next;
}

/** The font size a selector shows for a style: a number as it is, a text without "px", "11" when none. */
export function fontSizeShown(style: CellStyle): string {
  const size = style.fontSize;
  if (typeof size === 'number') return String(size);
  if (typeof size === 'string' && size !== '') return size.replace(/px$/, '');
  return '11';
}

/** A "#Hex" input's text is sent when it begins with "#" and is exactly 7 characters long. */
export const isHexInput = (text: string) => text.length === 7 && text.startsWith('#');
