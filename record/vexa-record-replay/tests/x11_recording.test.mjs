// The recording add-on recording a real X session: under our own Xvfb, xdotool types and
// clicks while a Node process records, and the session's events.jsonl holds what was done.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, writeFileSync, existsSync } from 'node:fs';
import path from 'node:path';
import { scratchFolders } from '../../../addons/common/testing/scratch.mjs';
import { builtAddon } from '../../../addons/common/testing/addon.mjs';
import { fileURLToPath } from 'node:url';
import { startXvfb, have } from '../../../addons/common/testing/xvfb.mjs';
import { accessibleSessionMissing, startAccessibleSession } from './accessible_session.mjs';
import { events, filesUnder, lineReader, startRecorder } from './recorder_process.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const tempDir = scratchFolders('rr-x11-');
const built = builtAddon('record-replay');
const { addonPath } = built;

let skip = built.skip;
if (!skip && !have('xdotool')) skip = 'xdotool is not installed';
let xvfb = null;
if (!skip) {
  xvfb = await startXvfb();
  if (xvfb.skip) skip = xvfb.skip;
}
test.after(() => xvfb?.stop?.());
const a11yMissing = accessibleSessionMissing();

// Records in a child process on the display until `go` appears, then stops; lines come
// back as they are written so the test can act while the recording runs.
function recorder(root, go, extraScript = '', extraEnv = {}) {
  return startRecorder({ display: xvfb.display, addonPath, root, go, extraScript, env: extraEnv, waitMs: 45000, killAfterMs: 60_000 });
}

function xdotool(...args) {
  const r = spawnSync('xdotool', args, { env: { ...process.env, DISPLAY: xvfb.display } });
  assert.equal(r.status, 0, r.stderr.toString());
}

// Types "abc" at a point and clicks there, as a user would.
function typeAndClick(x, y) {
  xdotool('mousemove', String(x), String(y));
  xdotool('type', '--delay', '30', 'abc');
  xdotool('click', '1');
}

// Lets the recorder stop after `ms`; its stop reply and the events it wrote.
async function stopAfter(rec, go, ms) {
  await new Promise((resolve) => setTimeout(resolve, ms));
  writeFileSync(go, '');
  const [, stopped] = await rec.done();
  assert.equal(stopped.endReason, 'tool_stopped', JSON.stringify(stopped));
  return { stopped, all: events(stopped.eventsPath) };
}

test('typing and a click under X become text input and a click in events.jsonl', { skip: skip || a11yMissing }, async (t) => {
  const dir = tempDir();
  const go = path.join(dir, 'go');
  const rec = recorder(path.join(dir, 'recordings'), go, '', await accessibleSession(t));
  const started = await rec.line(0);
  assert.equal(started.recording, true, JSON.stringify(started));

  typeAndClick(120, 90);
  // Input reaches the recorder over its own record connection to the server, a moment
  // after xdotool returns; a loaded machine can take a while.
  const { all } = await stopAfter(rec, go, 750);
  const kinds = all.map((e) => e.kind);
  const text = all.filter((e) => e.kind === 'keyboard.text_input');
  assert.deepEqual(text.map((e) => e.keyboard.text), ['abc'], kinds.join(' '));
  const clicks = all.filter((e) => e.kind === 'mouse.click');
  assert.equal(clicks.length, 1, kinds.join(' '));
  assert.equal(clicks[0].mouse.button, 'left');
  assert.equal(clicks[0].mouse.clickCount, 1);
  // The text was typed before the click, and both sit between the session's bounds.
  assert.ok(kinds.indexOf('keyboard.text_input') < kinds.indexOf('mouse.click'));
  assert.equal(kinds[0], 'session.started');
  assert.equal(kinds.at(-1), 'session.ended');
});

test('a second recorder process on the same root is refused while real capture runs', { skip: skip || a11yMissing }, async (t) => {
  const dir = tempDir();
  const root = path.join(dir, 'recordings');
  const go = path.join(dir, 'go');
  const bus = await accessibleSession(t);
  const first = recorder(root, go, '', bus);
  const started = await first.line(0);
  assert.equal(started.recording, true, JSON.stringify(started));

  const goSecond = path.join(dir, 'go-second');
  writeFileSync(goSecond, '');
  const second = recorder(root, goSecond, '', bus);
  const [refused] = await second.done();
  assert.deepEqual(refused, { ok: false, error: 'recording_owner_busy' });

  // The first recorder still captures after the refusal.
  xdotool('type', '--delay', '30', 'xy');
  await new Promise((resolve) => setTimeout(resolve, 750));
  writeFileSync(go, '');
  const [, stopped] = await first.done();
  assert.equal(stopped.endReason, 'tool_stopped', JSON.stringify(stopped));
  const text = events(stopped.eventsPath).filter((e) => e.kind === 'keyboard.text_input');
  assert.deepEqual(text.map((e) => e.keyboard.text), ['xy']);
});

// A GTK window with a focused text entry and a button, and, when asked, a session bus of
// its own for the accessibility bus to start on.
const probeScript = path.join(here, 'gtk_probe_window.py');
// The system's interpreter has the GTK bindings; one earlier on PATH may not.
const python = existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';
const gtkMissing = spawnSync(python, ['-c', 'import gi; gi.require_version("Gtk", "3.0")']).status !== 0
  ? 'python3-gi with GTK 3 is not installed' : false;

// A process that reaches no session bus and no accessibility bus.
const noBus = { DBUS_SESSION_BUS_ADDRESS: undefined, AT_SPI_BUS_ADDRESS: undefined, NO_AT_BRIDGE: '1', GSETTINGS_BACKEND: 'memory' };

