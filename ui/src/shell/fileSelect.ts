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
  sheet.provenance = snapshot.provenance;
  return true;
}

/**
 * The queue entry a file choice names: the entry of that path, or, for a
 * choice given as a bare name, the first entry of that name.
 */
export function findChosenEntry(queue: readonly ImportedFile[], choice: string): ImportedFile | undefined {
  return queue.find((f) => f.path === choice) ?? queue.find((f) => f.name === choice);
}

/** The shown data for the chosen queued file, or null when it has no sheet yet. */
export function sharedDataForPath(
  queue: readonly ImportedFile[],
  store: FileStore,
  choice: string,
): SharedData | null {
  const entry = findChosenEntry(queue, choice);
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
