// Loads the built vexa-darwin.node on a scripted desktop (VEXA_DARWIN_MODEL) and, in a child
// process, on the live one under Xvfb. Images are made and read back with ImageMagick.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, writeFileSync, rmSync, mkdirSync } from 'node:fs';
import { Worker } from 'node:worker_threads';
import os from 'node:os';
import path from 'node:path';
import { startXvfb, have } from '../../common/testing/xvfb.mjs';
import { startSessionBus } from '../../common/testing/session_bus.mjs';
import { startWindowManager, windowManagerSkip } from '../../common/testing/window_manager.mjs';
import { builtAddon, throwsWith } from '../../common/testing/addon.mjs';

const { binaryDir, addonPath, skip, load } = builtAddon('vexa-darwin');
const magick = have('convert') ? false : 'ImageMagick is not installed';

const dir = mkdtempSync(path.join(os.tmpdir(), 'vexa-darwin-'));
after(() => rmSync(dir, { recursive: true, force: true }));

const settings = { bundleIdentifier: 'com.apple.systempreferences' };
const fixture = {
  frontmost: 900,
  apps: [{ pid: 900, bundleIdentifier: 'com.example.other' }, { pid: 950, ...settings }],
  serverWindows: [
    { number: 20, pid: 950, layer: 0, bounds: [10, 20, 800, 600] },
    { number: 21, pid: 950, layer: 0, bounds: [30, 40, 1000, 500] },
    { number: 22, pid: 950, layer: 0, alpha: 0, bounds: [0, 0, 2000, 2000] },
  ],
  notifications: { bundleIdentifier: 'ai.vexa.app', status: 0, grant: true, delayMs: 5 },
  appKit: {
    active: true,
    screens: [[0, 0, 1440, 900]],
    mouse: { location: [150, 700], buttons: 0 },
    statusItems: [{ id: 'tray', title: '3' }],
    windows: [
      { id: 'plain', number: 1, styleMask: 15, frame: [100, 550, 400, 300], content: { id: 'plainView' } },
      {
        id: 'trayWindow', number: 2, styleMask: 128, frame: [1000, 880, 30, 20],
        content: {
          id: 'outer', class: 'StatusItemView', toolTip: 'Other', subviews: [{
            id: 'trayView', class: 'StatusItemView', toolTip: 'Vexa',
            ivars: [{ name: 'statusItem_', type: '@"NSStatusItem"', item: 'tray' }],
          }],
        },
      },
      { id: 'panel', number: 3, styleMask: 128, frame: [0, 0, 300, 200], content: { id: 'panelView', subviews: [{ id: 'doomed' }] } },
    ],
  },
};
const fixturePath = path.join(dir, 'desktop.json');
writeFileSync(fixturePath, JSON.stringify(fixture));
process.env.VEXA_DARWIN_MODEL = fixturePath;
const addon = load();
const scripted = addon?.__scripted;
const state = () => JSON.parse(scripted.state());
const handle = (id) => scripted.handle(id);

// Runs `body` (the text of a function of (addon, data)) on a worker thread; resolves to
// its result or { error: { message, code } }.
function onWorker(body, data) {
  const code = `
    const { parentPort, workerData } = require('node:worker_threads');
    const addon = require(workerData.addonPath);
    try { parentPort.postMessage({ value: (${body})(addon, workerData.data) }); }
    catch (e) { parentPort.postMessage({ error: { message: e.message, code: e.code } }); }`;
  return new Promise((resolve, reject) => {
    const w = new Worker(code, { eval: true, workerData: { addonPath, data } });
    w.once('message', (m) => { resolve(m); w.terminate(); });
    w.once('error', reject);
  });
}

test('module shape: namespaces of functions and read-only enumerations on exports', { skip }, () => {
  const namespaces = {
    statusBar: ['styleElectronItem'], folderIcon: ['setIconForFile'],
    notification: ['requestAuthorization', 'getAuthorizationStatus'],
    appActivation: ['activate', 'isActive', 'frontmostPid'], settingsWindow: ['snapshot'],
    mouse: ['isLeftButtonDown'], panel: ['setAnimationBehavior', 'setHidesOnDeactivate'],
    cursor: ['applyToUnfocusedWindow'], window: ['setFrameAnimated'], appIcon: ['dataUrl'], fileType: ['conformsTo'],
  };
  for (const [ns, fns] of Object.entries(namespaces)) {
    assert.deepEqual(Object.keys(addon[ns]).sort(), [...fns].sort(), ns);
    for (const f of fns) assert.equal(typeof addon[ns][f], 'function');
  }
  const enums = {
    AuthorizationStatus: { NotDetermined: 'notDetermined', Denied: 'denied', Authorized: 'authorized', Provisional: 'provisional', Unknown: 'unknown' },
    AuthorizationRequestResult: { Granted: 'granted', Denied: 'denied' },
    SettingsWindowState: { NotRunning: 'notRunning', Inactive: 'inactive', Active: 'active' },
    AnimationBehavior: { Default: 'default', None: 'none', DocumentWindow: 'documentWindow', UtilityWindow: 'utilityWindow', AlertPanel: 'alertPanel' },
    HoverCursorKind: { Default: 'default', Pointer: 'pointer', Text: 'text', Grab: 'grab', Grabbing: 'grabbing', Custom: 'custom' },
  };
  for (const [name, values] of Object.entries(enums)) {
    const e = addon[name];
    assert.deepEqual(Object.keys(e), [], name);
    for (const [key, value] of Object.entries(values)) {
      assert.equal(e[key], value);
      const d = Object.getOwnPropertyDescriptor(e, key);
      assert.deepEqual([d.writable, d.enumerable, d.configurable], [false, false, false]);
    }
    assert.equal(Object.getOwnPropertyNames(e).length, Object.keys(values).length);
  }
  assert.throws(() => { addon.AnimationBehavior.AlertPanel = 'x'; }, TypeError);
  assert.equal(addon.panel.AnimationBehavior, undefined);
});