// One of this folder's GTK scripts on the display, on no accessibility bus, ended after
// the test; `next` reads its lines.
function gtkOffTheBus(t, script, what) {
  const env = { ...process.env, DISPLAY: xvfb.display, ...noBus };
  for (const [name, value] of Object.entries(env)) if (value === undefined) delete env[name];
  const child = spawn(python, [path.join(here, script)], { env, stdio: ['pipe', 'pipe', 'ignore'] });
  t.after(() => child.kill());
  return { child, next: lineReader(child, what) };
}

async function sessionBus(t) {
  const session = await startAccessibleSession(xvfb.display);
  assert.ok(!session.skip, session.skip);
  t.after(session.stop);
  return session.address;
}

// What a recorder needs to be trusted: a session with accessibility on.
async function accessibleSession(t) {
  return { DBUS_SESSION_BUS_ADDRESS: await sessionBus(t), AT_SPI_BUS_ADDRESS: undefined, GSETTINGS_BACKEND: 'memory' };
}

async function probeWindow(t, env) {
  const child = spawn(python, [probeScript, '45'], { env: { ...process.env, DISPLAY: xvfb.display, ...env }, stdio: ['pipe', 'pipe', 'ignore'] });
  t.after(() => child.kill());
  const next = lineReader(child, 'the GTK window');
  const [word, x, y, w, h, px, py] = (await next()).split(' ');
  assert.equal(word, 'ready');
  if (env.DBUS_SESSION_BUS_ADDRESS) {
    // Acting before the toolkit is on the accessibility bus would find nothing to read.
    const waiter = spawn(python, [path.join(here, 'atspi_wait.py'), String(child.pid), '20'], { env: { ...process.env, ...env }, stdio: ['ignore', 'ignore', 'inherit'] });
    const code = await new Promise((resolve) => waiter.on('exit', (c, sig) => resolve(c ?? sig)));
    assert.equal(code, 0, 'the window never showed on the accessibility bus');
  }
  // Coming to the front only now, the window is read with everything a reader can see.
  child.stdin.write('focus\n');
  assert.equal(await next(), 'focused');
  return { pid: child.pid, x: Number(x), y: Number(y), width: Number(w), height: Number(h), secret: [px, py] };
}

async function until(predicate, ms) {
  const end = Date.now() + ms;
  while (!predicate() && Date.now() < end) await new Promise((resolve) => setTimeout(resolve, 100));
}

// The events written so far by the one session under a recordings root.
function sessionEvents(root) {
  try {
    for (const entry of readdirSync(root, { recursive: true })) {
      if (String(entry).endsWith('events.jsonl')) return events(path.join(root, String(entry)));
    }
  } catch {}
  return [];
}

// Opens the window once a recorder records (so the window is new to it), then types into
// the window's entry and clicks its button; with `secret`, then types into the password
// entry too.
async function recordInProbe(t, env, { secret = false, recorderEnv = env } = {}) {
  const dir = tempDir();
  const go = path.join(dir, 'go');
  const rec = recorder(path.join(dir, 'recordings'), go, '', recorderEnv);
  const started = await rec.line(0);
  assert.equal(started.recording, true, JSON.stringify(started));
  const probe = await probeWindow(t, env);
  xdotool('mousemove', String(probe.x + 20), String(probe.y + 10));
  xdotool('type', '--delay', '30', 'abc');
  xdotool('click', '1');
  if (secret) {
    xdotool('mousemove', ...probe.secret);
    xdotool('click', '1');
    xdotool('type', '--delay', '30', 'pw');
  }
  // The recorder reads the window and its elements after the input: stop once the clicks
  // and the window's contents are in the log, or after a generous while.
  const clicksDue = secret ? 2 : 1;
  await until(() => {
    const logged = sessionEvents(path.join(dir, 'recordings'));
    return logged.filter((e) => e.kind === 'mouse.click').length >= clicksDue &&
      logged.some((e) => e.kind === 'window.changed' && e.app?.name === 'VexaProbe');
  }, 15_000);
  writeFileSync(go, '');
  const [, stopped] = await rec.done();
  assert.equal(stopped.endReason, 'tool_stopped', JSON.stringify(stopped));
  const all = events(stopped.eventsPath);
  const text = all.filter((e) => e.kind === 'keyboard.text_input' && !e.keyboard.secureInput);
  const clicks = all.filter((e) => e.kind === 'mouse.click');
  const kinds = all.map((e) => e.kind).join(' ');
  assert.deepEqual(text.map((e) => e.keyboard.text), ['abc'], JSON.stringify(all));
  assert.equal(clicks.length, clicksDue, kinds);
  return { text: text[0], click: clicks[0], all };
}

// A folder of desktop entries where the probe window's class (WM_CLASS "VexaProbe")
// names the entry `id`, as installed applications are known.
function probeEntries(id = 'org.example.VexaProbe') {
  const data = tempDir('data-');
  mkdirSync(path.join(data, 'applications'));
  writeFileSync(path.join(data, 'applications', `${id}.desktop`),
    '[Desktop Entry]\nType=Application\nName=Vexa Probe\nStartupWMClass=VexaProbe\nExec=vexa-probe\n');
  return { XDG_DATA_HOME: data, XDG_DATA_DIRS: path.join(data, 'none') };
}

