// Fills the workbook store from the loader's "sheet-meta" and "sheet-chunk" events.
// The store is changed in place; events for files or sheets it does not know are
// dropped. Each function returns whether it changed the store.
import type { CellValue, FileStore, SheetChunkPayload, SheetMetaPayload, StyleRow } from '../types';

/** Appends an empty sheet to the file's sheet list (no check for a sheet of the same name). */
export function applySheetMeta(store: FileStore, meta: SheetMetaPayload): boolean {
  const file = store.get(meta.file_path);
  if (!file) return false;
  const totalRows = Number.isFinite(meta.total_rows) ? meta.total_rows : 0;
  file.sheets.push({ name: meta.sheet_name, columns: [], data: [], styles: [], totalRows, rowsReceived: 0 });
  return true;
}

function appendAll<T>(target: T[], rows: readonly T[], from = 0): void {
  for (let i = from; i < rows.length; i++) target.push(rows[i]);
}

/** Lengthens every row to `width` with `fill` (the same value in every position). */
function fillRows<T>(rows: readonly T[][], width: number, fill: T): void {
  for (const row of rows) for (let i = row.length; i < width; i++) row.push(fill);
}

/**
 * A workbook's chunk sends each row up to its last value and each style row up to its last
 * style other than `fill_style`; the positions past their ends are filled here, so that every
 * row is as wide as the widest.
 */
function fillChunkRows(chunk: SheetChunkPayload, rows: CellValue[][], styles: StyleRow[] | null): void {
  const fill = chunk.fill_style;
  if (!fill || typeof fill !== 'object') return;
  let width = 0;
  for (const row of rows) if (Array.isArray(row)) width = Math.max(width, row.length);
  fillRows(rows.filter(Array.isArray), width, null);
  if (styles) fillRows(styles.filter(Array.isArray), width, fill);
}

/**
 * Adds a chunk's rows to the first sheet of that name. While the sheet has no
 * header yet, the chunk's first row becomes the header, so that style row 0
 * stays aligned with it.
 */
export function applySheetChunk(store: FileStore, chunk: SheetChunkPayload): boolean {
  const file = store.get(chunk.file_path);
  if (!file) return false;
  const sheet = file.sheets.find((s) => s.name === chunk.sheet_name);
  if (!sheet) return false;
  const rows: CellValue[][] = Array.isArray(chunk.data) ? chunk.data : [];
  const styles: StyleRow[] | null = Array.isArray(chunk.styles) ? chunk.styles : null;
  fillChunkRows(chunk, rows, styles);
  sheet.rowsReceived = (sheet.rowsReceived ?? 0) + rows.length;
  if (sheet.columns.length === 0 && rows.length > 0) {
    sheet.columns = Array.isArray(rows[0]) ? rows[0] : [];
    appendAll(sheet.data, rows, 1);
    if (styles && styles.length > 0) appendAll(sheet.styles, styles);
  } else {
    appendAll(sheet.data, rows);
    if (styles) appendAll(sheet.styles, styles);
  }
  return true;
}
