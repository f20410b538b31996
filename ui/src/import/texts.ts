// Texts of the File Import screen and its message boxes.
export const importTexts = {
  title: 'Import Data',
  addFile: 'Add File',
  addFolder: 'Add Folder',
  tip: 'Tip : Select files or folders to start. Or Drag & Drop files or folders here to start.',
  queue: (n: number) => `Queue (${n})`,
  colFilename: 'Filename',
  colSize: 'Size',
  colStatus: 'Status',
  removeEntry: 'Remove from queue',
  emptyAlt: 'Excel Import Illustration',
  emptyHeading: 'File not imported yet',
  emptyLead: 'This product supports importing ',
  emptyExcel: 'Excel (.xlsx, .xls)',
  emptyAnd: ' and ',
  emptyCsv: 'CSV',
  emptyTail: ' formats to convert them into other formats effortlessly. Add a file or folder to get started.',
  dropHeading: 'Drop files or folders here',
  dropSub: "We'll automatically extract all Excel and CSV files",
  fileFilterName: 'Excel Files',
  fileFilterExtensions: ['xlsx', 'xls', 'csv'],
  importErrorTitle: 'Import Error',
  folderErrorTitle: 'Folder Import Error',
  selectFilesFailed: (m: string) => `Failed to select files:\n${m}`,
  selectFolderFailed: (m: string) => `Failed to select folder:\n${m}`,
  scanFailed: (path: string, m: string) => `Failed to scan path ${path}:\n${m}`,
  readFailed: (path: string, m: string) => `Failed to read file: ${path}\n${m}`,
  importWarningTitle: 'Sheets Left Out',
  sheetsLeftOut: (path: string, m: string) => `Some sheets of ${path} could not be read and are not shown:\n${m}`,
  importCompleted: 'Import Completed',
  importCompletedDetails: (name: string) => `File: ${name} successfully loaded.`,
  importFailed: 'Import Failed',
  importFailedDetails: (name: string, reason: string) => `File: ${name} could not be loaded: ${reason}`,
};

/** The failure's message: that of an error object, or else the failure's own text. */
export function failureMessage(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  if (typeof failure === 'string') return failure;
  if (failure && typeof failure === 'object' && typeof (failure as { message?: unknown }).message === 'string') {
    return (failure as { message: string }).message;
  }
  return String(failure);
}

/** The path's last part, split at both "\" and "/" (as the log line names the file). */
export function lastPathPart(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1];
}
