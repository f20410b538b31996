// Where the grid's rows and columns came from among those the loader sent, kept through
// insertions, deletions and sorting, so that the back end can continue a sheet that the
// loader cut (rows past the page's) in the grid's column order and sort.
import type { CellValue, SheetProvenance, SheetSort, SourcePosition } from '../types';

interface ProvenanceShape {
  columns: readonly CellValue[];
  tableData: readonly unknown[];
  provenance?: SheetProvenance;
}

const positions = (n: number): SourcePosition[] => Array.from({ length: n }, (_, i) => i);

/** Every header cell and row as the loader sent it, in order, unsorted. */
export function identityProvenance(columns: number, dataRows: number): SheetProvenance {
  return { sourceColumns: positions(columns), sourceRows: positions(dataRows + 1), sort: null };
}

/**
 * The grid's placeholders: a sheet without a header shows three placeholder columns, one
 * without data rows two placeholder rows, none of which come from the loader.
 */
export function placeholderProvenance(columns: number, dataRows: number, realHeader: boolean): SheetProvenance {
  return {
    sourceColumns: realHeader ? positions(columns) : Array(columns).fill(null),
    sourceRows: [realHeader ? 0 : null, ...Array(dataRows).fill(null)],
    sort: null,
  };
}

/** The grid's provenance, or the loader's order when the grid has changed nothing of it. */
export function provenanceOf(grid: ProvenanceShape): SheetProvenance {
  return grid.provenance ?? identityProvenance(grid.columns.length, grid.tableData.length);
}

function spliced<T>(list: readonly T[], at: number, remove: number, ...insert: T[]): T[] {
  const next = list.slice();
  next.splice(at, remove, ...insert);
  return next;
}

/** A row inserted at data index `at`. */
export function withInsertedRow(p: SheetProvenance, at: number): SheetProvenance {
  return { ...p, sourceRows: spliced(p.sourceRows, Math.min(at + 1, p.sourceRows.length), 0, null) };
}

/** Data row `row` removed. */
export function withDeletedRow(p: SheetProvenance, row: number): SheetProvenance {
  return { ...p, sourceRows: spliced(p.sourceRows, row + 1, 1) };
}

/** A column inserted at `at`; the sort follows its column. */
export function withInsertedColumn(p: SheetProvenance, at: number): SheetProvenance {
  const index = Math.min(at, p.sourceColumns.length);
  const sort = p.sort && p.sort.column >= index ? { ...p.sort, column: p.sort.column + 1 } : p.sort;
  return { ...p, sourceColumns: spliced(p.sourceColumns, index, 0, null), sort };
}

/** Column `col` removed; a sort by that column can no longer be told to the back end. */
export function withDeletedColumn(p: SheetProvenance, col: number): SheetProvenance {
  let sort: SheetSort | null = p.sort;
  if (sort && sort.column === col) sort = null;
  else if (sort && sort.column > col) sort = { ...sort, column: sort.column - 1 };
  return { ...p, sourceColumns: spliced(p.sourceColumns, col, 1), sort };
}

/** The data rows put in `order` (old data indices) by a sort on `column`. */
export function withSortedRows(p: SheetProvenance, order: readonly number[], sort: SheetSort): SheetProvenance {
  const sourceRows = [p.sourceRows[0] ?? 0, ...order.map((i) => p.sourceRows[i + 1] ?? null)];
  // Entries past the data (none unless the lists drifted apart) keep their places.
  for (let r = order.length + 1; r < p.sourceRows.length; r++) sourceRows.push(p.sourceRows[r]);
  return { ...p, sourceRows, sort };
}