test('a click and typing in a window without an accessibility bus carry its application and window', { skip: skip || gtkMissing || a11yMissing }, async (t) => {
  // The window reaches no session bus; the recorder has one with accessibility on.
  const entries = probeEntries();
  const { text, click } = await recordInProbe(t, { ...noBus, ...entries }, { recorderEnv: { ...(await accessibleSession(t)), ...entries } });
  for (const e of [text, click]) {
    assert.deepEqual(e.app, { bundleIdentifier: 'org.example.VexaProbe', name: 'VexaProbe' }, JSON.stringify(e));
    assert.deepEqual(e.window, { title: 'Vexa Probe' }, JSON.stringify(e));
  }
  assert.equal(click.mouse.target?.role, undefined, JSON.stringify(click));
});

test('an excluded application\'s window, clicks and typing are not recorded, only counted', { skip: skip || gtkMissing || a11yMissing }, async (t) => {
  // Excluded by the filter beside the recordings root, and by the built-in list (an
  // authentication agent's id).
  // Without a desktop entry the window is known by its class alone, and named so.
  const noEntries = () => { const data = tempDir('data-'); return { XDG_DATA_HOME: data, XDG_DATA_DIRS: path.join(data, 'none') }; };
  for (const [id, filter, withEntry] of [['org.example.VexaProbe', true, true], ['polkit-gnome-authentication-agent-1', false, true], ['VexaProbe', true, false]]) {
    const dir = tempDir();
    if (filter) writeFileSync(path.join(dir, 'capture-filter.json'), JSON.stringify({ excludedApplications: [id] }));
    const go = path.join(dir, 'go');
    const entries = withEntry ? probeEntries(id) : noEntries();
    const env = { ...noBus, ...entries };
    const rec = recorder(path.join(dir, 'recordings'), go, '', { ...(await accessibleSession(t)), ...entries });
    const started = await rec.line(0);
    assert.equal(started.recording, true, JSON.stringify(started));
    const probe = await probeWindow(t, env);
    typeAndClick(probe.x + 20, probe.y + 10);
    const { stopped, all } = await stopAfter(rec, go, 1500);
    const kinds = all.map((e) => e.kind);
    assert.ok(!kinds.includes('keyboard.text_input') && !kinds.includes('mouse.click'), `${id}: ${kinds.join(' ')}`);
    assert.ok(!all.some((e) => e.app?.name === 'VexaProbe' || e.window?.title === 'Vexa Probe'), JSON.stringify(all));
    assert.ok(stopped.suppressedEventCount > 0, JSON.stringify(stopped));
  }
});

const atspiMissing = gtkMissing || (!have('dbus-daemon') && 'dbus-daemon is not installed') ||
  (!existsSync('/usr/share/dbus-1/services/org.a11y.Bus.service') && 'at-spi2-core is not installed') ||
  (spawnSync(python, ['-c', 'import gi; gi.require_version("Atspi", "2.0")']).status !== 0 && 'the AT-SPI bindings for python3-gi are not installed');

// A private session bus whose applications join the accessibility bus.
async function atspiSession(t) {
  return { DBUS_SESSION_BUS_ADDRESS: await sessionBus(t), NO_AT_BRIDGE: '0', GTK_A11Y: 'atspi', GSETTINGS_BACKEND: 'memory' };
}

// A recorder started on `env` in a folder of its own.
async function startRecording(env) {
  const dir = tempDir();
  const root = path.join(dir, 'recordings');
  const go = path.join(dir, 'go');
  const rec = recorder(root, go, '', env);
  const started = await rec.line(0);
  assert.equal(started.recording, true, JSON.stringify(started));
  return { root, go, rec };
}

test('a click and typing in an accessible GTK window carry its accessibility targets', { skip: skip || atspiMissing }, async (t) => {
  const { text, click, all } = await recordInProbe(t, await atspiSession(t), { secret: true });
  for (const e of [text, click]) {
    assert.deepEqual(e.app, { name: 'VexaProbe' }, JSON.stringify(e));
    assert.deepEqual(e.window, { title: 'Vexa Probe' }, JSON.stringify(e));
  }
  assert.equal(click.mouse.target?.role, 'AXButton', JSON.stringify(click));
  assert.equal(text.keyboard.target?.role, 'AXTextField', JSON.stringify(all));
  // The window came to the front during the recording, and its contents were read.
  const changed = all.find((e) => e.kind === 'window.changed' && e.app?.name === 'VexaProbe');
  assert.match(changed?.ax?.text ?? '', /AXButton "Press Me"/, JSON.stringify(all));
  // What went into the password entry is marked secure and never written.
  const secret = all.filter((e) => e.kind === 'keyboard.text_input' && e.keyboard.secureInput);
  assert.equal(secret.length, 1, JSON.stringify(all));
  assert.equal(secret[0].keyboard.text, undefined);
  assert.equal(secret[0].keyboard.target?.role, 'AXSecureTextField');
  assert.ok(!JSON.stringify(all).includes('pw'), 'the password stays out of the log');
});

// The window had the focus before the recording started, and a click into its field
// moves no focus: its keys are still placed by its key reports, as plain text.
test('typing after a click into the focused field of a GTK window that was focused before the recording is plain text', { skip: skip || atspiMissing }, async (t) => {
  const env = await atspiSession(t);
  const probe = await probeWindow(t, env);
  const { root, go, rec } = await startRecording(env);
  // The recorder reads the focus of the moment once the bus answers.
  await new Promise((resolve) => setTimeout(resolve, 1500));
  xdotool('mousemove', String(probe.x + 20), String(probe.y + 10));
  xdotool('click', '1');
  xdotool('type', '--delay', '30', 'abc');
  await until(() => sessionEvents(root).some((e) => e.kind === 'keyboard.text_input'), 10_000);
  writeFileSync(go, '');
  const [, stopped] = await rec.done();
  const typed = events(stopped.eventsPath).filter((e) => e.kind === 'keyboard.text_input');
  assert.deepEqual(typed.map((e) => [e.keyboard.text, !!e.keyboard.secureInput]), [['abc', false]], JSON.stringify(typed));
});

