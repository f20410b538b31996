// Workbooks imported, previewed and saved as XLSX under the page's default options, against the
// real back end: saved without a change, every part of the source comes back byte for byte (the
// page's picture of each cell's style is no restyle, and the blank rows the options skip stay);
// with a blank row inserted in the grid, that row is in the file and everything below it, and
// every formula reading it, moved down one.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { basename, join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { freshDir, SYSTEM_PYTHON } from './fixtures.mjs';
import { startSession } from './harness.mjs';
import { importFiles, saveAsXlsx, toPreview, writeStyledWorkbook } from './preview-steps.mjs';

/** The names of the parts that differ between two packages, or are in one only. */
const differingParts = (a, b) =>
  JSON.parse(execFileSync(SYSTEM_PYTHON, ['-c', `
import json, sys, zipfile
a, b = (zipfile.ZipFile(p) for p in sys.argv[1:3])
names = set(a.namelist()) | set(b.namelist())
read = lambda z, n: z.read(n) if n in z.namelist() else None
print(json.dumps(sorted(n for n in names if read(a, n) != read(b, n))))
`, a, b], { encoding: 'utf8' }));

/** A report: a title, a 6-pt spacer row, a table with a header on row 3, a filled empty row 9,
 * a total on row 11, and a sheet whose formulas read the report's rows. */
function writeReportWorkbook(path) {
  execFileSync(SYSTEM_PYTHON, ['-c', `
import sys
from openpyxl import Workbook
from openpyxl.styles import PatternFill
wb = Workbook()
ws = wb.active
ws.title = "Report"
ws["A1"] = "Quarterly report"
ws.row_dimensions[2].height = 6
for r, row in enumerate([["region", "amount"], ["north", 120], ["south", 95], ["east", 77]], start=3):
    ws.cell(row=r, column=1, value=row[0])
    ws.cell(row=r, column=2, value=row[1])
ws.row_dimensions[9].fill = PatternFill("solid", fgColor="FFEB9C")
ws["B9"].fill = PatternFill("solid", fgColor="FFC7CE")
ws["A11"] = "total"
ws["B11"] = "=SUM(B4:B6)"
uses = wb.create_sheet("Uses")
uses["A1"] = "=Report!B11"
uses["A2"] = "=Report!A6"
wb.save(sys.argv[1])
`, path]);
  return path;
}

/** The cells of every sheet, formulas as their text, and Report's row heights and fills (openpyxl). */
const contentOf = (path) =>
  JSON.parse(execFileSync(SYSTEM_PYTHON, ['-c', `
import json, sys
from openpyxl import load_workbook
wb = load_workbook(sys.argv[1])
report = wb["Report"]
print(json.dumps({
    "cells": {ws.title: {c.coordinate: c.value for row in ws.iter_rows() for c in row if c.value is not None} for ws in wb},
    "heights": {r: d.height for r, d in report.row_dimensions.items() if d.height},
    "fills": sorted(c.coordinate for row in report.iter_rows() for c in row if c.fill.fgColor.rgb.endswith("FFC7CE")),
}))
`, path], { encoding: 'utf8' }));

for (const insertRow of [false, true]) {
  describe(`a report with spacer and filled empty rows saved as XLSX${insertRow ? ', a blank row inserted' : ''}`, () => {
    let s;
    let source;
    let desktop;
    before(async () => {
      source = writeReportWorkbook(join(freshDir('qv-report-in-'), 'report.xlsx'));
      desktop = freshDir('qv-report-desktop-');
      s = await startSession({ viewport: { width: 1100, height: 700 }, desktopDir: desktop });
      await importFiles(s, [source]);
      await toPreview(s);
    });
    after(() => s?.close());

    it(insertRow ? 'keeps the inserted row and moves everything below it' : 'keeps every part of the source', async () => {
      if (!insertRow) {
        assert.deepEqual(differingParts(source, await saveAsXlsx(s, desktop)), []);
        return;
      }
      // Grid row 2 is worksheet row 4, the table's first data row.
      await s.page.getByTestId('edit-switch').click();
      await s.page.locator('[data-testid=grid] [data-row="2"][data-col="0"]').click({ button: 'right' });
      await s.page.getByTestId('context-menu').getByRole('menuitem', { name: 'Insert Row Above' }).click();
      await s.screenshot('report-row-inserted');
      const output = await saveAsXlsx(s, desktop);
      const content = contentOf(output);
      assert.deepEqual(content.cells, {
        Report: { A1: 'Quarterly report', A3: 'region', B3: 'amount', A5: 'north', B5: 120, A6: 'south', B6: 95,
          A7: 'east', B7: 77, A12: 'total', B12: '=SUM(B5:B7)' },
        Uses: { A1: '=Report!B12', A2: '=Report!A7' },
      });
      assert.deepEqual(content.heights, { 2: 6 });
      assert.deepEqual(content.fills, ['B10']);
    });
  });
}

describe('an unedited workbook saved as XLSX', () => {
  let s;
  let source;
  let desktop;
  before(async () => {
    source = writeStyledWorkbook(join(freshDir('qv-kept-in-'), 'staff.xlsx'));
    desktop = freshDir('qv-desktop-');
    s = await startSession({ viewport: { width: 1100, height: 700 }, desktopDir: desktop });
    await importFiles(s, [source]);
    await toPreview(s);
  });
  after(() => s?.close());

  it('keeps every part of the source', async () => {
    const output = await saveAsXlsx(s, desktop);
    await s.screenshot('export-kept-workbook');
    assert.equal(basename(output), 'staff_export.xlsx');
    assert.deepEqual(differingParts(source, output), []);
  });
});
