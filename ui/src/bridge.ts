// The page's only way to the native side.
//
// Calls: window.webkit.messageHandlers.qv.postMessage(JSON.stringify({ id, cmd, args })),
// `cmd` a program command ("read_excel", ...) or a shell operation "plugin:<plugin>|<command>".
// The command's name comes before its arguments, so that the native side knows, as it reads
// them, which command they are for. An argument given as a Uint8Array is an array of bytes:
// written as a JSON array of numbers, or, where the native side says it takes them
// (window.__qvBinaryArguments), posted ahead of the call in pieces
// { bytesFor: id, key, piece } (each piece a text of up to 1 MiB characters, each character
// one byte, U+0000 to U+00FF), the call's text then going without them: the native side
// holds a posted text several times over, and as JSON a byte takes four characters.
// The native side answers each call once by evaluating window.__qv.reply(id, ok, value)
// (ok true: value is the JSON result; ok false: value is the message text) and pushes events
// with window.__qv.eventText(name, payloadJsonText) (or window.__qv.event(name, payload) with
// the payload already a value); every page gets every event and this module hands it to the
// listeners registered for that name. A payload given as JSON text keeps every digit of an
// integer beyond the doubles' exact range (2^53): it arrives as a bigint.
//
// Window events: "qv://close-requested" (payload null) and "qv://drag-drop" (DragDropPayload).
// The window's title-bar drag area is marked with the attribute `data-qv-drag-region`
// (value "true": only presses on the marked element itself count); the shell's own script
// turns presses there into window moves and double presses into maximise toggles.
//
// Argument shapes of the shell operations (for stand-ins of the native side in tests):
//   plugin:event|listen            { event }                     -> listener id (number)
//   plugin:event|unlisten          { event, eventId }            -> null
//   plugin:dialog|open             { options: {...} }            -> string | string[] | null
//   plugin:dialog|save             { options: {...} }            -> string | null
//   plugin:dialog|message          { message, title?, kind? }    -> null
//   plugin:fs|write_text_file      { path, contents }            -> null
//   plugin:path|resolve_directory  { directory: "Desktop" }      -> string
//   plugin:path|join               { paths: string[] }           -> string
//   plugin:opener|open_url         { url }                       -> null
//   plugin:opener|reveal_item_in_dir { path }                    -> null
//   plugin:window|minimize, toggle_maximize, destroy, start_dragging,
//   internal_toggle_maximize       { label }                     -> null

export type Event<T> = { event: string; payload: T };

export type DragDropPayload = {
  type: 'enter' | 'over' | 'drop' | 'leave';
  paths: string[];
  position: { x: number; y: number };
};

type Pending = { resolve: (value: unknown) => void; reject: (message: string) => void };
type Handler = (e: Event<unknown>) => void;
type Listener = { id: number; handler: Handler };

type NativeSide = {
  reply(id: number, ok: boolean, value: unknown): void;
  event(name: string, payload: unknown): void;
  eventText(name: string, payloadJson: string): void;
};

/** A piece of an argument given as bytes, posted ahead of its call. */
type BytesPiece = { bytesFor: number; key: string; piece: string };

type QvGlobal = typeof globalThis & {
  __qv?: NativeSide;
  __qvWindowLabel?: string;
  __qvBinaryArguments?: boolean;
  webkit?: { messageHandlers?: { qv?: { postMessage(message: string | BytesPiece): void } } };
};

const host = globalThis as QvGlobal;

let nextCallId = 1;
const pending = new Map<number, Pending>();
const listeners = new Map<string, Listener[]>();

function messageText(value: unknown): string {
  if (typeof value === 'string') return value;
  if (value instanceof Error) return value.message;
  try {
    return JSON.stringify(value);
  } catch {
    return String(value);
  }
}

/** The integer literal's own digits as a bigint where a double would round it; any other value as parsed. */
export function exactInteger(value: unknown, source: string | undefined): unknown {
  if (typeof value !== 'number' || Number.isSafeInteger(value) || source === undefined) return value;
  return /^-?\d+$/.test(source) ? BigInt(source) : value;
}

// Integers of 16 digits or more may lie past 2^53; without one the plain parse is exact.
const LONG_DIGIT_RUN = /\d{16}/;

/** Parses a JSON payload, keeping integers past 2^53 whole (as bigints). */
export function parsePayload(text: string): unknown {
  if (!LONG_DIGIT_RUN.test(text)) return JSON.parse(text);
  // The reviver's third argument gives each primitive's source text.
  return JSON.parse(text, function (_key: string, value: unknown, context?: { source?: string }) {
    return exactInteger(value, context?.source);
  } as (key: string, value: unknown) => unknown);
}

