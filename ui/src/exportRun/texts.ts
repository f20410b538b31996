// User-visible texts of the export run.

export const MISSING_PATH = { message: 'Please select a destination folder.', title: 'Missing Path' };
export const EMPTY_EXPORT = { message: 'No files to export!', title: 'Empty Export' };
export const NO_COLUMNS = { message: 'Please select at least one column.', title: 'No Columns' };
export const EXPORT_ERROR_TITLE = 'Export Error';
export const exportErrorMessage = (error: string) => `Export failed:\n${error}`;
/** Which files a run that stopped at a failure had already written (by their file names). */
export const writtenBeforeFailure = (names: readonly string[]) =>
  names.length === 0 ? 'No file was written before the failure.' : `Written before the failure: ${names.join(', ')}`;

export const exportStartedDetails = (format: string, target: string) => `Format: ${format}, Path: ${target}`;
export const exportCompletedDetails = (sheets: number, target: string) => `Successfully exported ${sheets} sheet(s) to ${target}`;
export const successMessage = (files: number) => `Successfully exported ${files} file(s)!`;
/** The session log's action for what the user should know about a run: a file left out, a change a file could not keep. */
export const WARNING_ACTION = 'Export Warning';
export const leftOutNote = (name: string, reason: string) => `Left out ${name}: it could not be read (${reason}).`;
/** What the back end told about the written file `file`. */
export const fileNote = (file: string, note: string) => `${file}: ${note}`;