test('arguments convert in order and the first failure is thrown', { skip }, () => {
  const h = handle('panelView');
  throwsWith(() => addon.statusBar.styleElectronItem(1, 2), 'StringExpected', 'Expected a string, got number');
  throwsWith(() => addon.statusBar.styleElectronItem('Vexa'), 'NumberExpected', 'Expected a number, got undefined');
  throwsWith(() => addon.folderIcon.setIconForFile('/tmp', 'png'), 'InvalidArg', 'Failed to create reference from Buffer');
  throwsWith(() => addon.folderIcon.setIconForFile('/tmp', {}), 'InvalidArg', 'Failed to get Buffer pointer and length');
  throwsWith(() => addon.appActivation.activate('1'), 'NumberExpected', 'Expected a number, got string');
  throwsWith(() => addon.panel.setHidesOnDeactivate(h, 1), 'BooleanExpected', 'Expected a boolean, got number');
  throwsWith(() => addon.panel.setHidesOnDeactivate('h', 1), 'InvalidArg', 'Failed to create reference from Buffer');
  throwsWith(() => addon.panel.setAnimationBehavior(h, 'Alert'), 'InvalidArg',
    'value `Alert` does not match any variant of enum `AnimationBehavior`');
  throwsWith(() => addon.panel.setAnimationBehavior(h, 'AlertPanel'), 'InvalidArg',
    'value `AlertPanel` does not match any variant of enum `AnimationBehavior`');
  throwsWith(() => addon.panel.setAnimationBehavior(h, 3), 'StringExpected',
    'Failed to convert napi value into enum `AnimationBehavior`. StringExpected, Expected a string, got number');
  throwsWith(() => addon.cursor.applyToUnfocusedWindow(h, null), 'StringExpected',
    /^Failed to convert napi value into enum `HoverCursorKind`\. StringExpected, /);
  // Conversion before the handle check: a bad handle with a bad enum reports the enum.
  throwsWith(() => addon.panel.setAnimationBehavior(Buffer.alloc(8), 'x'), 'InvalidArg', /enum `AnimationBehavior`$/);
  throwsWith(() => addon.window.setFrameAnimated(h, 1, 2, 3, 'a', 5), 'NumberExpected', 'Expected a number, got string');
  throwsWith(() => addon.window.setFrameAnimated(h, 1, 2, 3, 4), 'NumberExpected', 'Expected a number, got undefined');
  throwsWith(() => addon.fileType.conformsTo('/tmp'), 'StringExpected', 'Expected a string, got undefined');
  const image = { png: Buffer.alloc(4), width: 16, height: 16, hotspotX: 0 };
  throwsWith(() => addon.cursor.applyToUnfocusedWindow(h, 'custom', image), 'InvalidArg', 'Missing field `hotspotY`');
  throwsWith(() => addon.cursor.applyToUnfocusedWindow(h, 'custom', { ...image, hotspotY: 0, width: '16' }), 'NumberExpected',
    'Expected a number, got string on HoverCursorImage.width');
  throwsWith(() => addon.cursor.applyToUnfocusedWindow(h, 'custom', { ...image, hotspotY: 0, png: null }), 'InvalidArg',
    /on HoverCursorImage\.png$/);
  throwsWith(() => addon.cursor.applyToUnfocusedWindow(h, 'text', 5), 'InvalidArg', 'Missing field `png`');
  assert.throws(() => addon.cursor.applyToUnfocusedWindow(h, 'text', { get png() { throw new Error('boom'); } }),
    { message: 'Failed to get property' });
});

test('window handles are looked up in the registry: short, zero, foreign and stale ones are bad', { skip }, () => {
  const good = handle('panelView');
  const long = Buffer.concat([good, Buffer.from('trailing')]);
  const stale = handle('doomed');
  const foreign = Buffer.from('0123456789abcdef', 'hex');
  assert.equal(addon.panel.setHidesOnDeactivate(long, false), undefined);
  assert.equal(addon.panel.setHidesOnDeactivate(stale, false), undefined);
  scripted.destroyView('doomed');
  for (const bad of [Buffer.alloc(7, 1), Buffer.alloc(8), foreign, stale, good.subarray(0, 7)]) {
    throwsWith(() => addon.panel.setHidesOnDeactivate(bad, true), 'GenericFailure', 'bad handle');
    throwsWith(() => addon.panel.setAnimationBehavior(bad, 'none'), 'GenericFailure', 'bad handle');
    throwsWith(() => addon.window.setFrameAnimated(bad, 0, 0, 1, 1, 0), 'GenericFailure', 'bad handle');
    throwsWith(() => addon.cursor.applyToUnfocusedWindow(bad, 'text'), 'GenericFailure', 'bad handle');
  }
});

test('status item: found by tooltip in the view trees and styled once however often', { skip }, async () => {
  assert.equal(addon.statusBar.styleElectronItem('Vexa', 9.99), false);
  assert.equal(addon.statusBar.styleElectronItem('Vexa', NaN), false);
  assert.equal(addon.statusBar.styleElectronItem('vexa', 12), false);
  assert.equal(addon.statusBar.styleElectronItem('Vexa', 10), true);
  assert.equal(addon.statusBar.styleElectronItem('Vexa', 28), true);
  const item = state().statusItems.tray;
  assert.deepEqual(item.attributedTitle, [{ attachment: [0, 0, 2, 0] }, { text: '3' }]);
  assert.equal(item.title, '\uFFFC3');
  assert.equal(item.accessibilityLabel, 'Vexa 3');
  assert.equal(item.fontSize, 28);
  assert.deepEqual(state().views.trayView.frame, item.frame);
  // Off the main thread it refuses quietly.
  assert.deepEqual(await onWorker('(a) => a.statusBar.styleElectronItem("Vexa", 12)'), { value: false });
  assert.equal(state().statusItems.tray.fontSize, 28);
});

