// Turns a CellStyle into inline CSS: only the CellStyle keys are copied, each as the CSS
// property of the same name; a numeric fontSize means pixels; a font family gets a generic fallback. Anything else is dropped, so a
// file can never inject other style properties.
import type { CSSProperties } from 'react';
import type { CellStyle } from '../types';

const CSS_KEYS = [
  'fontWeight', 'fontStyle', 'textDecoration', 'fontFamily', 'fontSize', 'color', 'backgroundColor',
  'textAlign', 'border', 'borderTop', 'borderBottom', 'borderLeft', 'borderRight',
] as const;

const GENERIC_FAMILY = /\b(serif|sans-serif|monospace|cursive|fantasy|system-ui)\b/i;

export function cellStyleCss(style: CellStyle | null | undefined): CSSProperties {
  const css: Record<string, string> = {};
  if (!style || typeof style !== 'object') return css;
  for (const key of CSS_KEYS) {
    const value = (style as Record<string, unknown>)[key];
    if (key === 'fontSize' && typeof value === 'number') {
      if (Number.isFinite(value)) css.fontSize = `${value}px`;
    } else if (key === 'fontFamily' && typeof value === 'string' && value !== '') {
      // Workbook fonts are often not installed here; fall back to a sans-serif face, not the
      // browser's default serif one.
      css.fontFamily = GENERIC_FAMILY.test(value) ? value : `${value}, sans-serif`;
    } else if (typeof value === 'string' && value !== '') {
      css[key] = value;
    }
  }
  // A filled cell without its own text colour is drawn with dark text, as workbook programs
  // do; the dark theme's light text would be unreadable on a light fill.
  if (css.backgroundColor && css.backgroundColor !== 'transparent' && !css.color) css.color = '#000000';
  return css as CSSProperties;
}
