// Builds the sheets of one queued file as the records the exporters take: every value as
// text, row 0 the header, style rows aligned with the rows and without holes.
import { cellText } from '../preview/cellText';
import { provenanceOf } from '../preview/provenance';
import { rowsHeldBack } from '../preview/sheetView';
import type { CellValue, FileStore, GridSnapshot, ImportedFile, SharedData, SheetData, SheetOperation, SheetProvenance, SheetSort, SourcePosition, StyleRow } from '../types';

export interface MultiSheetData {
  name: string;
  is_active: boolean;
  /** Rows of texts; row 0 is the header, even when empty. */
  rows: string[][];
  /** Style rows (row 0 the header's), or null when the sheet has none. */
  cellStyles: StyleRow[] | null;
  /** Source rows after the rows the page received (0: the page holds the whole sheet). */
  rowsHeldBack: number;
  /** Per header cell: the source column it came from, null for an inserted column. */
  sourceColumns: SourcePosition[] | null;
  /** Per row (the header's first): the loader-sent row it came from, null for an inserted row. */
  sourceRows: SourcePosition[] | null;
  /** The grid's sorts, the earliest first, each with one key per row; null when unsorted. */
  sorts: SheetSort[] | null;
  /** The grid's row and column operations in the order the user made them (empty: none). */
  operations: SheetOperation[] | null;
}

export function rowTexts(row: readonly CellValue[] | null | undefined): string[] {
  return row ? Array.from(row, cellText) : [];
}

export function sheetRows(columns: readonly CellValue[] | undefined, data: readonly (readonly CellValue[])[] | undefined): string[][] {
  const rows = [rowTexts(columns)];
  for (const row of data ?? []) rows.push(rowTexts(row));
  return rows;
}

/** Copies a style grid so that a missing row becomes [] and a missing entry null. */
export function solidStyles(styles: readonly (StyleRow | null | undefined)[] | null | undefined): StyleRow[] | null {
  if (!styles) return null;
  return Array.from(styles, (row) => (Array.isArray(row) ? Array.from(row, (s) => (s && typeof s === 'object' ? s : null)) : []));
}

/** The provenance as the back end checks it: one source column per header cell, one source row per row. */
function provenanceFields(rows: string[][], provenance: SheetProvenance) {
  const columns = rows[0].length;
  const fits = provenance.sourceColumns.length === columns && provenance.sourceRows.length === rows.length &&
    provenance.sorts.every((s) => s.keys.length === rows.length);
  if (!fits) return { sourceColumns: null, sourceRows: null, sorts: null, operations: null };
  return {
    sourceColumns: provenance.sourceColumns,
    sourceRows: provenance.sourceRows,
    sorts: provenance.sorts.length > 0 ? provenance.sorts : null,
    operations: provenance.operations ?? [],
  };
}

function record(
  sheet: Pick<SheetData, 'name' | 'totalRows' | 'rowsReceived'>,
  active: boolean,
  columns: CellValue[] | undefined,
  data: CellValue[][] | undefined,
  styles: StyleRow[] | undefined | null,
  provenance: SheetProvenance | undefined,
): MultiSheetData {
  const rows = sheetRows(columns, data);
  const p = provenance ?? provenanceOf({ columns: columns ?? [], tableData: data ?? [] });
  return { name: sheet.name, is_active: active, rows, cellStyles: solidStyles(styles), rowsHeldBack: rowsHeldBack(sheet), ...provenanceFields(rows, p) };
}

/**
 * The records of one queue entry. The shown file (told apart by its path) takes the grid's
 * last snapshot for its active sheet; any other file comes from the workbook store.
 */
export function buildFileRecords(entry: ImportedFile, sharedData: SharedData, store: FileStore, snapshot: GridSnapshot | null): MultiSheetData[] {
  if (entry.path === sharedData.filePath && sharedData.sheets.length > 0) {
    const activeName = snapshot ? snapshot.activeSheet : sharedData.sheets[0].name;
    return sharedData.sheets.map((sheet) => {
      if (sheet.name !== activeName) return record(sheet, false, sheet.columns, sheet.data, sheet.styles, sheet.provenance);
      return snapshot
        ? record(sheet, true, snapshot.columns, snapshot.tableData, snapshot.cellStyles, snapshot.provenance)
        : record(sheet, true, sharedData.columns, sharedData.tableData, sharedData.cellStyles, sheet.provenance);
    });
  }
  const file = store.get(entry.path);
  if (!file) return [];
  return file.sheets.map((sheet, i) => record(sheet, i === 0, sheet.columns, sheet.data, sheet.styles, sheet.provenance));
}