test('panels: the non-activating style is required; a worker call hops to the main thread', { skip }, async () => {
  throwsWith(() => addon.panel.setHidesOnDeactivate(handle('plainView'), true), 'GenericFailure', 'no NonactivatingPanel style');
  throwsWith(() => addon.panel.setAnimationBehavior(handle('plainView'), 'none'), 'GenericFailure', 'no NonactivatingPanel style');
  assert.equal(addon.panel.setAnimationBehavior(handle('panelView'), 'alertPanel'), undefined);
  assert.equal(state().windows.panel.animationBehavior, 5);
  for (const [name, value] of [['default', 0], ['none', 2], ['documentWindow', 3], ['utilityWindow', 4]]) {
    addon.panel.setAnimationBehavior(handle('panelView'), name);
    assert.equal(state().windows.panel.animationBehavior, value);
  }
  assert.deepEqual(await onWorker('(a, h) => a.panel.setHidesOnDeactivate(Buffer.from(h), true)', handle('panelView')),
    { value: undefined });
  assert.equal(state().windows.panel.hidesOnDeactivate, true);
  assert.deepEqual(await onWorker('(a, h) => a.panel.setHidesOnDeactivate(Buffer.from(h), true)', handle('plainView')),
    { error: { message: 'no NonactivatingPanel style', code: 'GenericFailure' } });
});

test('window frames: top-left arguments animate to AppKit frames, linearly, from any thread', { skip }, async () => {
  const h = handle('plainView');
  assert.equal(addon.window.setFrameAnimated(h, 100, 50, 400, 300, 0.25), undefined);
  let w = state().windows.plain;
  assert.deepEqual(w.animation, { from: [100, 550, 400, 300], to: [100, 550, 400, 300], duration: 0.25, timing: 'linear' });
  assert.equal(addon.window.setFrameAnimated(h, 300, 50, 400, 300, 0.2), undefined);
  w = state().windows.plain;
  assert.ok(w.frame[0] >= 100 && w.frame[0] < 300, `mid-animation x ${w.frame[0]}`);
  await new Promise((r) => setTimeout(r, 250));
  assert.deepEqual(state().windows.plain.frame, [300, 550, 400, 300]);
  assert.deepEqual(await onWorker('(a, h) => a.window.setFrameAnimated(Buffer.from(h), 0, 0, 10, 20, 0)', h), { value: undefined });
  assert.deepEqual(state().windows.plain.frame, [0, 880, 10, 20]);
  scripted.set(JSON.stringify({ screens: [] }));
  throwsWith(() => addon.window.setFrameAnimated(h, 0, 0, 1, 1, 1), 'GenericFailure', 'no screens');
  scripted.set(JSON.stringify({ screens: [[0, 0, 1440, 900]] }));
  addon.window.setFrameAnimated(h, 100, 50, 400, 300, 0);
});

test('hover cursor: only over a visible, unfocused window under the pointer; custom images in bounds', { skip }, async () => {
  const h = handle('plainView');
  scripted.set(JSON.stringify({ window: { id: 'plain', key: true } }));
  assert.equal(addon.cursor.applyToUnfocusedWindow(h, 'text'), false);
  scripted.set(JSON.stringify({ window: { id: 'plain', key: false } }));
  assert.equal(addon.cursor.applyToUnfocusedWindow(h, 'text', null), true);
  assert.equal(state().cursor.name, 'IBeam');
  for (const [kind, name] of [['default', 'arrow'], ['pointer', 'pointingHand'], ['grab', 'openHand'], ['grabbing', 'closedHand']]) {
    assert.equal(addon.cursor.applyToUnfocusedWindow(h, kind, { png: Buffer.alloc(1), width: 0, height: 0, hotspotX: 0, hotspotY: 0 }), true);
    assert.equal(state().cursor.name, name);
  }
  assert.equal(addon.cursor.applyToUnfocusedWindow(h, 'custom'), false);
  scripted.set(JSON.stringify({ mouse: { location: [5, 5] } }));
  assert.equal(addon.cursor.applyToUnfocusedWindow(h, 'text'), false);
  scripted.set(JSON.stringify({ mouse: { location: [150, 700] } }));
  // Off the main thread the thread check comes before the handle's.
  assert.deepEqual(await onWorker('(a) => a.cursor.applyToUnfocusedWindow(Buffer.alloc(8), "text")'),
    { error: { message: 'cursor requires the main thread', code: 'GenericFailure' } });
  assert.deepEqual(await onWorker('(a) => a.cursor.applyToUnfocusedWindow(Buffer.alloc(8), "custom", { png: Buffer.alloc(1) })'),
    { error: { message: 'Missing field `width`', code: 'InvalidArg' } });
});

test('hover cursor: custom image bounds', { skip: skip || magick }, () => {
  const h = handle('plainView');
  const png = execFileSync('convert', ['-size', '16x16', 'xc:#3366cc', 'png:-']);
  const base = { png, width: 128, height: 128, hotspotX: 0, hotspotY: 0 };
  const cases = [
    [base, true], [{ ...base, width: 128.5 }, false], [{ ...base, width: 0 }, false],
    [{ ...base, hotspotX: 128 }, false], [{ ...base, hotspotY: Infinity }, false],
    [{ ...base, png: Buffer.alloc(524289) }, false], [{ ...base, png: Buffer.from('no image') }, false],
    [{ ...base, width: 16, height: 16, hotspotX: 8, hotspotY: 15.5 }, true],
  ];
  for (const [image, expected] of cases) assert.equal(addon.cursor.applyToUnfocusedWindow(h, 'custom', image), expected, JSON.stringify({ ...image, png: image.png.length }));
  assert.deepEqual(state().cursor.size, [16, 16]);
  assert.deepEqual(state().cursor.hotSpot, [8, 15.5]);
});

