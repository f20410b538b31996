// Small input files made at test time: CSV text, XLSX workbooks written by
// openpyxl (Debian's Python), a damaged workbook and an old binary .xls header.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const SYSTEM_PYTHON = process.env.QV_SYSTEM_PYTHON || '/usr/bin/python3';

/** A fresh folder under the system's temporary folder. */
export function freshDir(prefix = 'qv-page-') {
  return mkdtempSync(join(tmpdir(), prefix));
}

export function writeCsv(path, rows) {
  writeFileSync(path, rows.map((r) => r.join(',')).join('\n') + '\n', 'utf8');
  return path;
}

/**
 * An XLSX workbook: sheets is a list of { name, rows }, rows[0] the header.
 * The header cells are bold on a yellow fill, so that styles travel to the page.
 */
export function writeXlsx(path, sheets) {
  const script = `
import json, sys
from openpyxl import Workbook
from openpyxl.styles import Font, PatternFill
sheets_wanted = json.loads(sys.argv[2])
wb = Workbook()
wb.remove(wb.active)
for sheet in sheets_wanted:
    ws = wb.create_sheet(sheet["name"])
    for row in sheet["rows"]:
        ws.append(row)
    for cell in ws[1]:
        cell.font = Font(bold=True)
        cell.fill = PatternFill("solid", fgColor="FFFF00")
wb.save(sys.argv[1])
`;
  execFileSync(SYSTEM_PYTHON, ['-c', script, path, JSON.stringify(sheets)]);
  return path;
}

/** Bytes that are no ZIP package at all. */
export function writeBrokenWorkbook(path) {
  writeFileSync(path, 'this is not a workbook\n');
  return path;
}

/** An old binary workbook: the compound-document signature followed by zeros. */
export function writeOldXls(path) {
  const bytes = Buffer.alloc(512);
  Buffer.from([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1]).copy(bytes);
  writeFileSync(path, bytes);
  return path;
}

/** A folder holding a CSV, an XLSX in a sub-folder, a broken workbook, an old .xls and a TXT file. */
export function makeMixedFolder(root) {
  const dir = join(root, 'mixed');
  mkdirSync(join(dir, 'sub'), { recursive: true });
  return {
    dir,
    csv: writeCsv(join(dir, 'people.csv'), [['Name', 'Age'], ['Ada', '36'], ['Lin', '41']]),
    xlsx: writeXlsx(join(dir, 'sub', 'sales.xlsx'), [{ name: 'Sales', rows: [['Region', 'Units'], ['North', 5]] }]),
    broken: writeBrokenWorkbook(join(dir, 'broken.xlsx')),
    xls: writeOldXls(join(dir, 'legacy.xls')),
    txt: writeCsv(join(dir, 'notes.txt'), [['not', 'queued']]),
  };
}
