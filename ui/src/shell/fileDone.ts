// What a "file-done" event changes. It is heard on every screen, so a file
// that finishes while another screen is shown still becomes "Ready"; only a
// file that finishes while File Import is shown becomes the shown data, and
// only when no file has become the shown data yet.
import type { FileStore, ImportedFile, SharedData } from '../types';
import { hasReady, markReady, sharedDataForLoadedFile } from '../import/queue';
import { importTexts, lastPathPart } from '../import/texts';

export interface FileDoneResult {
  queue: ImportedFile[];
  logAction: string;
  logDetails: string;
  /** The new shown data, or null to keep it. */
  shared: SharedData | null;
}

export function applyFileDone(
  queue: readonly ImportedFile[],
  store: FileStore,
  path: unknown,
  importShown: boolean,
  shown: SharedData,
): FileDoneResult | null {
  if (typeof path !== 'string') return null;
  const file = store.get(path);
  if (!file) return null;
  const hadReady = hasReady(queue);
  const noFileShown = shown.filePath === '';
  return {
    queue: markReady(queue, path),
    logAction: importTexts.importCompleted,
    logDetails: importTexts.importCompletedDetails(lastPathPart(path)),
    shared: importShown && (!hadReady || noFileShown) ? sharedDataForLoadedFile(path, file) : null,
  };
}
