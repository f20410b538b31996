// Head and body of a sheet's PDF table, each cell's text as it is drawn (see drawnText.ts). The
// table takes its columns from the head row, so every row is padded with empty texts to the
// widest row: no cell of a row longer than the header is dropped.
import { drawnText } from './drawnText';

export function pdfTableRows(rows: readonly (readonly string[])[]): { head: string[][] | undefined; body: string[][] } {
  if (rows.length === 0) return { head: undefined, body: [] };
  const width = rows.reduce((w, r) => Math.max(w, r.length), 0);
  const pad = (r: readonly string[]) => {
    const cells = r.map(drawnText);
    return cells.length === width ? cells : [...cells, ...Array<string>(width - cells.length).fill('')];
  };
  return { head: [pad(rows[0])], body: rows.slice(1).map(pad) };
}
