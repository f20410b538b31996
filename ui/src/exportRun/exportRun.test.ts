import { describe, expect, it } from 'vitest';
import type { ExportConfig } from '../exportSettings/exportConfig';
import { defaultExportOptions } from '../exportSettings/exportConfig';
import type { ExportSuccessInfo, FileData, GridSnapshot, ImportedFile, SharedData } from '../types';
import { buildFileRecords, solidStyles } from './exportRecords';
import { targetPath } from './outputNames';
import { runExport, type ExportRunContext, type ExportRunServices } from './runExport';

describe('output names', () => {
  it.each([
    ['report.xlsx', 1, 1, 'csv', 'F/report_export.csv'],
    ['report.xlsx', 1, 3, 'csv', 'F/report_export_1.csv'],
    ['report.xlsx', 3, 3, 'csv', 'F/report_export_3.csv'],
    ['archive.tar.gz', 2, 2, 'json', 'F/archive.tar_export_2.json'],
    ['noext', 1, 1, 'md', 'F/noext_export.md'],
    ['a.', 1, 1, 'txt', 'F/a._export.txt'],
    ['contacts.csv', 1, 1, 'vcard', 'F/contacts_export.vcf'],
  ])('%s at %i of %i as %s -> %s', (name, k, n, format, expected) => {
    expect(targetPath('F', name, k, n, format)).toBe(expected);
  });

  it('does not double a trailing separator of the folder', () => {
    expect(targetPath('/', 'x.csv', 1, 1, 'csv')).toBe('/x_export.csv');
  });
});

const file = (path: string, name = path.split('/').pop()!): ImportedFile => ({ id: path, name, path, size: 'Loaded', status: 'Ready' });

function fixture() {
  const first = { name: 'First', columns: ['id', 'n'], data: [[1, 2.5], [null, true]], styles: [[{ fontWeight: 'bold' }], [], [null, { color: '#ff0000' }]] };
  const second = { name: 'Second', columns: [], data: [], styles: [] };
  const shown: FileData = { fileName: 'a.xlsx', sheets: [first, second] };
  const other: FileData = { fileName: 'a.xlsx', sheets: [{ name: 'Only', columns: ['x'], data: [['y']], styles: [] }] };
  const store = new Map([['/one/a.xlsx', shown], ['/two/a.xlsx', other]]);
  const sharedData: SharedData = {
    columns: first.columns, tableData: first.data, cellStyles: first.styles,
    fileName: 'a.xlsx', filePath: '/one/a.xlsx', sheets: shown.sheets,
  };
  return { store, sharedData };
}