const tkMissing = !have('wish') ? 'wish (tk) is not installed' : (!have('setxkbmap') && 'setxkbmap is not installed');

test('typed text is what the focused window received: Caps Lock, then a second layout', { skip: skip || a11yMissing || tkMissing }, async (t) => {
  const dir = tempDir();
  const go = path.join(dir, 'go');
  const rec = recorder(path.join(dir, 'recordings'), go, '', await accessibleSession(t));
  const started = await rec.line(0);
  assert.equal(started.recording, true, JSON.stringify(started));
  const probe = spawn('wish', [path.join(here, 'tk_entry_probe.tcl')], { env: { ...process.env, DISPLAY: xvfb.display }, stdio: ['pipe', 'pipe', 'ignore'] });
  t.after(() => probe.kill());
  const next = lineReader(probe, 'the Tk window');
  assert.equal(await next(), 'ready');
  const setxkbmap = (layout) => spawnSync('setxkbmap', [layout], { env: { ...process.env, DISPLAY: xvfb.display } });
  t.after(() => setxkbmap('us'));
  assert.equal(setxkbmap('us').status, 0);
  xdotool('key', 'Caps_Lock');
  xdotool('type', '--delay', '30', 'caps');
  xdotool('key', 'Caps_Lock');
  assert.equal(setxkbmap('ru').status, 0);
  xdotool('type', '--delay', '30', 'привет');
  probe.stdin.write('text\n');
  const received = JSON.parse(await next());
  assert.equal(received, 'CAPSпривет');
  await until(() => sessionEvents(path.join(dir, 'recordings')).filter((e) => e.kind === 'keyboard.text_input')
    .map((e) => e.keyboard.text).join('') === received, 5000);
  writeFileSync(go, '');
  const [, stopped] = await rec.done();
  const typed = events(stopped.eventsPath).filter((e) => e.kind === 'keyboard.text_input').map((e) => e.keyboard.text).join('');
  assert.equal(typed, received);
});

// Each row is typed into a GTK entry and ended with Return, which closes the row's text in
// the recording: the text recorded for a row is what the entry received. Keys go through
// xdotool, or by X key code through XTEST where the layout group must stay as the keys left it.
const layoutRows = [
  { row: 'us with Caps Lock', layout: ['us'], received: 'CAPSlock',
    keys: [['xdotool', 'key', 'Caps_Lock'], ['xdotool', 'type', '--delay', '30', 'caps'], ['xdotool', 'key', 'Caps_Lock'],
      ['xdotool', 'type', '--delay', '30', 'lock']] },
  // By keysym names, which read the same in any locale.
  { row: 'ru', layout: ['ru'], received: 'привет',
    keys: [['xdotool', 'key', '--delay', '30', ...['pe', 'er', 'i', 've', 'ie', 'te'].map((l) => `Cyrillic_${l}`)]] },
  // a, b, Caps Lock (the group switch), a, s, Caps Lock back.
  { row: 'us+ru group switch', layout: ['-layout', 'us,ru', '-option', 'grp:caps_toggle'], received: 'abфы',
    keys: [['xtest', '38', '56', '66', '38', '39', '66']] },
  { row: 'de dead keys', layout: ['de'], received: 'éôć^´q',
    keys: [['xdotool', 'key', '--delay', '30', 'dead_acute', 'e', 'dead_circumflex', 'o', 'dead_acute', 'c', 'dead_circumflex', 'space',
      'dead_acute', 'q']] },
  // Right Alt pressed as its key code, as a keyboard sends it.
  { row: 'de AltGr', layout: ['de'], received: '@€[',
    keys: [['xdotool', 'keydown', '108', 'key', '--delay', '30', 'q', 'e', '8', 'keyup', '108']] },
  { row: 'fast typing', layout: ['us'], received: 'The quick brown fox jumps over the lazy dog 0123456789',
    keys: [['xdotool', 'type', '--delay', '0', 'The quick brown fox jumps over the lazy dog 0123456789']] },
];

function xtest(...codes) {
  const r = spawnSync(python, [path.join(here, 'xtest_keys.py'), ...codes], { env: { ...process.env, DISPLAY: xvfb.display } });
  assert.equal(r.status, 0, r.stderr.toString());
}

const setxkbmapMissing = !have('setxkbmap') && 'setxkbmap is not installed';

