// Import-queue records and the updates made to them. Every function takes the
// latest queue and returns a new one; entries are told apart by their path.
import type { CellStyle, FileData, ImportedFile, SharedData, StyleRow } from '../types';

export const SIZE_LOADING = 'Loading...';
export const SIZE_LOADED = 'Loaded';

/** The path's last part once every "\" is read as "/"; "Untitled" when that part is empty. */
export function fileNameOf(path: string): string {
  const parts = path.replace(/\\/g, '/').split('/');
  return parts[parts.length - 1] || 'Untitled';
}

/** Unique per entry: the time in milliseconds followed by a random fraction. */
export function newEntryId(): string {
  return `${Date.now()}${Math.random()}`;
}

export function newEntry(path: string): ImportedFile {
  return { id: newEntryId(), name: fileNameOf(path), path, size: SIZE_LOADING, status: 'Converting' };
}

export function isQueued(queue: readonly ImportedFile[], path: string): boolean {
  return queue.some((f) => f.path === path);
}

/** Marks every entry of the path "Ready"; an entry that failed stays "Error". */
export function markReady(queue: readonly ImportedFile[], path: string): ImportedFile[] {
  return queue.map((f) =>
    f.path === path && f.status !== 'Error' ? { ...f, status: 'Ready', size: SIZE_LOADED } : f,
  );
}

/** The size shown for a file that failed to load when its size cannot be found out. */
export const SIZE_UNKNOWN = '—';

/** A byte count as the queue shows it: bytes below 1 KB, else KB, MB or GB with one decimal. */
export function sizeText(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes < 0) return SIZE_UNKNOWN;
  if (bytes < 1024) return `${bytes} B`;
  const units = ['KB', 'MB', 'GB', 'TB'];
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit++;
  }
  return `${value.toFixed(1)} ${units[unit]}`;
}

/**
 * Marks every entry of the path "Error" with the reason. Its size column no longer
 * says that it is loading or loaded; the file's size is put there once known.
 */
export function markError(queue: readonly ImportedFile[], path: string, reason: string): ImportedFile[] {
  return queue.map((f) => (f.path === path ? { ...f, status: 'Error', error: reason, size: SIZE_UNKNOWN } : f));
}

/** Puts the file's size on the entries of the path that are still marked "Error". */
export function setFailedSize(queue: readonly ImportedFile[], path: string, size: string): ImportedFile[] {
  return queue.map((f) => (f.path === path && f.status === 'Error' ? { ...f, size } : f));
}

export function removeEntry(queue: readonly ImportedFile[], id: string): ImportedFile[] {
  return queue.filter((f) => f.id !== id);
}

export function hasReady(queue: readonly ImportedFile[]): boolean {
  return queue.some((f) => f.status === 'Ready');
}

export const BLANK_STYLE_COLUMNS = 20;
export const BLANK_STYLE_EXTRA_ROWS = 50;
export const BLANK_STYLE_MAX_ROWS = 50000;

/** A style grid of empty styles for a file loaded without styles: data rows + 50, at most 50,000 rows. */
export function blankStyleGrid(dataRows: number): StyleRow[] {
  const rows = Math.min(dataRows + BLANK_STYLE_EXTRA_ROWS, BLANK_STYLE_MAX_ROWS);
  const grid: StyleRow[] = new Array(rows);
  for (let r = 0; r < rows; r++) {
    const row: CellStyle[] = new Array(BLANK_STYLE_COLUMNS);
    for (let c = 0; c < BLANK_STYLE_COLUMNS; c++) row[c] = {};
    grid[r] = row;
  }
  return grid;
}

/**
 * The shown data for a file that has just finished loading: its first sheet,
 * with a blank style grid when the source sent no styles. Null without sheets.
 */
export function sharedDataForLoadedFile(path: string, file: FileData): SharedData | null {
  const first = file.sheets[0];
  if (!first) return null;
  return {
    columns: first.columns,
    tableData: first.data,
    cellStyles: first.styles.length > 0 ? first.styles : blankStyleGrid(first.data.length),
    fileName: file.fileName,
    filePath: path,
    sheets: file.sheets,
  };
}
