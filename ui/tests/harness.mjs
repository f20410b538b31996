// Runs the built page in headless Chromium with the test harness standing in
// for the native side: program commands go to the command test host (the real
// router and workers, JSON lines over stdin/stdout), shell operations are
// answered from a script (dialog answers, recorded message boxes, recorded
// window and opener calls). Every request that is not for the page's own
// origin is blocked.
//
//   const s = await startSession();            // page loaded, listeners registered
//   s.answerOpen(['/tmp/a.csv']);              // next open dialog returns this
//   await s.page.getByRole('button', { name: 'Add File' }).click();
//   await s.waitFor(() => s.messages.length === 1);
//   await s.screenshot('import-queue');
//   await s.close();
//
// Environment: QV_UI_DIST (the built page, default ui/dist), QV_COMMAND_HOST
// (default build/qv-command-host), QV_CHROMIUM (default /usr/bin/chromium),
// QV_SCREENSHOTS (folder for screenshots, default a temporary folder).
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, extname, join, normalize, resolve, sep } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
const repoRoot = resolve(here, '..', '..');

export const ORIGIN = 'http://qv.test';

export const paths = {
  dist: process.env.QV_UI_DIST || join(repoRoot, 'ui', 'dist'),
  host: process.env.QV_COMMAND_HOST || join(repoRoot, 'build', 'qv-command-host'),
  chromium: process.env.QV_CHROMIUM || '/usr/bin/chromium',
  screenshots: process.env.QV_SCREENSHOTS || join(tmpdir(), 'qv-page-screenshots'),
};

const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.json': 'application/json',
  '.ttf': 'font/ttf',
  '.woff2': 'font/woff2',
};

/** Serves a request of the page's origin from the build folder, refusing paths outside it. */
function serveFromDist(dist, url) {
  let rel = decodeURIComponent(new URL(url).pathname);
  if (rel === '/' || rel === '') rel = '/index.html';
  const file = normalize(join(dist, rel));
  if (!file.startsWith(normalize(dist) + sep)) return { status: 403, body: 'outside the page' };
  try {
    if (!statSync(file).isFile()) return { status: 404, body: 'not found' };
    return {
      status: 200,
      contentType: CONTENT_TYPES[extname(file).toLowerCase()] || 'application/octet-stream',
      body: readFileSync(file),
    };
  } catch {
    return { status: 404, body: 'not found' };
  }
}

/** The command test host: one process, requests by id, events and replies in output order. */
class CommandHost {
  constructor(hostPath, onLine) {
    this.process = spawn(hostPath, [], { stdio: ['pipe', 'pipe', 'pipe'] });
    this.stderr = '';
    this.process.stderr.on('data', (d) => { this.stderr += d; });
    this.exited = new Promise((r) => this.process.on('exit', (code, signal) => r({ code, signal })));
    this.process.on('error', (e) => { this.stderr += String(e); });
    this.lines = createInterface({ input: this.process.stdout });
    this.lines.on('line', onLine);
  }

  send(id, cmd, args) {
    this.process.stdin.write(JSON.stringify({ id, cmd, args }) + '\n');
  }

  async stop() {
    if (this.process.exitCode !== null || this.process.signalCode !== null) return;
    this.process.stdin.end();
    const timer = setTimeout(() => this.process.kill('SIGKILL'), 3000);
    await this.exited;
    clearTimeout(timer);
  }
}

/**
 * Starts Chromium with a fresh profile, the command host and the page.
 * options: viewport ({width, height}, default 900 x 600), userAgent, dist, host,
 * desktopDir (answer of the desktop-folder operation), waitForEvents (event
 * names whose listeners must be registered before this resolves; default the
 * loader's and the close request).
 */
