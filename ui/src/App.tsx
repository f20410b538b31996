// The page's root: the shown screen and the moves between them, the window
// chrome, the theme, the close confirmation, the workbook store filled by the
// loader's events, the shown data, the import queue, the session log, the
// dialogs and the export run.
import { useCallback, useEffect, useRef, useState } from 'react';
import { appWindow, listen, opener } from './bridge';
import type {
  CellValue,
  DataPreviewHandle,
  FileStore,
  GridSnapshot,
  ImportedFile,
  LogEntry,
  ExportSuccessInfo,
  ScreenId,
  SharedData,
  SheetChunkPayload,
  SheetMetaPayload,
} from './types';
import { initialSharedData } from './types';
import TitleBar from './shell/TitleBar';
import FooterBar from './shell/FooterBar';
import { applySheetChunk, applySheetMeta } from './shell/loaderListeners';
import { applyFileDone } from './shell/fileDone';
import { sharedDataForPath, writeBackSnapshot } from './shell/fileSelect';
import { NAVIGATION, backMove, nextMove, shownScreen } from './shell/navigation';
import { holdSubscription } from './shell/subscription';
import { GUIDE_URL, PRODUCT_URL, isMacUserAgent, shellTexts } from './shell/texts';
import { makeLogEntry, prependLog } from './log/sessionLog';
import FileImportScreen from './import/FileImportScreen';
import DataPreviewScreen from './preview/DataPreviewScreen';
import ExportSettingsScreen, { type ExportSettingsHandle } from './exportSettings/ExportSettingsScreen';
import { runExport } from './exportRun/runExport';
import AboutDialog from './dialogs/AboutDialog';
import HelpDialog from './dialogs/HelpDialog';
import ConfirmCloseDialog from './dialogs/ConfirmCloseDialog';
import SessionLogsDialog from './dialogs/SessionLogsDialog';
import ExportSuccessDialog from './dialogs/ExportSuccessDialog';

const IS_MAC = isMacUserAgent(typeof navigator === 'undefined' ? '' : navigator.userAgent);

type DialogName = 'about' | 'help' | 'confirmClose' | 'logs' | 'exportSuccess';
const NO_DIALOG_OPEN: Record<DialogName, boolean> = {
  about: false,
  help: false,
  confirmClose: false,
  logs: false,
  exportSuccess: false,
};