test('typed text under other layouts is what a GTK entry received', { skip: skip || gtkMissing || a11yMissing || setxkbmapMissing }, async (t) => {
  const dir = tempDir();
  const root = path.join(dir, 'recordings');
  const go = path.join(dir, 'go');
  const rec = recorder(root, go, '', await accessibleSession(t));
  const started = await rec.line(0);
  assert.equal(started.recording, true, JSON.stringify(started));
  const { child: probe, next } = gtkOffTheBus(t, 'gtk_entry_probe.py', 'the GTK entry');
  assert.equal(await next(), 'ready');
  const setxkbmap = (...args) => spawnSync('setxkbmap', args, { env: { ...process.env, DISPLAY: xvfb.display } });
  t.after(() => setxkbmap('-layout', 'us', '-option', ''));
  const received = [];
  for (const { layout, keys } of layoutRows) {
    assert.equal(setxkbmap('-option', '', ...layout).status, 0, layout.join(' '));
    for (const [tool, ...args] of keys) (tool === 'xtest' ? xtest : xdotool)(...args);
    probe.stdin.write('clear\n');
    received.push(JSON.parse(await next()));
    xdotool('key', 'Return');
  }
  assert.deepEqual(received, layoutRows.map((r) => r.received));
  const ended = () => sessionEvents(root).filter((e) => e.kind === 'keyboard.submit').length >= layoutRows.length;
  await until(ended, 10_000);
  writeFileSync(go, '');
  const [, stopped] = await rec.done();
  const all = events(stopped.eventsPath);
  // AltGr picks a level; it is no Option that would make shortcuts of the keys.
  assert.deepEqual(all.filter((e) => e.kind === 'keyboard.shortcut'), []);
  // The texts between one Return and the next, row by row.
  const recorded = [''];
  for (const e of all) {
    if (e.kind === 'keyboard.text_input') recorded[recorded.length - 1] += e.keyboard.text;
    if (e.kind === 'keyboard.submit') recorded.push('');
  }
  const table = layoutRows.map((r, i) => ({ row: r.row, received: received[i], recorded: recorded[i] }));
  assert.deepEqual(table.map((r) => r.recorded), received, JSON.stringify(table, null, 1));
});

test('a password typed into a prompt that grabs the keyboard never reaches the log', { skip: skip || gtkMissing || a11yMissing }, async (t) => {
  const dir = tempDir();
  const go = path.join(dir, 'go');
  const rec = recorder(path.join(dir, 'recordings'), go, '', await accessibleSession(t));
  const started = await rec.line(0);
  assert.equal(started.recording, true, JSON.stringify(started));
  // The prompt is on no accessibility bus: only its grab tells what it is.
  const { child: prompt, next } = gtkOffTheBus(t, 'gtk_grab_prompt.py', 'the prompt');
  assert.equal(await next(), 'grabbed');
  // The recorder polls for secure input a few times a second.
  await new Promise((resolve) => setTimeout(resolve, 600));
  xdotool('type', '--delay', '30', 'hunter2');
  prompt.stdin.write('length\n');
  assert.equal(await next(), '7');
  await until(() => sessionEvents(path.join(dir, 'recordings')).some((e) => e.kind === 'keyboard.text_input' && e.keyboard.secureInput), 5000);
  writeFileSync(go, '');
  const [, stopped] = await rec.done();
  const log = readFileSync(stopped.eventsPath, 'utf8');
  assert.ok(!log.includes('hunter2') && !log.includes('unter'), log);
  const secure = events(stopped.eventsPath).filter((e) => e.kind === 'keyboard.text_input' && e.keyboard.secureInput);
  assert.ok(secure.length >= 1, log);
});

test('without an accessibility bus the recording does not start, and a password typed meanwhile is nowhere', { skip: skip || gtkMissing }, async (t) => {
  const dir = tempDir();
  const root = path.join(dir, 'recordings');
  const go = path.join(dir, 'go');
  writeFileSync(go, '');
  const probe = await probeWindow(t, noBus);
  const rec = recorder(root, go, '', noBus);
  xdotool('mousemove', ...probe.secret);
  xdotool('click', '1');
  xdotool('type', '--delay', '30', 'hunter2');
  const [refused] = await rec.done();
  assert.deepEqual(refused, { ok: false, error: 'recording_accessibility_required' });
  assert.deepEqual(sessionEvents(root), []);
});

test('focus, selection and value changes in an accessible GTK window are recorded as they happen', { skip: skip || atspiMissing }, async (t) => {
  const env = await atspiSession(t);
  const { root, go, rec } = await startRecording(env);
  await probeWindow(t, env);
  const probeEvents = () => sessionEvents(root).filter((e) => e.app?.name === 'VexaProbe');
  await until(() => probeEvents().some((e) => e.kind === 'window.changed'), 10_000);

  // Typing changes the entry's value: the window is read again with the new text.
  xdotool('type', '--delay', '30', 'notes');
  await until(() => probeEvents().some((e) => e.kind === 'window.changed' && (e.ax?.text ?? '').includes('notes')), 10_000);
  // Selecting all of it, then moving on to the password entry.
  xdotool('key', 'ctrl+a');
  await until(() => probeEvents().some((e) => e.kind === 'selection.changed' && e.selection?.selectedText === 'notes'), 10_000);
  xdotool('key', 'Tab');
  await until(() => probeEvents().some((e) => e.kind === 'selection.changed' && e.selection?.target?.role === 'AXSecureTextField'), 10_000);
  writeFileSync(go, '');
  const [, stopped] = await rec.done();
  assert.equal(stopped.endReason, 'tool_stopped', JSON.stringify(stopped));
  const all = events(stopped.eventsPath);
  const dump = JSON.stringify(all.filter((e) => e.kind !== 'keyboard.text_input'));

  const changed = all.filter((e) => e.kind === 'window.changed' && e.app?.name === 'VexaProbe');
  assert.ok(changed.some((e) => (e.ax?.text ?? '').includes('notes')), dump);
  const selections = all.filter((e) => e.kind === 'selection.changed');
  const selected = selections.find((e) => e.selection?.selectedText === 'notes');
  assert.ok(selected, dump);
  assert.deepEqual(selected.selection.selectedRange, { location: 0, length: 5 }, JSON.stringify(selected));
  assert.equal(selected.selection.target?.role, 'AXTextField', JSON.stringify(selected));
  // The focus change names the newly focused element and reads nothing out of it.
  const focus = selections.find((e) => e.selection?.target?.role === 'AXSecureTextField');
  assert.ok(focus, dump);
  assert.equal(focus.selection.selectedText, undefined, JSON.stringify(focus));
  assert.ok(all.indexOf(selected) < all.indexOf(focus));
});

