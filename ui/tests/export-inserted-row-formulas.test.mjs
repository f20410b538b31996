// A row inserted in the grid and typed into, then the workbook saved as XLSX, against the real
// back end: the formula cells the user did not touch keep their formulas, with their references
// moved as a spreadsheet moves them, both for a workbook saved by LibreOffice (formulas with
// stored results) and for one whose formulas carry no stored results. LibreOffice reads the
// file back and computes them.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { freshDir, SYSTEM_PYTHON } from './fixtures.mjs';
import { startSession } from './harness.mjs';
import { importFiles, saveAsXlsx, toPreview } from './preview-steps.mjs';

/** A1 2, B1 "twice"; A2 3, B2 =A3*2; A3 =A1+A2: without stored results, or saved again by LibreOffice. */
function writeFormulaWorkbook(dir, savedByLibreOffice) {
  const plain = join(dir, savedByLibreOffice ? 'plain' : '', savedByLibreOffice ? 'formulas.xlsx' : 'bare.xlsx');
  execFileSync('mkdir', ['-p', join(dir, 'plain')]);
  execFileSync(SYSTEM_PYTHON, ['-c', `
import sys
from openpyxl import Workbook
wb = Workbook()
ws = wb.active
ws.title = "Calc"
ws.append([2, "twice"])
ws.append([3, "=A3*2"])
ws.append(["=A1+A2"])
wb.save(sys.argv[1])
`, plain]);
  if (!savedByLibreOffice) return plain;
  execFileSync('soffice', [`-env:UserInstallation=file://${join(dir, 'lo-profile')}`, '--headless', '--convert-to',
    'xlsx:Calc Office Open XML', '--outdir', dir, plain], { stdio: 'ignore', timeout: 180000 });
  return join(dir, 'formulas.xlsx');
}

/** The cells of the workbook's first sheet, formulas as their text (openpyxl). */
const formulasOf = (path) =>
  JSON.parse(execFileSync(SYSTEM_PYTHON, ['-c', `
import json, sys
from openpyxl import load_workbook
ws = load_workbook(sys.argv[1]).active
print(json.dumps({c.coordinate: c.value for row in ws.iter_rows() for c in row if c.value is not None}))
`, path], { encoding: 'utf8' }));

/** The first sheet as LibreOffice computes it, as CSV lines. */
function resultsOf(path, work) {
  execFileSync('soffice', [`-env:UserInstallation=file://${join(work, 'lo-profile')}`, '--headless', '--convert-to', 'csv',
    '--outdir', work, path], { stdio: 'ignore', timeout: 180000 });
  return readFileSync(join(work, basename(path).replace(/\.xlsx$/, '.csv')), 'utf8').trimEnd().split(/\r?\n/);
}

for (const savedByLibreOffice of [true, false]) {
  describe(`a row inserted and typed into, saved as XLSX (${savedByLibreOffice ? 'saved by LibreOffice' : 'no stored results'})`, () => {
    let s;
    let dir;
    let source;
    let desktop;
    before(async () => {
      dir = freshDir('qv-inserted-in-');
      source = writeFormulaWorkbook(dir, savedByLibreOffice);
      desktop = freshDir('qv-inserted-desktop-');
      s = await startSession({ viewport: { width: 1100, height: 700 }, desktopDir: desktop });
      await importFiles(s, [source]);
      await toPreview(s);
    });
    after(() => s?.close());

    const cell = (row, col) => s.page.locator(`[data-testid=grid] [data-row="${row}"][data-col="${col}"]`);

    it('keeps the untouched formulas, their references moved', async () => {
      await s.page.getByTestId('edit-switch').click();
      await cell(0, 0).click({ button: 'right' });
      await s.page.getByTestId('context-menu').getByRole('menuitem', { name: 'Insert Row Above' }).click();
      await cell(0, 0).locator('[data-editable]').click();
      await s.page.keyboard.type('7');
      await s.page.keyboard.press('Enter');
      assert.equal(await cell(0, 0).textContent(), '7');
      await s.screenshot(`inserted-row-${savedByLibreOffice ? 'libreoffice' : 'bare'}`);
      const output = await saveAsXlsx(s, desktop);
      const cells = formulasOf(output);
      assert.equal(cells.A2, 7);
      assert.equal(cells.A3, 3);
      assert.equal(cells.B3, '=A4*2');
      assert.equal(cells.A4, '=A1+A3');
      assert.equal(cells.B2, undefined, 'nothing is left behind in the inserted row');
      // LibreOffice computes the moved formulas from the cells they read before.
      assert.deepEqual(resultsOf(output, dir), ['2,twice', '7,', '3,10', '5,']);
    });
  });
}