test('activation, frontmost application, settings window and mouse state', { skip }, async () => {
  assert.equal(addon.appActivation.isActive(), true);
  assert.equal(addon.appActivation.frontmostPid(), 900);
  assert.equal(addon.appActivation.activate(999999), false);
  assert.equal(addon.appActivation.activate(950), true);
  assert.equal(addon.appActivation.frontmostPid(), 950);
  assert.equal(addon.appActivation.isActive(), false);
  assert.deepEqual(await onWorker('(a) => a.appActivation.isActive()'), { value: false });
  assert.deepEqual(await onWorker('(a) => a.appActivation.activate(900)'), { value: true });
  assert.equal(addon.appActivation.frontmostPid(), 900);
  const snap = addon.settingsWindow.snapshot();
  assert.deepEqual(snap, { state: 'inactive', frame: { x: 30, y: 40, width: 1000, height: 500 } });
  assert.deepEqual(Object.keys(snap), ['state', 'frame']);
  addon.appActivation.activate(950);
  assert.equal(addon.settingsWindow.snapshot().state, 'active');
  scripted.set(JSON.stringify({ frontmost: null }));
  assert.equal(addon.appActivation.frontmostPid(), null);
  for (const [buttons, down] of [[0, false], [1, true], [2, false], [3, true], [6, false]]) {
    scripted.set(JSON.stringify({ mouse: { buttons } }));
    assert.equal(addon.mouse.isLeftButtonDown(), down, `buttons ${buttons}`);
  }
  assert.deepEqual(await onWorker('(a) => a.mouse.isLeftButtonDown()'), { value: false });
});

test('notification authorization settles later, once per call', { skip }, async () => {
  let settled = false;
  const first = addon.notification.requestAuthorization();
  const second = addon.notification.requestAuthorization();
  first.then(() => { settled = true; });
  assert.equal(settled, false);
  assert.equal(await first, 'granted');
  assert.equal(await second, 'granted');
  assert.deepEqual(scripted.notificationRequests(), [7, 7]);
  assert.equal(await addon.notification.getAuthorizationStatus(), 'authorized');
  for (const [status, text] of [[0, 'notDetermined'], [1, 'denied'], [3, 'provisional'], [4, 'unknown'], [-1, 'unknown']]) {
    scripted.set(JSON.stringify({ notificationStatus: status }));
    assert.equal(await addon.notification.getAuthorizationStatus(), text);
  }
  scripted.set(JSON.stringify({ notificationStatus: 1 }));
  assert.equal(await addon.notification.requestAuthorization(), 'denied');
  const fromWorker = await onWorker('(a) => { a.notification.getAuthorizationStatus(); return "pending"; }');
  assert.deepEqual(fromWorker, { value: 'pending' });  // the worker ends with its answer pending
});

function pngInfo(buf) {
  assert.equal(buf.subarray(1, 4).toString(), 'PNG');
  return { width: buf.readUInt32BE(16), height: buf.readUInt32BE(20), colourType: buf[25] };
}

test('application and file icons come from the icon themes', { skip }, () => {
  const apps = '/usr/share/applications';
  const desktopEntry = existsSync(apps) ? execFileSync('sh', ['-c', `grep -l '^Icon=' ${apps}/*.desktop | head -1`]).toString().trim() : '';
  for (const p of [desktopEntry, '/usr/share', '/no/such/item', 'relative'].filter(Boolean)) {
    const url = addon.appIcon.dataUrl(p);
    assert.ok(url.startsWith('data:image/png;base64,'), p);
    assert.deepEqual(pngInfo(Buffer.from(url.split(',')[1], 'base64')), { width: 64, height: 64, colourType: 6 });
  }
});

test('file type conformance', { skip: skip || magick }, () => {
  const png = path.join(dir, 'real.png');
  writeFileSync(png, execFileSync('convert', ['-size', '4x4', 'xc:blue', 'png:-']));
  const text = path.join(dir, 'notes.txt');
  writeFileSync(text, 'hello');
  for (const bad of ['relative/a.png', '', '/tmp/a\0b']) {
    throwsWith(() => addon.fileType.conformsTo(bad, 'public.data'), 'InvalidArg',
      'fileType.conformsTo requires an absolute path without NUL bytes');
  }
  throwsWith(() => addon.fileType.conformsTo(path.join(dir, 'missing.png'), 'public.png'), 'GenericFailure',
    /^fileType\.conformsTo cannot access item: ./);
  const cases = [
    [png, 'public.png', true], [png, 'public.image', true], [png, 'public.data', true], [png, 'public.text', false],
    [text, 'public.plain-text', true], [text, 'public.text', true], [text, 'public.image', false],
    [dir, 'public.folder', true], [dir, 'public.png', false], [png, 'com.example.never-heard-of', false],
  ];
  for (const [p, type, expected] of cases) assert.equal(addon.fileType.conformsTo(p, type), expected, `${p} ${type}`);
});

// The live desktop: no application bundle, the pointer, windows and focus of an X server.
const x11Client = new URL('../../common/testing/x11_client.mjs', import.meta.url).href;
const colourWindow = binaryDir && path.join(binaryDir, 'bin', 'vexa-x11-colour-window');
const liveSkip = skip || ((!have('xdotool') || !have('xwininfo')) && 'xdotool or xwininfo is not installed') ||
  (!existsSync(colourWindow ?? '') && 'bin/vexa-x11-colour-window is not built');

async function liveDesktop(t) {
  const x = await startXvfb();
  if (x.skip) return t.skip(x.skip), null;
  t.after(() => x.stop());
  const env = { ...process.env, DISPLAY: x.display };
  delete env.VEXA_DARWIN_MODEL;
  return env;
}

