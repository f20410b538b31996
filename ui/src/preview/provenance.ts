// Where the grid's rows and columns came from among those the loader sent, kept through
// insertions, deletions and sorting, so that the back end can continue a sheet that the
// loader cut (rows past the page's) in the grid's column order and in the order of its sorts;
// and every operation in the order the user made it, which a workbook rewrite replays on the
// whole sheet.
import type { CellValue, SheetOperation, SheetProvenance, SheetSort, SourcePosition } from '../types';

interface ProvenanceShape {
  columns: readonly CellValue[];
  tableData: readonly unknown[];
  provenance?: SheetProvenance;
}

const positions = (n: number): SourcePosition[] => Array.from({ length: n }, (_, i) => i);

/** Every header cell and row as the loader sent it, in order, unsorted. */
export function identityProvenance(columns: number, dataRows: number): SheetProvenance {
  return { sourceColumns: positions(columns), sourceRows: positions(dataRows + 1), sorts: [], operations: [] };
}

/**
 * The grid's placeholders: a sheet without a header shows three placeholder columns, one
 * without data rows two placeholder rows, none of which come from the loader.
 */
export function placeholderProvenance(columns: number, dataRows: number, realHeader: boolean): SheetProvenance {
  return {
    sourceColumns: realHeader ? positions(columns) : Array(columns).fill(null),
    sourceRows: [realHeader ? 0 : null, ...Array(dataRows).fill(null)],
    sorts: [],
    operations: [],
  };
}

/** The grid's provenance, or the loader's order when the grid has changed nothing of it. */
export function provenanceOf(grid: ProvenanceShape): SheetProvenance {
  return grid.provenance ?? identityProvenance(grid.columns.length, grid.tableData.length);
}

function recorded(p: SheetProvenance, operation: SheetOperation): SheetOperation[] {
  return [...(p.operations ?? []), operation];
}

function spliced<T>(list: readonly T[], at: number, remove: number, ...insert: T[]): T[] {
  const next = list.slice();
  next.splice(at, remove, ...insert);
  return next;
}

/** A row inserted at data index `at`; no sort placed it. */
export function withInsertedRow(p: SheetProvenance, at: number): SheetProvenance {
  const index = Math.min(at + 1, p.sourceRows.length);
  return {
    ...p,
    sourceRows: spliced(p.sourceRows, index, 0, null),
    sorts: p.sorts.map((s) => ({ ...s, keys: spliced(s.keys, Math.min(index, s.keys.length), 0, null) })),
    operations: recorded(p, { kind: 'insertRow', index }),
  };
}

/** Data row `row` removed. */
export function withDeletedRow(p: SheetProvenance, row: number): SheetProvenance {
  return {
    ...p,
    sourceRows: spliced(p.sourceRows, row + 1, 1),
    sorts: p.sorts.map((s) => ({ ...s, keys: spliced(s.keys, row + 1, 1) })),
    operations: recorded(p, { kind: 'deleteRow', index: row + 1 }),
  };
}

/** A column inserted at `at`. The sorts name source columns, which stay as they were. */
export function withInsertedColumn(p: SheetProvenance, at: number): SheetProvenance {
  const index = Math.min(at, p.sourceColumns.length);
  return { ...p, sourceColumns: spliced(p.sourceColumns, index, 0, null), operations: recorded(p, { kind: 'insertColumn', index }) };
}

/** Column `col` removed; a sort by it still orders the rows past the page by its source column. */
export function withDeletedColumn(p: SheetProvenance, col: number): SheetProvenance {
  return { ...p, sourceColumns: spliced(p.sourceColumns, col, 1), operations: recorded(p, { kind: 'deleteColumn', index: col }) };
}

/** `list` (one entry per row, the header's first) with its data entries put in `order`. */
function reordered<T>(list: readonly T[], order: readonly number[], missing: T): T[] {
  const next = [list[0] ?? missing, ...order.map((i) => list[i + 1] ?? missing)];
  // Entries past the data (none unless the lists drifted apart) keep their places.
  for (let r = order.length + 1; r < list.length; r++) next.push(list[r]);
  return next;
}

/** Two sorts of the same source column that gave every row the same key. */
function sameSort(a: SheetSort, b: SheetSort): boolean {
  return a.sourceColumn !== null && a.sourceColumn === b.sourceColumn && a.keys.length === b.keys.length && a.keys.every((k, i) => k === b.keys[i]);
}

/**
 * The data rows put in `order` (old data indices) by a sort on grid column `column`, whose
 * cells held `keys` (per old data row) when it ran. The sort is added to the chain; an
 * earlier sort of the same source column that gave every row the same key can no longer
 * decide anything, so it is dropped (keeping the chain short when the user sorts back and forth).
 */
export function withSortedRows(
  p: SheetProvenance, order: readonly number[], column: number, direction: SheetSort['direction'], keys: readonly string[],
): SheetProvenance {
  const sourceRows = reordered(p.sourceRows, order, null);
  const earlier = p.sorts.map((s) => ({ ...s, keys: reordered(s.keys, order, null) }));
  const sort: SheetSort = { sourceColumn: p.sourceColumns[column] ?? null, direction, keys: reordered([null, ...keys], order, null) };
  for (let r = sort.keys.length; r < sourceRows.length; r++) sort.keys.push(null);
  // The operation keeps every sort, with its keys in the row order it found.
  const operation: SheetOperation = { kind: 'sort', index: column, direction, keys: [null, ...keys] };
  for (let r = operation.keys.length; r < p.sourceRows.length; r++) operation.keys.push(null);
  return { ...p, sourceRows, sorts: [...earlier.filter((s) => !sameSort(s, sort)), sort], operations: recorded(p, operation) };
}
