// The export run behind the footer's "Save": writes every queued file, one after another, to
// the chosen format and folder. PDF documents of files the page holds whole are built in the
// page; every other file is written by the back end, which also appends the rows of sheets
// the loader cut (so a PDF of such a file comes from there too), and shapes and reorders text
// (so a PDF of a file holding right-to-left text, a script that needs shaping, ideographs
// beyond the 16-bit range or letters the page has no typeface for comes from there as well). The first failure stops the run. A press of "Save" while a run is
// under way is ignored, so two runs never write the same files at once. A file whose reading
// failed is left out (the page may hold the rows read before the failure, which are not the
// file), and the run's summary names it with the reading's text. A run that stops at a
// failure says which files it had already written.
import { dialog, opener } from '../bridge';
import { columnsToInclude, type ExportConfig } from '../exportSettings/exportConfig';
import { writtenFormat } from '../exportSettings/exportFormats';
import { exportToPdf } from '../pdf/exportToPdf';
import { recordsNeedBackEndPdf } from '../pdf/backEndPdf';
import type { AddLog, ExportSuccessInfo, FileStore, GridSnapshot, ImportedFile, SharedData } from '../types';
import { exportNotes, exportPreviewData, type ExportPreviewArgs } from './exportPieces';
import { buildFileRecords, type MultiSheetData } from './exportRecords';
import { targetPath } from './outputNames';
import * as T from './texts';

/** What App hands to a run; read when "Save" is pressed. */
export interface ExportRunContext {
  /** The Export Settings screen's config; null while that screen is not shown (then nothing happens). */
  getConfig(): ExportConfig | null;
  /** Shows or hides the progress overlay (does nothing once the screen is gone). */
  setExporting(on: boolean): void;
  importedFiles: readonly ImportedFile[];
  sharedData: SharedData;
  store: FileStore;
  /** The grid snapshot taken at the last move from Data Preview to Export Settings. */
  lastSnapshot: GridSnapshot | null;
  addLog: AddLog;
  /** Sets the success info and opens the success dialog. */
  showSuccess(info: ExportSuccessInfo): void;
}

/** The side effects a run needs; the defaults go through the bridge (tests replace them). */
export interface ExportRunServices {
  exportPreviewData(args: ExportPreviewArgs): Promise<unknown>;
  /** Writes the PDF in the page; false, having written nothing, where the back end is to write it. */
  exportPdf(records: MultiSheetData[], target: string): Promise<boolean>;
  message(text: string, options: { title: string; kind: 'warning' | 'error' }): Promise<void>;
  reveal(path: string): Promise<void>;
}

const bridgeServices: ExportRunServices = {
  exportPreviewData: (args) => exportPreviewData(args),
  exportPdf: exportToPdf,
  message: (text, options) => dialog.message(text, options),
  reveal: (path) => opener.revealItemInDir(path),
};

/** A PDF the back end writes for its text is still the page's own: every column and every row. */
const EVERY_ROW = { skipDuplicates: false, skipEmptyRows: false, skipEmptyColumns: false, includeHeader: true } as const;

let running = false;

export function isExportRunning(): boolean {
  return running;
}

/** The target's last part: the output file's own name. */
function outputFileName(target: string): string {
  return target.slice(target.lastIndexOf('/') + 1);
}

function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

export async function runExport(ctx: ExportRunContext, services: ExportRunServices = bridgeServices): Promise<void> {
  if (running) return;
  const config = ctx.getConfig();
  if (!config) return;
  running = true;
  try {
    await run(ctx, config, services);
  } finally {
    running = false;
  }
}

async function run(ctx: ExportRunContext, config: ExportConfig, services: ExportRunServices): Promise<void> {
  if (!config.exportPath) {
    await services.message(T.MISSING_PATH.message, { title: T.MISSING_PATH.title, kind: 'warning' });
    return;
  }
  const queue = [...ctx.importedFiles];
  if (queue.length === 0) {
    await services.message(T.EMPTY_EXPORT.message, { title: T.EMPTY_EXPORT.title, kind: 'warning' });
    return;
  }
  if (!config.allColumns && config.selectedColumnIndices.length === 0) {
    await services.message(T.NO_COLUMNS.message, { title: T.NO_COLUMNS.title, kind: 'warning' });
    return;
  }

  ctx.setExporting(true);
  try {
    const writtenTargets: string[] = [];
    let lastTarget: string | null = null;
    const leftOut: string[] = [];
    const notes: string[] = [];
    try {
      for (let k = 0; k < queue.length; k++) {
        const entry = queue[k];
        if (entry.status === 'Error') {
          const note = T.leftOutNote(entry.name, entry.error ?? '');
          leftOut.push(note);
          ctx.addLog(T.WARNING_ACTION, note);
          continue;
        }
        const target = targetPath(config.exportPath, entry.name, k + 1, queue.length, config.format);
        ctx.addLog('Export Started', T.exportStartedDetails(config.format, target));
        const records = buildFileRecords(entry, ctx.sharedData, ctx.store, ctx.lastSnapshot);
        if (records.length === 0) continue;
        const pdfOfWholeFile = config.format === 'pdf' && !records.some((r) => r.rowsHeldBack > 0);
        const written = pdfOfWholeFile && !recordsNeedBackEndPdf(records) && (await services.exportPdf(records, target));
        if (!written) {
          const answer = await services.exportPreviewData({
            sheets: records,
            destinationPath: target,
            format: writtenFormat(config.format),
            options: pdfOfWholeFile ? { ...config.options, ...EVERY_ROW } : config.options,
            columnsToInclude: pdfOfWholeFile ? [] : columnsToInclude(config),
            sourcePath: entry.path,
          });
          for (const note of exportNotes(answer)) {
            const told = T.fileNote(outputFileName(target), note);
            notes.push(told);
            ctx.addLog(T.WARNING_ACTION, told);
          }
        }
        writtenTargets.push(target);
        lastTarget = target;
        ctx.addLog('Export Completed', T.exportCompletedDetails(records.length, target));
      }
      ctx.showSuccess({ message: [T.successMessage(writtenTargets.length), ...leftOut, ...notes].join('\n'), path: config.exportPath });
      if (lastTarget) {
        try {
          await services.reveal(lastTarget);
        } catch (error) {
          console.error('Failed to open folder:', error);
        }
      }
    } catch (error) {
      const text = `${errorText(error)}\n${T.writtenBeforeFailure(writtenTargets.map(outputFileName))}`;
      ctx.addLog('Export Failed', text);
      await services.message(T.exportErrorMessage(text), { title: T.EXPORT_ERROR_TITLE, kind: 'error' });
    }
  } finally {
    ctx.setExporting(false);
  }
}