test('live desktop: activation and the frontmost application follow the X focus', { skip: liveSkip }, async (t) => {
  const env = await liveDesktop(t);
  if (!env) return;
  const open = async (x, y, colour) => {
    const child = spawn(colourWindow, [String(x), String(y), '200', '150', colour], { env, stdio: ['pipe', 'pipe', 'inherit'] });
    await new Promise((r) => child.stdout.once('data', r));
    t.after(() => child.stdin.end());
    return child.pid;
  };
  const a = await open(10, 10, 'ff0000');
  const b = await open(300, 10, '00ff00');
  const probe = (pids) => JSON.parse(execFileSync(process.execPath, ['-e', `
    const a = require(${JSON.stringify(addonPath)});
    const out = { before: a.appActivation.frontmostPid(), results: [] };
    for (const pid of ${JSON.stringify(pids)}) out.results.push([a.appActivation.activate(pid), a.appActivation.frontmostPid()]);
    out.snap = a.settingsWindow.snapshot();
    console.log(JSON.stringify(out));`], { env }).toString());
  const r = probe([a, b, 999999, a]);
  assert.equal(r.before, null);
  assert.deepEqual(r.results, [[true, a], [true, b], [false, b], [true, a]]);
  assert.deepEqual(r.snap, { state: 'notRunning' });
});

test('live desktop: handles name this process\'s X windows; frames animate on the server, the cursor follows', { skip: liveSkip }, async (t) => {
  const env = await liveDesktop(t);
  if (!env) return;
  // A second program with a window and a panel of its own.
  const other = spawn(process.execPath, ['--input-type=module', '-e', `
    const { connectX11 } = await import(${JSON.stringify(x11Client)});
    const x = await connectX11(process.env.DISPLAY);
    const ids = [await x.createWindow({ x: 300, y: 20, width: 200, height: 150, name: 'other' }),
      await x.createWindow({ x: 300, y: 200, width: 200, height: 150, takesFocus: false, name: 'other panel' })];
    console.log(JSON.stringify(ids));
    process.stdin.on('end', () => { x.close(); process.exit(0); });
    process.stdin.resume();`], { env, stdio: ['pipe', 'pipe', 'inherit'] });
  const foreign = JSON.parse((await new Promise((r) => other.stdout.once('data', r))).toString());
  t.after(() => other.stdin.end());
  execFileSync('xdotool', ['mousemove', '50', '60'], { env });
  const script = `
    const a = (await import('node:module')).createRequire(import.meta.url)(${JSON.stringify(addonPath)});
    const { execFileSync } = await import('node:child_process');
    const { connectX11 } = await import(${JSON.stringify(x11Client)});
    const x = await connectX11(process.env.DISPLAY);
    const mine = await x.createWindow({ x: 10, y: 20, width: 200, height: 150, name: 'mine' });
    const handle = (id) => { const h = Buffer.alloc(8); h.writeBigUInt64LE(BigInt(id)); return h; };
    const attempt = (f) => { try { return f(); } catch (e) { return { message: e.message, code: e.code }; } };
    const every = (h) => [
      attempt(() => a.panel.setHidesOnDeactivate(h, true)),
      attempt(() => a.panel.setAnimationBehavior(h, 'none')),
      attempt(() => a.cursor.applyToUnfocusedWindow(h, 'text')),
      attempt(() => a.window.setFrameAnimated(h, 50, 60, 120, 90, 0.15)),
    ];
    const out = {
      noWindow: attempt(() => a.panel.setHidesOnDeactivate(Buffer.from([0x23, 0x01, 0xfe, 0x1f, 0, 0, 0, 0]), true)),
      foreign: ${JSON.stringify(foreign)}.map((id) => every(handle(id))),
      own: every(handle(mine)),
    };
    await new Promise((r) => setTimeout(r, 1000));
    out.geometry = execFileSync('xwininfo', ['-id', String(mine)]).toString();
    // Focused, it is no longer an unfocused window.
    await x.focus(mine);
    out.focused = a.cursor.applyToUnfocusedWindow(handle(mine), 'text');
    x.close();
    console.log(JSON.stringify(out));
    process.exit(0);`;
  const out = JSON.parse(execFileSync(process.execPath, ['--input-type=module', '-e', script], { env }).toString());
  const bad = { message: 'bad handle', code: 'GenericFailure' };
  assert.deepEqual(out.noWindow, bad);
  // Another program's windows are refused by every export and left as they were.
  assert.deepEqual(out.foreign, [[bad, bad, bad, bad], [bad, bad, bad, bad]]);
  for (const [id, y] of [[foreign[0], 20], [foreign[1], 200]]) {
    const geometry = execFileSync('xwininfo', ['-id', String(id)], { env }).toString();
    assert.match(geometry, /Absolute upper-left X:\s+300\n/);
    assert.match(geometry, new RegExp(`Absolute upper-left Y:\\s+${y}\\n`));
    assert.match(geometry, /Width: 200\n/);
    assert.match(geometry, /Map State: IsViewable\n/);
  }
  const noPanel = { message: 'no NonactivatingPanel style', code: 'GenericFailure' };
  assert.deepEqual(out.own, [noPanel, noPanel, true, null]);  // the frame's undefined reads back as null
  assert.match(out.geometry, /Absolute upper-left X:\s+50\n/);
  assert.match(out.geometry, /Absolute upper-left Y:\s+60\n/);
  assert.match(out.geometry, /Width: 120\n/);
  assert.match(out.geometry, /Height: 90\n/);
  assert.equal(out.focused, false);
});