export async function startSession(options = {}) {
  const dist = options.dist || paths.dist;
  const hostPath = options.host || paths.host;
  for (const [what, p] of [['built page', join(dist, 'index.html')], ['command host', hostPath]]) {
    try { statSync(p); } catch { throw new Error(`${what} missing: ${p}`); }
  }
  const profile = mkdtempSync(join(tmpdir(), 'qv-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: options.chromium || paths.chromium,
    headless: true,
    args: CHROMIUM_ARGS,
    viewport: options.viewport || { width: 900, height: 600 },
    userAgent: options.userAgent,
    acceptDownloads: false,
  });
  const session = new Session(context, profile, options);
  session.host = new CommandHost(hostPath, (line) => session._fromHost(line));
  try {
    await session._load(dist);
  } catch (e) {
    await session.close();
    throw e;
  }
  return session;
}

class Session {
  constructor(context, profile, options) {
    this.context = context;
    this.profile = profile;
    this.options = options;
    /** Every event the host sent, in order: { event, payload }. */
    this.events = [];
    /** Every program command the page sent: { cmd, args, ok, value }. */
    this.commands = [];
    /** Every shell operation the page asked for: { op, args }. */
    this.pluginCalls = [];
    /** Message boxes shown: { message, title, kind }. */
    this.messages = [];
    this.openedUrls = [];
    this.revealed = [];
    /** Window operations: "minimize", "toggle_maximize", "destroy", ... */
    this.windowOps = [];
    /** Listeners currently registered, by event name. */
    this.listeners = new Map();
    /** Console errors and page errors. */
    this.consoleErrors = [];
    /** Requests that were blocked (not for the page's origin). */
    this.blocked = [];
    this.openAnswers = [];
    this.saveAnswers = [];
    this.desktopDir = options.desktopDir || join(tmpdir(), 'qv-desktop');
    /** Shell operations answered by the test instead of the defaults: op -> async (args) => value. */
    this.plugins = {};
    this._pendingHost = new Map();
    this._nextHostId = 1;
    this._nextListenerId = 1;
    this._delivery = Promise.resolve();
    this._held = null;
    this._commandGate = null;
    this._heldCommands = [];
    this._waiters = new Set();
  }

  async _load(dist) {
    const ctx = this.context;
    await ctx.route('**/*', async (route) => {
      const url = route.request().url();
      if (url.startsWith(ORIGIN + '/')) {
        const r = serveFromDist(dist, url);
        await route.fulfill({ status: r.status, contentType: r.contentType, body: r.body });
      } else {
        this.blocked.push(url);
        await route.abort('blockedbyclient');
      }
    });
    await ctx.exposeBinding('__qvHarnessPost', (_source, text) => this._fromPage(text));
    await ctx.addInitScript(() => {
      window.webkit = { messageHandlers: { qv: { postMessage: (text) => window.__qvHarnessPost(text) } } };
    });
    this.page = ctx.pages()[0] || (await ctx.newPage());
    this.page.on('console', (m) => { if (m.type() === 'error') this.consoleErrors.push(m.text()); });
    this.page.on('pageerror', (e) => this.consoleErrors.push(String(e)));
    await this.page.goto(ORIGIN + '/index.html');
    const wanted = this.options.waitForEvents || ['sheet-meta', 'sheet-chunk', 'file-done', 'qv://close-requested'];
    await this.waitFor(() => wanted.every((e) => this.listenerCount(e) > 0), { what: `listeners of ${wanted.join(', ')}` });
  }

  // ---- page -> native -------------------------------------------------------------------

  _fromPage(text) {
    let call;
    try { call = JSON.parse(text); } catch { return; }
    const { id, cmd, args = {} } = call;
    if (typeof cmd === 'string' && cmd.startsWith('plugin:')) {
      const op = cmd.slice('plugin:'.length);
      this.pluginCalls.push({ op, args });
      this._notify();
      Promise.resolve()
        .then(() => this._plugin(op, args))
        .then((value) => this._reply(id, true, value ?? null), (e) => this._reply(id, false, e instanceof Error ? e.message : String(e)));
      return;
    }
    const hostId = this._nextHostId++;
    const record = { cmd, args };
    this.commands.push(record);
    this._pendingHost.set(hostId, { pageId: id, record });
    if (this._commandGate && this._commandGate(cmd, args)) this._heldCommands.push([hostId, cmd, args]);
    else this.host.send(hostId, cmd, args);
    this._notify();
  }