const rawJson = (JSON as unknown as { rawJSON?(text: string): unknown }).rawJSON;

/** JSON text of a value: a bigint is written as its digits (a JSON number where the engine can write one). */
export function jsonText(value: unknown): string {
  return JSON.stringify(value, (_key, v: unknown) =>
    typeof v === 'bigint' ? (rawJson ? rawJson(v.toString()) : v.toString()) : v,
  );
}

host.__qv = {
  reply(id: number, ok: boolean, value: unknown): void {
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    if (ok) call.resolve(value === undefined ? null : value);
    else call.reject(messageText(value));
  },
  event(name: string, payload: unknown): void {
    const registered = listeners.get(name);
    if (!registered) return;
    // A handler may unlisten (or listen) while this event is being delivered.
    for (const listener of [...registered]) {
      try {
        listener.handler({ event: name, payload });
      } catch (error) {
        console.error(`listener of ${name} failed:`, error);
      }
    }
  },
  eventText(name: string, payloadJson: string): void {
    let payload: unknown;
    try {
      payload = parsePayload(payloadJson);
    } catch (error) {
      console.error(`payload of ${name} is not JSON:`, error);
      return;
    }
    // Through the current event(), so that a page script wrapping it sees this event too.
    host.__qv!.event(name, payload);
  },
};

/** The arguments given as bytes, apart from the others. */
function splitBytes(args: Record<string, unknown>): { rest: Record<string, unknown>; bytes: Record<string, Uint8Array> } {
  const rest: Record<string, unknown> = {};
  const bytes: Record<string, Uint8Array> = {};
  for (const [key, value] of Object.entries(args)) {
    if (value instanceof Uint8Array) bytes[key] = value;
    else rest[key] = value;
  }
  return { rest, bytes };
}

/** The JSON text of an arguments object with `bytes` added to it as arrays of numbers. */
function argsWithBytesText(rest: Record<string, unknown>, bytes: Record<string, Uint8Array>): string {
  const restText = jsonText(rest);
  const byteTexts = Object.entries(bytes).map(([key, value]) => `${JSON.stringify(key)}:[${value.join(',')}]`);
  const inner = restText.slice(1, -1);
  return `{${[inner, ...byteTexts].filter((part) => part !== '').join(',')}}`;
}

/** Calls a program command or shell operation; rejects with the plain message text. */
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const { rest, bytes } = splitBytes(args);
  if (Object.keys(bytes).length === 0) return post<T>((id) => jsonText({ id, cmd, args }));
  if (!host.__qvBinaryArguments) return invokeJson<T>(cmd, argsWithBytesText(rest, bytes));
  return post<T>((id) => {
    for (const [key, value] of Object.entries(bytes)) postBytes(id, key, value);
    return jsonText({ id, cmd, args: rest });
  });
}

const BYTES_PIECE = 1 << 20;

/** Posts `bytes` in pieces ahead of call `id`, as its argument `key`; see the top. */
function postBytes(id: number, key: string, bytes: Uint8Array): void {
  const channel = host.webkit!.messageHandlers!.qv!;
  // At least one piece, so that an empty array is handed over too.
  for (let start = 0; start === 0 || start < bytes.length; start += BYTES_PIECE) {
    const piece = bytes.subarray(start, start + BYTES_PIECE);
    const characters: string[] = [];
    for (let at = 0; at < piece.length; at += 8192) {
      characters.push(String.fromCharCode(...piece.subarray(at, at + 8192)));
    }
    channel.postMessage({ bytesFor: id, key, piece: characters.join('') });
  }
}

/** Calls a command whose arguments object is given as its JSON text (as jsonText writes values). */
export function invokeJson<T = unknown>(cmd: string, argsJson: string): Promise<T> {
  return post<T>((id) => `{"id":${id},"cmd":${JSON.stringify(cmd)},"args":${argsJson}}`);
}

function post<T>(message: (id: number) => string): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const channel = host.webkit?.messageHandlers?.qv;
    if (!channel) {
      reject('The native side is not available');
      return;
    }
    const id = nextCallId++;
    pending.set(id, { resolve: resolve as (value: unknown) => void, reject });
    try {
      channel.postMessage(message(id));
    } catch (error) {
      pending.delete(id);
      reject(messageText(error));
    }
  });
}

