import { describe, expect, it } from 'vitest';
import type { FileStore, ImportedFile } from '../types';
import { dialogPaths, importPaths, type ImportDeps } from './importPaths';
import { blankStyleGrid, fileNameOf } from './queue';

type Fake = ImportDeps & { calls: string[]; messages: { text: string; title: string; statuses: string[] }[]; current: ImportedFile[]; logs: string[][] };

// A stand-in for the back end: `tree` answers scans, `failing` lists reads that
// fail, `leftOut` the texts of reads that left sheets out, `sizes` the files whose size is known.
function fakeDeps(
  tree: Record<string, string[] | Error>,
  failing: Record<string, string> = {},
  leftOut: Record<string, string> = {},
  sizes: Record<string, number> = {},
): Fake {
  const fake: Fake = {
    calls: [],
    messages: [],
    current: [],
    logs: [],
    async fileSize(path) {
      if (!(path in sizes)) throw new Error('not found');
      return sizes[path];
    },
    addLog(action, details) {
      fake.logs.push([action, details]);
    },
    store: new Map() as FileStore,
    async scan(path) {
      fake.calls.push(`scan ${path}`);
      const answer = tree[path];
      if (answer instanceof Error) throw answer;
      return answer ?? [];
    },
    async read(path) {
      fake.calls.push(`read ${path}`);
      await new Promise((r) => setTimeout(r, 1));
      fake.calls.push(`done ${path}`);
      if (path in failing) throw failing[path];
      return leftOut[path] ?? null;
    },
    async showError(text, title) {
      fake.messages.push({ text, title, statuses: fake.current.map((f) => f.status) });
    },
    queue: () => fake.current,
    updateQueue(update) {
      fake.current = update(fake.current);
    },
  };
  return fake;
}

