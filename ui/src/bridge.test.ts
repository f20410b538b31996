import { beforeEach, describe, expect, it } from 'vitest';
import { appWindow, dialog, exactInteger, invoke, listen, path } from './bridge';
import { qv, standInForNative, type SentCall as Sent, type StandInAnswer } from './testing/nativeStandIn';

// The native side answers each call from a script.
let answer: (call: Sent) => StandInAnswer;
let nextListenerId = 100;
const sent = standInForNative((call) => answer(call));

function defaultAnswer(call: Sent): { ok: boolean; value: unknown } {
  if (call.cmd === 'plugin:event|listen') return { ok: true, value: nextListenerId++ };
  return { ok: true, value: null };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => {
  sent.length = 0;
  answer = defaultAnswer;
});

describe('invoke', () => {
  it('sends id, command and arguments and resolves with the value', async () => {
    answer = () => ({ ok: true, value: ['a.xlsx'] });
    await expect(invoke('scan_directory', { path: '/d' })).resolves.toEqual(['a.xlsx']);
    expect(sent[0]).toMatchObject({ cmd: 'scan_directory', args: { path: '/d' } });
    expect(typeof sent[0].id).toBe('number');
  });

  it('rejects with the plain message text', async () => {
    answer = () => ({ ok: false, value: 'Command nope not found' });
    await expect(invoke('nope')).rejects.toBe('Command nope not found');
  });

  it('matches replies to calls by id, whatever their order', async () => {
    answer = () => null;
    const first = invoke('a');
    const second = invoke('b');
    qv().reply(sent[1].id, true, 'second');
    qv().reply(sent[0].id, true, 'first');
    await expect(first).resolves.toBe('first');
    await expect(second).resolves.toBe('second');
  });
});

describe('bytes given as a Uint8Array', () => {
  const bytes = new Uint8Array([37, 80, 0, 255]);

  it('go as a JSON array of numbers, after the command name', async () => {
    const texts: string[] = [];
    const channel = (globalThis as unknown as { webkit: { messageHandlers: { qv: { postMessage(m: unknown): void } } } })
      .webkit.messageHandlers.qv;
    const standIn = channel.postMessage;
    channel.postMessage = (message: unknown) => {
      texts.push(message as string);
      standIn(message);
    };
    try {
      await invoke('save_pdf_file', { path: '/o.pdf', data: bytes });
      await invoke('save_pdf_file', { data: new Uint8Array(0) });
    } finally {
      channel.postMessage = standIn;
    }
    expect(sent.map((c) => c.args)).toEqual([{ path: '/o.pdf', data: [37, 80, 0, 255] }, { data: [] }]);
    expect(texts[0].indexOf('"cmd"')).toBeLessThan(texts[0].indexOf('"args"'));
  });

  it('go in pieces ahead of the call where the native side takes them', async () => {
    const host = globalThis as unknown as {
      __qvBinaryArguments?: boolean;
      webkit: { messageHandlers: { qv: { postMessage(m: unknown): void } } };
    };
    const channel = host.webkit.messageHandlers.qv;
    const standIn = channel.postMessage;
    const posted: unknown[] = [];
    host.__qvBinaryArguments = true;
    channel.postMessage = (message: unknown) => {
      posted.push(message);
      if (typeof message === 'string') standIn(message);
    };
    const large = Uint8Array.from({ length: (1 << 20) + 3 }, (_, i) => (i * 7) % 256);
    try {
      await invoke('save_pdf_file', { path: '/o.pdf', data: large });
      await invoke('save_pdf_file', { path: '/e.pdf', data: new Uint8Array(0) });
    } finally {
      channel.postMessage = standIn;
      delete host.__qvBinaryArguments;
    }
    type Piece = { bytesFor: number; key: string; piece: string };
    const [first, second, call, empty, emptyCall] = posted as [Piece, Piece, string, Piece, string];
    expect(posted).toHaveLength(5);
    expect(JSON.parse(call)).toEqual({ id: first.bytesFor, cmd: 'save_pdf_file', args: { path: '/o.pdf' } });
    expect([first.key, second.key, second.bytesFor]).toEqual(['data', 'data', first.bytesFor]);
    const handed = Uint8Array.from(first.piece + second.piece, (c) => c.charCodeAt(0));
    expect(first.piece.length).toBe(1 << 20);
    expect(handed).toEqual(large);
    expect(empty).toEqual({ bytesFor: JSON.parse(emptyCall).id, key: 'data', piece: '' });
  });
});

