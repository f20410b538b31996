// What the grid holds for a shown sheet, and the file selector's options.
import type { CellStyle, CellValue, ImportedFile, SheetData, SheetProvenance, StyleRow } from '../types';
import { placeholderProvenance } from './provenance';
import { previewTexts as T } from './texts';

export interface GridSheet {
  columns: CellValue[];
  tableData: CellValue[][];
  cellStyles: StyleRow[];
  /** Left out while the rows and columns are still the loader's, in order. */
  provenance?: SheetProvenance;
}

/** A blank style grid: max(rows + 1, 10) rows of max(columns, 1) empty styles. */
export function blankStyles(dataRows: number, columns: number): StyleRow[] {
  const rows = Math.max(dataRows + 1, 10);
  const cols = Math.max(columns, 1);
  return Array.from({ length: rows }, () => Array.from({ length: cols }, (): CellStyle => ({})));
}

/** The grid's view of a sheet, with the placeholder header and rows for a sheet without them. */
export function gridSheetOf(sheet: SheetData): GridSheet {
  const hasColumns = !!sheet.columns && sheet.columns.length > 0;
  const hasData = !!sheet.data && sheet.data.length > 0;
  const columns = hasColumns ? sheet.columns : ['A', 'B', 'C'];
  const tableData = hasData ? sheet.data : [['', '', ''], ['', '', '']];
  const cellStyles = sheet.styles && sheet.styles.length > 0 ? sheet.styles : blankStyles(tableData.length, columns.length);
  // Placeholders come from no source row or column.
  const provenance = hasColumns && hasData ? sheet.provenance : placeholderProvenance(columns.length, tableData.length, hasColumns);
  return { columns, tableData, cellStyles, provenance };
}

/** The rows of the sheet in the file that the loader did not send (0: the page holds it whole). */
export function rowsHeldBack(sheet: Pick<SheetData, 'totalRows' | 'rowsReceived'>): number {
  const total = sheet.totalRows ?? 0;
  const received = sheet.rowsReceived ?? 0;
  return total > received ? total - received : 0;
}

/** Stores the grid's state back into its sheet, so that the sheet shows its changes again. */
export function storeGridSheet(sheet: SheetData, grid: GridSheet): void {
  sheet.columns = grid.columns;
  sheet.data = grid.tableData;
  sheet.styles = grid.cellStyles;
  sheet.provenance = grid.provenance;
}

export interface FileOption {
  /** The file's path (files of the same name stay apart). */
  value: string;
  label: string;
  /** A file not loaded (still loading, or failed) cannot be chosen, so the arrow keys pass over it. */
  disabled: boolean;
}

/**
 * Every queued file in queue order, the shown one among them; a shown file that is not
 * queued (none yet, or removed) comes first. The order does not change with the shown
 * file, so the arrow keys step through every file and the engine's own record of the
 * last chosen option stays true.
 */
export function fileOptions(shownName: string, shownPath: string, queue: readonly ImportedFile[]): FileOption[] {
  const options: FileOption[] = queue.map((entry) => ({
    value: entry.path,
    label: entry.name,
    disabled: entry.path !== shownPath && entry.status !== 'Ready',
  }));
  if (!queue.some((entry) => entry.path === shownPath)) {
    options.unshift({ value: shownPath, label: shownName || T.untitledFile, disabled: false });
  }
  return options;
}