test('live desktop: under a real window manager, setFrameAnimated puts the frame the user sees where it was asked', { skip: liveSkip || windowManagerSkip }, async (t) => {
  const env = await liveDesktop(t);
  if (!env) return;
  const wm = await startWindowManager(t, env);
  if (wm.skip) return t.skip(wm.skip);
  const script = `
    const a = (await import('node:module')).createRequire(import.meta.url)(${JSON.stringify(addonPath)});
    const { execFileSync } = await import('node:child_process');
    const { connectX11 } = await import(${JSON.stringify(x11Client)});
    const x = await connectX11(process.env.DISPLAY);
    const id = await x.createWindow({ x: 100, y: 100, width: 200, height: 150, name: 'framed', managed: true });
    const h = Buffer.alloc(8);
    h.writeBigUInt64LE(BigInt(id));
    const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
    // What the user sees: the window with the manager's borders around it.
    const seen = () => {
      const extents = /= (\\d+), (\\d+), (\\d+), (\\d+)/.exec(execFileSync('xprop', ['-id', String(id), '_NET_FRAME_EXTENTS']).toString());
      if (!extents) return null;
      const [l, r, tp, b] = extents.slice(1).map(Number);
      const g = execFileSync('xwininfo', ['-id', String(id)]).toString();
      const n = (re) => Number(re.exec(g)[1]);
      return [n(/Absolute upper-left X:\\s+(-?\\d+)/) - l, n(/Absolute upper-left Y:\\s+(-?\\d+)/) - tp,
        n(/Width:\\s+(\\d+)/) + l + r, n(/Height:\\s+(\\d+)/) + tp + b];
    };
    // Until it shows as asked, or a while longer than the manager takes.
    const until = async (want) => {
      for (let i = 0; i < 100 && JSON.stringify(seen()) !== JSON.stringify(want); ++i) await sleep(50);
      return seen();
    };
    for (let i = 0; i < 100 && !seen(); ++i) await sleep(50);
    const out = { borders: seen() };
    a.window.setFrameAnimated(h, 20, 30, 310, 210, 0);
    out.at = await until([20, 30, 310, 210]);
    a.window.setFrameAnimated(h, 200, 100, 300, 200, 0.2);
    out.animated = await until([200, 100, 300, 200]);
    x.close();
    console.log(JSON.stringify(out));
    process.exit(0);`;
  const out = JSON.parse(execFileSync(process.execPath, ['--input-type=module', '-e', script], { env }).toString());
  assert.ok(out.borders, 'the window manager framed nothing');
  assert.deepEqual(out.at, [20, 30, 310, 210]);
  assert.deepEqual(out.animated, [200, 100, 300, 200]);
});

test('live desktop: a window of ours inside another program\'s names none of ours; one in the window manager\'s frame does', { skip: liveSkip }, async (t) => {
  const env = await liveDesktop(t);
  if (!env) return;
  // Two other programs: a tray that embeds icons, and a window manager with one frame.
  const program = (body) => {
    const child = spawn(process.execPath, ['--input-type=module', '-e', `
      const { connectX11 } = await import(${JSON.stringify(x11Client)});
      const x = await connectX11(process.env.DISPLAY);
      ${body}
      process.stdin.on('end', () => { x.close(); process.exit(0); });
      process.stdin.resume();`], { env, stdio: ['pipe', 'pipe', 'inherit'] });
    t.after(() => child.stdin.end());
    return new Promise((r) => child.stdout.once('data', (d) => r(Number(d.toString()))));
  };
  const tray = await program(`console.log(await x.createWindow({ x: 300, y: 10, width: 200, height: 150, name: 'tray' }));`);
  const frame = await program(`
    const frame = await x.createWindow({ x: 300, y: 250, width: 200, height: 150, name: 'frame' });
    await x.ownSelection('WM_S0', frame);
    console.log(frame);`);
  const script = `
    const a = (await import('node:module')).createRequire(import.meta.url)(${JSON.stringify(addonPath)});
    const { connectX11 } = await import(${JSON.stringify(x11Client)});
    const x = await connectX11(process.env.DISPLAY);
    const handle = (id) => { const h = Buffer.alloc(8); h.writeBigUInt64LE(BigInt(id)); return h; };
    const attempt = (f) => { try { return f(); } catch (e) { return e.message; } };
    const every = (h) => [
      attempt(() => a.panel.setHidesOnDeactivate(h, true)),
      attempt(() => a.cursor.applyToUnfocusedWindow(h, 'text')),
      attempt(() => a.window.setFrameAnimated(h, 50, 60, 120, 90, 0)),
    ];
    const icon = await x.createWindow({ width: 20, height: 20, name: 'icon' });
    await x.reparent(icon, ${tray}, 5, 5);
    // Marked by a window manager once, it is still inside the tray, which is no frame of one.
    const stale = await x.createWindow({ width: 20, height: 20, name: 'stale' });
    await x.setProperty(stale, 'WM_STATE', [0, 0]);
    await x.reparent(stale, ${tray}, 40, 5);
    const framed = await x.createWindow({ width: 180, height: 130, name: 'framed' });
    await x.setProperty(framed, 'WM_STATE', [1, 0]);
    await x.reparent(framed, ${frame}, 10, 10);
    const inner = await x.createWindow({ width: 10, height: 10, name: 'inner' });
    await x.reparent(inner, framed, 1, 1);
    const out = { icon: every(handle(icon)), stale: every(handle(stale)) };
    out.inner = [attempt(() => a.window.setFrameAnimated(handle(inner), 50, 60, 120, 90, 0))];
    await new Promise((r) => setTimeout(r, 300));
    x.close();
    console.log(JSON.stringify(out));
    process.exit(0);`;
  const out = JSON.parse(execFileSync(process.execPath, ['--input-type=module', '-e', script], { env }).toString());
  assert.deepEqual(out, { icon: ['bad handle', 'bad handle', 'bad handle'], stale: ['bad handle', 'bad handle', 'bad handle'],
    inner: [null] });  // undefined reads back as null
  const geometry = (id) => execFileSync('xwininfo', ['-id', String(id)], { env }).toString();
  const trayNow = geometry(tray);
  assert.match(trayNow, /Absolute upper-left X:\s+300\n/);
  assert.match(trayNow, /Absolute upper-left Y:\s+10\n/);
  assert.match(trayNow, /Width: 200\n/);
  assert.match(trayNow, /Map State: IsViewable\n/);
  // The frame holding our window is moved as our window.
  const frameNow = geometry(frame);
  assert.match(frameNow, /Absolute upper-left X:\s+50\n/);
  assert.match(frameNow, /Absolute upper-left Y:\s+60\n/);
  assert.match(frameNow, /Width: 120\n/);
});

