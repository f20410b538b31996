// Pure editing rules of the grid: storing a typed cell text, copying a rectangle as
// tab-separated text, inserting and deleting rows and columns with their styles and their
// provenance (which source row or column each came from) following.
// Every function returns new arrays and leaves its input unchanged.
import type { CellStyle, CellValue, StyleRow } from '../../types';
import { cellText } from '../cellText';
import type { GridSheet } from '../sheetView';
import { provenanceOf, withDeletedColumn, withDeletedRow, withInsertedColumn, withInsertedRow } from '../provenance';

export interface CellEditResult {
  tableData: CellValue[][];
  oldText: string;
}

/**
 * Stores `text` in data row `row`, column `col`. Returns null when the row does not exist
 * or the cell's text already equals `text` (the cell keeps its value, a number stays a number).
 * A row too short to reach the column is lengthened with empty texts.
 */
export function editCell(tableData: CellValue[][], row: number, col: number, text: string): CellEditResult | null {
  if (row < 0 || row >= tableData.length || col < 0) return null;
  const oldRow = tableData[row] ?? [];
  const oldText = cellText(oldRow[col]);
  if (oldText === text) return null;
  const newRow = oldRow.slice();
  while (newRow.length < col) newRow.push('');
  newRow[col] = text;
  const next = tableData.slice();
  next[row] = newRow;
  return { tableData: next, oldText };
}

/** Renames column `col`; returns null when the name is unchanged. */
export function renameColumn(columns: CellValue[], col: number, name: string): CellValue[] | null {
  if (col < 0 || col >= columns.length || cellText(columns[col]) === name) return null;
  const next = columns.slice();
  next[col] = name;
  return next;
}

export interface Rect {
  top: number;
  bottom: number;
  left: number;
  right: number;
}

/** The stored texts of a rectangle (header row left out), TAB between cells, LF between rows. */
export function copyText(tableData: CellValue[][], rect: Rect): string {
  const lines: string[] = [];
  for (let r = Math.max(0, rect.top); r <= rect.bottom; r++) {
    const cells: string[] = [];
    for (let c = rect.left; c <= rect.right; c++) cells.push(cellText(tableData[r]?.[c]));
    lines.push(cells.join('\t'));
  }
  return lines.join('\n');
}

/**
 * Inserts an empty row at data index `at` (past the end appends). The style grid gets an empty
 * row at style index at + 1 when it reaches that far, so every row keeps its style.
 */
export function insertRowAt(grid: GridSheet, at: number): GridSheet {
  const index = Math.min(Math.max(0, at), grid.tableData.length);
  const tableData = grid.tableData.slice();
  tableData.splice(index, 0, grid.columns.map(() => ''));
  let cellStyles = grid.cellStyles;
  if (index + 1 <= cellStyles.length) {
    cellStyles = cellStyles.slice();
    cellStyles.splice(index + 1, 0, []);
  }
  return { columns: grid.columns, tableData, cellStyles, provenance: withInsertedRow(provenanceOf(grid), index) };
}

/** Inserts the column "New Col <n + 1>" at `at` (n columns before), an empty text in every row and an empty style in every style row. */
export function insertColumnAt(grid: GridSheet, at: number, newName: (n: number) => string): GridSheet {
  const index = Math.max(0, at);
  const insert = <T>(row: readonly T[], value: T): T[] => {
    const next = row.slice();
    next.splice(Math.min(index, next.length), 0, value);
    return next;
  };
  return {
    columns: insert(grid.columns, newName(grid.columns.length + 1)),
    tableData: grid.tableData.map((row) => insert(row ?? [], '' as CellValue)),
    cellStyles: grid.cellStyles.map((row) => insert<CellStyle | null>(row ?? [], {})),
    provenance: withInsertedColumn(provenanceOf(grid), index),
  };
}

/** Removes data row `row` and its style row; the header row (-1) and rows past the end remove nothing. */
export function deleteRowAt(grid: GridSheet, row: number): GridSheet {
  if (row < 0 || row >= grid.tableData.length) return grid;
  const tableData = grid.tableData.filter((_, i) => i !== row);
  const cellStyles = row + 1 < grid.cellStyles.length ? grid.cellStyles.filter((_, i) => i !== row + 1) : grid.cellStyles;
  return { columns: grid.columns, tableData, cellStyles, provenance: withDeletedRow(provenanceOf(grid), row) };
}

/** Removes column `col` from the header, every data row and every style row. */
export function deleteColumnAt(grid: GridSheet, col: number): GridSheet {
  if (col < 0 || col >= grid.columns.length) return grid;
  const drop = <T>(row: readonly T[]): T[] => row.filter((_, i) => i !== col);
  return {
    columns: drop(grid.columns),
    tableData: grid.tableData.map((row) => drop(row ?? [])),
    cellStyles: grid.cellStyles.map((row: StyleRow) => drop(row ?? [])),
    provenance: withDeletedColumn(provenanceOf(grid), col),
  };
}

/** The selection's rectangle, or the current cell's when there is no selection. */
export function rangeOf(selection: { startRow: number; startCol: number; endRow: number; endCol: number } | null, current: { row: number; col: number }): Rect {
  if (!selection) return { top: current.row, bottom: current.row, left: current.col, right: current.col };
  return {
    top: Math.min(selection.startRow, selection.endRow),
    bottom: Math.max(selection.startRow, selection.endRow),
    left: Math.min(selection.startCol, selection.endCol),
    right: Math.max(selection.startCol, selection.endCol),
  };
}
