// Loads the built vexa-screen-capture.node and captures an Xvfb screen holding windows of
// known colours, checked against ImageMagick's import of the same screen.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync, execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { Worker } from 'node:worker_threads';
import path from 'node:path';
import { startXvfb, have } from '../../common/testing/xvfb.mjs';
import { builtAddon, throwsWith } from '../../common/testing/addon.mjs';
import { startWindowManager, windowManagerSkip } from '../../common/testing/window_manager.mjs';

const { binaryDir, addonPath, skip, load } = builtAddon('vexa-screen-capture');
const windowTool = binaryDir && path.join(binaryDir, 'bin', 'vexa-x11-colour-window');
const addon = load();

delete process.env.DISPLAY;
delete process.env.VEXA_SCREEN_CAPTURE_BACKEND;
delete process.env.VEXA_SCREEN_CAPTURE_DEBUG;
const W = 320, H = 240;
const x = skip ? { skip } : await startXvfb({ width: W, height: H, args: ['-br'] });
const xskip = skip || x.skip || (!existsSync(windowTool) ? 'bin/vexa-x11-colour-window is not built' : false) ||
  (!have('import') ? 'ImageMagick import is not installed' : false);
after(() => x.stop?.());

const windows = [];
async function colourWindow(gx, gy, w, h, rgb) {
  const child = spawn(windowTool, [gx, gy, w, h, rgb].map(String), { env: { ...process.env, DISPLAY: x.display },
    stdio: ['pipe', 'pipe', 'inherit'] });
  windows.push(child);
  const id = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => { out += d; if (out.includes('\n')) resolve(Number(out.trim())); });
    child.on('exit', (code) => reject(new Error(`colour window exited ${code}`)));
  });
  const handle = Buffer.alloc(16, 0xee);
  handle.writeBigUInt64LE(BigInt(id), 0);
  return { id, handle };
}
after(() => windows.forEach((w) => w.stdin.end()));

const base = { displayId: 0, x: 0, y: 0, width: W, height: H, displayWidth: W, displayHeight: H, scaleFactor: 1, originX: 0, originY: 0 };

test('option errors are thrown in field order, before any Promise', { skip }, () => {
  const { displayId, ...noId } = base;
  throwsWith(() => addon.captureRect(noId), 'InvalidArg', 'Missing field `displayId`');
  throwsWith(() => addon.captureRect({ displayId: 0 }), 'InvalidArg', 'Missing field `x`');
  throwsWith(() => addon.captureRect(null), 'ObjectExpected', 'Failed to get property');
  throwsWith(() => addon.captureRect({ ...base, x: '1' }), 'NumberExpected', /^Expected a number, got string on CaptureRectOptions\.x$/);
  throwsWith(() => addon.captureRect({ ...base, originY: undefined }), 'InvalidArg', 'Missing field `originY`');
  throwsWith(() => addon.captureRect({ ...base, excludeHandles: null }), 'ArrayExpected',
    'Failed to get Array length on CaptureRectOptions.excludeHandles');
  throwsWith(() => addon.captureRect({ ...base, excludeHandles: [Buffer.alloc(8), 'w'] }), 'InvalidArg',
    'Failed to create reference from Buffer on CaptureRectOptions.excludeHandles');
  throwsWith(() => addon.captureRect({ ...base, excludeHandles: [{ length: 8 }] }), 'InvalidArg',
    'Failed to get Buffer pointer and length on CaptureRectOptions.excludeHandles');
  throwsWith(() => addon.captureRect({ ...base, width: 0, scaleFactor: -1 }), 'GenericFailure', 'capture rect must be non-empty');
  throwsWith(() => addon.captureRect({ ...base, scaleFactor: NaN }), 'GenericFailure', 'scale factor must be positive');
  throwsWith(() => addon.captureRect({ ...base, scaleFactor: 0, displayWidth: 0 }), 'GenericFailure', 'scale factor must be positive');
  throwsWith(() => addon.captureRect({ ...base, displayHeight: 0 }), 'GenericFailure', 'display bounds must be non-empty');
});