describe('export records', () => {
  it('sends every value as text with the header as row 0', () => {
    const { store, sharedData } = fixture();
    const records = buildFileRecords(file('/one/a.xlsx'), sharedData, store, null);
    expect(records.map((r) => [r.name, r.is_active])).toEqual([['First', true], ['Second', false]]);
    expect(records[0].rows).toEqual([['id', 'n'], ['1', '2.5'], ['', 'true']]);
    expect(records[1].rows).toEqual([[]]);
  });

  it('takes the snapshot for the active sheet of the shown file only', () => {
    const { store, sharedData } = fixture();
    const snapshot: GridSnapshot = { columns: ['c'], tableData: [['edited']], cellStyles: [], activeSheet: 'Second' };
    const records = buildFileRecords(file('/one/a.xlsx'), sharedData, store, snapshot);
    expect(records[0]).toMatchObject({ is_active: false, rows: [['id', 'n'], ['1', '2.5'], ['', 'true']] });
    expect(records[1]).toMatchObject({ is_active: true, rows: [['c'], ['edited']], cellStyles: [] });
  });

  it('tells files of the same name apart by their path', () => {
    const { store, sharedData } = fixture();
    const records = buildFileRecords(file('/two/a.xlsx'), sharedData, store, null);
    expect(records).toEqual([
      { name: 'Only', is_active: true, rows: [['x'], ['y']], cellStyles: [], rowsHeldBack: 0, sourceColumns: [0], sourceRows: [0, 1], sorts: null, operations: [] },
    ]);
    expect(buildFileRecords(file('/three/a.xlsx'), sharedData, store, null)).toEqual([]);
  });

  it('tells the back end how to continue a sheet the loader cut', () => {
    const { store, sharedData } = fixture();
    Object.assign(sharedData.sheets[0], { totalRows: 2000, rowsReceived: 500 });
    const snapshot: GridSnapshot = {
      columns: ['New Col 3', 'n', 'id'], tableData: [['', true, null], ['', 2.5, 1]], cellStyles: [], activeSheet: 'First',
      provenance: {
        sourceColumns: [null, 1, 0], sourceRows: [0, 2, 1], sorts: [{ sourceColumn: 1, direction: 'desc', keys: [null, 'true', '2.5'] }],
        operations: [{ kind: 'sort', index: 1, direction: 'desc', keys: [null, '2.5', 'true'] }, { kind: 'insertColumn', index: 0 }],
      },
    };
    const [first, second] = buildFileRecords(file('/one/a.xlsx'), sharedData, store, snapshot);
    expect(first).toMatchObject({
      rowsHeldBack: 1500, sourceColumns: [null, 1, 0], sourceRows: [0, 2, 1], sorts: [{ sourceColumn: 1, direction: 'desc', keys: [null, 'true', '2.5'] }],
      operations: snapshot.provenance!.operations,
    });
    expect(second).toMatchObject({ rowsHeldBack: 0, sourceColumns: [], sourceRows: [0], sorts: null });
    // A provenance that no longer fits the rows is left out rather than sent wrong.
    const drifted = { ...snapshot, provenance: { ...snapshot.provenance!, sourceRows: [0] } };
    expect(buildFileRecords(file('/one/a.xlsx'), sharedData, store, drifted)[0]).toMatchObject({ rowsHeldBack: 1500, sourceColumns: null, sourceRows: null, sorts: null, operations: null });
    const shortKeys = { ...snapshot, provenance: { ...snapshot.provenance!, sorts: [{ sourceColumn: 1, direction: 'asc' as const, keys: [null] }] } };
    expect(buildFileRecords(file('/one/a.xlsx'), sharedData, store, shortKeys)[0]).toMatchObject({ sourceColumns: null, sourceRows: null, sorts: null });
  });

  it('sends style grids without holes', () => {
    const sparse: any[] = [];
    sparse[2] = [undefined, { color: '#fff000' }];
    expect(solidStyles(sparse)).toEqual([[], [], [null, { color: '#fff000' }]]);
    expect(JSON.stringify(solidStyles(sparse))).not.toContain('null,null');
    expect(solidStyles(undefined)).toBeNull();
  });
});

