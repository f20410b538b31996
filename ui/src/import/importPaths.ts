// Turns chosen or dropped paths into queue entries and reads the new files one
// after another. The queue is checked against the latest queue (not a copy taken
// when the run started), so two runs side by side still queue a path only once.
import type { FileStore, ImportedFile } from '../types';
import { importTexts, failureMessage } from './texts';
import { fileNameOf, isQueued, markError, newEntry } from './queue';

export interface ImportDeps {
  /** "scan_directory": the XLSX, XLS and CSV files a path stands for. */
  scan(path: string): Promise<string[]>;
  /** "read_excel": settles once the loader has finished with the file. */
  read(path: string): Promise<unknown>;
  /** An error message box; resolves when the user has closed it. */
  showError(text: string, title: string): Promise<void>;
  /** The latest queue. */
  queue(): readonly ImportedFile[];
  /** Applies an update to the latest queue. */
  updateQueue(update: (queue: readonly ImportedFile[]) => ImportedFile[]): void;
  store: FileStore;
}

async function scanAll(paths: readonly string[], deps: ImportDeps): Promise<string[]> {
  const found: string[] = [];
  for (const path of paths) {
    try {
      const files = await deps.scan(path);
      if (Array.isArray(files)) for (const f of files) if (typeof f === 'string') found.push(f);
    } catch (failure) {
      await deps.showError(importTexts.scanFailed(path, failureMessage(failure)), importTexts.importErrorTitle);
    }
  }
  return found;
}

async function importOne(path: string, deps: ImportDeps): Promise<void> {
  const name = fileNameOf(path);
  deps.store.set(path, { fileName: name, sheets: [] });
  const entry = newEntry(path);
  deps.updateQueue((queue) => [...queue, entry]);
  try {
    await deps.read(path);
  } catch (failure) {
    const reason = failureMessage(failure);
    // Marked at once, so that no export run started while the message is open takes the
    // rows read before the failure for the file.
    deps.updateQueue((queue) => markError(queue, path, reason));
    await deps.showError(importTexts.readFailed(path, reason), importTexts.importErrorTitle);
  }
}

/** Scans every path in order, then queues and reads each file that is not queued yet. */
export async function importPaths(paths: readonly string[], deps: ImportDeps): Promise<void> {
  const found = await scanAll(paths, deps);
  for (const path of found) {
    if (isQueued(deps.queue(), path)) continue;
    await importOne(path, deps);
  }
}

/** A dialog's answer as a list of paths (null when cancelled). */
export function dialogPaths(answer: string | string[] | null | undefined): string[] | null {
  if (answer === null || answer === undefined) return null;
  return Array.isArray(answer) ? answer : [answer];
}