/** Registers a listener of a named event; resolves to the function that removes it. */
export async function listen<T>(event: string, handler: (e: Event<T>) => void): Promise<() => void> {
  const id = await invoke<number>('plugin:event|listen', { event });
  const entry: Listener = { id, handler: handler as Handler };
  const registered = listeners.get(event) ?? [];
  registered.push(entry);
  listeners.set(event, registered);
  let removed = false;
  return () => {
    if (removed) return;
    removed = true;
    const current = listeners.get(event);
    if (current) {
      const rest = current.filter((l) => l !== entry);
      if (rest.length) listeners.set(event, rest);
      else listeners.delete(event);
    }
    invoke('plugin:event|unlisten', { event, eventId: id }).catch(() => {});
  };
}

function windowLabel(): string {
  return host.__qvWindowLabel ?? 'main';
}

function windowCall(command: string): Promise<void> {
  return invoke<void>(`plugin:window|${command}`, { label: windowLabel() }).then(() => undefined);
}

type CloseHandler = (e: { preventDefault(): void }) => void | Promise<void>;

// All close handlers share one native listener, so that one close request runs every
// handler once and the window is destroyed only when none of them prevented it.
const closeHandlers = new Set<{ handler: CloseHandler }>();
let closeListener: Promise<() => void> | null = null;

async function onCloseRequest(): Promise<void> {
  let prevented = false;
  const request = { preventDefault: () => { prevented = true; } };
  for (const entry of [...closeHandlers]) {
    try {
      await entry.handler(request);
    } catch (error) {
      console.error('close-request handler failed:', error);
    }
  }
  if (!prevented) await windowCall('destroy').catch(() => {});
}

async function addCloseHandler(handler: CloseHandler): Promise<() => void> {
  const entry = { handler };
  closeHandlers.add(entry);
  if (!closeListener) closeListener = listen<null>('qv://close-requested', () => void onCloseRequest());
  let unlistenNative: () => void;
  try {
    unlistenNative = await closeListener;
  } catch (error) {
    closeHandlers.delete(entry);
    closeListener = null;
    throw error;
  }
  return () => {
    if (!closeHandlers.delete(entry) || closeHandlers.size > 0) return;
    closeListener = null;
    unlistenNative();
  };
}

export const appWindow = {
  get label(): string {
    return windowLabel();
  },
  minimize: () => windowCall('minimize'),
  toggleMaximize: () => windowCall('toggle_maximize'),
  destroy: () => windowCall('destroy'),
  // The window stays when a handler calls preventDefault() before it returns (or before its
  // promise settles); otherwise it is destroyed once every handler has run.
  onCloseRequested(handler: CloseHandler): Promise<() => void> {
    return addCloseHandler(handler);
  },
  onDragDropEvent(handler: (e: Event<DragDropPayload>) => void): Promise<() => void> {
    return listen<DragDropPayload>('qv://drag-drop', handler);
  },
};

type DialogFilter = { name: string; extensions: string[] };

export const dialog = {
  open(options: {
    multiple?: boolean;
    directory?: boolean;
    title?: string;
    defaultPath?: string;
    filters?: DialogFilter[];
  }): Promise<string | string[] | null> {
    return invoke<string | string[] | null>('plugin:dialog|open', { options });
  },
  save(options: { title?: string; defaultPath?: string; filters?: DialogFilter[] }): Promise<string | null> {
    return invoke<string | null>('plugin:dialog|save', { options });
  },
  message(text: string, options: { title?: string; kind?: 'info' | 'warning' | 'error' } = {}): Promise<void> {
    return invoke('plugin:dialog|message', { message: text, title: options.title, kind: options.kind }).then(
      () => undefined,
    );
  },
};

export interface FileInfo {
  isFile: boolean;
  isDirectory: boolean;
  size: number;
}

export const fs = {
  writeTextFile(path: string, contents: string): Promise<void> {
    return invoke('plugin:fs|write_text_file', { path, contents }).then(() => undefined);
  },
  stat(path: string): Promise<FileInfo> {
    return invoke<FileInfo>('plugin:fs|stat', { path });
  },
};

export const path = {
  desktopDir(): Promise<string> {
    return invoke<string>('plugin:path|resolve_directory', { directory: 'Desktop' });
  },
  join(...parts: string[]): Promise<string> {
    return invoke<string>('plugin:path|join', { paths: parts });
  },
};

export const opener = {
  openUrl(url: string): Promise<void> {
    return invoke('plugin:opener|open_url', { url }).then(() => undefined);
  },
  revealItemInDir(path: string): Promise<void> {
    return invoke('plugin:opener|reveal_item_in_dir', { path }).then(() => undefined);
  },
};
