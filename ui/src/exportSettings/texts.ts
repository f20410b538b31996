// User-visible texts of the Export Settings screen and its progress overlay.

export const EXPORT_FOLDER_NAME = 'Quorvix_vtrl_Exports';
export const BROWSE_DIALOG_TITLE = 'Select Destination Folder';
export const DIRECTORY_ERROR_TITLE = 'Directory Error';
export const directoryErrorMessage = (error: string) => `Failed to select directory:\n${error}`;

export const settingsTexts = {
  formatHeading: 'Export Format',
  formatHint: 'Choose your target file extension',
  optionsHeading: 'General Options',
  columnsHeading: 'Select Columns to Export',
  selectAll: 'Select All',
  deselectAll: 'Deselect All',
  destination: 'Destination Folder',
  browse: 'Browse',
  formatSelectedAction: 'Format Selected',
  formatSelectedDetails: (name: string) => `Selected export format: ${name}`,
  optionToggledAction: 'Option Toggled',
  optionToggledDetails: (key: string, value: boolean) => `${key} -> ${value}`,
  exporting: 'Exporting Data...',
  pleaseWait: 'Please wait while your file is being generated.',
  complete: (progress: number) => `${progress}% Complete`,
  processing: 'Processing...',
};
