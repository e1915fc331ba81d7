// The recording add-on with browser capture on: a loopback emulator of the browser bridge
// answers the page-capture commands while a Node process records on our own X display
// (only the desktop capture runs the bridge client). Each test scripts the bridge through
// one story and reads the requests it got, events.jsonl and the recorder's stderr.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { spawn, spawnSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { mkdirSync, readFileSync, readdirSync, writeFileSync, existsSync, statSync, renameSync } from 'node:fs';
import path from 'node:path';
import { scratchFolders } from '../../../addons/common/testing/scratch.mjs';
import { builtAddon } from '../../../addons/common/testing/addon.mjs';
import { fileURLToPath } from 'node:url';
import { startXvfb } from '../../../addons/common/testing/xvfb.mjs';
import { startAccessibleSession } from './accessible_session.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const tempDir = scratchFolders('rr-bridge-');

const built = builtAddon('record-replay');
const { addonPath, binaryDir } = built;
const childScript = path.join(here, 'host_child.mjs');

let skip = built.skip;
let xvfb = null;
if (!skip) {
  xvfb = await startXvfb();
  if (xvfb.skip) skip = xvfb.skip;
}
// Recording on a display starts only in a session with accessibility on.
let session = null;
if (!skip) {
  session = await startAccessibleSession(xvfb.display);
  if (session.skip) skip = session.skip;
}
test.after(async () => { await session?.stop?.(); xvfb?.stop?.(); });

const EPOCH = 'epoch-a';
const MiB3 = 3_145_728;
const TOKEN = /^([0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}){2}$/;
const HANG = Symbol('hang');
const SENTENCES = {
  browser_capture_top_frame_only: 'Browser capture covers active top-level HTTP(S) documents only; subframes are not recorded.',
  browser_capture_unavailable: 'Tessaline browser capture is unavailable; native recording continues.',
  browser_capture_gap: 'The browser event buffer has a gap; some webpage evidence was lost.',
  browser_capture_ended: 'Web capture ended before the recording stopped.',
  browser_capture_read_failed: 'Browser capture could not read its event stream; recording coverage may be incomplete.',
  browser_capture_stop_incomplete: 'Browser capture could not confirm its final flush; native recording still stopped.',
  browser_capture_tail_missing: 'Browser capture stopped with an unread final tail.',
};

// A raw HTTP answer, for replies that are not a plain JSON object with status 200.
class Raw {
  constructor(status, body) { this.status = status; this.body = body; }
}

// The bridge: an honest event buffer with the page-capture protocol, plus one-shot
// replacements (`next`) for the replies a story needs broken.
class Bridge {
  constructor() {
    this.log = [];
    this.buffer = [];
    this.first = 1;
    this.state = 'recording';
    this.captureId = null;
    this.overrides = { start: [], read: [], stop: [], discard: [] };
    this.waiters = [];
  }

  get latest() { return this.buffer.length ? this.buffer.at(-1).sequence : 0; }
  get reads() { return this.log.filter((r) => r.action === 'browser_capture_read'); }
  actions() { return this.log.map((r) => r.action.replace('browser_capture_', '')); }

  // A page event of the focused, visible top-level page; `over` changes any field.
  event(over = {}) {
    const now = Date.now();
    return {
      protocolVersion: 1, captureId: this.captureId, producerEpoch: EPOCH, id: randomUUID(),
      sequence: this.latest + 1, timestampMs: now, receivedAtMs: now, kind: 'click',
      browserInstanceId: 'instance-1', browserProduct: 'Chromium', windowId: 7, tabId: 3, frameId: 0,
      documentId: 'doc-1', url: 'https://example.test/form', title: 'Form', activeTab: true, focusedWindow: true,
      visibility: 'visible', isTrusted: true, incognito: false,
      windowBounds: { left: 0, top: 0, width: 640, height: 480 }, ...over,
    };
  }
  produce(over = {}) {
    const e = this.event(over);
    this.buffer.push(e);
    return e;
  }
  next(verb, reply) { this.overrides[verb].push(reply); }

