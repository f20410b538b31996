// The back-end calls and message box that an import run uses.
import { dialog, fs, invoke } from '../bridge';
import type { AddLog, FileStore, ImportedFile } from '../types';
import type { ImportDeps } from './importPaths';

export function importDeps(
  store: FileStore,
  queue: () => readonly ImportedFile[],
  updateQueue: ImportDeps['updateQueue'],
  addLog: AddLog,
): ImportDeps {
  return {
    scan: (path) => invoke<string[]>('scan_directory', { path }),
    read: (path) => invoke('read_excel', { path }),
    fileSize: (path) => fs.stat(path).then((info) => info.size),
    showError: (text, title) => showError(text, title),
    addLog,
    queue,
    updateQueue,
    store,
  };
}

/** An error message box; a box that cannot be shown is logged to the console and the routine goes on. */
export async function showError(text: string, title: string): Promise<void> {
  try {
    await dialog.message(text, { title, kind: 'error' });
  } catch (failure) {
    console.error('Failed to show message:', failure, text);
  }
}