test('live desktop: no bundle gives denied and unknown; the left button is read from X', { skip: liveSkip }, async (t) => {
  const env = await liveDesktop(t);
  if (!env) return;
  // The probe waits up to `wait` ms for the left button to read as `want`.
  const probe = `
    const a = require(${JSON.stringify(addonPath)});
    const [want, wait] = [process.argv[1] === 'true', Number(process.argv[2])];
    const start = Date.now();
    const poll = () => {
      const left = a.mouse.isLeftButtonDown();
      if (left !== want && Date.now() - start < wait) return setTimeout(poll, 20);
      Promise.all([a.notification.requestAuthorization(), a.notification.getAuthorizationStatus()]).then((n) =>
        console.log(JSON.stringify({ n, left, front: a.appActivation.frontmostPid(), snap: a.settingsWindow.snapshot(),
          scripted: '__scripted' in a, activate: a.appActivation.activate(999999) })));
    };
    poll();`;
  const run = (want, wait) => JSON.parse(execFileSync(process.execPath, ['-e', probe, String(want), String(wait)], { env }).toString());
  // xdotool holds the buttons while it sleeps; they are released by hand, since the test
  // server keeps its state when a client goes away.
  const hold = async (...buttons) => {
    const child = spawn('xdotool', [...buttons.flatMap((b) => ['mousedown', String(b)]), 'sleep', '10'], { env, stdio: 'ignore' });
    await new Promise((r) => setTimeout(r, 200));
    return () => {
      child.kill();
      execFileSync('xdotool', buttons.flatMap((b) => ['mouseup', String(b)]), { env });
    };
  };
  let r = run(false, 0);
  assert.deepEqual(r.n, ['denied', 'unknown']);
  assert.deepEqual([r.left, r.front, r.snap, r.scripted, r.activate], [false, null, { state: 'notRunning' }, false, false]);
  let release = await hold(3);
  assert.equal(run(true, 300).left, false);
  release();
  release = await hold(3, 1);
  assert.equal(run(true, 3000).left, true);
  release();
  assert.equal(run(false, 3000).left, false);
});

test('live desktop: active while the X focus is on a window of this process; hiding panels follow', { skip: liveSkip }, async (t) => {
  const env = await liveDesktop(t);
  if (!env) return;
  const other = spawn(colourWindow, ['400', '10', '100', '100', '00ff00'], { env, stdio: ['pipe', 'pipe', 'inherit'] });
  const otherId = Number((await new Promise((r) => other.stdout.once('data', r))).toString().trim());
  t.after(() => other.stdin.end());
  // The probe owns a window and two panels of its own, moves the focus itself and reports.
  const script = `
    const a = (await import('node:module')).createRequire(import.meta.url)(${JSON.stringify(addonPath)});
    const { connectX11 } = await import(${JSON.stringify(x11Client)});
    const x = await connectX11(process.env.DISPLAY);
    const handle = (id) => { const h = Buffer.alloc(8); h.writeBigUInt64LE(BigInt(id)); return h; };
    const main = await x.createWindow({ x: 10, y: 10, name: 'main' });
    const hiding = await x.createWindow({ x: 150, y: 10, takesFocus: false, name: 'hiding' });
    const staying = await x.createWindow({ x: 150, y: 120, takesFocus: false, name: 'staying' });
    const out = { steps: [] };
    const until = async (f, ms) => { const end = Date.now() + ms; while (!(await f()) && Date.now() < end) await new Promise((r) => setTimeout(r, 25)); };
    const step = async (name) => out.steps.push([name, a.appActivation.isActive(), await x.mapState(hiding), await x.mapState(staying)]);
    await step('before focus');
    await x.focus(main);
    await step('focused');
    a.panel.setHidesOnDeactivate(handle(hiding), true);
    a.panel.setHidesOnDeactivate(handle(staying), false);
    await x.focus(${otherId});
    await until(async () => (await x.mapState(hiding)) === 'unmapped', 3000);
    await step('other application');
    await x.focus(main);
    await until(async () => (await x.mapState(hiding)) === 'viewable', 3000);
    await step('back');
    a.panel.setHidesOnDeactivate(handle(hiding), false);
    await x.focus(${otherId});
    await new Promise((r) => setTimeout(r, 600));
    await step('no longer hiding');
    x.close();
    console.log(JSON.stringify(out));
    process.exit(0);`;
  const out = JSON.parse(execFileSync(process.execPath, ['--input-type=module', '-e', script], { env }).toString());
  assert.deepEqual(out.steps, [
    ['before focus', false, 'viewable', 'viewable'],
    ['focused', true, 'viewable', 'viewable'],
    ['other application', false, 'unmapped', 'viewable'],
    ['back', true, 'viewable', 'viewable'],
    ['no longer hiding', false, 'viewable', 'viewable'],
  ]);
});