  payload(msg, data = {}) {
    return {
      ok: true,
      data: {
        protocolVersion: 1, captureId: msg.args.captureId, producerEpoch: EPOCH, state: this.state,
        latestSequence: this.latest, firstAvailableSequence: this.first, droppedCount: 0,
        capabilities: { topFrameOnly: true, semanticContext: true, screenshots: false, rawDOM: false },
        hasMore: false, ...data,
      },
    };
  }
  honest(verb, msg) {
    if (verb === 'start') this.captureId = msg.args.captureId;
    if (verb === 'stop') this.state = 'stopped';
    if (verb === 'discard') this.state = 'discarded';
    if (verb !== 'read') return this.payload(msg);
    const after = msg.args.afterSequence;
    const events = this.buffer.filter((e) => e.sequence > after).slice(0, msg.args.limit)
      .map((e) => ({ ...e, captureId: e.captureId ?? this.captureId }));
    const floor = Math.max(after, this.first - 1);
    return this.payload(msg, { events, nextSequence: events.length ? events.at(-1).sequence : floor });
  }

  async listen() {
    this.server = http.createServer((req, res) => {
      const at = Date.now();
      let body = '';
      req.setEncoding('utf8');
      req.on('data', (d) => { body += d; });
      req.on('end', () => {
        const msg = JSON.parse(body);
        const entry = { ...msg, raw: body, method: req.method, url: req.url, contentType: req.headers['content-type'],
          at };
        const verb = msg.action.replace('browser_capture_', '');
        const override = this.overrides[verb].shift();
        const honest = this.honest(verb, msg);
        const reply = override ? override(honest, msg) : honest;
        this.log.push(entry);
        if (reply === HANG) {
          res.on('close', () => { entry.closedAt = Date.now(); this.wake(); });
        } else {
          const raw = reply instanceof Raw ? reply : new Raw(200, JSON.stringify(reply));
          res.writeHead(raw.status, { 'Content-Type': 'application/json' });
          res.end(raw.body);
        }
        this.wake();
      });
    });
    await new Promise((resolve) => this.server.listen(0, '127.0.0.1', resolve));
    this.url = `http://127.0.0.1:${this.server.address().port}/`;
  }
  close() {
    this.server.closeAllConnections();
    this.server.close();
  }

  wake() { for (const w of this.waiters.slice()) w(); }
  // Resolves once `predicate` holds for the bridge (checked after every request).
  until(predicate, what, ms = 30_000) {
    return new Promise((resolve, reject) => {
      const check = () => {
        if (!predicate(this)) return;
        clearTimeout(timer);
        this.waiters.splice(this.waiters.indexOf(check), 1);
        resolve();
      };
      const timer = setTimeout(() => {
        this.waiters.splice(this.waiters.indexOf(check), 1);
        reject(new Error(`bridge never saw ${what}; requests: ${JSON.stringify(this.log.map((r) => [r.action, r.args.afterSequence]))}`));
      }, ms);
      this.waiters.push(check);
      check();
    });
  }
  // Resolves after the next read that starts after now has been answered.
  afterReads(n = 1) {
    const target = this.reads.length + n;
    return this.until((b) => b.reads.length >= target, `${target} reads`);
  }
}

