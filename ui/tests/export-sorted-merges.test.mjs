// A workbook with merged cells sorted in the grid and saved as XLSX, against the real back end:
// the merge whose rows the sort moves apart is undone in the file, every value kept, and the
// export's summary and the session log name the sheet and the merged range; a merge within one
// row goes with its row, and one whose rows the sort keeps together and in order goes with them.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { freshDir, SYSTEM_PYTHON } from './fixtures.mjs';
import { startSession } from './harness.mjs';
import { exportSucceeded, importFiles, toExport, toPreview } from './preview-steps.mjs';

/**
 * Fruit: Name, Qty, Note, Extra; C3:C4 spans the rows of apple and mango, C5:D5 lies in banana's
 * row, D6:D7 spans cherry's and date's, which stay next to each other in the sorted order.
 */
function writeMergedWorkbook(path) {
  execFileSync(SYSTEM_PYTHON, ['-c', `
import sys
from openpyxl import Workbook
wb = Workbook()
ws = wb.active
ws.title = "Fruit"
for row in (["Name", "Qty", "Note", "Extra"], ["kiwi", 4, "k"], ["apple", 5, "both"], ["mango", 7],
            ["banana", 2, "wide"], ["cherry", 1, None, "pair"], ["date", 3]):
    ws.append(row)
ws.merge_cells("C3:C4")
ws.merge_cells("C5:D5")
ws.merge_cells("D6:D7")
wb.save(sys.argv[1])
`, path]);
  return path;
}

/** The first sheet's values by address and its merged ranges (openpyxl). */
const workbookOf = (path) =>
  JSON.parse(execFileSync(SYSTEM_PYTHON, ['-c', `
import json, sys
from openpyxl import load_workbook
ws = load_workbook(sys.argv[1]).active
print(json.dumps({"cells": {c.coordinate: c.value for row in ws.iter_rows() for c in row if c.value is not None},
                  "merged": sorted(str(r) for r in ws.merged_cells.ranges)}))
`, path], { encoding: 'utf8' }));

describe('a sort over merged cells, saved as XLSX', () => {
  let s;
  let desktop;
  before(async () => {
    const dir = freshDir('qv-merges-');
    const source = writeMergedWorkbook(join(dir, 'fruit.xlsx'));
    desktop = freshDir('qv-merges-desktop-');
    s = await startSession({ viewport: { width: 1100, height: 700 }, desktopDir: desktop });
    await importFiles(s, [source]);
    await toPreview(s);
  });
  after(() => s?.close());

  it('undoes the merge the sort parted, keeps its values and names it to the user', async () => {
    await s.page.locator('[data-testid=grid] [data-row="-1"][data-col="0"]').hover();
    await s.page.locator('[data-sort-col="0"]').click();
    await toExport(s);
    await s.page.locator('[data-format="xlsx"]').click();
    const success = await exportSucceeded(s, () => s.page.getByRole('button', { name: 'Save' }).click());
    const told = 'fruit_export.xlsx: Sheet "Fruit": a sort moved apart the rows of the merged cells C3:C4,';
    const text = await success.innerText();
    assert.ok(text.includes(told), text);
    await s.screenshot('sorted-merges-summary');
    await success.getByRole('button', { name: 'OK' }).click();

    const written = workbookOf(join(desktop, 'Quorvix_vtrl_Exports', 'fruit_export.xlsx'));
    assert.deepEqual(written.merged, ['C3:D3', 'D4:D5'], "banana's merge goes with it to row 3, cherry's and date's to rows 4 and 5");
    assert.deepEqual(written.cells, {
      A1: 'Name', B1: 'Qty', C1: 'Note', D1: 'Extra',
      A2: 'apple', B2: 5, C2: 'both',
      A3: 'banana', B3: 2, C3: 'wide',
      A4: 'cherry', B4: 1, D4: 'pair',
      A5: 'date', B5: 3,
      A6: 'kiwi', B6: 4, C6: 'k',
      A7: 'mango', B7: 7,
    });

    await s.page.getByRole('button', { name: /^View Logs/ }).click();
    const logs = s.page.getByRole('dialog', { name: 'Session Activity Logs' });
    await logs.getByText(told, { exact: false }).waitFor();
    assert.match(await logs.innerText(), /EXPORT WARNING/i);
    await logs.getByRole('button', { name: 'Close' }).click();
  });
});