test('live desktop: a hiding panel or moving window that has gone leaves alone another program\'s window that took its id', { skip: liveSkip }, async (t) => {
  const env = await liveDesktop(t);
  if (!env) return;
  // The server hands a closed connection's ids to the next client that connects.
  const other = `
    const { connectX11 } = await import(${JSON.stringify(x11Client)});
    const ids = [];
    for (let i = 0; i < 8; ++i) {
      const x = await connectX11(process.env.DISPLAY);
      ids.push(await x.createWindow({ x: 300, y: 10, name: 'other' }), await x.createWindow({ x: 300, y: 200, name: 'other' }));
    }
    console.log(JSON.stringify(ids));
    process.stdin.on('end', () => process.exit(0));
    process.stdin.resume();`;
  const script = `
    const a = (await import('node:module')).createRequire(import.meta.url)(${JSON.stringify(addonPath)});
    const { spawn, execFileSync } = await import('node:child_process');
    const { connectX11 } = await import(${JSON.stringify(x11Client)});
    const x = await connectX11(process.env.DISPLAY);
    const panels = await connectX11(process.env.DISPLAY);
    const handle = (id) => { const h = Buffer.alloc(8); h.writeBigUInt64LE(BigInt(id)); return h; };
    const main = await x.createWindow({ x: 10, y: 10, name: 'main' });
    const panel = await panels.createWindow({ x: 150, y: 10, takesFocus: false, name: 'panel' });
    const moving = await panels.createWindow({ x: 150, y: 200, name: 'moving' });
    await x.focus(main);
    a.panel.setHidesOnDeactivate(handle(panel), true);
    a.window.setFrameAnimated(handle(moving), 400, 100, 50, 50, 30);
    panels.close();
    await new Promise((r) => setTimeout(r, 200));
    const other = spawn(process.execPath, ['--input-type=module', '-e', ${JSON.stringify(other)}], { stdio: ['pipe', 'pipe', 'inherit'] });
    const ids = JSON.parse((await new Promise((r) => other.stdout.once('data', r))).toString());
    await x.focus(ids[0]);
    await new Promise((r) => setTimeout(r, 600));
    const out = { reused: ids.includes(panel) && ids.includes(moving), state: await x.mapState(panel),
      geometry: execFileSync('xwininfo', ['-id', String(moving)]).toString().match(/Absolute upper-left X:\\s+(\\d+)/)[1],
      active: a.appActivation.isActive() };
    other.stdin.end();
    x.close();
    console.log(JSON.stringify(out));
    process.exit(0);`;
  const out = JSON.parse(execFileSync(process.execPath, ['--input-type=module', '-e', script], { env }).toString());
  assert.equal(out.reused, true, 'no window of the second program took the gone windows\' ids');
  assert.deepEqual(out, { reused: true, state: 'viewable', geometry: '300', active: false });
});

// A notification service on the session bus, answering as a desktop's does.
const notificationServer = `
from gi.repository import Gio, GLib
xml = """<node><interface name="org.freedesktop.Notifications">
  <method name="GetServerInformation"><arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/><arg type="s" direction="out"/></method>
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
</interface></node>"""
def call(conn, sender, path, iface, method, params, invocation):
    if method == "GetServerInformation":
        invocation.return_value(GLib.Variant("(ssss)", ("test", "vexa", "1", "1.2")))
    else:
        invocation.return_value(GLib.Variant("(as)", (["body"],)))
def acquired(conn, name):
    print("ready", flush=True)
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
bus.register_object("/org/freedesktop/Notifications", Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0], call, None, None)
Gio.bus_own_name_on_connection(bus, "org.freedesktop.Notifications", 0, acquired, None)
GLib.MainLoop().run()
`;
const python3 = existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';

test('live desktop: notifications are authorised while the session has a notification service', { skip: liveSkip || ((!have('dbus-daemon') || !existsSync('/usr/share/dbus-1/session.conf')) && 'dbus-daemon is not installed') }, async (t) => {
  const env = await liveDesktop(t);
  if (!env) return;
  const line = (child) => new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => { out += d; if (out.includes('\n')) resolve(out.split('\n')[0].trim()); });
    child.on('exit', (code) => reject(new Error(`exited ${code}: ${out}`)));
  });
  const data = mkdtempSync(path.join(os.tmpdir(), 'vexa-darwin-data-'));
  t.after(() => rmSync(data, { recursive: true, force: true }));
  // A session bus that starts no services of the machine's own: only ours answers.
  const sessionConf = readFileSync('/usr/share/dbus-1/session.conf', 'utf8').replace(/<standard_session_servicedirs\s*\/>/g, '');
  writeFileSync(path.join(data, 'bus.conf'), sessionConf);
  const bus = await startSessionBus(env, { configFile: path.join(data, 'bus.conf') });
  assert.ok(!bus.skip, bus.skip);
  t.after(bus.stop);
  env.DBUS_SESSION_BUS_ADDRESS = bus.address;
  // This process is an application: a desktop entry runs its program.
  mkdirSync(path.join(data, 'applications'));
  writeFileSync(path.join(data, 'applications', 'vexa-probe.desktop'),
    `[Desktop Entry]\nType=Application\nName=Vexa probe\nExec=${path.basename(process.execPath)} %U\n`);
  const ask = (extra) => JSON.parse(execFileSync(process.execPath, ['-e', `
    const a = require(${JSON.stringify(addonPath)});
    Promise.all([a.notification.requestAuthorization(), a.notification.getAuthorizationStatus()])
      .then((n) => console.log(JSON.stringify(n)));`], { env: { ...env, ...extra } }).toString());

  assert.deepEqual(ask({ XDG_DATA_HOME: data }), ['denied', 'denied'], 'no service on the bus');
  const server = spawn(python3, ['-c', notificationServer], { env, stdio: ['ignore', 'pipe', 'inherit'] });
  t.after(() => server.kill());
  assert.equal(await line(server), 'ready');
  assert.deepEqual(ask({ XDG_DATA_HOME: data }), ['granted', 'authorized']);
  // Without a desktop entry the process is no application: the service is not asked.
  assert.deepEqual(ask({ XDG_DATA_HOME: path.join(data, 'none') }), ['denied', 'unknown']);
});
