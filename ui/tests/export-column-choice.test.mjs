// The column choice of Export Settings against the real back end, for a queue of files of
// different widths with the narrowest one shown: untouched, every column of every sheet is
// written (and none hidden in XLSX); a narrowed choice keeps the positions of the listed columns.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { freshDir, SYSTEM_PYTHON, writeCsv, writeXlsx } from './fixtures.mjs';
import { startSession } from './harness.mjs';
import { exportSucceeded, importFiles, toExport, toPreview } from './preview-steps.mjs';

const header = (n) => Array.from({ length: n }, (_, i) => `C${i + 1}`);
const rows = (n) => [header(n), ...[1, 2].map((r) => Array.from({ length: n }, (_, i) => `r${r}c${i + 1}`))];

/** Every sheet of an XLSX as text rows, with the letters of its hidden columns. */
function readXlsx(file) {
  const out = execFileSync(SYSTEM_PYTHON, ['-c', `
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print(json.dumps([{
    "name": ws.title,
    "rows": [["" if v is None else str(v) for v in row] for row in ws.iter_rows(values_only=True)],
    "hidden": sorted(k for k, d in ws.column_dimensions.items() if d.hidden),
} for ws in wb.worksheets]))
`, file], { encoding: 'utf8' });
  return JSON.parse(out);
}

const readCsv = (file) => readFileSync(file, 'utf8').trimEnd().split('\n').map((l) => l.split(','));

describe('the export column choice over files of different widths', () => {
  let s;
  let desktop;
  before(async () => {
    const dir = freshDir('qv-widths-');
    const files = [
      writeCsv(join(dir, 'narrow.csv'), rows(3)),
      writeXlsx(join(dir, 'four.xlsx'), [{ name: 'Four', rows: rows(4) }]),
      writeXlsx(join(dir, 'five.xlsx'), [{ name: 'Five', rows: rows(5) }, { name: 'Two', rows: rows(2) }]),
    ];
    desktop = freshDir('qv-widths-desktop-');
    s = await startSession({ viewport: { width: 1100, height: 700 }, desktopDir: desktop });
    await importFiles(s, files);
    await toPreview(s);
    await toExport(s);
  });
  after(() => s?.close());

  const out = (name) => join(desktop, 'Quorvix_vtrl_Exports', name);

  async function save(format) {
    await s.page.locator(`[data-format="${format}"]`).click();
    const success = await exportSucceeded(s, () => s.page.getByRole('button', { name: 'Save' }).click());
    await success.getByRole('button', { name: 'OK' }).click();
  }

  it('writes every column of every file with the default choice', async () => {
    assert.equal(await s.page.locator('[data-column]').count(), 3, 'the shown file\'s columns are listed');
    await save('csv');
    assert.deepEqual(readCsv(out('narrow_export_1.csv')), rows(3));
    assert.deepEqual(readCsv(out('four_export_2.csv')), rows(4));
    // Several sheets in one text file: an empty record ends each.
    assert.deepEqual(readCsv(out('five_export_3.csv')), [...rows(5), ['""'], ...rows(2), ['""']]);

    await save('xlsx');
    assert.deepEqual(readXlsx(out('narrow_export_1.xlsx')), [{ name: 'Data', rows: rows(3), hidden: [] }]);
    assert.deepEqual(readXlsx(out('four_export_2.xlsx')), [{ name: 'Four', rows: rows(4), hidden: [] }]);
    assert.deepEqual(readXlsx(out('five_export_3.xlsx')), [
      { name: 'Five', rows: rows(5), hidden: [] },
      { name: 'Two', rows: rows(2), hidden: [] },
    ]);
  });

  it('applies a narrowed choice by position to every file', async () => {
    await s.page.locator('[data-column="1"]').uncheck();
    await save('csv');
    const keep = (table) => table.map((r) => r.filter((_, i) => i === 0 || i === 2));
    assert.deepEqual(readCsv(out('narrow_export_1.csv')), keep(rows(3)));
    assert.deepEqual(readCsv(out('four_export_2.csv')), keep(rows(4)));
    // The two-column sheet has no third column: only its first is left.
    assert.deepEqual(readCsv(out('five_export_3.csv')), [...keep(rows(5)), ['""'], ...rows(2).map((r) => [r[0]]), ['""']]);

    await save('xlsx');
    // The rewrite of a source workbook hides the columns left out instead of removing them.
    const [four] = readXlsx(out('four_export_2.xlsx'));
    assert.deepEqual(four.rows, rows(4));
    assert.deepEqual(four.hidden, ['B', 'D']);
    const [five, two] = readXlsx(out('five_export_3.xlsx'));
    assert.deepEqual(five.hidden, ['B', 'D', 'E']);
    assert.deepEqual(two.hidden, ['B']);
  });
});