export default function App() {
  const [screen, setScreenState] = useState<ScreenId>('import');
  const screenRef = useRef<ScreenId>('import');
  const setScreen = useCallback((next: ScreenId) => {
    screenRef.current = next;
    setScreenState(next);
  }, []);

  const [isDark, setIsDark] = useState(false);
  const [open, setOpen] = useState(NO_DIALOG_OPEN);
  const openDialog = useCallback((name: DialogName) => setOpen((o) => ({ ...o, [name]: true })), []);
  const closeDialog = useCallback((name: DialogName) => setOpen((o) => ({ ...o, [name]: false })), []);

  // The queue lives in state for drawing and in a reference that is always the
  // latest queue, so that updates from asynchronous code never work on a stale copy.
  const [importedFiles, setImportedFilesState] = useState<ImportedFile[]>([]);
  const queueRef = useRef<ImportedFile[]>([]);
  const getImportedFiles = useCallback(() => queueRef.current, []);
  const updateQueue = useCallback((update: (queue: readonly ImportedFile[]) => ImportedFile[]) => {
    queueRef.current = update(queueRef.current);
    setImportedFilesState(queueRef.current);
  }, []);

  const allFilesDataRef = useRef<FileStore>(new Map());

  const [sharedData, setSharedDataState] = useState<SharedData>(initialSharedData);
  const sharedRef = useRef<SharedData>(sharedData);
  const setSharedData = useCallback((next: SharedData) => {
    sharedRef.current = next;
    setSharedDataState(next);
  }, []);

  const [logs, setLogs] = useState<LogEntry[]>([]);
  const addLog = useCallback((action: string, details: string) => {
    const entry = makeLogEntry(action, details);
    setLogs((log) => prependLog(log, entry));
  }, []);

  const [exportSuccess, setExportSuccess] = useState<ExportSuccessInfo>({ message: '', path: '' });

  const previewRef = useRef<DataPreviewHandle>(null);
  const exportRef = useRef<ExportSettingsHandle>(null);
  const lastSnapshotRef = useRef<GridSnapshot | null>(null);
  // The header of the shown sheet as the grid held it when Export Settings was opened.
  const [exportColumns, setExportColumns] = useState<CellValue[] | null>(null);

  useEffect(() => {
    document.documentElement.classList.toggle('dark', isDark);
  }, [isDark]);

  // Loader events fill the store in place; "file-done" is heard on every screen.
  useEffect(() => {
    const store = allFilesDataRef.current;
    const stops = [
      holdSubscription(listen<SheetMetaPayload>('sheet-meta', (e) => void applySheetMeta(store, e.payload)), 'sheet-meta'),
      holdSubscription(listen<SheetChunkPayload>('sheet-chunk', (e) => void applySheetChunk(store, e.payload)), 'sheet-chunk'),
      holdSubscription(
        listen<string>('file-done', (e) => {
          const done = applyFileDone(queueRef.current, store, e.payload, screenRef.current === 'import', sharedRef.current);
          if (!done) return;
          updateQueue(() => done.queue);
          addLog(done.logAction, done.logDetails);
          if (done.shared) setSharedData(done.shared);
        }),
        'file-done',
      ),
      holdSubscription(
        appWindow.onCloseRequested((e) => {
          e.preventDefault();
          openDialog('confirmClose');
        }),
        'close requests',
      ),
    ];
    return () => stops.forEach((stop) => stop());
  }, [addLog, openDialog, setSharedData, updateQueue]);

  const confirmClose = async () => {
    try {
      await opener.openUrl(PRODUCT_URL);
    } catch (failure) {
      console.error(shellTexts.openLinkFailed, failure);
    }
    await appWindow.destroy().catch((failure) => console.error('Failed to close the window:', failure));
  };

  const openGuide = () => {
    opener.openUrl(GUIDE_URL).catch((failure) => console.error(shellTexts.openLinkFailed, failure));
  };

  const onFileSelect = useCallback(
    (choice: string) => {
      const store = allFilesDataRef.current;
      const preview = previewRef.current;
      if (preview) writeBackSnapshot(queueRef.current, store, sharedRef.current, preview.getData());
      const next = sharedDataForPath(queueRef.current, store, choice);
      if (next) setSharedData(next);
      return next !== null;
    },
    [setSharedData],
  );

  const shown = shownScreen(screen);

  const goBack = () => {
    const move = backMove(shown);
    if (!move) return;
    setScreen(move.to);
    addLog(NAVIGATION, move.details);
  };

  const goNext = () => {
    if (shown === 'export') {
      const settings = exportRef.current;
      if (!settings) return;
      void runExport({
        getConfig: () => exportRef.current?.getConfig() ?? null,
        setExporting: (on) => exportRef.current?.setExporting(on),
        importedFiles: queueRef.current,
        sharedData: sharedRef.current,
        store: allFilesDataRef.current,
        lastSnapshot: lastSnapshotRef.current,
        addLog,
        showSuccess: (info) => {
          setExportSuccess(info);
          openDialog('exportSuccess');
        },
      });
      return;
    }
    const move = nextMove(shown);
    if (!move) return;
    if (shown === 'preview' && previewRef.current) {
      lastSnapshotRef.current = previewRef.current.getData();
      setExportColumns(lastSnapshotRef.current.columns);
    }
    setScreen(move.to);
    addLog(NAVIGATION, move.details);
  };

  return (
    <div className="flex h-screen w-screen select-none flex-col overflow-hidden rounded-xl border border-gray-300 bg-white text-gray-800 dark:border-gray-700 dark:bg-gray-900 dark:text-gray-100">
      <TitleBar
        isMac={IS_MAC}
        isDark={isDark}
        onToggleTheme={() => setIsDark((d) => !d)}
        onHelp={() => openDialog('help')}
        onAbout={() => openDialog('about')}
        onGuide={openGuide}
        onMinimize={() => void appWindow.minimize().catch((f) => console.error('Failed to minimize:', f))}
        onToggleMaximize={() => void appWindow.toggleMaximize().catch((f) => console.error('Failed to maximize:', f))}
        onClose={() => openDialog('confirmClose')}
      />
      <main className="flex min-h-0 flex-1 flex-col overflow-hidden">
        {shown === 'import' && (
          <FileImportScreen
            importedFiles={importedFiles}
            setImportedFiles={updateQueue}
            getImportedFiles={getImportedFiles}
            allFilesDataRef={allFilesDataRef}
            addLog={addLog}
          />
        )}
        {shown === 'preview' && (
          <DataPreviewScreen
            ref={previewRef}
            sharedData={sharedData}
            importedFiles={importedFiles}
            onFileSelect={onFileSelect}
            addLog={addLog}
          />
        )}
        {shown === 'export' && <ExportSettingsScreen ref={exportRef} columns={exportColumns ?? sharedData.columns} addLog={addLog} />}
      </main>
      <FooterBar screen={shown} logCount={logs.length} onBack={goBack} onNext={goNext} onViewLogs={() => openDialog('logs')} />

      <AboutDialog isOpen={open.about} onClose={() => closeDialog('about')} />
      <HelpDialog isOpen={open.help} onClose={() => closeDialog('help')} />
      <SessionLogsDialog isOpen={open.logs} onClose={() => closeDialog('logs')} logs={logs} />
      <ExportSuccessDialog
        isOpen={open.exportSuccess}
        onClose={() => closeDialog('exportSuccess')}
        message={exportSuccess.message}
        filePath={exportSuccess.path}
      />
      <ConfirmCloseDialog
        isOpen={open.confirmClose}
        onCancel={() => closeDialog('confirmClose')}
        onConfirm={() => void confirmClose()}
      />
    </div>
  );
}
