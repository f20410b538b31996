import { describe, expect, it } from 'vitest';
import type { FileStore, ImportedFile, SharedData } from '../types';
import { initialSharedData } from '../types';
import { applyFileDone } from './fileDone';
import { sharedDataForPath, writeBackSnapshot } from './fileSelect';
import { backMove, nextLabel, nextMove, shownScreen } from './navigation';

function entry(path: string, status: ImportedFile['status'] = 'Converting'): ImportedFile {
  const name = path.split('/').pop()!;
  return { id: path, name, path, size: status === 'Ready' ? 'Loaded' : 'Loading...', status };
}

function storeOf(...paths: string[]): FileStore {
  const store: FileStore = new Map();
  for (const p of paths) {
    store.set(p, {
      fileName: p.split('/').pop()!,
      sheets: [{ name: `first of ${p}`, columns: ['h'], data: [['v']], styles: [] }],
    });
  }
  return store;
}

describe('file-done', () => {
  it('marks the file ready, logs it and makes the first finished file the shown data', () => {
    const store = storeOf('/d/a.csv');
    const result = applyFileDone([entry('/d/a.csv'), entry('/d/b.csv')], store, '/d/a.csv', true, initialSharedData())!;
    expect(result.queue.map((f) => [f.status, f.size])).toEqual([['Ready', 'Loaded'], ['Converting', 'Loading...']]);
    expect([result.logAction, result.logDetails]).toEqual(['Import Completed', 'File: a.csv successfully loaded.']);
    expect(result.shared!.filePath).toBe('/d/a.csv');
    expect(result.shared!.sheets).toBe(store.get('/d/a.csv')!.sheets);
    expect(result.shared!.cellStyles.length).toBe(51);
  });

  it('a later file does not replace the shown one', () => {
    const store = storeOf('/d/a.csv', '/d/b.csv');
    const shown = applyFileDone([entry('/d/a.csv'), entry('/d/b.csv')], store, '/d/a.csv', true, initialSharedData())!;
    const second = applyFileDone(shown.queue, store, '/d/b.csv', true, shown.shared!)!;
    expect(second.queue.every((f) => f.status === 'Ready')).toBe(true);
    expect(second.shared).toBeNull();
  });

  it('on another screen the file becomes ready but not the shown data; the next one on File Import does', () => {
    const store = storeOf('/d/a.csv', '/d/b.csv');
    const away = applyFileDone([entry('/d/a.csv'), entry('/d/b.csv')], store, '/d/a.csv', false, initialSharedData())!;
    expect(away.queue[0].status).toBe('Ready');
    expect(away.shared).toBeNull();
    const back = applyFileDone(away.queue, store, '/d/b.csv', true, initialSharedData())!;
    expect(back.shared!.filePath).toBe('/d/b.csv');
  });

  it('ignores a path the store does not know and leaves a failed entry failed', () => {
    expect(applyFileDone([entry('/d/a.csv')], storeOf('/d/a.csv'), '/e/a.csv', true, initialSharedData())).toBeNull();
    const failed = applyFileDone([entry('/d/a.csv', 'Error')], storeOf('/d/a.csv'), '/d/a.csv', true, initialSharedData())!;
    expect(failed.queue[0].status).toBe('Error');
  });

  it('a file without sheets is marked ready but shows nothing', () => {
    const store: FileStore = new Map([['/d/a.xlsx', { fileName: 'a.xlsx', sheets: [] }]]);
    const result = applyFileDone([entry('/d/a.xlsx')], store, '/d/a.xlsx', true, initialSharedData())!;
    expect(result.queue[0].status).toBe('Ready');
    expect(result.shared).toBeNull();
  });
});

describe('file selection', () => {
  const queue = [entry('/x/r.csv', 'Ready'), entry('/y/r.csv', 'Ready')];

  it('files of the same name from different folders are told apart by path', () => {
    const store = storeOf('/x/r.csv', '/y/r.csv');
    expect(sharedDataForPath(queue, store, '/y/r.csv')!.sheets).toBe(store.get('/y/r.csv')!.sheets);
    expect(sharedDataForPath(queue, store, '/x/r.csv')!.columns).toEqual(['h']);
    expect(sharedDataForPath(queue, store, '/z/r.csv')).toBeNull();
    // A choice given as a bare name takes the first entry of that name.
    expect(sharedDataForPath(queue, store, 'r.csv')!.filePath).toBe('/x/r.csv');
  });

  it('writes the grid back into the shown file only', () => {
    const store = storeOf('/x/r.csv', '/y/r.csv');
    const shown = sharedDataForPath(queue, store, '/y/r.csv')!;
    const snapshot = { columns: ['H'], tableData: [['edited']], cellStyles: [[{ color: '#000000' }]], activeSheet: 'first of /y/r.csv' };
    expect(writeBackSnapshot(queue, store, shown, snapshot)).toBe(true);
    expect(store.get('/y/r.csv')!.sheets[0]).toEqual({ name: 'first of /y/r.csv', columns: ['H'], data: [['edited']], styles: [[{ color: '#000000' }]] });
    expect(store.get('/x/r.csv')!.sheets[0].data).toEqual([['v']]);
    expect(writeBackSnapshot(queue, store, shown, { ...snapshot, activeSheet: 'missing' })).toBe(false);
    expect(writeBackSnapshot(queue, store, initialSharedData() as SharedData, snapshot)).toBe(false);
  });
});

describe('screen moves', () => {
  it.each([
    ['import', null, { to: 'preview', details: 'Moved to Data Preview screen' }, 'Next'],
    ['preview', { to: 'import', details: 'Moved back to File Import screen' }, { to: 'export', details: 'Moved to Export Settings screen' }, 'Next'],
    ['export', { to: 'preview', details: 'Moved back to Data Preview screen' }, null, 'Save'],
  ] as const)('%s', (screen, back, next, label) => {
    expect(backMove(screen)).toEqual(back);
    expect(nextMove(screen)).toEqual(next);
    expect(nextLabel(screen)).toBe(label);
  });

  it('an unknown screen shows File Import', () => {
    expect(shownScreen('settings')).toBe('import');
    expect(shownScreen('export')).toBe('export');
  });
});