describe('importPaths', () => {
  it('queues each found file once and reads them one after another', async () => {
    const deps = fakeDeps({ '/in': ['/in/a.csv', '/in/sub/b.xlsx', '/in/a.csv'], '/in/a.csv': ['/in/a.csv'] });
    await importPaths(['/in', '/in/a.csv'], deps);
    expect(deps.current.map((f) => [f.name, f.path, f.size, f.status])).toEqual([
      ['a.csv', '/in/a.csv', 'Loading...', 'Converting'],
      ['b.xlsx', '/in/sub/b.xlsx', 'Loading...', 'Converting'],
    ]);
    expect(deps.calls).toEqual([
      'scan /in', 'scan /in/a.csv',
      'read /in/a.csv', 'done /in/a.csv', 'read /in/sub/b.xlsx', 'done /in/sub/b.xlsx',
    ]);
    expect(deps.store.get('/in/sub/b.xlsx')).toEqual({ fileName: 'b.xlsx', sheets: [] });
    expect(new Set(deps.current.map((f) => f.id)).size).toBe(2);
    expect(deps.messages).toEqual([]);
  });

  it('keeps two files of the same name from different folders apart', async () => {
    const deps = fakeDeps({ '/x': ['/x/r.csv', '/y/r.csv'] });
    await importPaths(['/x'], deps);
    expect(deps.current.map((f) => f.path)).toEqual(['/x/r.csv', '/y/r.csv']);
  });

  it('two runs side by side queue a path only once', async () => {
    const deps = fakeDeps({ '/a': ['/a/1.csv', '/a/2.csv'], '/b': ['/a/2.csv', '/a/1.csv', '/b/3.csv'] });
    await Promise.all([importPaths(['/a'], deps), importPaths(['/b'], deps)]);
    expect(deps.current.map((f) => f.path).sort()).toEqual(['/a/1.csv', '/a/2.csv', '/b/3.csv']);
    expect(deps.calls.filter((c) => c.startsWith('read')).length).toBe(3);
  });

  it('reports a failing scan and still imports the other paths', async () => {
    const deps = fakeDeps({ '/bad': new Error('walk failed'), '/ok': ['/ok/a.csv'] });
    await importPaths(['/bad', '/ok'], deps);
    expect(deps.messages).toEqual([{ text: 'Failed to scan path /bad:\nwalk failed', title: 'Import Error', statuses: [] }]);
    expect(deps.current.map((f) => f.path)).toEqual(['/ok/a.csv']);
  });

  it('tells which sheets were left out and keeps the file, which is ready once loaded', async () => {
    const text = 'Sheet "Q2" was left out: its data in the file is damaged (Zip error: CRC error in xl/worksheets/sheet2.xml)';
    const deps = fakeDeps({ '/d': ['/d/part.xlsx', '/d/good.csv'] }, {}, { '/d/part.xlsx': text });
    await importPaths(['/d'], deps);
    expect(deps.messages).toEqual([
      { text: `Some sheets of /d/part.xlsx could not be read and are not shown:\n${text}`, title: 'Sheets Left Out', statuses: ['Converting'] },
    ]);
    expect(deps.current.map((f) => [f.name, f.status])).toEqual([
      ['part.xlsx', 'Converting'],
      ['good.csv', 'Converting'],
    ]);
  });

  it('marks a file that cannot be read "Error" with its reason and size before its message, logs why, and goes on', async () => {
    const deps = fakeDeps(
      { '/d': ['/d/old.xls', '/d/gone.csv', '/d/good.csv'] },
      { '/d/old.xls': 'Failed to open workbook: not a zip', '/d/gone.csv': 'No such file' },
      {},
      { '/d/old.xls': 2150, '/d/good.csv': 10 },
    );
    await importPaths(['/d'], deps);
    expect(deps.messages).toEqual([
      { text: 'Failed to read file: /d/old.xls\nFailed to open workbook: not a zip', title: 'Import Error', statuses: ['Error'] },
      { text: 'Failed to read file: /d/gone.csv\nNo such file', title: 'Import Error', statuses: ['Error', 'Error'] },
    ]);
    expect(deps.current.map((f) => [f.path, f.status, f.size, f.error])).toEqual([
      ['/d/old.xls', 'Error', '2.1 KB', 'Failed to open workbook: not a zip'],
      ['/d/gone.csv', 'Error', '—', 'No such file'],
      ['/d/good.csv', 'Converting', 'Loading...', undefined],
    ]);
    expect(deps.logs).toEqual([
      ['Import Failed', 'File: old.xls could not be loaded: Failed to open workbook: not a zip'],
      ['Import Failed', 'File: gone.csv could not be loaded: No such file'],
    ]);
  });

  it('adds nothing and says nothing when no file is found', async () => {
    const deps = fakeDeps({ '/empty': [] });
    await importPaths(['/empty', '/missing'], deps);
    expect(deps.current).toEqual([]);
    expect(deps.messages).toEqual([]);
  });

  it('a removed entry queued again gets a fresh store entry and is read again', async () => {
    const deps = fakeDeps({ '/a.csv': ['/a.csv'] });
    await importPaths(['/a.csv'], deps);
    deps.store.get('/a.csv')!.sheets.push({ name: 'Data', columns: ['h'], data: [], styles: [] });
    deps.current = [];
    await importPaths(['/a.csv'], deps);
    expect(deps.store.get('/a.csv')!.sheets).toEqual([]);
    expect(deps.calls.filter((c) => c === 'read /a.csv').length).toBe(2);
  });
});

describe('queue helpers', () => {
  it.each([
    ['/home/u/data/report.xlsx', 'report.xlsx'],
    ['C:\\Users\\u\\sheet.csv', 'sheet.csv'],
    ['mixed\\dir/x.xls', 'x.xls'],
    ['/dir/', 'Untitled'],
    ['', 'Untitled'],
  ])('name of %s is %s', (path, name) => {
    expect(fileNameOf(path)).toBe(name);
  });

  it('blank style grid: data rows + 50, at most 50,000, 20 empty styles per row', () => {
    const grid = blankStyleGrid(10);
    expect(grid.length).toBe(60);
    expect(grid.every((row) => row.length === 20 && row.every((s) => s !== null && Object.keys(s).length === 0))).toBe(true);
    expect(grid[0][0]).not.toBe(grid[1][0]);
    expect(blankStyleGrid(60000).length).toBe(50000);
  }, 30_000);

  it.each([
    [null, null],
    ['/a', ['/a']],
    [['/a', '/b'], ['/a', '/b']],
  ])('dialog answer %j gives %j', (answer, paths) => {
    expect(dialogPaths(answer as string | string[] | null)).toEqual(paths);
  });
});
