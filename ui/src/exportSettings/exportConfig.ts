// What the Export Settings screen hands to the export run, and the pure rules behind its choices.
import type { CellValue } from '../types';

export interface ExportOptions {
  skipDuplicates: boolean;
  skipEmptyRows: boolean;
  skipEmptyColumns: boolean;
  includeHeader: boolean;
  freezeHeader: boolean;
  autoSizeColumns: boolean;
}

export interface ExportConfig {
  /** Chosen format identifier. */
  format: string;
  options: ExportOptions;
  /** Destination folder. */
  exportPath: string;
  /** Positions (ascending) of the listed columns whose value is selected. */
  selectedColumnIndices: number[];
  /**
   * Every listed column is ticked. The listed columns are the shown sheet's, so the run then
   * asks for every column of every sheet rather than for these positions, which would cut
   * the wider sheets of other files.
   */
  allColumns: boolean;
}

export type ExportOptionKey = keyof ExportOptions;

/** The options in display order with the page's defaults. */
export function defaultExportOptions(): ExportOptions {
  return {
    skipDuplicates: false,
    skipEmptyRows: true,
    skipEmptyColumns: false,
    includeHeader: true,
    freezeHeader: false,
    autoSizeColumns: true,
  };
}

export const PLACEHOLDER_COLUMNS: readonly CellValue[] = [
  'ID', 'Date', 'Region', 'Representative', 'Item', 'Units', 'Unit Cost', 'Total',
];

/** "skipEmptyRows" -> "Skip Empty Rows": a space before every capital, first letter upper-cased. */
export function optionLabel(key: string): string {
  const spaced = key.replace(/([A-Z])/g, ' $1');
  return spaced.charAt(0).toUpperCase() + spaced.slice(1);
}

/** The columns the screen lists: the shown sheet's header as the grid holds it, or the placeholder names. */
export function listedColumns(columns: readonly CellValue[] | undefined): CellValue[] {
  return columns && columns.length > 0 ? [...columns] : [...PLACEHOLDER_COLUMNS];
}

/** Ticking appends the value; unticking removes every selected value equal to it. */
export function toggleColumn(selected: readonly CellValue[], value: CellValue, checked: boolean): CellValue[] {
  return checked ? [...selected, value] : selected.filter((v) => v !== value);
}

export function selectedColumnIndices(listed: readonly CellValue[], selected: readonly CellValue[]): number[] {
  // A set, so that a list of 16,384 columns is not searched once per column.
  const chosen = new Set(selected);
  const out: number[] = [];
  listed.forEach((value, i) => {
    if (chosen.has(value)) out.push(i);
  });
  return out;
}

/** True when every listed column is among the selected values. */
export function allColumnsSelected(listed: readonly CellValue[], selected: readonly CellValue[]): boolean {
  const chosen = new Set(selected);
  return listed.every((value) => chosen.has(value));
}

/** The column list the back end is sent: empty (every column of every sheet) while all are ticked. */
export function columnsToInclude(config: Pick<ExportConfig, 'selectedColumnIndices' | 'allColumns'>): number[] {
  return config.allColumns ? [] : config.selectedColumnIndices;
}

/** Progress shown for an "export-progress" percentage: rounded half up, at most 100. */
export function progressFromPercentage(percentage: number): number {
  const p = Math.floor(Number(percentage) + 0.5);
  if (!Number.isFinite(p)) return 0;
  return Math.max(0, Math.min(100, p));
}