  async _plugin(op, args) {
    if (this.plugins[op]) return this.plugins[op](args);
    const [plugin, command] = op.split('|');
    switch (op) {
      case 'event|listen': {
        const lid = this._nextListenerId++;
        const set = this.listeners.get(args.event) || new Set();
        set.add(lid);
        this.listeners.set(args.event, set);
        return lid;
      }
      case 'event|unlisten':
        this.listeners.get(args.event)?.delete(args.eventId);
        return null;
      case 'dialog|open':
        return this._nextAnswer(this.openAnswers, 'open', args);
      case 'dialog|save':
        return this._nextAnswer(this.saveAnswers, 'save', args);
      case 'dialog|message':
        this.messages.push({ message: args.message, title: args.title, kind: args.kind });
        return null;
      case 'fs|write_text_file':
        mkdirSync(dirname(args.path), { recursive: true });
        writeFileSync(args.path, args.contents, 'utf8');
        return null;
      case 'fs|stat': {
        const info = statSync(args.path);
        return { isFile: info.isFile(), isDirectory: info.isDirectory(), size: info.size };
      }
      case 'path|resolve_directory':
        return this.desktopDir;
      case 'path|join':
        return join(...args.paths);
      case 'opener|open_url':
        this.openedUrls.push(args.url);
        return null;
      case 'opener|reveal_item_in_dir':
        this.revealed.push(args.path);
        return null;
      default:
        if (plugin === 'window') {
          this.windowOps.push(command);
          return null;
        }
        throw new Error(`no stand-in for plugin:${op}`);
    }
  }

  _nextAnswer(queue, kind, args) {
    if (queue.length === 0) throw new Error(`unexpected ${kind} dialog: ${JSON.stringify(args)}`);
    const answer = queue.shift();
    if (answer && typeof answer === 'object' && 'error' in answer && !Array.isArray(answer)) throw new Error(answer.error);
    return typeof answer === 'function' ? answer(args) : answer;
  }

  // ---- native -> page -------------------------------------------------------------------

  _fromHost(line) {
    if (this._held) {
      this._held.push(line);
      return;
    }
    let msg;
    try { msg = JSON.parse(line); } catch { return; }
    if (typeof msg.event === 'string') {
      this.events.push({ event: msg.event, payload: msg.payload });
      // The payload's own text, as the native side hands it over (the page parses it itself).
      const text = line.slice(line.indexOf(',"payload":') + ',"payload":'.length, -1);
      this._deliver(() => this.page.evaluate(([n, t]) => window.__qv.eventText(n, t), [msg.event, text]));
      return;
    }
    const pending = this._pendingHost.get(msg.id);
    if (!pending) return;
    this._pendingHost.delete(msg.id);
    pending.record.ok = msg.ok;
    pending.record.value = msg.ok ? msg.value : msg.error;
    this._reply(pending.pageId, !!msg.ok, msg.ok ? msg.value ?? null : msg.error);
  }

  _reply(pageId, ok, value) {
    this._deliver(() => this.page.evaluate(([i, o, v]) => window.__qv.reply(i, o, v), [pageId, ok, value]));
  }

  /** Delivers to the page one at a time, in arrival order (a command's events before its reply). */
  _deliver(step) {
    this._delivery = this._delivery
      .then(step)
      .catch((e) => { if (!this._closing) this.consoleErrors.push(`delivery failed: ${e}`); })
      .then(() => this._notify());
  }

  _notify() {
    for (const w of [...this._waiters]) w();
  }

  // ---- what a test does -----------------------------------------------------------------

  /** The next open dialog answers this (a path, a list, null, or { error: text }). */
  answerOpen(answer) { this.openAnswers.push(answer); }

