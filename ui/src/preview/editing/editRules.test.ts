import { describe, expect, it } from 'vitest';
import type { CellValue } from '../../types';
import { sortGrid } from '../sort';
import { copyText, deleteColumnAt, deleteRowAt, editCell, insertColumnAt, insertRowAt, renameColumn } from './editRules';

const newName = (n: number) => `New Col ${n}`;
const grid = () => ({
  columns: ['A', 'B', 'C'] as CellValue[],
  tableData: [[1, 'x', null], ['a', 'b', 'c']] as CellValue[][],
  cellStyles: [[{ fontWeight: 'bold' }], [{ color: 'red' }, {}, { color: 'blue' }], [{ color: 'green' }]],
});

describe('editCell', () => {
  it.each([
    ['unchanged number keeps its value', 0, 0, '1', null],
    ['null left empty', 0, 2, '', null],
    ['row past the end', 5, 0, 'x', null],
  ])('%s', (_, row, col, text, expected) => {
    expect(editCell(grid().tableData, row, col, text)).toBe(expected);
  });

  it('stores the new text and gives the old one', () => {
    const data = grid().tableData;
    const r = editCell(data, 0, 0, '43')!;
    expect(r.oldText).toBe('1');
    expect(r.tableData[0]).toEqual(['43', 'x', null]);
    expect(data[0][0]).toBe(1);
    expect(editCell(data, 0, 2, 'x')!.oldText).toBe('');
  });

  it('lengthens a short row with empty texts', () => {
    expect(editCell([['a']], 0, 3, 'z')!.tableData[0]).toEqual(['a', '', '', 'z']);
  });

  it('renames a column only when the name changes', () => {
    expect(renameColumn(['A', 'B'], 1, 'B')).toBeNull();
    expect(renameColumn(['A', 'B'], 1, 'Qty')).toEqual(['A', 'Qty']);
  });
});

describe('copyText', () => {
  it('joins cells by TAB and rows by LF, leaves out the header and reads past the end as empty', () => {
    const data: CellValue[][] = [[0, 'b', true], ['=1+1', null, 'z']];
    expect(copyText(data, { top: -1, bottom: 2, left: 0, right: 1 })).toBe('0\tb\n=1+1\t\n\t');
    expect(copyText(data, { top: 1, bottom: 1, left: 2, right: 2 })).toBe('z');
  });
});

describe('rows and columns', () => {
  it('inserts an empty row first with styles following their rows', () => {
    const g = insertRowAt(grid(), 0);
    expect(g.tableData).toEqual([['', '', ''], [1, 'x', null], ['a', 'b', 'c']]);
    expect(g.cellStyles.map((r) => r[0])).toEqual([{ fontWeight: 'bold' }, undefined, { color: 'red' }, { color: 'green' }]);
  });

  it('appends a row for an index past the end, and leaves a short style grid alone', () => {
    const g = insertRowAt({ ...grid(), cellStyles: [[{}]] }, 99);
    expect(g.tableData.length).toBe(3);
    expect(g.tableData[2]).toEqual(['', '', '']);
    expect(g.cellStyles).toEqual([[{}]]);
  });

  it('names inserted columns by the count before insertion, wherever they go', () => {
    let g = insertColumnAt(grid(), 3, newName);
    expect(g.columns).toEqual(['A', 'B', 'C', 'New Col 4']);
    g = insertColumnAt(g, 1, newName);
    expect(g.columns).toEqual(['A', 'New Col 5', 'B', 'C', 'New Col 4']);
    expect(g.tableData[0]).toEqual([1, '', 'x', null, '']);
    expect(g.cellStyles[1]).toEqual([{ color: 'red' }, {}, {}, { color: 'blue' }, {}]);
    // A style row shorter than the index gets the new style at its end.
    expect(g.cellStyles[2]).toEqual([{ color: 'green' }, {}, {}]);
  });

  it('deletes a data row with its style row; header and tail rows delete nothing', () => {
    const g = grid();
    expect(deleteRowAt(g, -1)).toBe(g);
    expect(deleteRowAt(g, 2)).toBe(g);
    const d = deleteRowAt(g, 0);
    expect(d.tableData).toEqual([['a', 'b', 'c']]);
    expect(d.cellStyles).toEqual([[{ fontWeight: 'bold' }], [{ color: 'green' }]]);
  });

  it('deletes a column from the header, rows and styles', () => {
    const d = deleteColumnAt(grid(), 0);
    expect(d.columns).toEqual(['B', 'C']);
    expect(d.tableData).toEqual([['x', null], ['b', 'c']]);
    expect(d.cellStyles[1]).toEqual([{}, { color: 'blue' }]);
  });
});

describe('provenance through edits', () => {
  it('keeps which source row and column each grid row and column came from', () => {
    let g = insertColumnAt(grid(), 1, newName);
    expect(g.provenance).toEqual({
      sourceColumns: [0, null, 1, 2], sourceRows: [0, 1, 2], sorts: [], operations: [{ kind: 'insertColumn', index: 1 }],
    });
    g = deleteColumnAt(g, 0);
    expect(g.provenance!.sourceColumns).toEqual([null, 1, 2]);
    g = insertRowAt(g, 1);
    expect(g.provenance!.sourceRows).toEqual([0, 1, null, 2]);
    g = deleteRowAt(g, 0);
    expect(g.provenance!.sourceRows).toEqual([0, null, 2]);
    // Header and past-the-end deletions change nothing.
    expect(deleteRowAt(g, -1)).toBe(g);
    expect(deleteColumnAt(g, 9)).toBe(g);
  });

  it('keeps the sorts through column changes and each row\'s sort keys with its row', () => {
    const sorts = [{ sourceColumn: 1, direction: 'asc' as const, keys: [null, 'a', 'b'] }];
    const sorted = { ...grid(), provenance: { sourceColumns: [0, 1, 2], sourceRows: [0, 2, 1], sorts, operations: [] } };
    expect(insertColumnAt(sorted, 0, newName).provenance!.sorts).toEqual(sorts);
    // The sorted column is gone from the grid; its source column still orders the rows past the page.
    expect(deleteColumnAt(sorted, 1).provenance!.sorts).toEqual(sorts);
    const inserted = insertRowAt(sorted, 1);
    expect(inserted.provenance!.sorts[0].keys).toEqual([null, 'a', null, 'b']);
    expect(deleteRowAt(inserted, 0).provenance!.sorts[0].keys).toEqual([null, null, 'b']);
  });

  it('records every operation in the order made, at the rows and columns as they stood then', () => {
    let g = insertRowAt(grid(), 5);  // past the end: appended as the last row
    g = sortGrid(g, 0, 'desc');
    g = deleteRowAt(g, 0);
    g = insertColumnAt(g, 9, newName);
    g = deleteColumnAt(g, 1);
    g = insertRowAt(g, 0);
    expect(g.provenance!.operations).toEqual([
      { kind: 'insertRow', index: 3 },
      // The keys of the rows as the sort found them, the header's null.
      { kind: 'sort', index: 0, direction: 'desc', keys: [null, '1', 'a', ''] },
      { kind: 'deleteRow', index: 1 },
      { kind: 'insertColumn', index: 3 },
      { kind: 'deleteColumn', index: 1 },
      { kind: 'insertRow', index: 1 },
    ]);
    // Deletions that remove nothing record nothing.
    expect(deleteRowAt(g, -1).provenance!.operations).toHaveLength(6);
  });
});