// Records on the display in a child process with the bridge at `bridge.url`; `finish`
// lets it end the recording with `command` and resolves with its two reply lines.
function recorder(bridge, extraEnv = {}, { filter } = {}) {
  const dir = tempDir();
  const go = path.join(dir, 'go');
  if (filter) writeFileSync(path.join(dir, 'capture-filter.json'), JSON.stringify(filter));
  const env = { ...process.env, ...session.env, DISPLAY: xvfb.display, VEXA_RR_ADDON: addonPath, VEXA_RR_TESSALINE_URL: bridge.url, ...extraEnv };
  for (const name of Object.keys(env)) {
    if (env[name] === undefined) delete env[name];
    if (name.startsWith('VEXA_RR_HEADLESS_') || name === 'VEXA_RR_BROWSER_CAPTURE') delete env[name];
  }
  env.VEXA_RR_SCRIPT = `
    const { existsSync, readFileSync } = await import('node:fs');
    call({command:'configure', recordingsPath:${JSON.stringify(path.join(dir, 'recordings'))}});
    out(call({command:'start'}));
    await waitFor(() => existsSync(${JSON.stringify(go)}), 120000);
    out(call({command: readFileSync(${JSON.stringify(go)}, 'utf8')}));`;
  // A sanitizer build's add-on needs its runtime loaded first, in the recorder alone.
  if (process.env.VEXA_RR_RECORDER_PRELOAD) env.LD_PRELOAD = process.env.VEXA_RR_RECORDER_PRELOAD;
  const child = spawn(process.execPath, [childScript], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let stdout = '';
  let stderr = '';
  let onLine;
  const firstLine = new Promise((resolve) => { onLine = resolve; });
  child.stdout.on('data', (d) => {
    stdout += d;
    if (stdout.includes('\n')) onLine(JSON.parse(stdout.slice(0, stdout.indexOf('\n'))));
  });
  child.stderr.on('data', (d) => { stderr += d; });
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  const killer = setTimeout(() => child.kill('SIGKILL'), 150_000);
  exited.then(() => clearTimeout(killer));
  return {
    dir,
    get stderr() { return stderr; },
    started: firstLine,
    // Resolves once the running recording's events.jsonl holds `text`.
    async logged(text, ms = 30_000) {
      const file = path.join(path.dirname((await firstLine).metadataPath), 'events.jsonl');
      const end = Date.now() + ms;
      while (!(existsSync(file) && readFileSync(file, 'utf8').includes(text))) {
        if (Date.now() > end) throw new Error(`events.jsonl never held ${text}`);
        await new Promise((resolve) => setTimeout(resolve, 25));
      }
    },
    async finish(command = 'stop') {
      // Renamed into place: the recorder must never read a half-written command.
      writeFileSync(`${go}.part`, command);
      renameSync(`${go}.part`, go);
      const code = await exited;
      assert.equal(code, 0, stderr);
      const [started, ended] = stdout.trim().split('\n').map((l) => JSON.parse(l));
      assert.equal(started.recording, true, JSON.stringify(started));
      const events = readFileSync(path.join(path.dirname(started.metadataPath), 'events.jsonl'), 'utf8')
        .split('\n').filter(Boolean).map((l) => JSON.parse(l));
      return { started, ended, events, stderr };
    },
  };
}

// The browser source's diagnostics in events.jsonl, as [code, sentence] pairs.
function diagnostics(events) {
  return events.filter((e) => e.kind === 'debug.error' && e.diagnostic).map((e) => [e.diagnostic.code, e.diagnostic.message]);
}
function codes(events) { return diagnostics(events).map(([code]) => code); }
// The sequence numbers of page events that reached the recording.
function pageSequences(events) {
  return events.filter((e) => e.browser).map((e) => e.browser.sequence);
}
function pageIds(events) {
  return new Set(events.filter((e) => e.browser).map((e) => e.browser.id));
}
function allFilesText(dir) {
  let text = '';
  for (const name of readdirSync(dir, { recursive: true })) {
    const p = path.join(dir, name);
    if (statSync(p).isFile()) text += readFileSync(p, 'latin1');
  }
  return text;
}

async function withBridge(story) {
  const bridge = new Bridge();
  await bridge.listen();
  try {
    return await story(bridge);
  } finally {
    bridge.close();
  }
}

test('a recording with the bridge: start, polling, admission and the final flush after stop', { skip }, async () => {
  await withBridge(async (bridge) => {
    const gap1 = bridge.produce({ kind: 'gap', reason: 'service_worker_restart' });
    bridge.produce();                                       // unbound: no browser window on this desktop
    bridge.produce({ frameId: 5 });                         // subframe
    bridge.produce({ url: 'file:///tmp/page.html' });       // not http(s)
    bridge.produce({ incognito: true });
    bridge.produce({ activeTab: false });
    bridge.produce({ visibility: 'hidden' });
    bridge.produce({ kind: 'input', windowId: 8 });         // unbound again: reported once only
    const rec = recorder(bridge);
    await bridge.until((b) => b.reads.some((r) => r.args.afterSequence === 8), 'the first batch delivered');
    // Produced while the source polls: the timer reads them. A gap passes from any page
    // but a private one, which the recording only notes.
    const gap2 = bridge.produce({ kind: 'gap', frameId: 9, activeTab: false, visibility: 'hidden' });
    bridge.produce({ kind: 'gap', incognito: true });
    await bridge.until((b) => b.reads.some((r) => r.args.afterSequence === 10), 'a poll after the new events');
    // The stop reply reports a tail of 290 more events: the flush reads 128, 128 and 34.
    bridge.next('stop', (honest, msg) => {
      for (let i = 0; i < 289; i++) bridge.produce({ activeTab: false });
      bridge.produce({ kind: 'gap' });
      return bridge.payload(msg, { state: 'stopped' });
    });
    const { started, ended, events, stderr } = await rec.finish('stop');
    assert.equal(ended.endReason, 'tool_stopped', JSON.stringify(ended));
    const id = started.sessionId;

    const actions = bridge.actions();
    const stopAt = actions.indexOf('stop');
    assert.equal(actions[0], 'start');
    assert.ok(actions.slice(1, stopAt).every((a) => a === 'read'), actions.join(' '));
    assert.deepEqual(bridge.log.slice(stopAt + 1).map((r) => [r.action, r.args.afterSequence, r.args.limit]), [
      ['browser_capture_read', 10, 128], ['browser_capture_read', 138, 128], ['browser_capture_read', 266, 128]]);
    // The cursor only moves forward, one batch at a time.
    const cursors = bridge.reads.map((r) => r.args.afterSequence);
    assert.deepEqual(cursors, [...cursors].sort((a, b) => a - b));
    assert.equal(cursors[0], 0);

    // Every request is a JSON POST to /command with exactly its verb's keys, in order.
    const token = bridge.log[0].args.ownerToken;
    assert.match(token, TOKEN);
    for (const r of bridge.log) {
      assert.deepEqual([r.method, r.url, r.contentType], ['POST', '/command', 'application/json']);
      assert.deepEqual(Object.keys(r), ['action', 'args', 'session', 'raw', 'method', 'url', 'contentType', 'at']);
      assert.equal(r.session, `rr-${id}`);
      const keys = { start: ['excludedURLDomains', 'blockedURLDomains'], read: ['afterSequence', 'limit'] };
      const verb = r.action.replace('browser_capture_', '');
      assert.deepEqual(Object.keys(r.args), ['protocolVersion', 'captureId', 'ownerToken', ...(keys[verb] ?? [])]);
      assert.deepEqual([r.args.protocolVersion, r.args.captureId, r.args.ownerToken], [1, id, token]);
    }
    assert.ok(Array.isArray(bridge.log[0].args.excludedURLDomains) && Array.isArray(bridge.log[0].args.blockedURLDomains));
    // The owner token travels only in request bodies.
    assert.doesNotMatch(stderr, new RegExp(token));
    assert.doesNotMatch(allFilesText(rec.dir), new RegExp(token));

    // Gap events pass from any page and are fused into the recording; page events that
    // no verified native window holds are not imported, and the reason is told once.
    const gaps = events.filter((e) => e.browser);
    assert.deepEqual(pageSequences(events), [1, 9, 300]);
    assert.deepEqual(gaps.map((e) => [e.kind, e.surface, e.browser.kind, e.browser.association]),
      Array(3).fill(['browser.event', 'web-external', 'gap', 'unmatched']));
    assert.equal(gaps[0].browser.id, gap1.id);
    assert.equal(gaps[1].browser.id, gap2.id);
    assert.deepEqual(diagnostics(events), [
      ['browser_capture_top_frame_only', SENTENCES.browser_capture_top_frame_only],
      ['browser_capture_window_unverified',
        'Browser content could not be bound to a verified native window (no_native_candidate); its unverified content was not imported.'],
      ['browser_capture_private_page_excluded', 'Browser capture evidence could not be associated; native recording continues.'],
    ]);
    assert.equal(events[0].kind, 'session.started');
    assert.equal(events.at(-1).kind, 'session.ended');
  });
});

// A window whose program a desktop entry in the browsers' table starts: to the recorder it
// is that browser's window, known by the entry's id. Its page is nowhere on the accessibility
// bus. Null when the window program is not built.
async function browserWindow(t) {
  const colourWindow = path.join(binaryDir, 'bin', 'vexa-x11-colour-window');
  if (!existsSync(colourWindow)) return null;
  const data = tempDir('data-');
  mkdirSync(path.join(data, 'applications'));
  writeFileSync(path.join(data, 'applications', 'chromium.desktop'),
    `[Desktop Entry]\nType=Application\nName=Chromium\nExec=${colourWindow} %U\n`);
  const win = spawn(colourWindow, ['0', '0', '640', '480', '336699'], { env: { ...process.env, DISPLAY: xvfb.display }, stdio: ['pipe', 'pipe', 'ignore'] });
  t.after(() => win.kill());
  const windowId = String(await new Promise((resolve) => win.stdout.once('data', resolve))).trim();
  return { windowId, env: { XDG_DATA_HOME: data, XDG_DATA_DIRS: path.join(data, 'none') } };
}

// The session's screen-reader flag, as any client of the session reads it.
function screenReaderFlag(method, ...args) {
  return spawnSync('dbus-send', ['--session', '--print-reply', '--dest=org.a11y.Bus', '/org/a11y/bus',
    `org.freedesktop.DBus.Properties.${method}`, 'string:org.a11y.Status', 'string:ScreenReaderEnabled', ...args],
  { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: session.address } }).stdout.toString();
}

