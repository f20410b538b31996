// User-visible texts of the Data Preview screen.

export const previewTexts = {
  placeholderSheet: 'Sheet 1',
  untitledFile: 'Untitled.xlsx',
  fileSelector: 'File',
  filterPlaceholder: 'Filter data...',
  edit: 'Edit',
  sort: 'Sort',
  totalRows: (n: number) => `Total Rows: ${n}`,
  prev: 'Prev',
  next: 'Next',
  pageLabel: (page: number, pages: number) => `Page ${page} of ${pages}`,
  counts: (rows: number, columns: number) => `${rows} rows, ${columns} columns`,
  zoomOut: 'Zoom out',
  zoomIn: 'Zoom in',
  sortedAction: 'Sorted Data',
  sortedDetails: (sheet: string, column: string, direction: string) => `Sheet: ${sheet}, Column: ${column} (${direction})`,
};
