// The formula engine of one showing of the Data Preview screen: one engine sheet per sheet of
// the shown file (header row, then data rows), so engine row 1 is the header and engine row
// i + 2 is data row i. Contents are handed to the engine only when a formula is first
// evaluated after a change, so files without formulas never pay for filling it.
import { DetailedCellError, HyperFormula, type RawCellContent } from 'hyperformula';
import type { CellValue } from '../../types';
import { cellText } from '../cellText';

export const ERROR_DISPLAY = '#ERROR!';

type SheetRows = readonly (readonly CellValue[])[];

/** The rows as the engine takes them: an integer held as a bigint goes in as its nearest double. */
function engineRows(rows: SheetRows): RawCellContent[][] {
  return rows.map((row) =>
    row.some((v) => typeof v === 'bigint') ? row.map((v) => (typeof v === 'bigint' ? Number(v) : v)) : (row as RawCellContent[]),
  );
}

export class FormulaEngine {
  private readonly hf = HyperFormula.buildEmpty({ licenseKey: 'gpl-v3' });
  /** Sheet contents not yet given to the engine, by sheet name. */
  private readonly pending = new Map<string, SheetRows>();
  private names: string[] | null = null;
  /** Sheets whose content the engine refused (too large for it); their formulas show the error text. */
  private readonly refused = new Set<string>();

  /** Replaces every engine sheet by the file's sheets, in order. */
  loadSheets(sheets: readonly { name: string; columns?: CellValue[] | null; data?: CellValue[][] | null }[]): void {
    for (const name of this.hf.getSheetNames()) {
      const id = this.hf.getSheetId(name);
      if (id !== undefined) this.hf.removeSheet(id);
    }
    this.pending.clear();
    this.refused.clear();
    for (const sheet of sheets) {
      if (this.hf.isItPossibleToAddSheet(sheet.name)) this.hf.addSheet(sheet.name);
      if (sheet.data && sheet.data.length > 0) this.pending.set(sheet.name, [sheet.columns ?? [], ...sheet.data]);
    }
  }

  /** Replaces the content of an engine sheet of that name, when there is one. */
  updateSheet(name: string, columns: CellValue[], tableData: CellValue[][]): void {
    if (this.hf.getSheetId(name) === undefined) return;
    this.pending.set(name, [columns, ...tableData]);
  }

  private flush(): void {
    if (this.pending.size === 0) return;
    const contents = [...this.pending];
    this.pending.clear();
    // Sheet by sheet, so that one sheet the engine refuses leaves the others filled.
    for (const [name, rows] of contents) {
      const id = this.hf.getSheetId(name);
      if (id === undefined) continue;
      try {
        this.hf.setSheetContent(id, engineRows(rows));
        this.refused.delete(name);
      } catch {
        this.hf.setSheetContent(id, []);
        this.refused.add(name);
      }
    }
  }

  /** What the grid shows for a cell of sheet `sheet`, data row `row`, column `col`. */
  display(sheet: string, value: CellValue | undefined, row: number, col: number): CellValue | undefined {
    if (!cellText(value).startsWith('=')) return value;
    const id = this.hf.getSheetId(sheet);
    if (id === undefined) return value;
    try {
      this.flush();
      if (this.refused.has(sheet)) return ERROR_DISPLAY;
      const result = this.hf.getCellValue({ sheet: id, row: row + 1, col });
      if (result === null || result === undefined) return '';
      if (result instanceof DetailedCellError) return result.message ?? '';
      return cellText(result);
    } catch {
      return ERROR_DISPLAY;
    }
  }

  /** The engine's function names, in its own order. */
  functionNames(): string[] {
    this.names ??= this.hf.getRegisteredFunctionNames();
    return this.names;
  }

  destroy(): void {
    this.hf.destroy();
  }
}