describe('events', () => {
  it('delivers events to the listeners of that name until they unlisten', async () => {
    const seen: unknown[] = [];
    const unlisten = await listen<{ n: number }>('sheet-meta', (e) => seen.push(e));
    qv().event('sheet-meta', { n: 1 });
    qv().event('file-done', 'other');
    unlisten();
    qv().event('sheet-meta', { n: 2 });
    expect(seen).toEqual([{ event: 'sheet-meta', payload: { n: 1 } }]);
    expect(sent.map((c) => c.cmd)).toEqual(['plugin:event|listen', 'plugin:event|unlisten']);
    expect(sent[1].args).toMatchObject({ event: 'sheet-meta' });
    expect(typeof sent[1].args.eventId).toBe('number');
  });

  it('delivers a payload given as JSON text through the current event handler', async () => {
    const seen: unknown[] = [];
    const unlisten = await listen('sheet-chunk', (e) => seen.push(e.payload));
    const original = qv().event;
    const wrapped: string[] = [];
    qv().event = (name: string, payload: unknown) => { wrapped.push(name); original(name, payload); };
    try {
      qv().eventText('sheet-chunk', '{"data":[[1,"a",null]]}');
      qv().eventText('sheet-chunk', '{not json');
    } finally {
      qv().event = original;
      unlisten();
    }
    expect(seen).toEqual([{ data: [[1, 'a', null]] }]);
    expect(wrapped).toEqual(['sheet-chunk']);
  });

  // The engine hands the reviver each number with its source text.
  it.each([
    { value: 9007199254740992, source: '9007199254740993', kept: 9007199254740993n },
    { value: -1234567890123456800, source: '-1234567890123456789', kept: -1234567890123456789n },
    { value: 9007199254740991, source: '9007199254740991', kept: 9007199254740991 },
    { value: 1e20, source: '1e20', kept: 1e20 },
    { value: 12345678901234567000, source: '12345678901234567000.0', kept: 12345678901234567000 },
    { value: 1.5, source: '1.5', kept: 1.5 },
    { value: 'text', source: '"123456789012345678901"', kept: 'text' },
    { value: 12345678901234567000, source: undefined, kept: 12345678901234567000 },
  ])('keeps the integer $source whole only past 2^53', ({ value, source, kept }) => {
    expect(exactInteger(value, source)).toBe(kept);
  });

  it('delivers drag-drop payloads to the window handler', async () => {
    const seen: string[] = [];
    const unlisten = await appWindow.onDragDropEvent((e) => seen.push(`${e.payload.type}:${e.payload.paths.join(',')}`));
    qv().event('qv://drag-drop', { type: 'drop', paths: ['/a.csv', '/b'], position: { x: 1, y: 2 } });
    unlisten();
    expect(seen).toEqual(['drop:/a.csv,/b']);
  });
});

describe('close request', () => {
  it.each([
    { prevent: true, destroyed: false },
    { prevent: false, destroyed: true },
  ])('prevented=$prevent destroys the window: $destroyed', async ({ prevent, destroyed }) => {
    const calls: number[] = [];
    const unlistenA = await appWindow.onCloseRequested((e) => {
      calls.push(1);
      if (prevent) e.preventDefault();
    });
    const unlistenB = await appWindow.onCloseRequested(async () => {
      calls.push(2);
    });
    // Two handlers share one native listener.
    expect(sent.filter((c) => c.cmd === 'plugin:event|listen')).toHaveLength(1);
    qv().event('qv://close-requested', null);
    await settle();
    expect(calls).toEqual([1, 2]);
    const destroy = sent.filter((c) => c.cmd === 'plugin:window|destroy');
    expect(destroy.length).toBe(destroyed ? 1 : 0);
    if (destroyed) expect(destroy[0].args).toEqual({ label: 'main' });
    unlistenA();
    unlistenB();
    expect(sent.filter((c) => c.cmd === 'plugin:event|unlisten')).toHaveLength(1);
  });
});

describe('plugin argument shapes', () => {
  it('sends the shapes the native side reads', async () => {
    await dialog.open({ multiple: true, filters: [{ name: 'Sheets', extensions: ['xlsx'] }] });
    await dialog.message('Saved', { title: 'Done', kind: 'info' });
    answer = (c) => ({ ok: true, value: c.cmd === 'plugin:path|join' ? '/home/u/Desktop/out' : '/home/u/Desktop' });
    await expect(path.desktopDir()).resolves.toBe('/home/u/Desktop');
    await path.join('/home/u/Desktop', 'out');
    expect(sent.map((c) => [c.cmd, c.args])).toEqual([
      ['plugin:dialog|open', { options: { multiple: true, filters: [{ name: 'Sheets', extensions: ['xlsx'] }] } }],
      ['plugin:dialog|message', { message: 'Saved', title: 'Done', kind: 'info' }],
      ['plugin:path|resolve_directory', { directory: 'Desktop' }],
      ['plugin:path|join', { paths: ['/home/u/Desktop', 'out'] }],
    ]);
  });
});
