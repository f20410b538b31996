// User-visible texts of the Export Settings screen.

export const EXPORT_FOLDER_NAME = 'Quorvix_vtrl_Exports';
export const BROWSE_DIALOG_TITLE = 'Select Destination Folder';
export const DIRECTORY_ERROR_TITLE = 'Directory Error';
export const directoryErrorMessage = (error: string) => `Failed to select directory:\n${error}`;
