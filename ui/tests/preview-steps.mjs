// Steps shared by the Data Preview and export page flows: the fixture files, importing them
// through the File Import screen and moving between screens.
import { execFileSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { SYSTEM_PYTHON, writeCsv } from './fixtures.mjs';

/**
 * A styled workbook: "Staff" (bold yellow header, a red italic cell, a green fill, a centred
 * cell, Cyrillic and Greek text, numbers, a boolean, an empty cell, a markup-looking text)
 * and "Wide" (28 columns).
 */
export function writeStyledWorkbook(path) {
  const script = `
import sys
from openpyxl import Workbook
from openpyxl.styles import Font, PatternFill, Alignment
wb = Workbook()
ws = wb.active
ws.title = "Staff"
rows = [
    ["Name", "City", "Score", "Active"],
    ["Борис", "Αθήνα", 10, True],
    ["alice", "Berlin", 9, False],
    ["Carl", "<b>bold?</b>", 2.5, None],
    ["Ада", "Москва", 100, True],
]
for r in rows:
    ws.append(r)
for c in ws[1]:
    c.font = Font(bold=True)
    c.fill = PatternFill("solid", fgColor="FFFF00")
ws["A2"].font = Font(italic=True, color="FF0000")
ws["B3"].fill = PatternFill("solid", fgColor="00FF00")
ws["C2"].alignment = Alignment(horizontal="center")
wide = wb.create_sheet("Wide")
wide.append(["H%d" % i for i in range(1, 29)])
wide.append(list(range(1, 29)))
wb.save(sys.argv[1])
`;
  execFileSync(SYSTEM_PYTHON, ['-c', script, path]);
  return path;
}

export function writePeopleCsv(path) {
  return writeCsv(path, [['Name', 'Age'], ['Zoe', '30'], ['Ann', '25'], ['Émile', '41']]);
}

export function makeInputs(dir) {
  return { xlsx: writeStyledWorkbook(join(dir, 'staff.xlsx')), csv: writePeopleCsv(join(dir, 'people.csv')) };
}

/** Adds the files through "Add File" and waits until every entry is "Ready". */
export async function importFiles(s, files) {
  s.answerOpen(files);
  await s.page.getByRole('button', { name: 'Add File' }).click();
  await s.settled();
  await s.page.waitForFunction((n) => document.body.innerText.split('Ready').length - 1 >= n, files.length);
}

export async function next(s) {
  await s.page.getByRole('button', { name: /^(Next|Save)$/ }).last().click();
}

export async function toPreview(s) {
  await next(s);
  await s.page.getByTestId('preview-screen').waitFor();
}

/**
 * Starts an export with `save` (a click on Save, say) and waits for the "Export Successful"
 * dialog, which it gives back. An export that fails instead ends the wait at once with its
 * message. The bound is minutes, not seconds: the page writes PDFs and wide sheets itself, and a
 * test machine running many browsers at once can be several times slower than a quiet one.
 */
export async function exportSucceeded(s, save, { timeout = 300000 } = {}) {
  const success = s.page.getByRole('dialog', { name: 'Export Successful' });
  const before = s.messages.length;
  await save();
  const deadline = Date.now() + timeout;
  for (;;) {
    const failure = s.messages.slice(before).find((m) => m.kind === 'error');
    if (failure) throw new Error(`the export failed instead: ${failure.title}: ${failure.message}`);
    if (await success.isVisible()) return success;
    if (Date.now() > deadline) throw new Error(`no "Export Successful" dialog after ${timeout} ms`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

/** From the preview: exports the shown file as XLSX with the default options, confirms the
 * success dialog and returns the path of the one file written into the desktop's export folder. */
export async function saveAsXlsx(s, desktop) {
  await toExport(s);
  await s.page.locator('[data-format="xlsx"]').click();
  const success = await exportSucceeded(s, () => s.page.getByRole('button', { name: 'Save' }).click());
  await success.getByRole('button', { name: 'OK' }).click();
  const folder = join(desktop, 'Quorvix_vtrl_Exports');
  const [written] = readdirSync(folder);
  return join(folder, written);
}

export async function toExport(s) {
  await next(s);
  await s.page.getByTestId('export-screen').waitFor();
}

/** Texts of the grid's drawn rows below the letter row: [row number, ...cells] (stand-ins for undrawn rows and columns left out). */
export function gridRows(s) {
  return s.page.$$eval('[data-testid=grid] tbody tr:not([data-tail]):not([data-spacer])', (trs) =>
    trs.map((tr) => Array.from(tr.children).filter((td) => !td.hasAttribute('data-spacer')).map((td) => td.textContent)),
  );
}