function xdotool(...args) {
  spawnSync('xdotool', args, { env: { ...process.env, DISPLAY: xvfb.display } });
}

test('page events of a browser window on the desktop are bound to it, and its own events are web-external', { skip }, async (t) => {
  const browser = await browserWindow(t);
  if (!browser) return t.skip('vexa-x11-colour-window is not built');
  const { windowId } = browser;
  const screenReaderStatus = () => (/boolean (true|false)/.exec(screenReaderFlag('Get')) ?? [])[1];
  assert.equal(screenReaderStatus(), 'false');
  // Put back for the tests after this one.
  t.after(() => screenReaderFlag('Set', 'variant:boolean:false'));
  await withBridge(async (bridge) => {
    const rec = recorder(bridge, browser.env);
    await rec.started;
    // Coming to the front, the browser's window is read, and found without a page inside.
    spawnSync('xdotool', ['windowfocus', windowId], { env: { ...process.env, DISPLAY: xvfb.display } });
    const page = bridge.produce({ kind: 'input' });
    await rec.logged(page.id);
    spawnSync('xdotool', ['mousemove', '300', '200', 'click', '1'], { env: { ...process.env, DISPLAY: xvfb.display } });
    await rec.logged('mouse.click');
    // The browser's launch is primed once: its window had no page to read. On X that asks
    // the session's accessibility service to tell toolkits an assistive client is there.
    const primed = () => screenReaderStatus() === 'true';
    for (let i = 0; i < 100 && !primed(); ++i) await new Promise((resolve) => setTimeout(resolve, 100));
    assert.ok(primed(), 'priming never switched the screen-reader flag on');
    // A private window of the same browser is not recorded.
    spawnSync('xdotool', ['set_window', '--name', 'New Tab - Chromium (Incognito)', windowId], { env: { ...process.env, DISPLAY: xvfb.display } });
    spawnSync('xdotool', ['mousemove', '310', '210', 'click', '1'], { env: { ...process.env, DISPLAY: xvfb.display } });
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const { ended, events } = await rec.finish('stop');
    assert.equal(events.filter((e) => e.kind === 'mouse.click').length, 1, JSON.stringify(events));
    assert.ok(ended.suppressedEventCount > 0, JSON.stringify(ended));
    const bound = events.find((e) => e.browser?.id === page.id);
    assert.ok(bound, JSON.stringify(events));
    assert.deepEqual(bound.app, { bundleIdentifier: 'chromium', name: 'Chromium' }, JSON.stringify(bound));
    assert.equal(bound.surface, 'web-external');
    assert.ok(!codes(events).includes('browser_capture_window_unverified'), JSON.stringify(diagnostics(events)));
    const click = events.find((e) => e.kind === 'mouse.click');
    assert.equal(click?.surface, 'web-external', JSON.stringify(click));
    assert.equal(click?.app?.bundleIdentifier, 'chromium', JSON.stringify(click));
    // Both switches took: nothing to report as incomplete.
    assert.equal(events.filter((e) => e.diagnostic?.code === 'ax_accessibility_preparation_incomplete').length, 0);
  });
});

