// Turns chosen or dropped paths into queue entries and reads the new files one
// after another. The queue is checked against the latest queue (not a copy taken
// when the run started), so two runs side by side still queue a path only once.
import type { AddLog, FileStore, ImportedFile } from '../types';
import { importTexts, failureMessage } from './texts';
import { fileNameOf, isQueued, markError, newEntry, setFailedSize, sizeText } from './queue';

export interface ImportDeps {
  /** "scan_directory": the XLSX, XLS and CSV files a path stands for. */
  scan(path: string): Promise<string[]>;
  /**
   * "read_excel": settles once the loader has finished with the file; answers
   * null, or a text naming the sheets of a workbook that could not be read and were left out.
   */
  read(path: string): Promise<unknown>;
  /** The file's size in bytes. */
  fileSize(path: string): Promise<number>;
  /** An error message box; resolves when the user has closed it. */
  showError(text: string, title: string): Promise<void>;
  addLog: AddLog;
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
    const leftOut = await deps.read(path);
    // The readable sheets are loaded; the user is told which were not, and why.
    if (typeof leftOut === 'string' && leftOut !== '') {
      await deps.showError(importTexts.sheetsLeftOut(path, leftOut), importTexts.importWarningTitle);
    }
  } catch (failure) {
    const reason = failureMessage(failure);
    // Marked at once, so that no export run started while the message is open takes the
    // rows read before the failure for the file.
    deps.updateQueue((queue) => markError(queue, path, reason));
    deps.addLog(importTexts.importFailed, importTexts.importFailedDetails(name, reason));
    void deps.fileSize(path).then(
      (bytes) => deps.updateQueue((queue) => setFailedSize(queue, path, sizeText(bytes))),
      (failure) => console.error('Failed to find the size of', path, failure),
    );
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
