/// <reference types="node" />
// The page's PDF writer (jsPDF with its table plug-in and the page's fallback typefaces) on a
// long sheet of Latin text, as it is and with one emoji among its cells: the time to build the
// document's bytes. The font files come from the system's packages, as the page's build takes
// them.
//
//     bash bench/page/run_page_pdf_bench.sh [ROWS]
import { readFileSync } from 'node:fs';
import { bench, describe, vi } from 'vitest';
import type { MultiSheetData } from '../../ui/src/exportRun/exportRecords';
import { buildPdf } from '../../ui/src/pdf/exportToPdf';

const ROWS = Number(process.env.QV_BENCH_ROWS ?? 100_000);
const ROBOTO = '/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/';

vi.stubGlobal('fetch', async (url: string) => {
  const name = /\/([^/?]+?)(?:-[\w-]{8})?\.ttf/.exec(decodeURIComponent(String(url)))?.[1] ?? '';
  const path = name.startsWith('Roboto') ? `${ROBOTO}${name}.ttf` : decodeURIComponent(String(url)).replace(/^.*\/@fs/, '').replace(/\?.*$/, '');
  return new Response(readFileSync(path));
});

function sheet(extra: string[][]): MultiSheetData[] {
  const rows = [['Id', 'Name', 'City', 'Amount', 'Note']];
  for (let r = 0; r < ROWS; r++) rows.push([String(r), `Name ${r}`, 'Zürich', String(r * 1.5), 'Lorem ipsum dolor sit amet']);
  rows.push(...extra);
  return [{ name: 'Data', is_active: true, rows, cellStyles: null, rowsHeldBack: 0, sourceColumns: null, sourceRows: null, sorts: null, operations: null }];
}

describe(`page PDF of ${ROWS} rows`, () => {
  const latin = sheet([]);
  const emoji = sheet([['x', '🎉', '', '', '']]);
  bench('Latin only', async () => void (await buildPdf(latin)), { iterations: 1, warmupIterations: 0, time: 0 });
  bench('Latin and one emoji', async () => void (await buildPdf(emoji)), { iterations: 1, warmupIterations: 0, time: 0 });
});