test('a browser window whose page is not on the bus takes its address from its page events: URL filters apply to its clicks and keys', { skip }, async (t) => {
  const browser = await browserWindow(t);
  if (!browser) return t.skip('vexa-x11-colour-window is not built');
  t.after(() => screenReaderFlag('Set', 'variant:boolean:false'));
  for (const [key, reason] of [['excludedURLDomains', 'url_excluded'], ['blockedURLDomains', 'url_policy_blocked']]) {
    await withBridge(async (bridge) => {
      const rec = recorder(bridge, browser.env, { filter: { [key]: ['filtered.test'] } });
      await rec.started;
      xdotool('windowfocus', browser.windowId);
      // Once the bridge says the window's page is on the filtered domain (its event read and
      // admitted before the next read is asked), nothing done in the window is recorded.
      const filtered = bridge.produce({ kind: 'navigation', url: 'https://www.filtered.test/account', title: 'Account' });
      await bridge.until((b) => b.reads.some((r) => r.args.afterSequence >= filtered.sequence), 'the filtered page read');
      xdotool('mousemove', '300', '200', 'click', '1');
      xdotool('type', '--delay', '20', 'qz');
      await new Promise((resolve) => setTimeout(resolve, 300));
      // A later page event on another domain supersedes it: the window is recorded again.
      const open = bridge.produce({ kind: 'navigation', url: 'https://open.test/home', title: 'Home' });
      await rec.logged(open.id);
      xdotool('mousemove', '310', '210', 'click', '1');
      xdotool('type', '--delay', '20', 'ok');
      await rec.logged('mouse.click');
      const { started, events } = await rec.finish('stop');
      const clicks = events.filter((e) => e.kind === 'mouse.click');
      assert.deepEqual(clicks.map((e) => [e.app?.bundleIdentifier, e.window?.url]), [['chromium', 'https://open.test/home']],
        `${key}: ${JSON.stringify(events)}`);
      // Keys of a browser whose page the bus does not show may be a password's: secure.
      const typed = events.filter((e) => e.kind === 'keyboard.text_input');
      assert.deepEqual(typed.map((e) => [e.keyboard?.secureInput, e.keyboard?.text, e.window?.url]), [[true, undefined, 'https://open.test/home']],
        `${key}: ${JSON.stringify(typed)}`);
      assert.ok(!JSON.stringify(events).includes('filtered.test'), `${key}: ${JSON.stringify(events)}`);
      assert.ok(!pageIds(events).has(filtered.id));
      // The click and the keys at least (and the window's context events of that time), all
      // under the filter's reason.
      const meta = JSON.parse(readFileSync(started.metadataPath, 'utf8'));
      assert.deepEqual(Object.keys(meta.suppressedEventCounts ?? {}), [reason], `${key}: ${JSON.stringify(meta)}`);
      assert.ok(meta.suppressedEventCounts[reason] >= 2, `${key}: ${JSON.stringify(meta)}`);
    });
  }
});