test('the backend variable is read at every use, exactly', { skip }, () => {
  try {
    process.env.VEXA_SCREEN_CAPTURE_BACKEND = 'sck';
    assert.equal(addon.available(), true);
    process.env.VEXA_SCREEN_CAPTURE_BACKEND = 'cgwindowlist';
    assert.equal(addon.available(), false);
    process.env.VEXA_SCREEN_CAPTURE_BACKEND = 'SCK';  // no display: nothing composes
    assert.equal(addon.available(), false);
  } finally {
    delete process.env.VEXA_SCREEN_CAPTURE_BACKEND;
  }
});

test('without a display server the capture rejects with the backend\'s text', { skip }, async () => {
  process.env.VEXA_SCREEN_CAPTURE_BACKEND = 'sck';
  await assert.rejects(addon.captureRect(base), { message: 'screencapturekit requires macOS 14.4+', code: 'GenericFailure' });
  process.env.VEXA_SCREEN_CAPTURE_BACKEND = 'cgwindowlist';
  await assert.rejects(addon.captureRect(base), { message: 'cgwindowlist capture failed (screen recording permission?)' });
  delete process.env.VEXA_SCREEN_CAPTURE_BACKEND;
});

const px = (r, gx, gy) => [...r.data.subarray((gy * r.width + gx) * 4, (gy * r.width + gx) * 4 + 4)];
const RED = [0, 0, 255, 255], BLUE = [255, 0, 0, 255], BLACK = [0, 0, 0, 255];

// ImageMagick's view of the same screen, as BGRA.
function importBgra(gx, gy, w, h) {
  const rgba = execFileSync('import', ['-display', x.display, '-window', 'root', '-crop', `${w}x${h}+${gx}+${gy}`,
    '-depth', '8', 'rgba:-']);
  const out = Buffer.alloc(rgba.length);
  for (let i = 0; i < rgba.length; i += 4) {
    out[i] = rgba[i + 2]; out[i + 1] = rgba[i + 1]; out[i + 2] = rgba[i]; out[i + 3] = 255;
  }
  return out;
}

test('captures on Xvfb: colours, clamps, exclusion and stale handles', { skip: xskip }, async () => {
  process.env.DISPLAY = x.display;
  try {
    const red = await colourWindow(10, 10, 100, 80, 'ff0000');
    const blue = await colourWindow(60, 40, 100, 80, '0000ff');
    assert.equal(addon.available(), true);

    const all = await addon.captureRect(base);
    assert.deepEqual(Object.keys(all), ['width', 'height', 'data']);
    assert.equal(all.width, W);
    assert.equal(all.height, H);
    assert.equal(all.data.length, W * H * 4);
    assert.ok(all.data.equals(importBgra(0, 0, W, H)), 'matches ImageMagick import');
    assert.deepEqual(px(all, 20, 20), RED);
    assert.deepEqual(px(all, 70, 50), BLUE);  // blue lies over red
    assert.deepEqual(px(all, 200, 200), BLACK);

    // Moved into the display, not cut; one column at the far right; cut at the edge.
    const moved = await addon.captureRect({ ...base, x: -10, width: 100, height: 50 });
    assert.equal(moved.width, 100);
    assert.ok(moved.data.equals(importBgra(0, 0, 100, 50)));
    const column = await addon.captureRect({ ...base, x: 5000, width: 10 });
    assert.equal(column.width, 1);
    const cut = await addon.captureRect({ ...base, x: 100, width: 4000, height: 10 });
    assert.equal(cut.width, W - 100);

    // Leaving blue out shows the red window and the desktop under it.
    const noBlue = await addon.captureRect({ ...base, excludeHandles: [blue.handle, Buffer.alloc(4), Buffer.alloc(8)] });
    assert.deepEqual(px(noBlue, 70, 50), RED);
    assert.deepEqual(px(noBlue, 150, 100), BLACK);
    assert.deepEqual(px(noBlue, 20, 20), RED);
    const none = await addon.captureRect({ ...base, x: 50, y: 30, width: 120, height: 100, excludeHandles: [red.handle, blue.handle] });
    assert.ok(none.data.every((b, i) => (i % 4 === 3 ? b === 255 : b === 0)), 'only the desktop is left');

    // A handle that names no window is skipped, never followed.
    const stale = Buffer.alloc(8);
    stale.writeBigUInt64LE(0x1fff1234n);
    const wild = Buffer.alloc(8);
    wild.writeBigUInt64LE(0xdeadbeefcafen);
    const kept = await addon.captureRect({ ...base, excludeHandles: [stale, wild] });
    assert.ok(kept.data.equals(all.data));

    // The window list backend ignores handles entirely.
    process.env.VEXA_SCREEN_CAPTURE_BACKEND = 'cgwindowlist';
    const listed = await addon.captureRect({ ...base, excludeHandles: [blue.handle] });
    assert.deepEqual(px(listed, 70, 50), BLUE);
    const half = await addon.captureRect({ ...base, scaleFactor: 2 });
    assert.deepEqual([half.width, half.height], [W / 2, H / 2]);
    delete process.env.VEXA_SCREEN_CAPTURE_BACKEND;

    await assert.rejects(addon.captureRect({ ...base, displayId: 7 }), { message: 'display 7 not found', code: 'GenericFailure' });
    await assert.rejects(addon.captureRect({ ...base, width: W * 2, displayWidth: W * 2 }),
      (e) => e.message.startsWith('screenshot failed: Screenshot capture failed: Screenshot error: '));
  } finally {
    delete process.env.VEXA_SCREEN_CAPTURE_BACKEND;
    delete process.env.DISPLAY;
  }
});

