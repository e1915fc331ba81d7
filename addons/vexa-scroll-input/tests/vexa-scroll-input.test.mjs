// Loads the built vexa-scroll-input.node and posts pointer moves and scrolls into an Xvfb
// server, observed by xev (buttons) and xdotool (pointer position).
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { Worker, SHARE_ENV } from 'node:worker_threads';
import { fileURLToPath } from 'node:url';
import { startXvfb, have } from '../../common/testing/xvfb.mjs';
import { builtAddon, throwsWith } from '../../common/testing/addon.mjs';

const { addonPath, skip, load } = builtAddon('vexa-scroll-input');
const addon = load();

delete process.env.DISPLAY;
const x = skip ? { skip } : await startXvfb();
const xskip = skip || x.skip || (!have('xev') || !have('xdotool') ? 'xev or xdotool is not installed' : false);
after(() => x.stop?.());

test('malformed options throw with the field, in declared order', { skip }, () => {
  throwsWith(() => addon.movePointer({ x: 1, y: 2 }), 'InvalidArg', 'Missing field `scaleFactor`');
  throwsWith(() => addon.movePointer({ y: 2 }), 'InvalidArg', 'Missing field `x`');
  throwsWith(() => addon.movePointer({ x: 'a', y: 2, scaleFactor: 1 }), 'NumberExpected',
    /^Expected a number, got string on PointerMoveOptions\.x$/);
  throwsWith(() => addon.movePointer({ x: 1, y: null, scaleFactor: 1 }), 'NumberExpected',
    /got null on PointerMoveOptions\.y$/);
  throwsWith(() => addon.movePointer(), 'ObjectExpected', 'Failed to get property');
  throwsWith(() => addon.movePointer(null), 'ObjectExpected', 'Failed to get property');
  throwsWith(() => addon.postScrollWheel({ x: 1, y: 2 }), 'InvalidArg', 'Missing field `lines`');
  throwsWith(() => addon.postScrollWheel({ x: 1, y: 2, lines: true }), 'NumberExpected',
    /on ScrollWheelOptions\.lines$/);
  throwsWith(() => addon.postScrollWheel({ x: 1, y: 2, lines: 1, excludeHandle: 'w' }), 'InvalidArg',
    'Failed to create reference from Buffer on ScrollWheelOptions.excludeHandle');
  throwsWith(() => addon.postScrollWheel({ x: 1, y: 2, lines: 1, excludeHandle: {} }), 'InvalidArg',
    'Failed to get Buffer pointer and length on ScrollWheelOptions.excludeHandle');
  throwsWith(() => addon.restoreScrollOverlay('handle'), 'InvalidArg', 'Failed to create reference from Buffer');
  throwsWith(() => addon.restoreScrollOverlay({}), 'InvalidArg', 'Failed to get Buffer pointer and length');
  // A throwing getter is a failed property read.
  assert.throws(() => addon.movePointer({ get x() { throw new Error('boom'); } }), { message: 'Failed to get property' });
});

test('refused values and an untrusted process give false', { skip }, () => {
  delete process.env.DISPLAY;
  assert.equal(addon.isScrollInputAvailable(), false);
  assert.equal(addon.movePointer({ x: 10, y: 20, scaleFactor: 2 }), false);
  assert.equal(addon.postScrollWheel({ x: 10, y: 20, lines: 3 }), false);
  assert.equal(addon.postScrollWheel({ x: 10, y: 20, lines: 3, excludeHandle: Buffer.alloc(3) }), false);
  assert.equal(addon.restoreScrollOverlay(Buffer.alloc(8)), true);
  assert.equal(addon.restoreScrollOverlay(Buffer.alloc(0)), true);
});

function pointer(display) {
  const out = execFileSync('xdotool', ['getmouselocation'], { env: { ...process.env, DISPLAY: display } }).toString();
  const m = /x:(-?\d+) y:(-?\d+)/.exec(out);
  return [Number(m[1]), Number(m[2])];
}