test('refused reads move nothing: whole batches, cursor, epoch, limits, gaps, time-out', { skip }, async () => {
  await withBridge(async (bridge) => {
    bridge.produce({ kind: 'gap' });
    const rec = recorder(bridge);
    await bridge.until((b) => b.reads.some((r) => r.args.afterSequence === 1), 'the first event delivered');

    // One broken reply per read, in a row: every read after one must ask from the same
    // cursor. Events of refused replies carry ids that must never be recorded.
    const refusedIds = [];
    const mark = (e) => { refusedIds.push(e.id); return e; };
    const stories = [
      ['an event above latestSequence', (h, m) => bridge.payload(m, { latestSequence: 2, nextSequence: 3,
        events: [mark(bridge.event({ kind: 'gap', sequence: 2 })), mark(bridge.event({ kind: 'gap', sequence: 3 }))] })],
      ['a repeated sequence', (h, m) => bridge.payload(m, { latestSequence: 2, nextSequence: 2,
        events: [mark(bridge.event({ kind: 'gap', sequence: 1 })), mark(bridge.event({ kind: 'gap', sequence: 2 }))] })],
      ['a time too far ahead', (h, m) => bridge.payload(m, { latestSequence: 2, nextSequence: 2,
        events: [mark(bridge.event({ kind: 'gap', sequence: 2, timestampMs: Date.now() + 60_000 }))] })],
      ['an event of another capture', (h, m) => bridge.payload(m, { latestSequence: 2, nextSequence: 2,
        events: [mark(bridge.event({ kind: 'gap', sequence: 2, captureId: 'other' }))] })],
      ['no nextSequence', (h, m) => bridge.payload(m, { latestSequence: 2, nextSequence: undefined,
        events: [mark(bridge.event({ kind: 'gap', sequence: 2 }))] })],
      ['a nextSequence past the batch', (h, m) => bridge.payload(m, { latestSequence: 3, nextSequence: 3,
        events: [mark(bridge.event({ kind: 'gap', sequence: 2 }))] })],
      ['a latestSequence below the cursor', (h, m) => bridge.payload(m, { latestSequence: 0, nextSequence: 1 })],
      ['an undecodable event', (h, m) => bridge.payload(m, { latestSequence: 2, nextSequence: 2,
        events: [{ ...mark(bridge.event({ kind: 'gap', sequence: 2 })), tabId: 'three' }] })],
      ['a new producer epoch', (h, m) => { const p = bridge.payload(m, { latestSequence: 2, nextSequence: 2,
        events: [mark(bridge.event({ kind: 'gap', sequence: 2, producerEpoch: 'epoch-b' }))] }); p.data.producerEpoch = 'epoch-b'; return p; }],
      ['a capability the recorder refuses', (h, m) => { const p = bridge.payload(m); p.data.capabilities.screenshots = true; return p; }],
      ['ok false', (h, m) => ({ ...bridge.payload(m), ok: false })],
      ['no data', () => ({ ok: true })],
      ['HTTP 500', () => new Raw(500, '{}')],
      ['an empty body', () => new Raw(200, '')],
      ['not JSON', () => new Raw(200, '{"ok":tru')],
      ['a body one byte over 3 MiB', (h, m) => padded(bridge.payload(m, {
        latestSequence: 2, nextSequence: 2, events: [mark(bridge.event({ kind: 'gap', sequence: 2 }))] }), MiB3 + 1)],
    ];
    const before = bridge.reads.length;
    for (const [, reply] of stories) bridge.next('read', reply);
    await bridge.until((b) => b.reads.length > before + stories.length, 'the read after the broken replies', 90_000);
    stories.forEach(([what], i) => assert.equal(bridge.reads[before + i + 1].args.afterSequence, 1, what));

    // A reply of exactly 3 MiB is still read.
    const kept = bridge.produce({ kind: 'gap' });
    bridge.next('read', (h) => padded(h, MiB3));
    await bridge.until((b) => b.reads.some((r) => r.args.afterSequence === 2), 'the 3 MiB reply accepted');

    // Evicted events (first available 10 after cursor 2) and a skipped number (13 after
    // 11) are gaps: the events are delivered, the gap reported once.
    bridge.buffer = [];
    bridge.first = 10;
    bridge.produce({ kind: 'gap', sequence: 10 });
    bridge.produce({ kind: 'gap' });
    await bridge.until((b) => b.reads.some((r) => r.args.afterSequence === 11), 'the batch after the eviction');
    bridge.produce({ kind: 'gap', sequence: 13 });
    await bridge.until((b) => b.reads.some((r) => r.args.afterSequence === 13), 'the batch with a skipped number');

    // A read the bridge never answers is abandoned after the request time-out (2 s plus
    // grace), and the next one asks again from the same cursor.
    bridge.next('read', () => HANG);
    const hung = bridge.reads.length;
    await bridge.until((b) => b.reads.length >= hung + 2, 'a read after the time-out', 60_000);
    const abandoned = bridge.reads[hung];
    assert.ok(abandoned.closedAt - abandoned.at >= 1500, `abandoned after ${abandoned.closedAt - abandoned.at} ms`);
    assert.equal(bridge.reads[hung + 1].args.afterSequence, 13);

    const { events, stderr } = await rec.finish('stop');
    assert.deepEqual(pageSequences(events), [1, 2, 10, 11, 13]);
    assert.equal(events.find((e) => e.browser?.sequence === 2).browser.id, kept.id);
    const recorded = pageIds(events);
    assert.deepEqual(refusedIds.filter((id) => recorded.has(id)), []);
    assert.deepEqual(codes(events), ['browser_capture_top_frame_only', 'browser_capture_read_failed', 'browser_capture_gap']);
    assert.deepEqual(diagnostics(events).map(([c, s]) => s === SENTENCES[c]), [true, true, true]);
    assert.doesNotMatch(stderr, new RegExp(bridge.log[0].args.ownerToken));
  });
});

