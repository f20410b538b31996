// What a workbook saved as XLSX cannot show as the grid did is told, against the real back end:
// a value typed into a cell that merged cells cover (the grid does not show merges) is written,
// and the summary and the session log name the cell and its merge; a source workbook deleted
// since loading gives a new workbook from the grid, and the summary and the log say so and
// what it does not keep.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { freshDir, SYSTEM_PYTHON } from './fixtures.mjs';
import { startSession } from './harness.mjs';
import { exportSucceeded, importFiles, toExport, toPreview } from './preview-steps.mjs';

/** Fruit: Name, Note; B2:B3 merged over the notes of apple and mango. */
function writeMergedWorkbook(path) {
  execFileSync(SYSTEM_PYTHON, ['-c', `
import sys
from openpyxl import Workbook
wb = Workbook()
ws = wb.active
ws.title = "Fruit"
for row in (["Name", "Note"], ["apple", "sweet"], ["mango", None], ["kiwi", "sour"]):
    ws.append(row)
ws.merge_cells("B2:B3")
wb.save(sys.argv[1])
`, path]);
  return path;
}

/** The first sheet's stored values by address (the covered cells' too, read from the XML) and its merges. */
const workbookOf = (path) =>
  JSON.parse(execFileSync(SYSTEM_PYTHON, ['-c', `
import json, sys
from openpyxl import load_workbook
ws = load_workbook(sys.argv[1], read_only=True).worksheets[0]
cells = {c.coordinate: c.value for row in ws.iter_rows() for c in row if getattr(c, "value", None) is not None}
merged = sorted(str(r) for r in load_workbook(sys.argv[1]).worksheets[0].merged_cells.ranges)
print(json.dumps({"cells": cells, "merged": merged}))
`, path], { encoding: 'utf8' }));

describe('edits and sources a saved workbook cannot keep as the grid showed them', () => {
  let s;
  let desktop;
  let source;
  const output = () => join(desktop, 'Quorvix_vtrl_Exports', 'fruit_export.xlsx');
  before(async () => {
    const dir = freshDir('qv-told-');
    source = writeMergedWorkbook(join(dir, 'fruit.xlsx'));
    desktop = freshDir('qv-told-desktop-');
    s = await startSession({ viewport: { width: 1100, height: 700 }, desktopDir: desktop });
    await importFiles(s, [source]);
    await toPreview(s);
  });
  after(() => s?.close());

  /** Saves as XLSX from the export screen; gives back the summary's text and closes it. */
  async function save(shot) {
    const success = await exportSucceeded(s, () => s.page.getByRole('button', { name: 'Save' }).click());
    const text = await success.innerText();
    await s.screenshot(shot);
    await success.getByRole('button', { name: 'OK' }).click();
    return text;
  }

  async function logText(told) {
    await s.page.getByRole('button', { name: /^View Logs/ }).click();
    const logs = s.page.getByRole('dialog', { name: 'Session Activity Logs' });
    await logs.getByText(told, { exact: false }).first().waitFor();
    const text = await logs.innerText();
    await logs.getByRole('button', { name: 'Close' }).click();
    return text;
  }

  it('writes a value typed under merged cells and names the cell and the merge', async () => {
    const cell = s.page.locator('[data-testid=grid] [data-row="1"][data-col="1"] [data-editable]');
    await s.page.getByTestId('edit-switch').click();
    await cell.click();
    await s.page.keyboard.press('Control+A');
    await s.page.keyboard.type('ripe');
    await s.page.keyboard.press('Enter');
    await toExport(s);
    await s.page.locator('[data-format="xlsx"]').click();
    const summary = await save('edit-under-merge-summary');
    const told = 'fruit_export.xlsx: Sheet "Fruit": the edited cell B3 lies inside the merged cells B2:B3,';
    assert.ok(summary.includes(told), summary);
    assert.match(await logText(told), /EXPORT WARNING/i);

    const written = workbookOf(output());
    assert.deepEqual(written.merged, ['B2:B3']);
    assert.equal(written.cells.B3, 'ripe', 'the typed value is in the file, under the merge');
    assert.equal(written.cells.B2, 'sweet');
  });

  it('tells that a source deleted since loading became a new workbook, and what it does not keep', async () => {
    rmSync(source);
    const summary = await save('source-gone-summary');
    const told = `fruit_export.xlsx: The source workbook ${source} is no longer there, so this file was written as a new workbook`;
    assert.ok(summary.includes(told), summary);
    assert.ok(summary.includes("does not keep the source's merged cells, formulas, charts or the workbook's own styles."), summary);
    assert.match(await logText(told), /EXPORT WARNING/i);

    const written = workbookOf(output());
    assert.deepEqual(written.merged, [], 'a new workbook has no merges');
    assert.deepEqual(written.cells, { A1: 'Name', B1: 'Note', A2: 'apple', B2: 'sweet', A3: 'mango', B3: 'ripe', A4: 'kiwi', B4: 'sour' });
  });
});
