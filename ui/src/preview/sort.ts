// Stable column sort of the grid's data rows. Keys are the cells' lower-cased texts compared
// by UTF-16 code units (so "10" < "9"); the data rows' style rows move with their rows and
// style row 0 (the header's) stays first.
import { cellText } from './cellText';
import { provenanceOf, withSortedRows } from './provenance';
import type { GridSheet } from './sheetView';

export type SortDirection = 'asc' | 'desc';
export type SortState = { key: number; direction: SortDirection };

export function nextSortDirection(state: SortState | null, column: number): SortDirection {
  return state && state.key === column && state.direction === 'asc' ? 'desc' : 'asc';
}

export function sortRows<Row, Style>(
  tableData: readonly Row[],
  cellStyles: readonly Style[],
  column: number,
  direction: SortDirection,
): { tableData: Row[]; cellStyles: Style[]; order: number[]; texts: string[] } {
  const texts = tableData.map((row) => {
    const cells = row as unknown as readonly unknown[] | null | undefined;
    return cellText(cells ? cells[column] : undefined);
  });
  const keys = texts.map((text) => text.toLowerCase());
  const order = tableData.map((_, i) => i);
  const sign = direction === 'asc' ? 1 : -1;
  // Array.prototype.sort is stable; equal keys keep their order in both directions.
  order.sort((a, b) => (keys[a] < keys[b] ? -sign : keys[a] > keys[b] ? sign : 0));

  const sortedRows = order.map((i) => tableData[i]);
  let sortedStyles: Style[] = cellStyles.slice();
  if (cellStyles.length > 0) {
    sortedStyles = [cellStyles[0]];
    for (const i of order) sortedStyles.push(cellStyles[i + 1] as Style);
    // Style rows past the data (blank rows of the style grid) keep their places.
    for (let r = tableData.length + 1; r < cellStyles.length; r++) sortedStyles.push(cellStyles[r]);
    // A style grid shorter than the data leaves holes; fill them with empty rows.
    for (let r = 0; r < sortedStyles.length; r++) if (sortedStyles[r] === undefined) sortedStyles[r] = [] as unknown as Style;
  }
  return { tableData: sortedRows, cellStyles: sortedStyles, order, texts };
}

/** The grid sorted by `column`, its provenance recording the new row order and the sort with its keys. */
export function sortGrid(grid: GridSheet, column: number, direction: SortDirection): GridSheet {
  const { tableData, cellStyles, order, texts } = sortRows(grid.tableData, grid.cellStyles, column, direction);
  const provenance = withSortedRows(provenanceOf(grid), order, column, direction, texts);
  return { columns: grid.columns, tableData, cellStyles, provenance };
}