test('moves land on the given coordinates, unscaled', { skip: xskip }, () => {
  process.env.DISPLAY = x.display;
  try {
    assert.equal(addon.isScrollInputAvailable(), true);
    const cases = [
      [{ x: 10, y: 20, scaleFactor: 2 }, true, [10, 20]],
      [{ x: 10, y: 20, scaleFactor: 0 }, false, [10, 20]],
      [{ x: 300.7, y: 200.2, scaleFactor: 1 }, true, [300, 200]],
      [{ x: 50, y: 60, scaleFactor: -1 }, false, [300, 200]],
      [{ x: NaN, y: 60, scaleFactor: 1 }, false, [300, 200]],
      [{ x: 50, y: Infinity, scaleFactor: 1 }, false, [300, 200]],
      [{ x: 50, y: 60, scaleFactor: NaN }, false, [300, 200]],
      // Off-screen positions stop at the edge of the 640x480 screen, not wrapped to 16 bits.
      [{ x: 65600, y: 100, scaleFactor: 1 }, true, [639, 100]],
      [{ x: 1e12, y: 1e12, scaleFactor: 1 }, true, [639, 479]],
      [{ x: -1e12, y: 70000, scaleFactor: 1 }, true, [0, 479]],
      [{ x: -5.5, y: -1e12, scaleFactor: 1 }, true, [0, 0]],
    ];
    for (const [options, result, where] of cases) {
      assert.equal(addon.movePointer(options), result, JSON.stringify(options));
      // The server applies synthetic input from its input queue, a moment after the request.
      let at = pointer(x.display);
      const deadline = Date.now() + 5000;  // generous: the server may be busy with other suites
      while (Date.now() < deadline && (at[0] !== where[0] || at[1] !== where[1])) {
        execFileSync('sleep', ['0.02']);
        at = pointer(x.display);
      }
      assert.deepEqual(at, where, JSON.stringify(options));
    }
  } finally {
    delete process.env.DISPLAY;
  }
});

// An xev window at the top-left corner reporting its button events.
async function watchButtons(display) {
  const child = spawn('xev', ['-geometry', '200x200+0+0', '-event', 'structure', '-event', 'button'], {
    env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'pipe', 'ignore'],
  });
  let out = '';
  child.stdout.on('data', (d) => { out += d; });
  const deadline = Date.now() + 5000;
  while (!out.includes('MapNotify') && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
  return {
    async presses(n) {
      const until = Date.now() + 3000;
      let found = [];
      while (Date.now() < until) {
        found = [...out.matchAll(/ButtonPress event[^]*?root:\((-?\d+),(-?\d+)\)[^]*?button (\d+)/g)]
          .map((m) => [Number(m[3]), Number(m[1]), Number(m[2])]);
        if (found.length >= n) break;
        await new Promise((r) => setTimeout(r, 20));
      }
      return found;
    },
    stop() { child.kill(); },
  };
}

test('scrolls click the wheel once per line at the given position', { skip: xskip }, async () => {
  process.env.DISPLAY = x.display;
  const xev = await watchButtons(x.display);
  try {
    assert.equal(addon.postScrollWheel({ x: 50, y: 60, lines: 0 }), false);
    assert.equal(addon.postScrollWheel({ x: 50, y: 60, lines: 3, excludeHandle: Buffer.from('anything') }), true);
    assert.equal(addon.postScrollWheel({ x: 70, y: 80, lines: -2 }), true);
    // Positive lines scroll down (button 5), negative up (button 4).
    assert.deepEqual(await xev.presses(5), [[5, 50, 60], [5, 50, 60], [5, 50, 60], [4, 70, 80], [4, 70, 80]]);
    assert.deepEqual(pointer(x.display), [70, 80]);
  } finally {
    xev.stop();
    delete process.env.DISPLAY;
  }
});

test('workers post through the one shared source at the same time', { skip: xskip }, async () => {
  const script = `
    const { parentPort, workerData } = require('node:worker_threads');
    const addon = require(workerData.addonPath);
    let ok = 0;
    for (let i = 0; i < 50; i++) ok += addon.movePointer({ x: workerData.x + i, y: 5, scaleFactor: 1 }) ? 1 : 0;
    parentPort.postMessage(ok);`;
  process.env.DISPLAY = x.display;
  const run = (xx) => new Promise((resolve, reject) => {
    const w = new Worker(script, { eval: true, env: SHARE_ENV, workerData: { addonPath, x: xx } });
    w.on('message', resolve);
    w.on('error', reject);
  });
  try {
    assert.deepEqual(await Promise.all([run(100), run(200)]), [50, 50]);
  } finally {
    delete process.env.DISPLAY;
  }
  const [px, py] = pointer(x.display);
  assert.equal(py, 5);
  assert.ok(px === 149 || px === 249, `pointer at ${px}`);
});
