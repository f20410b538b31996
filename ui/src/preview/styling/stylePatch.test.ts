import { describe, expect, it } from 'vitest';
import type { StyleRow } from '../../types';
import { applyStylePatch, fontSizeShown, isHexInput } from './stylePatch';

const GREY = '#6b7280';
const cell = { top: 0, bottom: 0, left: 0, right: 0 };
const square = (n: number) => ({ top: 0, bottom: n - 1, left: 0, right: n - 1 });

describe('applyStylePatch', () => {
  it.each([
    ['fontWeight', 'bold', 'normal'],
    ['fontStyle', 'italic', 'normal'],
    ['textDecoration', 'underline', 'none'],
  ] as const)('%s toggles between %s and %s', (key, on, off) => {
    const once = applyStylePatch([], cell, { key, value: on }, GREY);
    expect(once[1][0]).toEqual({ [key]: on });
    expect(applyStylePatch(once, cell, { key, value: on }, GREY)[1][0]).toEqual({ [key]: off });
  });

  it.each([
    ['backgroundColor', '#ef4444'],
    ['color', '#3b82f6'],
    ['textAlign', 'center'],
    ['fontFamily', 'serif'],
    ['fontSize', '16px'],
  ] as const)('%s set twice is removed', (key, value) => {
    const once = applyStylePatch([[], [{ fontWeight: 'bold' }]], cell, { key, value }, GREY);
    expect(once[1][0]).toEqual({ fontWeight: 'bold', [key]: value });
    expect(applyStylePatch(once, cell, { key, value }, GREY)[1][0]).toEqual({ fontWeight: 'bold' });
  });

  it('writes the fill "transparent" as a text and a numeric font size as "Npx"', () => {
    expect(applyStylePatch([], cell, { key: 'backgroundColor', value: 'transparent' }, GREY)[1][0]).toEqual({ backgroundColor: 'transparent' });
    expect(applyStylePatch([[], [{ fontSize: 14 }]], cell, { key: 'fontSize', value: '14px' }, GREY)[1][0]).toEqual({ fontSize: '14px' });
  });

  it('toggles cell by cell over a range', () => {
    const styles: StyleRow[] = [[], [{ fontWeight: 'bold' }, {}]];
    expect(applyStylePatch(styles, { top: 0, bottom: 0, left: 0, right: 1 }, { key: 'fontWeight', value: 'bold' }, GREY)[1]).toEqual([
      { fontWeight: 'normal' },
      { fontWeight: 'bold' },
    ]);
  });

  it('styles the header through style row 0 and creates missing rows, leaving gaps missing', () => {
    const out = applyStylePatch([], { top: -1, bottom: 0, left: 1, right: 1 }, { key: 'color', value: '#000000' }, GREY);
    expect(out[0][1]).toEqual({ color: '#000000' });
    expect(out[1][1]).toEqual({ color: '#000000' });
    const far = applyStylePatch([[]], { top: 3, bottom: 3, left: 0, right: 0 }, { key: 'color', value: '#000000' }, GREY);
    expect(far.length).toBe(5);
    expect(1 in far).toBe(false);
  });

  it('draws all borders over 2 by 2 in the border colour choice', () => {
    const out = applyStylePatch([], square(2), { borderType: 'all' }, GREY);
    const line = `1px solid ${GREY}`;
    for (const r of [1, 2]) for (const c of [0, 1]) {
      expect(out[r][c]).toEqual({ border: line, borderTop: line, borderBottom: line, borderLeft: line, borderRight: line });
    }
  });

  it('draws outside and inside borders over 3 by 3', () => {
    const line = `1px solid ${GREY}`;
    const outside = applyStylePatch([], square(3), { borderType: 'outside' }, GREY);
    expect(outside[1][0]).toEqual({ borderTop: line, borderLeft: line });
    expect(outside[2][1]).toEqual({});
    expect(outside[3][2]).toEqual({ borderBottom: line, borderRight: line });
    const inside = applyStylePatch([], square(3), { borderType: 'inside' }, GREY);
    expect(inside[2][1]).toEqual({ borderTop: line, borderBottom: line, borderLeft: line, borderRight: line });
    expect(inside[1][0]).toEqual({ borderBottom: line, borderRight: line });
    expect(applyStylePatch([], cell, { borderType: 'inside' }, GREY)[1][0]).toEqual({});
    expect(applyStylePatch([], cell, { borderType: 'outside' }, GREY)[1][0]).toEqual({ borderTop: line, borderBottom: line, borderLeft: line, borderRight: line });
  });

  it('recolours existing borders only and removes them with "none"', () => {
    const styles: StyleRow[] = [[], [{ border: '1px solid #000', borderTop: '1px solid #000', color: 'x' }, {}]];
    const range = { top: 0, bottom: 0, left: 0, right: 1 };
    const red = applyStylePatch(styles, range, { borderColor: '#ef4444' }, GREY);
    expect(red[1]).toEqual([{ border: '1px solid #ef4444', borderTop: '1px solid #ef4444', color: 'x' }, {}]);
    expect(applyStylePatch(red, range, { borderType: 'none' }, GREY)[1][0]).toEqual({ color: 'x' });
  });
});

describe('toolbar inputs', () => {
  it.each([[14, '14'], ['16px', '16'], [undefined, '11']])('font size %s shows as %s', (size, shown) => {
    expect(fontSizeShown({ fontSize: size })).toBe(shown);
  });
  it.each([['#ff0000', true], ['#ff000', false], ['ff00000', false], ['#zzzzzz', true]])('hex input %s is sent: %s', (t, sent) => {
    expect(isHexInput(t)).toBe(sent);
  });
});
