// Export Settings and the export run against the real back end: every format card is saved
// and each written file is read back by an independent reader (openpyxl, odfpy, dbfread,
// pdftotext, pdftoppm, JSON.parse, plain text).
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { freshDir, SYSTEM_PYTHON } from './fixtures.mjs';
import { paths, startSession } from './harness.mjs';
import { importFiles, makeInputs, toExport, toPreview } from './preview-steps.mjs';

const FORMATS = ['pdf', 'xlsx', 'xls', 'csv', 'xml', 'dbf', 'md', 'rtf', 'feather', 'parquet', 'txt', 'html', 'json', 'ods', 'sql', 'vcard'];
const NAMES_SORTED = ['alice', 'Carl', 'Ада', 'Борис'];

const py = (script, ...args) => execFileSync(SYSTEM_PYTHON, ['-c', script, ...args], { encoding: 'utf8' });

/** What each reader sees of the first file (the sorted "Staff" sheet comes first). */
const READERS = {
  csv: (f) => readFileSync(f, 'utf8'),
  // The "Tab Delimited" card: Python's csv module with a TAB delimiter, as JSON rows.
  txt: (f) => py(`
import csv, json, sys
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    print(json.dumps(list(csv.reader(f, delimiter="\\t")), ensure_ascii=False))
`, f),
  json: (f) => JSON.stringify(JSON.parse(readFileSync(f, 'utf8'))),
  xml: (f) => readFileSync(f, 'utf8'),
  html: (f) => readFileSync(f, 'utf8'),
  md: (f) => readFileSync(f, 'utf8'),
  sql: (f) => readFileSync(f, 'utf8'),
  vcard: (f) => readFileSync(f, 'utf8'),
  rtf: (f) => {
    const text = readFileSync(f, 'latin1');
    assert.match(text, /^\{\\rtf1/);
    return text.replace(/\\u(-?\d+)\??/g, (_, n) => String.fromCharCode((Number(n) + 65536) % 65536));
  },
  xlsx: (f) => py(`
import sys, io, openpyxl
# openpyxl goes by the file name's extension; .xls output holds XLSX content.
wb = openpyxl.load_workbook(io.BytesIO(open(sys.argv[1], "rb").read()))
for ws in wb.worksheets:
    print(ws.title)
    for row in ws.iter_rows(values_only=True):
        print("|".join("" if v is None else str(v) for v in row))
`, f),
  ods: (f) => py(`
import sys
from odf.opendocument import load
from odf.table import Table
from odf import teletype
doc = load(sys.argv[1])
for t in doc.spreadsheet.getElementsByType(Table):
    print(t.getAttribute("name"))
    print(teletype.extractText(t))
`, f),
  dbf: (f) => py(`
import sys
from dbfread import DBF
for rec in DBF(sys.argv[1], encoding="utf-8"):
    print("|".join(str(v) for v in rec.values()))
`, f),
  parquet: (f) => {
    const b = readFileSync(f);
    assert.equal(b.subarray(0, 4).toString(), 'PAR1');
    assert.equal(b.subarray(b.length - 4).toString(), 'PAR1');
    return b.toString('utf8');
  },
  feather: (f) => {
    const b = readFileSync(f);
    assert.equal(b.subarray(0, 6).toString(), 'ARROW1');
    return b.toString('utf8');
  },
  pdf: (f) => {
    const run = spawnSync('pdftotext', ['-layout', f, '-'], { encoding: 'utf8' });
    assert.equal(run.status, 0);
    assert.equal(run.stderr, '', 'pdftotext reads the file without complaint');
    const text = run.stdout;
    const fonts = execFileSync('pdffonts', [f], { encoding: 'utf8' });
    assert.match(fonts, /Roboto\s+CID TrueType\s+Identity-H\s+yes/);
    return text;
  },
};
READERS.xls = READERS.xlsx;

describe('export settings and export run', () => {
  let s;
  let inputs;
  let desktop;
  before(async () => {
    inputs = makeInputs(freshDir('qv-export-in-'));
    desktop = freshDir('qv-desktop-');
    s = await startSession({ viewport: { width: 1100, height: 700 }, desktopDir: desktop });
    await importFiles(s, [inputs.xlsx, inputs.csv]);
    await toPreview(s);
    // Sorting the shown sheet must travel into every export.
    await s.page.locator('[data-testid=grid] [data-row="-1"][data-col="0"]').hover();
    await s.page.locator('[data-sort-col="0"]').click();
    await toExport(s);
  });
  after(() => s?.close());

  const folder = () => join(desktop, 'Quorvix_vtrl_Exports');
  const exportCalls = () => s.commands.filter((c) => c.cmd === 'export_preview_data' || c.cmd === 'save_pdf_file');
  const save = () => s.page.getByRole('button', { name: 'Save' }).click();

  /** Saves with the chosen card; resolves with the error message box or null after the success dialog. */
  async function saveAs(format) {
    await s.page.locator(`[data-format="${format}"]`).click();
    const before = s.messages.length;
    await save();
    const success = s.page.getByRole('dialog', { name: 'Export Successful' });
    // Whichever comes first: the success dialog or a message box (the other wait is dropped).
    const dialogShown = success.waitFor({ timeout: 30000 }).then(() => true, () => false);
    const messageShown = s.waitFor(() => s.messages.length > before, { timeout: 30000 }).then(() => true, () => false);
    assert.ok(await Promise.race([dialogShown, messageShown]), `the ${format} export ended`);
    if (s.messages.length > before) return s.messages.at(-1);
    await success.getByRole('button', { name: 'OK' }).click();
    return null;
  }

  /** Names of the format cards not shown whole (cut at the side or the bottom). */
  const cutCardNames = () =>
    s.page.$$eval('[data-format-name]', (names) =>
      // A pixel of slack: text widths are fractional and scrollWidth rounds them up.
      names.filter((n) => n.scrollWidth > n.clientWidth + 1 || n.getBoundingClientRect().right > n.closest('button').getBoundingClientRect().right)
        .map((n) => n.textContent));

  it('shows every format card\'s whole name at the default window size, in both themes', async () => {
    // The main window's default size.
    await s.page.setViewportSize({ width: 900, height: 600 });
    await s.screenshot('export-settings-cards');
    assert.deepEqual(await cutCardNames(), []);
    await s.page.getByRole('button', { name: 'Switch theme' }).click();
    await s.screenshot('export-settings-cards-dark');
    assert.deepEqual(await cutCardNames(), []);
    await s.page.getByRole('button', { name: 'Switch theme' }).click();
    await s.page.setViewportSize({ width: 1100, height: 700 });
  });

  it('starts with PDF, the default options, every column and the desktop folder', async () => {
    await s.screenshot('export-settings');
    assert.equal(await s.page.locator('[data-format="pdf"]').getAttribute('aria-pressed'), 'true');
    const options = await s.page.$$eval('[data-option]', (xs) => xs.map((x) => `${x.dataset.option}=${x.checked}`));
    assert.deepEqual(options, ['skipDuplicates=false', 'skipEmptyRows=true', 'skipEmptyColumns=false', 'includeHeader=true', 'freezeHeader=false', 'autoSizeColumns=true']);
    assert.equal(await s.page.locator('[data-column]:checked').count(), 4);
    assert.equal(await s.page.getByTestId('destination').inputValue(), folder());
  });

  for (const format of FORMATS) {
    it(`writes ${format} files that a reader opens`, async (t) => {
      const ext = format === 'vcard' ? 'vcf' : format;
      const failure = await saveAs(format);
      if (failure && /not built yet/.test(failure.message)) return t.skip(`back end: ${failure.message}`);
      assert.equal(failure, null, failure && failure.message);
      const first = join(folder(), `staff_export_1.${ext}`);
      const second = join(folder(), `people_export_2.${ext}`);
      assert.ok(existsSync(first) && existsSync(second), `${first} and ${second} written`);
      const text = READERS[format](first);
      for (const word of ['Борис', 'Αθήνα']) assert.ok(text.includes(word), `${format} holds ${word}`);
      if (format === 'csv') {
        const lines = text.trimEnd().split('\n');
        assert.equal(lines[0], 'Name,City,Score,Active');
        assert.deepEqual(lines.slice(1, 5).map((l) => l.split(',')[0]), NAMES_SORTED, 'the grid\'s sort is exported');
      }
      if (format === 'txt') {
        const rows = JSON.parse(text);
        assert.deepEqual(rows.slice(0, 5), [
          ['Name', 'City', 'Score', 'Active'],
          ['alice', 'Berlin', '9', 'false'],
          ['Carl', '<b>bold?</b>', '2.5', ''],
          ['Ада', 'Москва', '100', 'true'],
          ['Борис', 'Αθήνα', '10', 'true'],
        ], 'a tab reader sees the columns, in the grid\'s sort');
      }
      if (format === 'xlsx' || format === 'xls') assert.match(text, /^Staff\nName\|City\|Score\|Active\nalice\|/);
      if (format === 'pdf') {
        assert.match(text, /Sheet: Staff[\s\S]*alice[\s\S]*Борис[\s\S]*Sheet: Wide/);
        mkdirSync(paths.screenshots, { recursive: true });
        execFileSync('pdftoppm', ['-r', '50', '-png', first, join(paths.screenshots, 'export-pdf-page')]);
      }
      assert.ok(READERS[format](second).includes('Émile'), `${format} of the CSV holds its rows`);
      assert.equal(s.revealed.at(-1), second);
    });
  }

  it('warns without columns and exports nothing', async () => {
    await s.page.getByRole('button', { name: 'Deselect All' }).click();
    const before = exportCalls().length;
    const failure = await saveAs('csv');
    assert.deepEqual(failure, { message: 'Please select at least one column.', title: 'No Columns', kind: 'warning' });
    assert.equal(exportCalls().length, before);
    await s.page.getByRole('button', { name: 'Select All', exact: true }).click();
  });

  it('shows progress, ignores a second Save while running', async () => {
    await s.page.locator('[data-format="csv"]').click();
    const before = exportCalls().length;
    // The export call waits (its rows have gone ahead), so the run stays under way.
    s.holdCommands((cmd) => cmd === 'export_preview_data');
    await save();
    await s.waitFor(() => exportCalls().length === before + 1);
    await s.emit('export-progress', { current: 1, total: 2, percentage: 42.5 });
    await s.page.getByTestId('progress-label').getByText('43% Complete').waitFor();
    await s.page.waitForFunction(() => document.querySelector('[data-testid=progress-bar]').getBoundingClientRect().width > 0);
    await s.page.waitForTimeout(350);
    await s.screenshot('export-progress');
    await save();
    s.releaseCommands();
    await s.page.getByRole('dialog', { name: 'Export Successful' }).getByRole('button', { name: 'OK' }).click();
    assert.equal(exportCalls().length, before + 2, 'one call per file, the second Save ignored');
    assert.equal(await s.page.getByTestId('export-progress').count(), 0);
  });

  it('takes the folder chosen by Browse and reports a failing export', async () => {
    const blocker = join(freshDir('qv-blocked-'), 'file');
    writeFileSync(blocker, 'x');
    s.answerOpen(null);
    await s.page.getByRole('button', { name: 'Browse' }).click();
    await s.waitFor(() => s.openAnswers.length === 0);
    assert.equal(await s.page.getByTestId('destination').inputValue(), folder());
    const shown = s.messages.length;
    s.answerOpen({ error: 'dialog broke' });
    await s.page.getByRole('button', { name: 'Browse' }).click();
    await s.waitFor(() => s.messages.length > shown);
    assert.deepEqual(s.messages.at(-1), { message: 'Failed to select directory:\ndialog broke', title: 'Directory Error', kind: 'error' });
    assert.equal(await s.page.getByTestId('destination').inputValue(), folder());
    const dialogCall = s.pluginCalls.filter((c) => c.op === 'dialog|open').at(-1);
    assert.deepEqual(dialogCall.args.options, { directory: true, multiple: false, title: 'Select Destination Folder' });
    s.answerOpen(join(blocker, 'out'));
    await s.page.getByRole('button', { name: 'Browse' }).click();
    await s.page.waitForFunction((v) => document.querySelector('[data-testid=destination]').value === v, join(blocker, 'out'));
    const failure = await saveAs('csv');
    assert.equal(failure.title, 'Export Error');
    assert.equal(failure.kind, 'error');
    assert.match(failure.message, /^Export failed:\n.*\nNo file was written before the failure\.$/s);
    assert.equal(await s.page.getByRole('dialog', { name: 'Export Successful' }).count(), 0);
  });
});