describe('runExport', () => {
  function setup(overrides: Partial<ExportConfig> = {}, queue?: ImportedFile[], fail?: string, answer: unknown = null) {
    const { store, sharedData } = fixture();
    const calls: string[] = [];
    const sent: Record<string, unknown>[] = [];
    const logs: string[] = [];
    let success: ExportSuccessInfo | null = null;
    const config: ExportConfig = { format: 'csv', options: defaultExportOptions(), exportPath: '/out', selectedColumnIndices: [0, 1], allColumns: false, ...overrides };
    const ctx: ExportRunContext = {
      getConfig: () => config,
      setExporting: (on) => calls.push(`exporting ${on}`),
      importedFiles: queue ?? [file('/one/a.xlsx'), file('/loading/b.csv'), file('/two/a.xlsx')],
      sharedData, store, lastSnapshot: null,
      addLog: (action, details) => logs.push(`${action}: ${details}`),
      showSuccess: (info) => { success = info; },
    };
    let release: () => void = () => {};
    const services: ExportRunServices = {
      exportPreviewData: async (args) => {
        sent.push(args);
        if (fail && String(args.destinationPath).includes(fail)) throw 'disk full';
        await new Promise<void>((r) => { release = r; setTimeout(r, 0); });
        return answer;
      },
      exportPdf: async (records, target) => {
        calls.push(`pdf ${target} ${records.length}`);
        return !records.some((r) => r.rows.flat().includes('ᚠᚢᚦ'));
      },
      message: async (text, o) => { calls.push(`message ${o.title} ${o.kind} ${text}`); },
      reveal: async (p) => { calls.push(`reveal ${p}`); },
    };
    return { ctx, services, calls, sent, logs, getSuccess: () => success, release: () => release() };
  }

  it('exports each file with sheets in order, skips files without sheets and reveals the last', async () => {
    const t = setup();
    await runExport(t.ctx, t.services);
    expect(t.sent.map((a) => [a.destinationPath, a.sourcePath, a.format])).toEqual([
      ['/out/a_export_1.csv', '/one/a.xlsx', 'csv'],
      ['/out/a_export_3.csv', '/two/a.xlsx', 'csv'],
    ]);
    expect(t.sent[0].columnsToInclude).toEqual([0, 1]);
    expect(t.sent[0].options).toEqual(defaultExportOptions());
    expect(t.getSuccess()).toEqual({ message: 'Successfully exported 2 file(s)!', path: '/out' });
    expect(t.calls).toEqual(['exporting true', 'reveal /out/a_export_3.csv', 'exporting false']);
    expect(t.logs).toContain('Export Completed: Successfully exported 2 sheet(s) to /out/a_export_1.csv');
  });

  it.each([
    [{ selectedColumnIndices: [0, 1], allColumns: true }, []],
    [{ selectedColumnIndices: [], allColumns: true }, []],
    [{ selectedColumnIndices: [1], allColumns: false }, [1]],
  ])('sends every column while all listed columns are ticked, else the positions: %j', async (config, sent) => {
    const t = setup(config);
    await runExport(t.ctx, t.services);
    expect(t.sent.map((a) => a.columnsToInclude)).toEqual([sent, sent]);
  });

  it.each([
    [null, []],
    [{ notes: ['Sheet "Data": merged A4:A5 undone.'] }, ['a_export.xlsx: Sheet "Data": merged A4:A5 undone.']],
    [{ notes: [7, 'two'] }, ['a_export.xlsx: two']],
    [{ other: 1 }, []],
  ])('tells the user in the summary and the log what the answer %j says about the file', async (answer, told) => {
    const t = setup({ format: 'xlsx' }, [file('/one/a.xlsx')], undefined, answer);
    await runExport(t.ctx, t.services);
    expect(t.getSuccess()).toEqual({ message: ['Successfully exported 1 file(s)!', ...told].join('\n'), path: '/out' });
    expect(t.logs.filter((l) => l.startsWith('Export Warning'))).toEqual(told.map((n) => `Export Warning: ${n}`));
  });

  it('has the Tab Delimited card written with tabs into a .txt file', async () => {
    const t = setup({ format: 'txt' }, [file('/one/a.xlsx')]);
    await runExport(t.ctx, t.services);
    expect(t.sent.map((a) => [a.destinationPath, a.format])).toEqual([['/out/a_export.txt', 'tsv']]);
  });

  it('opens the success dialog counting 0 files when no queued file has sheets, revealing nothing', async () => {
    const t = setup({}, [file('/loading/b.csv')]);
    await runExport(t.ctx, t.services);
    expect(t.getSuccess()).toEqual({ message: 'Successfully exported 0 file(s)!', path: '/out' });
    expect(t.calls).toEqual(['exporting true', 'exporting false']);
  });

  it('writes PDF in the page', async () => {
    const t = setup({ format: 'pdf' }, [file('/one/a.xlsx')]);
    await runExport(t.ctx, t.services);
    expect(t.sent).toEqual([]);
    expect(t.calls).toEqual(['exporting true', 'pdf /out/a_export.pdf 2', 'reveal /out/a_export.pdf', 'exporting false']);
  });

  it('has the back end write the PDF of a file with a sheet the loader cut', async () => {
    const t = setup({ format: 'pdf' }, [file('/one/a.xlsx'), file('/two/a.xlsx')]);
    Object.assign(t.ctx.sharedData.sheets[1], { totalRows: 600, rowsReceived: 500 });
    await runExport(t.ctx, t.services);
    expect(t.sent.map((a) => [a.destinationPath, a.format, a.sourcePath, a.columnsToInclude])).toEqual([['/out/a_export_1.pdf', 'pdf', '/one/a.xlsx', [0, 1]]]);
    expect((t.sent[0].sheets as { rowsHeldBack: number }[]).map((r) => r.rowsHeldBack)).toEqual([0, 100]);
    expect(t.calls).toEqual(['exporting true', 'pdf /out/a_export_2.pdf 1', 'reveal /out/a_export_2.pdf', 'exporting false']);
  });

  it.each([
    ['Hebrew', 'עברית 2024'],
    ['Arabic', 'مرحبا'],
    ['Devanagari', 'हिन्दी'],
    ['Bengali', 'বাংলা'],
    ['Thai', 'ภาษาไทย'],
    ['a right-to-left override', 'abc\u202edef'],
    ['an ideograph beyond 16 bits', '𠮷野家'],
  ])('has the back end write the PDF of a file holding %s, which it shapes, reorders or has the typeface for', async (_, text) => {
    const t = setup({ format: 'pdf' }, [file('/one/a.xlsx'), file('/two/a.xlsx')]);
    t.ctx.sharedData.sheets[1].data = [[text]];
    await runExport(t.ctx, t.services);
    // Every column and every row, as in the page's own PDF, whatever the column choice and options.
    expect(t.sent.map((a) => [a.destinationPath, a.format, a.columnsToInclude])).toEqual([['/out/a_export_1.pdf', 'pdf', []]]);
    expect(t.sent[0].options).toMatchObject({ skipDuplicates: false, skipEmptyRows: false, skipEmptyColumns: false, includeHeader: true });
    expect(t.calls).toEqual(['exporting true', 'pdf /out/a_export_2.pdf 1', 'reveal /out/a_export_2.pdf', 'exporting false']);
  });

  it('has the back end write the PDF of a file with letters the page has no typeface for', async () => {
    const t = setup({ format: 'pdf' }, [file('/one/a.xlsx')]);
    t.ctx.sharedData.sheets[1].data = [['ᚠᚢᚦ']];
    await runExport(t.ctx, t.services);
    expect(t.sent.map((a) => [a.destinationPath, a.format, a.columnsToInclude])).toEqual([['/out/a_export.pdf', 'pdf', []]]);
    expect(t.calls).toEqual(['exporting true', 'pdf /out/a_export.pdf 2', 'reveal /out/a_export.pdf', 'exporting false']);
  });

  it.each([
    [{ exportPath: '' }, undefined, 'message Missing Path warning Please select a destination folder.'],
    [{}, [], 'message Empty Export warning No files to export!'],
    [{ selectedColumnIndices: [] }, undefined, 'message No Columns warning Please select at least one column.'],
  ])('refuses to start: %j', async (config, queue, message) => {
    const t = setup(config, queue as ImportedFile[] | undefined);
    await runExport(t.ctx, t.services);
    expect(t.calls).toEqual([message]);
    expect(t.sent).toEqual([]);
  });

  it.each([
    ['a_export_1', 1, 'No file was written before the failure.'],
    ['a_export_3', 2, 'Written before the failure: a_export_1.csv'],
  ])('stops at the first failure (%s), saying which files were written, instead of success', async (fail, sent, written) => {
    const t = setup({}, undefined, fail);
    await runExport(t.ctx, t.services);
    expect(t.sent).toHaveLength(sent);
    expect(t.getSuccess()).toBeNull();
    expect(t.calls).toEqual(['exporting true', `message Export Error error Export failed:\ndisk full\n${written}`, 'exporting false']);
    expect(t.logs.at(-1)).toBe(`Export Failed: disk full\n${written}`);
  });

  it('ignores a second Save while a run is under way', async () => {
    const t = setup();
    const first = runExport(t.ctx, t.services);
    await runExport(t.ctx, t.services);
    await first;
    expect(t.sent).toHaveLength(2);
  });

  it('does nothing without the Export Settings screen', async () => {
    const t = setup();
    t.ctx.getConfig = () => null;
    await runExport(t.ctx, t.services);
    expect(t.calls).toEqual([]);
  });
});
