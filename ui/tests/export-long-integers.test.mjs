// Integers past 2^53 (order numbers, IDs of up to 19 digits) from a CSV through the page: the
// grid shows every digit, and the page's CSV, JSON, SQL, Parquet and XLSX exports carry the same
// values as the batch export of the same file, each read back by an independent reader.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { after, before, describe, it } from 'node:test';
import { freshDir, SYSTEM_PYTHON, writeCsv } from './fixtures.mjs';
import { paths, startSession } from './harness.mjs';
import { exportSucceeded, gridRows, importFiles, toExport, toPreview } from './preview-steps.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const COLUMNAR_CELLS = resolve(here, '..', '..', 'tests', 'columnar', 'read_columnar_cells.mjs');

// 2^53 + 1, the ends of the 64-bit range, a 19-digit order number, leading zeros ("007" is 7),
// and a 20-digit integer, which the readers type as a float.
const ROWS = [
  ['Id', 'Order', 'Note'],
  ['9007199254740993', '-9007199254740993', 'a'],
  ['1234567890123456789', '007', 'b'],
  ['9223372036854775807', '-9223372036854775808', 'c'],
  ['12345678901234567890', '4611686018427387905', 'd'],
];
const SHOWN = [
  ['9007199254740993', '-9007199254740993', 'a'],
  ['1234567890123456789', '7', 'b'],
  ['9223372036854775807', '-9223372036854775808', 'c'],
  ['12345678901234567000', '4611686018427387905', 'd'],
];
const FORMATS = ['csv', 'json', 'sql', 'parquet', 'xlsx'];
const OPTIONS = { skipDuplicates: false, skipEmptyRows: true, skipEmptyColumns: false, includeHeader: true, freezeHeader: false, autoSizeColumns: true };

/** Runs export_batch_data once per format on the command host; resolves when every call is answered. */
function batchExport(source, outputFor) {
  const host = spawn(paths.host, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const answers = new Map();
  createInterface({ input: host.stdout }).on('line', (line) => {
    const msg = JSON.parse(line);
    if (msg.id !== undefined) answers.set(msg.id, msg);
  });
  FORMATS.forEach((format, i) => {
    const args = { sourcePaths: [source], destinationPath: outputFor(format), format, columns: [], options: OPTIONS, totalRows: ROWS.length };
    host.stdin.write(JSON.stringify({ id: i + 1, cmd: 'export_batch_data', args }) + '\n');
  });
  host.stdin.end();
  return new Promise((done) => host.on('exit', () => done(answers)));
}

// Every cell as its decimal text read exactly: Python's csv, json (integers of any size), sqlite3
// (64-bit integers) and openpyxl. A number whose value is integral is written without a fraction.
const PY_READERS = `
import csv, decimal, io, json, sqlite3, sys
import openpyxl
kind, path = sys.argv[1], sys.argv[2]
def text(v):
    if isinstance(v, float):
        d = decimal.Decimal(v)
        return str(int(d)) if d == d.to_integral_value() else repr(v)
    return str(v)
if kind == "csv":
    rows = list(csv.reader(open(path, newline="", encoding="utf-8")))
elif kind == "json":
    data = json.load(open(path, encoding="utf-8"), parse_float=float)
    rows = [[text(v) for v in (r.values() if isinstance(r, dict) else r)] for r in data]
elif kind == "sql":
    db = sqlite3.connect(":memory:")
    script = open(path, encoding="utf-8").read()
    table = script.split("INSERT INTO ", 1)[1].split(" ", 1)[0]
    db.execute("CREATE TABLE %s (a, b, c)" % table)
    db.executescript(script)
    rows = [[text(v) for v in r] for r in db.execute("SELECT * FROM %s" % table)]
else:
    ws = openpyxl.load_workbook(io.BytesIO(open(path, "rb").read())).worksheets[0]
    rows = [[text(v) for v in r] for r in ws.iter_rows(values_only=True)]
print(json.dumps(rows))
`;

function readRows(format, file) {
  if (format === 'parquet') {
    const asked = [];
    for (let r = 0; r < ROWS.length; r++) for (let c = 0; c < 3; c++) asked.push(`col${c}:${r}`);
    const out = JSON.parse(execFileSync(process.execPath, [COLUMNAR_CELLS, 'parquet', file, ...asked], { encoding: 'utf8' }));
    const texts = out.cells.map((v) => String(v).replace(/n$/, ''));
    return Array.from({ length: ROWS.length }, (_, r) => texts.slice(r * 3, r * 3 + 3));
  }
  return JSON.parse(execFileSync(SYSTEM_PYTHON, ['-c', PY_READERS, format, file], { encoding: 'utf8' }));
}

describe('integers past 2^53 through the page', () => {
  let s;
  let dir;
  let desktop;
  let source;
  before(async () => {
    dir = freshDir('qv-long-int-');
    source = writeCsv(join(dir, 'orders.csv'), ROWS);
    desktop = freshDir('qv-long-int-desktop-');
    s = await startSession({ viewport: { width: 1100, height: 700 }, desktopDir: desktop });
    await importFiles(s, [source]);
    await toPreview(s);
  });
  after(() => s?.close());

  it('shows every digit in the grid', async () => {
    const rows = (await gridRows(s)).slice(1).map((r) => r.slice(1));
    assert.deepEqual(rows, SHOWN);
    await s.screenshot('long-integers-grid');
  });

  it('exports them to CSV, JSON, SQL, Parquet and XLSX with the batch\'s values', async () => {
    await toExport(s);
    const folder = join(desktop, 'Quorvix_vtrl_Exports');
    for (const format of FORMATS) {
      await s.page.locator(`[data-format="${format}"]`).click();
      const success = await exportSucceeded(s, () => s.page.getByRole('button', { name: 'Save' }).click());
      await success.getByRole('button', { name: 'OK' }).click();
    }
    const answers = await batchExport(source, (format) => join(dir, `batch.${format}`));
    for (const [id, answer] of answers) assert.equal(answer.ok, true, `batch ${FORMATS[id - 1]}: ${answer.error}`);

    // Cells as values: an integer of up to 19 digits by its digits, any other number as the
    // double it names (the 20-digit float is written 12345678901234567000 by the page and
    // 1.2345678901234567e+19 by the batch), a text as it is.
    const value = (text) => (/^-?\d{1,19}$/.test(text) ? BigInt(text).toString() : /^-?[\d.]+(e[-+]?\d+)?$/i.test(text) ? `double ${Number(text)}` : text);
    const cells = (rows) => rows.flat().map(value);
    const exact = cells([ROWS[0], ...SHOWN]);
    for (const format of FORMATS) {
      const page = cells(readRows(format, join(folder, `orders_export.${format}`)));
      const batch = cells(readRows(format, join(dir, `batch.${format}`)));
      assert.deepEqual(page, batch, `${format}: the page's values are the batch's`);
      // XLSX holds its numbers as doubles, which cannot hold these integers.
      if (format !== 'xlsx') assert.deepEqual(page, exact, `${format}: every digit`);
    }
  });
});
