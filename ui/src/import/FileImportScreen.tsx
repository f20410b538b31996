// The first screen: adds files and folders to the import queue by dialog or by
// drop, and shows the queue. Loading results reach the store through App's
// listeners; an import run started here goes on when the screen is left.
import { useCallback, useEffect, useState, type RefObject } from 'react';
import { appWindow, dialog } from '../bridge';
import type { AddLog, FileStore, ImportedFile } from '../types';
import DropOverlay from './DropOverlay';
import QueueTable from './QueueTable';
import { importDeps, showError } from './backend';
import { dialogPaths, importPaths } from './importPaths';
import { removeEntry } from './queue';
import { failureMessage, importTexts } from './texts';

export interface FileImportScreenProps {
  importedFiles: ImportedFile[];
  /** Applies an update to the latest queue. */
  setImportedFiles: (update: (queue: readonly ImportedFile[]) => ImportedFile[]) => void;
  /** The latest queue, also between renders. */
  getImportedFiles: () => readonly ImportedFile[];
  allFilesDataRef: RefObject<FileStore>;
  addLog: AddLog;
}

export default function FileImportScreen({ importedFiles, setImportedFiles, getImportedFiles, allFilesDataRef, addLog }: FileImportScreenProps) {
  const [dragging, setDragging] = useState(false);

  const runImport = useCallback(
    (paths: string[]) => importPaths(paths, importDeps(allFilesDataRef.current, getImportedFiles, setImportedFiles, addLog)),
    [allFilesDataRef, getImportedFiles, setImportedFiles, addLog],
  );

  useEffect(() => {
    let gone = false;
    let stop: (() => void) | null = null;
    appWindow
      .onDragDropEvent(({ payload }) => {
        if (payload.type === 'enter' || payload.type === 'over') setDragging(true);
        else if (payload.type === 'leave') setDragging(false);
        else if (payload.type === 'drop') {
          setDragging(false);
          if (Array.isArray(payload.paths) && payload.paths.length > 0) {
            void runImport(payload.paths).catch((failure) =>
              showError(importTexts.selectFilesFailed(failureMessage(failure)), importTexts.importErrorTitle),
            );
          }
        }
      })
      .then((unlisten) => {
        if (gone) unlisten();
        else stop = unlisten;
      })
      .catch((failure) => console.error('Failed to listen to drag and drop:', failure));
    return () => {
      gone = true;
      stop?.();
    };
  }, [runImport]);

  const addFile = async () => {
    try {
      const answer = await dialog.open({
        multiple: true,
        filters: [{ name: importTexts.fileFilterName, extensions: importTexts.fileFilterExtensions }],
      });
      const paths = dialogPaths(answer);
      if (paths) await runImport(paths);
    } catch (failure) {
      await showError(importTexts.selectFilesFailed(failureMessage(failure)), importTexts.importErrorTitle);
    }
  };

  const addFolder = async () => {
    try {
      const paths = dialogPaths(await dialog.open({ multiple: true, directory: true }));
      if (paths) await runImport(paths);
    } catch (failure) {
      await showError(importTexts.selectFolderFailed(failureMessage(failure)), importTexts.folderErrorTitle);
    }
  };

  const pickButton =
    'flex w-full items-center gap-2 rounded-lg border border-gray-200 bg-white px-3 py-2 text-sm font-medium text-gray-700 shadow-sm hover:border-blue-400 hover:bg-blue-50 dark:border-gray-700 dark:bg-gray-800 dark:text-gray-200 dark:hover:bg-gray-700';

  return (
    <div className="relative flex h-full min-h-0">
      {dragging && <DropOverlay />}
      <aside className="flex w-48 shrink-0 flex-col border-r border-gray-200 p-4 dark:border-gray-700">
        <h2 className="mb-4 text-base font-bold text-gray-800 dark:text-gray-100">{importTexts.title}</h2>
        <div className="flex flex-col gap-2">
          <button type="button" className={pickButton} onClick={() => void addFile()}>
            <img src="upload.svg" alt="" width={20} height={20} className="h-5 w-5" />
            {importTexts.addFile}
          </button>
          <button type="button" className={pickButton} onClick={() => void addFolder()}>
            <img src="folder.svg" alt="" width={20} height={20} className="h-5 w-5" />
            {importTexts.addFolder}
          </button>
        </div>
        <p className="mt-auto text-[11px] leading-snug text-gray-500 dark:text-gray-400">{importTexts.tip}</p>
      </aside>
      <section className="flex min-h-0 min-w-0 flex-1 flex-col p-4">
        <h3 className="mb-2 text-sm font-semibold text-gray-700 dark:text-gray-200">{importTexts.queue(importedFiles.length)}</h3>
        <QueueTable files={importedFiles} onRemove={(id) => setImportedFiles((queue) => removeEntry(queue, id))} />
      </section>
    </div>
  );
}
