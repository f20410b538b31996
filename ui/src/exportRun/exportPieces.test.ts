import { beforeEach, describe, expect, it } from 'vitest';
import { exportPreviewData, rowPieces } from './exportPieces';
import type { MultiSheetData } from './exportRecords';
import { standInForNative } from '../testing/nativeStandIn';

type Entry = { sheet: number; rows: string[][]; cellStyles?: unknown[][] };

// The native side answers every call, or refuses the command named.
let refuse: string | null = null;
const sent = standInForNative((call) =>
  call.cmd === refuse ? { ok: false, value: `${call.cmd} refused` } : { ok: true, value: null },
);

beforeEach(() => {
  sent.length = 0;
  refuse = null;
});

/** The pieces joined back, per sheet, as the back end stages them; also checks the sheets' order. */
function joined(pieces: string[], sheetCount: number) {
  const rows: string[][][] = Array.from({ length: sheetCount }, () => []);
  const styles: (unknown[][] | null)[] = Array.from({ length: sheetCount }, () => null);
  let last = 0;
  for (const piece of pieces) {
    for (const entry of JSON.parse(piece) as Entry[]) {
      expect(entry.sheet).toBeGreaterThanOrEqual(last);
      last = entry.sheet;
      rows[entry.sheet].push(...entry.rows);
      if (entry.cellStyles) styles[entry.sheet] = [...(styles[entry.sheet] ?? []), ...entry.cellStyles];
    }
  }
  return { rows, styles };
}

const bold = { fontWeight: 'bold' };
const wide = Array.from({ length: 40 }, (_, i) => [`r${i}`, 'x'.repeat(i), 'é"\\\n']);
const sheets: Pick<MultiSheetData, 'rows' | 'cellStyles'>[] = [
  { rows: [['h1', 'h2'], ['a', 'b']], cellStyles: [[bold, null], [null, { color: '#ff0000' }]] },
  { rows: wide, cellStyles: null },
  // Fewer style rows than rows, and a sheet whose styles are an empty list.
  { rows: [['h'], ['1'], ['2'], ['3']], cellStyles: [[bold]] },
  { rows: [['only']], cellStyles: [] },
  { rows: [[]], cellStyles: [[]] },
];

describe('rowPieces', () => {
  it.each([1, 30, 200, 1 << 20])('cuts every sheet\'s rows and styles into pieces of about %i characters, in order', (length) => {
    const pieces = [...rowPieces(sheets, length)];
    const back = joined(pieces, sheets.length);
    expect(back.rows).toEqual(sheets.map((s) => s.rows));
    // A sheet with an empty style list may send none; it is still a sheet with styles.
    expect(back.styles.map((s, i) => s ?? (sheets[i].cellStyles && sheets[i].cellStyles!.length === 0 ? [] : null)))
      .toEqual(sheets.map((s) => s.cellStyles));
    // Only the row that crosses the length goes past it.
    const longestRow = Math.max(...sheets.flatMap((s) => [...s.rows, ...(s.cellStyles ?? [])].map((r) => JSON.stringify(r).length)));
    for (const piece of pieces) expect(piece.length).toBeLessThan(length + 2 * longestRow + 100);
    if (length === 1 << 20) expect(pieces).toHaveLength(1);
    if (length === 1) expect(pieces.length).toBeGreaterThan(sheets.reduce((n, s) => n + s.rows.length, 0) - 1);
  });

  it('makes no piece for sheets without rows or styles', () => {
    expect([...rowPieces([{ rows: [], cellStyles: null }, { rows: [], cellStyles: [] }])]).toEqual([]);
  });

  it('writes integers past 2^53 in styles whole', () => {
    const cellStyles = [[{ fontSize: 12345678901234567890n }]] as unknown as MultiSheetData['cellStyles'];
    const [piece] = rowPieces([{ rows: [['a']], cellStyles }]);
    expect(piece).toContain('12345678901234567890');
  });
});

describe('exportPreviewData', () => {
  const call = (records: Pick<MultiSheetData, 'rows' | 'cellStyles'>[]) => ({
    sheets: records.map((r, i) => ({ name: `S${i}`, is_active: i === 0, rowsHeldBack: 0, ...r })) as MultiSheetData[],
    destinationPath: '/out/a.csv',
    format: 'csv',
  });

  it('sends the pieces one after another, then the call naming their export, with no rows of its own', async () => {
    await exportPreviewData(call(sheets), 200);
    const pieces = sent.filter((c) => c.cmd === 'export_preview_rows');
    expect(pieces.length).toBeGreaterThan(2);
    const final = sent.at(-1)!;
    expect(final.cmd).toBe('export_preview_data');
    const exportId = final.args.exportId;
    expect(pieces.map((p) => [p.args.exportId, p.args.piece])).toEqual(pieces.map((_, k) => [exportId, k]));
    expect(final.args.destinationPath).toBe('/out/a.csv');
    expect((final.args.sheets as MultiSheetData[]).map((s) => [s.name, s.rows, s.cellStyles])).toEqual([
      ['S0', [], []], ['S1', [], null], ['S2', [], []], ['S3', [], []], ['S4', [], []],
    ]);
    const back = joined(pieces.map((p) => JSON.stringify(p.args.sheets)), sheets.length);
    expect(back.rows).toEqual(sheets.map((s) => s.rows));

    // The next export has an id of its own.
    await exportPreviewData(call(sheets.slice(0, 1)));
    expect(sent.at(-1)!.args.exportId).not.toBe(exportId);
  });

  it('stops at a refused piece with its text, and sends no export call', async () => {
    refuse = 'export_preview_rows';
    await expect(exportPreviewData(call(sheets), 200)).rejects.toBe('export_preview_rows refused');
    expect(sent.map((c) => c.cmd)).toEqual(['export_preview_rows']);
  });

  it('sends the call alone when no sheet has a row', async () => {
    await exportPreviewData(call([{ rows: [], cellStyles: null }]));
    expect(sent.map((c) => c.cmd)).toEqual(['export_preview_data']);
    expect(sent[0].args).not.toHaveProperty('exportId');
  });
});
