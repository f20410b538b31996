// Row filter of the grid: a row is visible when one of its cells, as lower-cased text,
// contains the lower-cased filter text. A row without cells is never visible.
import { cellText } from './cellText';

export function rowMatches(row: readonly unknown[] | null | undefined, filter: string): boolean {
  if (!row || row.length === 0) return false;
  const needle = filter.toLowerCase();
  for (let j = 0; j < row.length; j++) {
    if (cellText(row[j]).toLowerCase().includes(needle)) return true;
  }
  return false;
}

/** Indices (into the data rows) of the visible rows, in order. */
export function visibleRowIndices(rows: readonly (readonly unknown[])[], filter: string): number[] {
  const out: number[] = [];
  for (let i = 0; i < rows.length; i++) if (rowMatches(rows[i], filter)) out.push(i);
  return out;
}
