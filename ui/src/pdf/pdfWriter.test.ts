import { describe, expect, it } from 'vitest';
import { pdfCellPatch, styleForCell } from './cellStyleMapping';
import { hexToRgb } from './hexToRgb';
import { fixCidOrdering } from './pdfFixups';
import { pdfTableRows } from './tableRows';

describe('hexToRgb', () => {
  it.each([
    ['#ff0000', [255, 0, 0]], ['ff0000', [255, 0, 0]], ['#0A0b0C', [10, 11, 12]],
    ['#f00', undefined], ['red', undefined], ['transparent', undefined], ['', undefined], [undefined, undefined], ['##ff0000', undefined],
  ])('%j -> %j', (color, rgb) => expect(hexToRgb(color)).toEqual(rgb));
});

describe('PDF cell style', () => {
  it.each([
    [{ fontWeight: 'bold', fontStyle: 'italic' }, { fontStyle: 'bolditalic' }],
    [{ fontWeight: 'bold' }, { fontStyle: 'bold' }],
    [{ fontStyle: 'italic' }, { fontStyle: 'italic' }],
    [{ fontSize: '14px' }, { fontSize: 14 }],
    [{ fontSize: 12 }, { fontSize: 12 }],
    [{ fontSize: 0 }, {}],
    [{ fontSize: 'large' }, {}],
    [{ backgroundColor: '#00ff00', color: '0000ff' }, { fillColor: [0, 255, 0], textColor: [0, 0, 255] }],
    [{ backgroundColor: 'transparent', color: '#f00' }, {}],
    [{ textAlign: 'center' }, { halign: 'center' }],
    [{ textAlign: 'start' }, {}],
    [{ textDecoration: 'underline', fontFamily: 'Arial', border: '1px solid', strikethrough: true }, {}],
    [null, {}],
  ])('%j -> %j', (style, patch) => expect(pdfCellPatch(style as never)).toEqual(patch));

  it('finds head styles in row 0 and body row r in row r + 1', () => {
    const styles = [[{ color: '#000001' }], [null, { color: '#000002' }]];
    expect(styleForCell(styles, 'head', 0, 0)).toEqual({ color: '#000001' });
    expect(styleForCell(styles, 'body', 0, 1)).toEqual({ color: '#000002' });
    expect(styleForCell(styles, 'body', 0, 0)).toBeNull();
    expect(styleForCell(styles, 'body', 5, 0)).toBeNull();
    expect(styleForCell(null, 'body', 0, 0)).toBeNull();
  });
});

describe('PDF byte fix-ups', () => {
  it('rewrites the CID ordering without moving any byte', () => {
    const text = 'a /Ordering (Identity-H) b /Ordering (Identity-H)\nxref';
    const out = new TextDecoder().decode(fixCidOrdering(new TextEncoder().encode(text)));
    expect(out).toBe('a /Ordering (Identity)   b /Ordering (Identity)  \nxref');
    expect(out.length).toBe(text.length);
  });
});

describe('PDF table rows', () => {
  it('pads every row to the widest so no cell is dropped', () => {
    expect(pdfTableRows([[], ['a', 'b'], ['c']])).toEqual({ head: [['', '']], body: [['a', 'b'], ['c', '']] });
    expect(pdfTableRows([['x'], ['a', 'b', 'c']])).toEqual({ head: [['x', '', '']], body: [['a', 'b', 'c']] });
    expect(pdfTableRows([])).toEqual({ head: undefined, body: [] });
  });
});
