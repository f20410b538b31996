import { describe, expect, it } from 'vitest';
import { cellAddress, columnName } from './columnNames';
import { cellStyleCss } from './cellStyleCss';
import { cellText } from './cellText';
import { visibleRowIndices } from './filter';
import { hasNextPage, nextPage, pageCount, pageLabel, pageSlice, prevPage } from './paging';
import { fileOptions, gridSheetOf } from './sheetView';
import { nextSortDirection, sortGrid, sortRows } from './sort';
import { zoomIn, zoomLabel, zoomOut } from './zoom';
import type { ImportedFile } from '../types';

describe('column names', () => {
  it.each([
    [0, 'A'], [25, 'Z'], [26, 'AA'], [27, 'AB'], [51, 'AZ'], [52, 'BA'], [701, 'ZZ'], [702, 'AAA'],
  ])('column %i is %s', (index, name) => expect(columnName(index)).toBe(name));

  it('addresses count the header as row 1', () => {
    expect(cellAddress(-1, 0)).toBe('A1');
    expect(cellAddress(0, 27)).toBe('AB2');
  });
});

describe('cell text', () => {
  it.each([
    [3, '3'], [2.5, '2.5'], [-0.1, '-0.1'], [1e21, '1e+21'], [1.5e-7, '1.5e-7'], [0.000001, '0.000001'],
    [true, 'true'], [false, 'false'], [null, ''], [undefined, ''], ['', ''], ['x', 'x'],
  ])('%s -> %j', (value, text) => expect(cellText(value)).toBe(text));
});

describe('paging', () => {
  const rows = (n: number) => Array.from({ length: n }, (_, i) => i);

  it('500 rows are one page, 501 are two with the last row alone on page 2', () => {
    expect(pageLabel(1, 500)).toBe('Page 1 of 1');
    expect(hasNextPage(1, 500)).toBe(false);
    expect(pageLabel(1, 501)).toBe('Page 1 of 2');
    expect(hasNextPage(1, 501)).toBe(true);
    expect(pageSlice(rows(501), 1)).toHaveLength(500);
    expect(pageSlice(rows(501), 2)).toEqual([500]);
  });

  it('an empty sheet has one page and the buttons stay in range', () => {
    expect(pageCount(0)).toBe(1);
    expect(nextPage(1, 0)).toBe(1);
    expect(prevPage(1)).toBe(1);
    expect(nextPage(2, 1200)).toBe(3);
    expect(nextPage(3, 1200)).toBe(3);
  });
});

describe('filter', () => {
  const data = [['xABy', 1], [123, null], [], ['=SUM(A1)', 'other'], [null, true]];

  it.each([
    ['ab', [0]],
    ['23', [1]],
    ['sum(', [3]],
    ['TRUE', [4]],
    ['', [0, 1, 3, 4]],
    ['nomatch', []],
  ])('filter %j shows rows %j (a row without cells never shows)', (filter, visible) => {
    expect(visibleRowIndices(data, filter as string)).toEqual(visible);
  });
});

describe('sort', () => {
  it('compares lower-cased texts by code units and keeps equal keys in order', () => {
    const data = [['b'], ['A'], ['a'], [10], [9], [null]];
    expect(sortRows(data, [], 0, 'asc').tableData).toEqual([[null], [10], [9], ['A'], ['a'], ['b']]);
    expect(sortRows(data, [], 0, 'desc').tableData).toEqual([['b'], ['A'], ['a'], [9], [10], [null]]);
  });

  it('moves style rows with their rows and keeps the header style first', () => {
    const head = [{ fontWeight: 'bold' }];
    const styles = [head, [{ color: '#000001' }], [{ color: '#000002' }], [{ color: '#000003' }]];
    const sorted = sortRows([['c'], ['a'], ['b']], styles, 0, 'asc');
    expect(sorted.tableData).toEqual([['a'], ['b'], ['c']]);
    expect(sorted.cellStyles).toEqual([head, [{ color: '#000002' }], [{ color: '#000003' }], [{ color: '#000001' }]]);
  });

  it('fills style rows missing for some data rows with empty rows, keeps blank rows past the data', () => {
    const sorted = sortRows([['b'], ['a']], [[{}], [{ color: '#0000ff' }]], 0, 'asc');
    expect(sorted.cellStyles).toEqual([[{}], [], [{ color: '#0000ff' }]]);
    const longer = sortRows([['b'], ['a']], [[], [1], [2], ['blank']], 0, 'asc');
    expect(longer.cellStyles).toEqual([[], [2], [1], ['blank']]);
  });

  it('records the rows\' new order and each sort with the keys the rows had, the header first', () => {
    const g = sortGrid({ columns: ['k', 'g'], tableData: [['c', 2], ['A', 1], ['b', 1]], cellStyles: [] }, 0, 'desc');
    expect(g.tableData).toEqual([['c', 2], ['b', 1], ['A', 1]]);
    expect(g.provenance).toEqual({
      sourceColumns: [0, 1], sourceRows: [0, 1, 3, 2],
      sorts: [{ sourceColumn: 0, direction: 'desc', keys: [null, 'c', 'b', 'A'] }],
      operations: [{ kind: 'sort', index: 0, direction: 'desc', keys: [null, 'c', 'A', 'b'] }],
    });
    // A second sort keeps the first one's keys with their rows.
    const byGroup = sortGrid(g, 1, 'asc');
    expect(byGroup.provenance!.sourceRows).toEqual([0, 3, 2, 1]);
    expect(byGroup.provenance!.sorts).toEqual([
      { sourceColumn: 0, direction: 'desc', keys: [null, 'b', 'A', 'c'] },
      { sourceColumn: 1, direction: 'asc', keys: [null, '1', '1', '2'] },
    ]);
    // Sorting the first column again, nothing edited: its earlier sort can decide nothing more.
    const back = sortGrid(byGroup, 0, 'asc');
    expect(back.provenance!.sorts.map((s) => [s.sourceColumn, s.direction])).toEqual([[1, 'asc'], [0, 'asc']]);
    // After an edit of the sorted column the earlier keys differ and stay in the chain.
    const edited = { ...back, tableData: back.tableData.map((r, i) => (i === 0 ? ['z', r[1]] : r)) };
    expect(sortGrid(edited, 0, 'asc').provenance!.sorts).toHaveLength(3);
  });

  it('toggles asc, desc, asc on the same column and starts asc on another', () => {
    expect(nextSortDirection(null, 0)).toBe('asc');
    expect(nextSortDirection({ key: 0, direction: 'asc' }, 0)).toBe('desc');
    expect(nextSortDirection({ key: 0, direction: 'desc' }, 0)).toBe('asc');
    expect(nextSortDirection({ key: 0, direction: 'asc' }, 1)).toBe('asc');
  });
});