// On X a file chooser's fields carry their dialog's window number, so the input target
// sampler takes no samples there; the typing and the Return in a save dialog still get
// the file name field as their target, read as in any window.
test('typing a name and Return in a GTK save dialog carry the dialog\'s name field as their target', { skip: skip || atspiMissing }, async (t) => {
  const env = await atspiSession(t);
  const { root, go, rec } = await startRecording(env);
  const app = spawn(python, [path.join(here, '../../MacCapture/tests/atspi_probe_app.py')], { env: { ...process.env, DISPLAY: xvfb.display, ...env }, stdio: ['pipe', 'pipe', 'ignore'] });
  t.after(() => app.kill());
  const next = lineReader(app, 'the GTK window');
  assert.equal(await next(), 'ready');
  app.stdin.write('chooser save\n');
  assert.equal(await next(), 'done');
  const inDialog = () => sessionEvents(root).filter((e) => e.window?.title === 'Pick a file');
  await until(() => inDialog().some((e) => e.kind === 'window.changed'), 10_000);
  xdotool('type', '--delay', '30', 'name.txt');
  xdotool('key', 'Return');
  await until(() => inDialog().some((e) => e.kind === 'keyboard.submit'), 10_000);
  writeFileSync(go, '');
  const [, stopped] = await rec.done();
  assert.equal(stopped.endReason, 'tool_stopped', JSON.stringify(stopped));
  const typed = events(stopped.eventsPath).filter((e) => e.kind.startsWith('keyboard.'));
  assert.deepEqual(typed.map((e) => [e.kind, e.keyboard.text ?? e.keyboard.keyEquivalent, e.keyboard.target?.role, e.window?.title]), [
    ['keyboard.text_input', 'name.txt', 'AXTextField', 'Pick a file'],
    ['keyboard.submit', 'return', 'AXTextField', 'Pick a file'],
  ], JSON.stringify(typed));
});

// Thunar publishes the toolkit id "org.xfce.Thunar", but the entry that starts it is
// "thunar.desktop": the recording names it by the entry, and a filter naming the entry
// keeps it out.
test('clicks on the recorder\'s own controls and glow are not recorded; clicks elsewhere are', { skip: skip || a11yMissing }, async (t) => {
  const { root, go, rec } = await startRecording(await accessibleSession(t));
  // The bar sits at the bottom centre, 32 points up and 36 high: its grip and its time.
  await new Promise((resolve) => setTimeout(resolve, 500));
  for (const x of ['225', '265']) xdotool('mousemove', x, '430', 'click', '1');
  // The glow runs 36 points deep along every edge, with nothing behind it here.
  for (const [x, y] of [['10', '240'], ['320', '5'], ['630', '200'], ['500', '470']]) xdotool('mousemove', x, y, 'click', '1');
  xdotool('mousemove', '100', '100', 'click', '1');
  await until(() => sessionEvents(root).some((e) => e.kind === 'mouse.click'), 5000);
  const { all } = await stopAfter(rec, go, 300);
  const clicks = all.filter((e) => e.kind === 'mouse.click');
  assert.equal(clicks.length, 1, JSON.stringify(all));
});

test('a real Thunar is known by its desktop entry, and a capture filter naming it suppresses it', { skip: skip || a11yMissing || (!have('thunar') && 'thunar is not installed') || (!existsSync('/usr/share/applications/thunar.desktop') && 'thunar.desktop is not installed') }, async (t) => {
  for (const filtered of [false, true]) {
    const dir = tempDir();
    if (filtered) writeFileSync(path.join(dir, 'capture-filter.json'), JSON.stringify({ excludedApplications: ['thunar'] }));
    const folder = path.join(dir, 'files');
    mkdirSync(path.join(folder, 'a folder'), { recursive: true });
    const go = path.join(dir, 'go');
    const session = await accessibleSession(t);
    const rec = recorder(path.join(dir, 'recordings'), go, '', session);
    const started = await rec.line(0);
    assert.equal(started.recording, true, JSON.stringify(started));
    const home = path.join(dir, 'home');
    mkdirSync(home);
    const env = { ...process.env, DISPLAY: xvfb.display, HOME: home, ...session };
    for (const name of ['XDG_CONFIG_HOME', 'XDG_DATA_HOME', 'NO_AT_BRIDGE']) delete env[name];
    for (const [name, value] of Object.entries(env)) if (value === undefined) delete env[name];
    const thunar = spawn('thunar', [folder], { env, stdio: 'ignore' });
    t.after(() => thunar.kill());
    let window = '';
    await until(() => {
      window = spawnSync('xdotool', ['search', '--onlyvisible', '--pid', String(thunar.pid)], { env }).stdout.toString().split('\n')[0];
      return window !== '';
    }, 15_000);
    assert.ok(window, 'Thunar showed no window');
    xdotool('windowfocus', '--sync', window);
    const geometry = spawnSync('xdotool', ['getwindowgeometry', '--shell', window], { env }).stdout.toString();
    const at = Object.fromEntries(geometry.split('\n').filter(Boolean).map((l) => l.split('=')).map(([k, v]) => [k, Number(v)]));
    typeAndClick(at.X + Math.floor(at.WIDTH / 2), at.Y + Math.floor(at.HEIGHT / 2));
    const { stopped, all } = await stopAfter(rec, go, 1500);
    thunar.kill();
    const kinds = all.map((e) => e.kind).join(' ');
    if (filtered) {
      assert.ok(!all.some((e) => e.kind === 'mouse.click' || e.kind === 'keyboard.text_input'), kinds);
      assert.ok(!all.some((e) => e.app?.bundleIdentifier === 'thunar' || e.app?.bundleIdentifier === 'org.xfce.Thunar'), JSON.stringify(all));
      assert.ok(stopped.suppressedEventCount > 0, JSON.stringify(stopped));
    } else {
      const click = all.find((e) => e.kind === 'mouse.click');
      assert.ok(click, kinds);
      assert.equal(click.app?.bundleIdentifier, 'thunar', JSON.stringify(click));
    }
  }
});