// The JSON text of `reply` grown to exactly `bytes` bytes with an unknown key.
function padded(reply, bytes) {
  const base = JSON.stringify({ ...reply, pad: '' });
  return new Raw(200, JSON.stringify({ ...reply, pad: 'x'.repeat(bytes - Buffer.byteLength(base)) }));
}

test('a start that fails is discarded and the recording goes on without the browser', { skip }, async () => {
  const stories = [
    ['a start reply of a stopped capture', (b) => b.next('start', (h, m) => ({ ...h, data: { ...h.data, state: 'stopped' } })),
      ['start', 'discard']],
    ['a start answered with HTTP 503', (b) => b.next('start', () => new Raw(503, 'busy')), ['start', 'discard']],
    ['a bridge offering raw DOM', (b) => b.next('start', (h) => { h.data.capabilities.rawDOM = true; return h; }),
      ['start', 'discard']],
    ['a first read that fails', (b) => b.next('read', () => new Raw(200, 'null')), ['start', 'read', 'discard']],
  ];
  for (const [what, script, expected] of stories) {
    await withBridge(async (bridge) => {
      script(bridge);
      const rec = recorder(bridge);
      await bridge.until((b) => b.actions().includes('discard'), `the discard after ${what}`);
      const { ended, events } = await rec.finish('stop');
      assert.equal(ended.endReason, 'tool_stopped', what);
      // Closed for good: no polling after the discard and nothing sent at the stop.
      assert.deepEqual(bridge.actions(), expected, what);
      const told = expected.includes('read') ? ['browser_capture_top_frame_only', 'browser_capture_unavailable']
        : ['browser_capture_unavailable'];
      assert.deepEqual(codes(events), told, what);
      assert.equal(diagnostics(events).at(-1)[1], SENTENCES.browser_capture_unavailable);
    });
  }
});

