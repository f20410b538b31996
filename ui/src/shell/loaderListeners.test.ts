import { describe, expect, it } from 'vitest';
import type { FileStore, SheetChunkPayload, SheetData } from '../types';
import { applySheetChunk, applySheetMeta } from './loaderListeners';

const bold = { fontWeight: 'bold' };
const red = { color: '#ff0000' };

function storeWith(path: string, sheets: SheetData[] = []): FileStore {
  return new Map([[path, { fileName: 'a.xlsx', sheets }]]);
}

function chunk(partial: Partial<SheetChunkPayload>): SheetChunkPayload {
  return { file_path: '/d/a.xlsx', sheet_name: 'S', data: [], styles: null, is_last: true, ...partial };
}

function emptySheet(name = 'S'): SheetData {
  return { name, columns: [], data: [], styles: [] };
}

describe('sheet-meta', () => {
  it('appends sheets in arrival order, duplicates included', () => {
    const store = storeWith('/d/a.xlsx');
    for (const name of ['One', 'Two', 'One']) {
      expect(applySheetMeta(store, { file_path: '/d/a.xlsx', sheet_name: name, total_rows: 9 })).toBe(true);
    }
    expect(store.get('/d/a.xlsx')!.sheets.map((s) => s.name)).toEqual(['One', 'Two', 'One']);
    expect(store.get('/d/a.xlsx')!.sheets[0]).toEqual({ ...emptySheet('One'), totalRows: 9, rowsReceived: 0 });
  });

  it('ignores a file the store does not know, even one of the same name elsewhere', () => {
    const store = storeWith('/d/a.xlsx');
    expect(applySheetMeta(store, { file_path: '/e/a.xlsx', sheet_name: 'S', total_rows: 1 })).toBe(false);
    expect(store.get('/d/a.xlsx')!.sheets).toEqual([]);
    expect(store.has('/e/a.xlsx')).toBe(false);
  });
});

describe('sheet-chunk', () => {
  const cases: {
    name: string;
    before: SheetData[];
    chunks: Partial<SheetChunkPayload>[];
    changed: boolean[];
    after: SheetData[];
  }[] = [
    {
      name: 'first row becomes the header, styles aligned from row 0',
      before: [emptySheet()],
      chunks: [{ data: [['id', 'name'], [1, 'x'], [2, null]], styles: [[bold, bold], [null, red], [null, null]] }],
      changed: [true],
      after: [{ name: 'S', columns: ['id', 'name'], data: [[1, 'x'], [2, null]], styles: [[bold, bold], [null, red], [null, null]], rowsReceived: 3 }],
    },
    {
      name: 'a workbook chunk\'s rows and style rows are filled up to the widest row with null and its fill style',
      before: [emptySheet()],
      chunks: [{ data: [[null, null, 'far'], [], [1]], styles: [[], [bold], []], fill_style: { fontFamily: 'Calibri' } }],
      changed: [true],
      after: [{
        name: 'S',
        columns: [null, null, 'far'],
        data: [[null, null, null], [1, null, null]],
        styles: [
          [{ fontFamily: 'Calibri' }, { fontFamily: 'Calibri' }, { fontFamily: 'Calibri' }],
          [bold, { fontFamily: 'Calibri' }, { fontFamily: 'Calibri' }],
          [{ fontFamily: 'Calibri' }, { fontFamily: 'Calibri' }, { fontFamily: 'Calibri' }],
        ],
        rowsReceived: 3,
      }],
    },
    {
      name: 'a number in the header stays a number',
      before: [emptySheet()],
      chunks: [{ data: [[2024, true, null], ['a', 'b', 'c']] }],
      changed: [true],
      after: [{ name: 'S', columns: [2024, true, null], data: [['a', 'b', 'c']], styles: [], rowsReceived: 2 }],
    },
    {
      name: 'no styles (a CSV source) leaves the style rows empty',
      before: [emptySheet()],
      chunks: [{ data: [['h'], ['v']], styles: null }],
      changed: [true],
      after: [{ name: 'S', columns: ['h'], data: [['v']], styles: [], rowsReceived: 2 }],
    },
    {
      name: 'an empty chunk leaves the header empty; a later chunk supplies it',
      before: [emptySheet()],
      chunks: [{ data: [], styles: [] }, { data: [['h1', 'h2'], ['a', 'b']], styles: [[bold], [red]] }],
      changed: [true, true],
      after: [{ name: 'S', columns: ['h1', 'h2'], data: [['a', 'b']], styles: [[bold], [red]], rowsReceived: 2 }],
    },
    {
      name: 'once a header exists, every row and style row is appended',
      before: [{ name: 'S', columns: ['h'], data: [['a']], styles: [[bold], [null]], rowsReceived: 2 }],
      chunks: [{ data: [['b'], ['c']], styles: [[red], [null]] }],
      changed: [true],
      after: [{ name: 'S', columns: ['h'], data: [['a'], ['b'], ['c']], styles: [[bold], [null], [red], [null]], rowsReceived: 4 }],
    },
    {
      name: 'a sheet without sheet-meta is left alone',
      before: [emptySheet('Other')],
      chunks: [{ data: [['h'], ['v']] }],
      changed: [false],
      after: [emptySheet('Other')],
    },
    {
      name: 'of two sheets with the same name the first one receives the rows',
      before: [emptySheet(), emptySheet()],
      chunks: [{ data: [['h'], ['v']] }],
      changed: [true],
      after: [{ name: 'S', columns: ['h'], data: [['v']], styles: [], rowsReceived: 2 }, emptySheet()],
    },
    {
      name: 'a file not in the store changes nothing',
      before: [emptySheet()],
      chunks: [{ file_path: '/other/a.xlsx', data: [['h'], ['v']] }],
      changed: [false],
      after: [emptySheet()],
    },
  ];

  it.each(cases)('$name', ({ before, chunks, changed, after }) => {
    const store = storeWith('/d/a.xlsx', before);
    expect(chunks.map((c) => applySheetChunk(store, chunk(c)))).toEqual(changed);
    expect(store.get('/d/a.xlsx')!.sheets).toEqual(after);
  });
});