const loginScript = path.join(here, 'gtk_login_form.py');

// Capitals too: their Shift presses come between the keys.
const password = 'wqZxkVjy';

// A login form script started with `args`, on the accessibility bus, focused and read by
// the recording under `root`; `next` reads its lines, the user name entry is at userX, userY.
async function showLoginForm(t, env, root, script, args) {
  const form = spawn(python, [script, ...args], { env: { ...process.env, DISPLAY: xvfb.display, ...env }, stdio: ['pipe', 'pipe', 'ignore'] });
  t.after(() => form.kill());
  const next = lineReader(form, 'the login form');
  const [word, userX, userY] = (await next()).split(' ');
  assert.equal(word, 'ready');
  const waiter = spawn(python, [path.join(here, 'atspi_wait.py'), String(form.pid), '20'], { env: { ...process.env, ...env }, stdio: ['ignore', 'ignore', 'inherit'] });
  assert.equal(await new Promise((resolve) => waiter.on('exit', (c, sig) => resolve(c ?? sig))), 0, 'the form never showed on the accessibility bus');
  form.stdin.write('focus\n');
  assert.equal(await next(), 'focused');
  // The recorder follows the window once it has read it.
  await until(() => sessionEvents(root).some((e) => e.kind === 'window.changed' && e.app?.name === 'VexaLogin'), 10_000);
  return { form, next, userX, userY };
}