test('no bridge listening: capture unavailable, recording unharmed', { skip }, async () => {
  const bridge = new Bridge();
  await bridge.listen();
  bridge.close();  // the port is free again: connections are refused
  const rec = recorder(bridge);
  await rec.logged('browser_capture_unavailable');
  const { ended, events } = await rec.finish('stop');
  assert.equal(ended.endReason, 'tool_stopped', JSON.stringify(ended));
  assert.deepEqual(diagnostics(events), [['browser_capture_unavailable', SENTENCES.browser_capture_unavailable]]);
});

test('a capture the bridge ended stops polling; the stop then sends nothing', { skip }, async () => {
  await withBridge(async (bridge) => {
    const rec = recorder(bridge);
    await bridge.until((b) => b.reads.length >= 2, 'polling');
    bridge.next('read', (h) => ({ ...h, data: { ...h.data, state: 'expired' } }));
    await bridge.afterReads(1);
    const reads = bridge.reads.length;
    // Three poll intervals with nothing asked.
    await new Promise((resolve) => setTimeout(resolve, 800));
    assert.equal(bridge.reads.length, reads);
    const { events } = await rec.finish('stop');
    assert.equal(bridge.actions().at(-1), 'read');
    assert.deepEqual(codes(events), ['browser_capture_top_frame_only', 'browser_capture_ended']);
    assert.equal(diagnostics(events)[1][1], SENTENCES.browser_capture_ended);
  });
});

test('stops that cannot be confirmed and tails that stay unread are told', { skip }, async () => {
  // Each story scripts the stop reply (and, from inside it, the flush reads after it).
  const stories = [
    ['a stop answered with HTTP 500', (b) => () => new Raw(500, '{}'), ['stop'], ['browser_capture_stop_incomplete']],
    // The bridge claims 50 events and never hands them out: one flush read, then the tail is missing.
    ['a tail never handed out', (b) => (h, m) => b.payload(m, { state: 'stopped', latestSequence: 50 }),
      ['stop', 'read'], ['browser_capture_tail_missing']],
    ['a flush read that fails', (b) => (h, m) => {
      for (let i = 0; i < 5; i++) b.produce({ kind: 'gap' });
      b.next('read', () => new Raw(502, ''));
      return b.payload(m, { state: 'stopped' });
    }, ['stop', 'read'], ['browser_capture_stop_incomplete', 'browser_capture_tail_missing']],
  ];
  for (const [what, stopReply, tail, told] of stories) {
    await withBridge(async (bridge) => {
      const rec = recorder(bridge);
      await bridge.until((b) => b.reads.length >= 1, 'the first read');
      bridge.next('stop', stopReply(bridge));
      const { ended, events } = await rec.finish('stop');
      assert.equal(ended.endReason, 'tool_stopped', what);
      const actions = bridge.actions();
      assert.deepEqual(actions.slice(actions.indexOf('stop')), tail, what);
      assert.deepEqual(codes(events), ['browser_capture_top_frame_only', ...told], what);
      for (const [code, sentence] of diagnostics(events)) assert.equal(sentence, SENTENCES[code], what);
      assert.deepEqual(pageSequences(events), [], what);
    });
  }
});

test('a discarded recording discards the capture: no flush, nothing told even when it fails', { skip }, async () => {
  await withBridge(async (bridge) => {
    bridge.produce({ kind: 'gap' });
    const rec = recorder(bridge);
    await bridge.until((b) => b.reads.some((r) => r.args.afterSequence === 1), 'the first event delivered');
    bridge.next('discard', () => new Raw(500, ''));
    bridge.produce({ kind: 'gap' });
    const { ended, events } = await rec.finish('cancel');
    assert.equal(ended.endReason, 'recording_controls_cancelled', JSON.stringify(ended));
    const actions = bridge.actions();
    assert.equal(actions.at(-1), 'discard');
    assert.ok(!actions.includes('stop'));
    assert.deepEqual(codes(events).filter((c) => c !== 'browser_capture_top_frame_only'), []);
  });
});