test('excluding a window shows what lies beneath it, the desktop\'s own background included', { skip: xskip }, async () => {
  const { connectX11 } = await import('../../common/testing/x11_client.mjs');
  const client = await connectX11(x.display);
  process.env.DISPLAY = x.display;
  try {
    await client.setBackground(client.root, 0x336699);
    const desk = [0x99, 0x66, 0x33, 255];
    const green = await colourWindow(200, 150, 60, 50, '00ff00');
    const grey = await colourWindow(230, 170, 60, 50, '808080');
    const all = await addon.captureRect(base);
    assert.ok(all.data.equals(importBgra(0, 0, W, H)), 'matches ImageMagick import');
    assert.deepEqual(px(all, 300, 10), desk);
    // Grey out: green and the desktop beneath it; both out: only the desktop.
    const noGrey = await addon.captureRect({ ...base, excludeHandles: [grey.handle] });
    assert.deepEqual(px(noGrey, 235, 175), [0, 255, 0, 255]);
    assert.deepEqual(px(noGrey, 280, 210), desk);
    assert.deepEqual(px(noGrey, 300, 10), desk);
    const area = { ...base, x: 190, y: 140, width: 110, height: 90 };
    const bare = await addon.captureRect({ ...area, excludeHandles: [green.handle, grey.handle] });
    for (let i = 0; i < bare.data.length; i += 4) assert.deepEqual([...bare.data.subarray(i, i + 4)], desk, `pixel ${i / 4}`);
    // Nothing left on screen of the window that stood for the desktop.
    assert.ok((await addon.captureRect(base)).data.equals(all.data));
  } finally {
    await client.setBackground(client.root, 0);
    client.close();
    delete process.env.DISPLAY;
  }
});

test('debug stages go to standard error, whatever the value', { skip: xskip }, () => {
  const script = `const a = require(${JSON.stringify(addonPath)});
    a.captureRect(${JSON.stringify(base)}).then(() => {}, (e) => { console.error(e.message); process.exit(1); });`;
  const run = (backend) => spawnSync(process.execPath, ['-e', script], {
    env: { ...process.env, DISPLAY: x.display, VEXA_SCREEN_CAPTURE_DEBUG: '0', VEXA_SCREEN_CAPTURE_BACKEND: backend } });
  const stages = (r) => [...r.stderr.toString().matchAll(/^\[vexa-screen-capture\] ([a-z-]+) \+\d+ms$/gm)].map((m) => m[1]);
  assert.deepEqual(stages(run('sck')), ['shareable-content', 'filter', 'capture-image', 'bgra-readback', 'done']);
  assert.deepEqual(stages(run('cgwindowlist')), ['capture-image', 'bgra-readback', 'done']);
});