  /** The next save dialog answers this (a path, null, or { error: text }). */
  answerSave(answer) { this.saveAnswers.push(answer); }

  listenerCount(event) { return this.listeners.get(event)?.size || 0; }

  /** Sends an event to the page as the native side would. */
  async emit(event, payload) {
    this._deliver(() => this.page.evaluate(([n, p]) => window.__qv.event(n, p), [event, payload]));
    await this._delivery;
  }

  /** A drag of the paths over the window ending in a drop ("enter", "over", "drop"). */
  async drop(paths, position = { x: 300, y: 300 }) {
    for (const type of ['enter', 'over', 'drop']) await this.emit('qv://drag-drop', { type, paths: type === 'over' ? [] : paths, position });
  }

  /** The system asks to close the window (keyboard, taskbar). */
  requestClose() { return this.emit('qv://close-requested', null); }

  /** Holds the host's output (events and replies) until releaseHost. */
  holdHost() { if (!this._held) this._held = []; }

  /** Delivers what the host sent while held, in order. */
  async releaseHost() {
    const lines = this._held || [];
    this._held = null;
    for (const line of lines) this._fromHost(line);
    await this._delivery;
  }

  /** Keeps program commands for which gate(cmd, args) is true from the host until releaseCommands. */
  holdCommands(gate) { this._commandGate = gate; }

  /** Sends the held commands to the host, in order, and stops holding. */
  releaseCommands() {
    this._commandGate = null;
    for (const [id, cmd, args] of this._heldCommands.splice(0)) this.host.send(id, cmd, args);
  }

  /** The program commands the page sent that have not been answered yet. */
  pendingCommands() { return [...this._pendingHost.values()].map((p) => p.record); }

  /** Resolves once check() is true, re-testing on every call, answer and event; fails after the timeout. */
  waitFor(check, { timeout = 30000, what = 'condition' } = {}) {
    return new Promise((resolvePromise, reject) => {
      const test = () => {
        let ok = false;
        try { ok = check(); } catch { ok = false; }
        if (ok) { done(); resolvePromise(); }
      };
      const timer = setTimeout(() => {
        done();
        reject(new Error(`timed out waiting for ${what}${this.host?.stderr ? `\nhost stderr: ${this.host.stderr}` : ''}`));
      }, timeout);
      const poll = setInterval(test, 50);
      const done = () => { clearTimeout(timer); clearInterval(poll); this._waiters.delete(test); };
      this._waiters.add(test);
      test();
    });
  }

  /**
   * Waits until the page has had no program command outstanding for `quiet`
   * milliseconds (a routine that reads files one after another sends the next
   * call only after the previous answer), then until everything is delivered.
   */
  async settled({ timeout = 30000, quiet = 400 } = {}) {
    let idleSince = null;
    let seen = -1;
    await this.waitFor(() => {
      if (this._pendingHost.size > 0 || this.commands.length !== seen) {
        seen = this.commands.length;
        idleSince = this._pendingHost.size > 0 ? null : Date.now();
        return false;
      }
      if (idleSince === null) idleSince = Date.now();
      return Date.now() - idleSince >= quiet;
    }, { timeout, what: 'answers of the host' });
    await this._delivery;
  }

  /**
   * A full-window screenshot under the screenshot folder; returns its path. Finite transitions
   * and animations (a theme switch fades the colours of buttons and cards) are waited for, so
   * that the picture shows the page at rest; endless ones (spinners) are taken as they are.
   */
  async screenshot(name) {
    await this.page.waitForFunction(() =>
      document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getComputedTiming().iterations === Infinity));
    mkdirSync(paths.screenshots, { recursive: true });
    const file = join(paths.screenshots, `${name}.png`);
    await this.page.screenshot({ path: file });
    return file;
  }

  async close() {
    this._closing = true;
    await this.context.close().catch(() => {});
    await this.host?.stop();
    rmSync(this.profile, { recursive: true, force: true });
  }
}