// Types a user name, the password and notes into a login form, `runs` times at each delay,
// and checks that no file under the recordings folder holds a piece of the password; then
// hands the recorded text inputs to `check`. `stallMs`: the form is busy that long at the
// first key of each run; `focusStallMs`: each time the password or the notes gain the focus
// (the Qt form only). No letters of the password that a UUID could hold, so that any
// piece of it found is a leak.
async function typeIntoLoginForm(t, { delays, runs, stallMs = 0, focusStallMs = 0, script = loginScript, moveAt = 0 }, check) {
  // With `moveAt`, the form moves the focus into the password itself once the user name
  // has that many letters, and no Tab is typed there.
  const user = moveAt ? 'alice1'.slice(0, moveAt) : 'alice';
  const env = await atspiSession(t);
  const pieces = [...Array(password.length - 2).keys()].map((i) => password.slice(i, i + 3));
  for (const delay of delays) {
    const { root, go, rec } = await startRecording(env);
    const { form, next, userX, userY } = await showLoginForm(t, env, root, script, ['120', String(stallMs), String(focusStallMs), String(moveAt)]);
    for (let run = 0; run < runs; ++run) {
      xdotool('mousemove', userX, userY);
      xdotool('click', '1');
      xdotool('type', '--delay', String(delay), `${user}${moveAt ? '' : '\t'}${password}\tnotes`);
      // The form takes the keys a moment after xdotool sent them.
      let received;
      for (let tries = 0; tries < 40; ++tries) {
        form.stdin.write('texts\n');
        received = JSON.parse(await next());
        if (received[2] === 'notes') break;
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      assert.deepEqual(received, [user, password, 'notes'], `delay ${delay}: what the form received`);
      form.stdin.write('reset\n');
      assert.equal(await next(), 'reset');
      // Runs are apart as a user's would be: a click that comes before the form has told
      // where the focus went may be the cause of that change, and the notes typed just
      // before it would then count as secret.
      await new Promise((resolve) => setTimeout(resolve, 500));
    }
    const plain = (all) => all.filter((e) => e.kind === 'keyboard.text_input' && !e.keyboard.secureInput);
    await until(() => plain(sessionEvents(root)).length >= 2 * runs, 10_000);
    writeFileSync(go, '');
    const [, stopped] = await rec.done();
    form.stdin.end();

    const files = filesUnder(root);
    assert.ok(files.some((f) => f.file === stopped.eventsPath), files.map((f) => f.file).join(' '));
    for (const { file, text } of files) {
      const found = pieces.filter((p) => text.includes(p));
      assert.deepEqual(found, [], `delay ${delay}: ${file} holds pieces of the password:\n${text}`);
    }
    const all = events(stopped.eventsPath);
    const typed = plain(all);
    assert.ok(typed.every((e) => e.app?.name === 'VexaLogin' && e.keyboard.target?.role === 'AXTextField'), JSON.stringify(typed));
    const secure = all.filter((e) => e.kind === 'keyboard.text_input' && e.keyboard.secureInput);
    assert.ok(secure.length >= runs, `delay ${delay}: ${JSON.stringify(secure)}`);
    assert.ok(secure.every((e) => e.keyboard.text === undefined), JSON.stringify(secure));
    check(delay, typed.map((e) => e.keyboard.text), JSON.stringify(all.filter((e) => e.kind === 'keyboard.text_input')));
  }
}

// The keys are handled well after they were typed, when the focus has long moved on, and
// each must still count for the field it went to.
test('a password typed into a login form at any speed stays out of the recordings folder', { skip: skip || atspiMissing }, async (t) => {
  const runs = 3;
  await typeIntoLoginForm(t, { delays: [0, 12, 40, 80, 150], runs }, (delay, texts, log) => {
    // The Tab that left the user name was typed there.
    assert.deepEqual(texts, Array(runs).fill(['alice\t', 'notes']).flat(), `delay ${delay}: ${log}`);
  });
});

// A form busy at the first key handles the keys, and reports where the Tabs took the
// focus, long after they were typed: each key still counts for the field it went to.
test('a password typed into a busy login form stays out of the recordings folder', { skip: skip || atspiMissing }, async (t) => {
  const runs = 2;
  await typeIntoLoginForm(t, { delays: [0, 12, 40], runs, stallMs: 800 }, (delay, texts, log) => {
    assert.deepEqual(texts, Array(runs).fill(['alice\t', 'notes']).flat(), `delay ${delay}: ${log}`);
  });
});

// The same form in Qt 5, whose keys are placed by its reported focus changes.
const qtLoginScript = path.join(here, 'qt_login_form.py');
const qtMissing = spawnSync(python, ['-c', 'from PyQt5 import QtWidgets']).status !== 0 ? 'python3-pyqt5 is not installed' : false;

test('a password typed into a Qt login form at any speed stays out of the recordings folder', { skip: skip || atspiMissing || qtMissing }, async (t) => {
  const runs = 2;
  await typeIntoLoginForm(t, { delays: [0, 12, 40, 80, 150], runs, script: qtLoginScript }, (delay, texts, log) => {
    assert.deepEqual(texts, Array(runs).fill(['alice\t', 'notes']).flat(), `delay ${delay}: ${log}`);
    // A Qt widget window is a window of its application: its keys carry its title.
    assert.ok(JSON.parse(log).every((e) => e.window?.title === 'Vexa Login'), log);
  });
});

test('a password typed into a busy Qt login form stays out of the recordings folder', { skip: skip || atspiMissing || qtMissing }, async (t) => {
  const runs = 2;
  await typeIntoLoginForm(t, { delays: [0, 40], runs, stallMs: 800, script: qtLoginScript }, (delay, texts, log) => {
    // Busy, Qt tells of the Tabs' moves after the keys have settled; once it has answered
    // requests made after them, those reports are in, and the notes are plain text.
    assert.deepEqual(texts, Array(runs).fill(['alice\t', 'notes']).flat(), `delay ${delay}: ${log}`);
  });
});

// Busy for a while each time a field gains the focus, Qt handles the keys behind each Tab
// late, and the notes after the second are still its plain text.
test('a password typed into a Qt login form whose focus handler is busy stays out of the recordings folder', { skip: skip || atspiMissing || qtMissing }, async (t) => {
  const runs = 2;
  await typeIntoLoginForm(t, { delays: [0, 40], runs, focusStallMs: 300, script: qtLoginScript }, (delay, texts, log) => {
    assert.deepEqual(texts, Array(runs).fill(['alice\t', 'notes']).flat(), `delay ${delay}: ${log}`);
  });
});

// Qt's own setFocus() moves the focus into the password once the user name is typed: the
// keys after the move never count for the user name.
test('a password typed after a Qt form moved the focus into it itself stays out of the recordings folder', { skip: skip || atspiMissing || qtMissing }, async (t) => {
  const runs = 2;
  await typeIntoLoginForm(t, { delays: [0, 12], runs, script: qtLoginScript, moveAt: 6 }, (delay, texts, log) => {
    assert.deepEqual(texts, Array(runs).fill(['alice1', 'notes']).flat(), `delay ${delay}: ${log}`);
  });
});

// Inputs that may move the focus but leave it where it was: a click into the field that
// has it, Return, a shortcut. The toolkit reports no change, and the text typed after each
// is still the field's plain text.
for (const [toolkit, script, missing] of [['GTK', loginScript, false], ['Qt', qtLoginScript, qtMissing]]) {
  test(`${toolkit} text typed after a click into the focused field, Return and a shortcut is plain text`, { skip: skip || atspiMissing || missing }, async (t) => {
    const env = await atspiSession(t);
    const { root, go, rec } = await startRecording(env);
    const { form, next, userX, userY } = await showLoginForm(t, env, root, script, ['60']);
    xdotool('mousemove', userX, userY, 'click', '1');
    // The first click's change is told before the field is clicked again.
    await new Promise((resolve) => setTimeout(resolve, 300));
    xdotool('type', '--delay', '12', 'ab');
    xdotool('click', '1', 'type', '--delay', '12', 'cd');
    xdotool('key', 'Return', 'type', '--delay', '12', 'ef');
    xdotool('key', 'ctrl+e', 'type', '--delay', '12', 'gh');
    let received;
    for (let tries = 0; tries < 40; ++tries) {
      form.stdin.write('texts\n');
      received = JSON.parse(await next());
      if (received[0].endsWith('gh')) break;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    assert.deepEqual(received, ['abcdefgh', '', ''], 'what the form received');
    const text = (all) => all.filter((e) => e.kind === 'keyboard.text_input');
    await until(() => text(sessionEvents(root)).length >= 4, 5000);
    writeFileSync(go, '');
    const [, stopped] = await rec.done();
    form.stdin.end();
    const typed = text(events(stopped.eventsPath));
    assert.deepEqual(typed.map((e) => [e.keyboard.text, !!e.keyboard.secureInput]), [['ab', false], ['cd', false], ['ef', false], ['gh', false]], JSON.stringify(typed));
  });
}
