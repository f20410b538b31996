// The Data Preview screen's file switch: writes the grid's edits back into the
// store, then shows the chosen file's first sheet. Files are found by path, so
// two queued files of the same name never mix.
import type { FileStore, GridSnapshot, ImportedFile, SharedData } from '../types';

/** Replaces the snapshot's sheet in the store entry of the shown file with the grid's state. */
export function writeBackSnapshot(
  queue: readonly ImportedFile[],
  store: FileStore,
  shown: SharedData,
  snapshot: GridSnapshot | null,
): boolean {
  if (!snapshot) return false;
  const entry = queue.find((f) => f.path === shown.filePath);
  if (!entry) return false;
  const file = store.get(entry.path);
  const sheet = file?.sheets.find((s) => s.name === snapshot.activeSheet);
  if (!sheet) return false;
  sheet.columns = snapshot.columns;
  sheet.data = snapshot.tableData;
  sheet.styles = snapshot.cellStyles;
  return true;
}

/** The shown data for the queued file of that path, or null when it has no sheet yet. */
export function sharedDataForPath(
  queue: readonly ImportedFile[],
  store: FileStore,
  path: string,
): SharedData | null {
  const entry = queue.find((f) => f.path === path);
  if (!entry) return null;
  const file = store.get(entry.path);
  const first = file?.sheets[0];
  if (!file || !first) return null;
  return {
    columns: first.columns ?? [],
    tableData: first.data ?? [],
    cellStyles: first.styles ?? [],
    fileName: entry.name,
    filePath: entry.path,
    sheets: file.sheets,
  };
}
