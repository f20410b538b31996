// Selection rectangle of the grid. Rows: -1 is the header row, i >= 0 data row i.

export interface CellPosition {
  row: number;
  col: number;
}

export interface SelectionRange {
  startRow: number;
  startCol: number;
  endRow: number;
  endCol: number;
}

export interface RowMarks {
  /** Column span marked in this row (inclusive), or null. */
  from: number;
  to: number;
  /** Column of the current cell when it lies in this row, else -1. */
  current: number;
}

/** The marks that one row shows: the selection's columns (or the current cell alone) and the current cell. */
export function rowMarks(row: number, current: CellPosition, selection: SelectionRange | null): RowMarks | null {
  const currentCol = current.row === row ? current.col : -1;
  if (selection) {
    const top = Math.min(selection.startRow, selection.endRow);
    const bottom = Math.max(selection.startRow, selection.endRow);
    if (row >= top && row <= bottom) {
      return { from: Math.min(selection.startCol, selection.endCol), to: Math.max(selection.startCol, selection.endCol), current: currentCol };
    }
    return currentCol >= 0 ? { from: -1, to: -2, current: currentCol } : null;
  }
  return currentCol >= 0 ? { from: currentCol, to: currentCol, current: currentCol } : null;
}