test('handles are resolved on the main thread only', { skip: xskip }, async () => {
  const script = `
    const { parentPort, workerData } = require('node:worker_threads');
    const a = require(workerData.addonPath);
    const out = [];
    try { a.captureRect({ ...workerData.base, excludeHandles: [Buffer.alloc(8, 1)] }); out.push('no throw'); }
    catch (e) { out.push(e.message + '|' + e.code); }
    a.captureRect({ ...workerData.base, width: 4, height: 4, excludeHandles: [Buffer.alloc(8)] })
      .then((r) => { out.push(r.data.length); parentPort.postMessage(out); });`;
  process.env.DISPLAY = x.display;
  try {
    const out = await new Promise((resolve, reject) => {
      const w = new Worker(script, { eval: true, env: process.env, workerData: { addonPath, base } });
      w.on('message', resolve);
      w.on('error', reject);
    });
    assert.deepEqual(out, ['window handles must be resolved on the main thread|GenericFailure', 64]);
  } finally {
    delete process.env.DISPLAY;
  }
});

test('under a compositing window manager a left-out window, managed or not, is not in the picture', { skip: xskip || windowManagerSkip }, async (t) => {
  // A server of its own, run in another process: the capture keeps one connection per process.
  const own = await startXvfb({ width: W, height: H });
  if (own.skip) return t.skip(own.skip);
  t.after(() => own.stop());
  const env = { ...process.env, DISPLAY: own.display };
  const wm = await startWindowManager(t, env, { compositor: true });
  if (wm.skip) return t.skip(wm.skip);
  const script = `
    const a = (await import('node:module')).createRequire(import.meta.url)(${JSON.stringify(addonPath)});
    const { execFileSync } = await import('node:child_process');
    const { connectX11 } = await import(${JSON.stringify(new URL('../../common/testing/x11_client.mjs', import.meta.url).href)});
    const x = await connectX11(process.env.DISPLAY);
    const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
    const base = ${JSON.stringify(base)};
    // Another window stays: the left-out one lies partly over it, partly over the desktop.
    await x.createWindow({ x: 20, y: 20, width: 120, height: 80, colour: 0x00ff00, name: 'stays' });
    const out = {};
    // Red pixels of a BGRA capture, or of import's RGBA.
    const reds = (data, rgba = false) => {
      let n = 0;
      for (let i = 0; i < data.length; i += 4) if (data[i + (rgba ? 0 : 2)] === 255 && data[i + 1] === 0 && data[i + (rgba ? 2 : 0)] === 0) ++n;
      return n;
    };
    const screen = () => execFileSync('import', ['-window', 'root', '-depth', '8', 'rgba:-']);
    for (const managed of [false, true]) {
      const id = await x.createWindow({ x: 80, y: 60, width: 100, height: 100, colour: 0xff0000, name: 'left out', managed });
      // Until the manager has drawn it, and after it is gone, until it has drawn the screen without it.
      let shown = null;
      for (let i = 0; i < 100 && !(shown && reds(shown.data) === 100 * 100); ++i) {
        await sleep(50);
        shown = await a.captureRect(base);
      }
      const h = Buffer.alloc(8);
      h.writeBigUInt64LE(BigInt(id));
      const without = await a.captureRect({ ...base, excludeHandles: [h] });
      execFileSync('xdotool', ['windowunmap', '--sync', String(id)]);
      let rgba = screen();
      for (let i = 0; i < 100 && reds(rgba, true) > 0; ++i) {
        await sleep(50);
        rgba = screen();
      }
      await sleep(200);
      rgba = screen();
      const differ = (img) => {
        let n = 0;
        for (let i = 0; i < rgba.length; i += 4)
          if (img.data[i] !== rgba[i + 2] || img.data[i + 1] !== rgba[i + 1] || img.data[i + 2] !== rgba[i]) ++n;
        return n;
      };
      out[managed ? 'managed' : 'override-redirect'] = { shown: reds(shown.data), differing: differ(without) };
    }
    x.close();
    console.log(JSON.stringify(out));
    process.exit(0);`;
  const out = JSON.parse(execFileSync(process.execPath, ['--input-type=module', '-e', script], { env }).toString());
  // The same picture as the screen without that window, pixel for pixel.
  assert.deepEqual(out, { 'override-redirect': { shown: 10000, differing: 0 }, managed: { shown: 10000, differing: 0 } });
});