describe('zoom', () => {
  it('stops at 50 % and 200 %', () => {
    let z = 1;
    for (let i = 0; i < 5; i++) z = zoomOut(z);
    expect(zoomLabel(z)).toBe('50%');
    expect(zoomOut(z)).toBe(0.5);
    z = 1;
    for (let i = 0; i < 10; i++) z = zoomIn(z);
    expect(zoomLabel(z)).toBe('200%');
    expect(zoomIn(z)).toBe(2);
  });
});

describe('inline cell style', () => {
  it('copies only the cell style keys, numeric font sizes in pixels', () => {
    const style = { fontWeight: 'bold', fontSize: 14, color: '#ff0000', strikethrough: true, position: 'fixed', backgroundImage: 'url(x)' };
    expect(cellStyleCss(style as never)).toEqual({ fontWeight: 'bold', fontSize: '14px', color: '#ff0000' });
    expect(cellStyleCss({ fontSize: '12px', fontFamily: 'Calibri' })).toEqual({ fontSize: '12px', fontFamily: 'Calibri, sans-serif' });
    expect(cellStyleCss({ fontFamily: 'Courier, monospace' })).toEqual({ fontFamily: 'Courier, monospace' });
    expect(cellStyleCss({ backgroundColor: '#ffff00' })).toEqual({ backgroundColor: '#ffff00', color: '#000000' });
    expect(cellStyleCss(null)).toEqual({});
  });
});

describe('shown sheet and file selector', () => {
  it('shows a sheet without rows as A, B, C with two empty rows and a blank style grid', () => {
    const grid = gridSheetOf({ name: 'S', columns: [], data: [], styles: [] });
    expect(grid.columns).toEqual(['A', 'B', 'C']);
    expect(grid.tableData).toEqual([['', '', ''], ['', '', '']]);
    expect(grid.cellStyles).toHaveLength(10);
    expect(grid.cellStyles[0]).toEqual([{}, {}, {}]);
    const big = gridSheetOf({ name: 'S', columns: ['x'], data: Array.from({ length: 12 }, () => ['v']), styles: [] });
    expect(big.cellStyles).toHaveLength(13);
  });

  it('lists the queue in its own order whichever file is shown, files of the same name apart by path', () => {
    const entry = (path: string, status: ImportedFile['status'] = 'Ready') => ({ id: path, name: 'a.csv', path, size: 'Loaded', status });
    const queue = [entry('/1/a.csv'), entry('/2/a.csv'), entry('/3/a.csv', 'Error'), entry('/4/a.csv', 'Converting')];
    const option = (value: string, disabled = false) => ({ value, label: 'a.csv', disabled });
    const inQueueOrder = [option('/1/a.csv'), option('/2/a.csv'), option('/3/a.csv', true), option('/4/a.csv', true)];
    expect(fileOptions('a.csv', '/2/a.csv', queue)).toEqual(inQueueOrder);
    expect(fileOptions('a.csv', '/1/a.csv', queue)).toEqual(inQueueOrder);
    // A shown file no longer queued, or none at all, comes first.
    expect(fileOptions('b.csv', '/gone/b.csv', queue)).toEqual([{ value: '/gone/b.csv', label: 'b.csv', disabled: false }, ...inQueueOrder]);
    expect(fileOptions('', '', [])).toEqual([{ value: '', label: 'Untitled.xlsx', disabled: false }]);
  });
});
