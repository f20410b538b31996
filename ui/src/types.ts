// Records shared by the page's screens, dialogs and the export run.
// All are plain objects; the workbook store holds them by reference.

/** The shown screen. Any other value shows File Import. */
export type ScreenId = 'import' | 'preview' | 'export';

/** One cell value as the loader sends it. */
export type CellValue = string | number | bigint | boolean | null;

/**
 * Style of one cell: CSS-like keys written by the loader and the style toolbar.
 * Only these keys may ever be turned into inline style.
 */
export interface CellStyle {
  fontWeight?: string;
  fontStyle?: string;
  textDecoration?: string;
  fontFamily?: string;
  /** A number from the loader, or "<n>px" once the page has edited it. */
  fontSize?: number | string;
  color?: string;
  backgroundColor?: string;
  textAlign?: string;
  border?: string;
  borderTop?: string;
  borderBottom?: string;
  borderLeft?: string;
  borderRight?: string;
  /** Set by the loader; not a CSS property. */
  strikethrough?: boolean;
}

/** A style row: one entry per column, null where the cell has no style. */
export type StyleRow = (CellStyle | null)[];

/** One entry of the import queue. */
export interface ImportedFile {
  /** Unique per entry; used only to remove it. */
  id: string;
  /** Last part of the path ("Untitled" when empty). Shown to the user. */
  name: string;
  /** The path as the folder scan returned it: the key of the workbook store. */
  path: string;
  /** "Loading..." while read, then "Loaded". */
  size: string;
  /** "Converting", then "Ready" or "Error". */
  status: ImportStatus;
  /** Why the read failed, when status is "Error". */
  error?: string;
}

export type ImportStatus = 'Converting' | 'Ready' | 'Error';

/** Where a grid row or column came from among those the loader sent (0-based); null for one the page inserted. */
export type SourcePosition = number | null;

/**
 * One sort the grid applied to a sheet's data rows. Sorts are stable, so the rows stand in the
 * order of the latest sort, rows of equal keys in the order of the one before, and so on.
 */
export interface SheetSort {
  /** The source column sorted by (it stays known after the grid column is deleted); null for an inserted column. */
  sourceColumn: SourcePosition;
  direction: 'asc' | 'desc';
  /**
   * One entry per row, the header's first (null): the cell's text when the sort ran, which
   * placed the row; null for a row inserted after the sort. Later edits leave it as it was.
   */
  keys: (string | null)[];
}

/**
 * One row or column operation of the grid, as the user made it. `index` counts the rows as the
 * export sends them (0 the header) or the columns, as the grid held them just before; an
 * inserted row or column takes that index. A sort names the column it sorted and carries one key
 * per row (the header's null): the cell's text that placed the row.
 */
export type SheetOperation =
  | { kind: 'insertRow' | 'deleteRow' | 'insertColumn' | 'deleteColumn'; index: number }
  | { kind: 'sort'; index: number; direction: 'asc' | 'desc'; keys: (string | null)[] };

/**
 * How the grid's rows and columns of a sheet relate to what the loader sent, so that the back
 * end can continue a sheet the loader cut the way the grid shows it.
 */
export interface SheetProvenance {
  /** One entry per header cell. */
  sourceColumns: SourcePosition[];
  /** One entry per row, the header's first. */
  sourceRows: SourcePosition[];
  /** The sorts since loading, the earliest first. */
  sorts: SheetSort[];
  /** Every row and column operation since loading, in the order the user made them. */
  operations: SheetOperation[];
}

/** One sheet of a loaded file. */
export interface SheetData {
  name: string;
  /** The header: the first row received, values kept as received. */
  columns: CellValue[];
  /** The other rows. */
  data: CellValue[][];
  /** Style row 0 belongs to the header, style row n + 1 to data row n; empty when the source has no styles. */
  styles: StyleRow[];
  /** The sheet's row count in the file ("sheet-meta"), header included. */
  totalRows?: number;
  /** Rows the loader sent, header included. */
  rowsReceived?: number;
  /** Kept by the grid once it changed the sheet; without it every row and column is the loader's, in order. */
  provenance?: SheetProvenance;
}

/** A loaded file in the workbook store. */
export interface FileData {
  fileName: string;
  /** In the order their "sheet-meta" events came (workbook order). */
  sheets: SheetData[];
}

/** The workbook store: file path to its loaded data. */
export type FileStore = Map<string, FileData>;

/** What the Data Preview screen shows and Export Settings lists its columns from. */
export interface SharedData {
  columns: CellValue[];
  tableData: CellValue[][];
  cellStyles: StyleRow[];
  /** The shown file's name (empty before any file is shown). */
  fileName: string;
  /** The shown file's path, telling apart files of the same name (empty before any file is shown). */
  filePath: string;
  /** The shown file's sheet list: the store's own list, not a copy. */
  sheets: SheetData[];
}

/** The grid as edited, returned by the Data Preview screen's getData. */
export interface GridSnapshot {
  columns: CellValue[];
  tableData: CellValue[][];
  cellStyles: StyleRow[];
  /** Name of the sheet shown in the grid. */
  activeSheet: string;
  provenance?: SheetProvenance;
}

/** One line of the session log. */
export interface LogEntry {
  /** Local time of day, formatted for the user's locale. */
  timestamp: string;
  action: string;
  details: string;
}

/** Appends an entry to the session log; its identity is stable for the App's life. */
export type AddLog = (action: string, details: string) => void;

/**
 * The Data Preview screen's file switch. It takes the queue entry's path, so
 * that two files of the same name from different folders are never mixed.
 */
/** Shows the chosen file; false when it has nothing to show yet (the shown file stays). */
export type OnFileSelect = (filePath: string) => boolean;

/** Shown by the export success dialog. */
export interface ExportSuccessInfo {
  message: string;
  path: string;
}

/** The Data Preview screen's handle. */
export interface DataPreviewHandle {
  getData(): GridSnapshot;
}

/** Payload of the "sheet-meta" event. */
export interface SheetMetaPayload {
  file_path: string;
  sheet_name: string;
  total_rows: number;
}

/** Payload of the "sheet-chunk" event. */
export interface SheetChunkPayload {
  file_path: string;
  sheet_name: string;
  data: CellValue[][];
  styles: StyleRow[] | null;
  /**
   * A workbook's chunk: the style of the positions past a style row's end. Its rows and style
   * rows end at their last value and their last other style; the page fills them up to the
   * widest row with null and this style.
   */
  fill_style?: CellStyle;
  is_last: boolean;
}

/** The placeholder shown before any file has been loaded. */
export function initialSharedData(): SharedData {
  return {
    columns: [],
    tableData: [],
    cellStyles: [],
    fileName: '',
    filePath: '',
    sheets: [{ name: 'Sheet 1', columns: [], data: [], styles: [] }],
  };
}
