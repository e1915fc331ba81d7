// Loads vexa-global-input.node into real Node and drives the scripted input session.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { builtAddon } from '../../common/testing/addon.mjs';

const { addonPath, skip, load: loadAddon } = builtAddon('vexa-global-input');
process.env.VEXA_GLOBAL_INPUT_SCRIPTED = '1';
const addon = loadAddon();
const s = addon?.__scripted;

const KEY_DOWN = 10, KEY_UP = 11, FLAGS = 12;
const A = 0x00, CTRL_L = 0x3b, ESC = 0x35;
const CTRL = 0x40000;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(f, ms = 3000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (f()) return true;
    await sleep(10);
  }
  return f();
}

test('exports and their enumerations', { skip }, () => {
  assert.deepEqual({ ...addon.Suppression }, { Swallow: 'swallow', Pass: 'pass' });
  assert.deepEqual({ ...addon.HotkeyStatus }, { Running: 'running', Silent: 'silent', Cooldown: 'cooldown' });
  assert.ok(Object.isFrozen(addon.Suppression));
  assert.equal(typeof addon.HotkeyBinding, 'function');
  assert.equal(typeof addon.Recording.prototype.cancel, 'function');
  // Before any binding: does nothing and starts no thread.
  assert.equal(addon.refreshPermissions(), undefined);
  assert.equal(s.threads(), 0);
});

test('constructor checks, in order', { skip }, () => {
  const cb = () => {};
  assert.throws(() => new addon.HotkeyBinding('Ctrl+A', 'Swallow', cb),
    { message: 'value `Swallow` does not match any variant of enum `Suppression`', code: 'InvalidArg' });
  assert.throws(() => new addon.HotkeyBinding('Ctrl+A', 7, cb),
    (e) => e.message.startsWith('Failed to convert napi value into enum `Suppression`. '));
  assert.throws(() => new addon.HotkeyBinding(5, 'pass', cb), (e) => e.code === 'StringExpected');
  assert.throws(() => new addon.HotkeyBinding('Ctrl+A', 'pass', 'nope'),
    (e) => e.message === 'Failed to create threadsafe function' && typeof e.code === 'string' && e.code !== 'Ok');
  assert.throws(() => new addon.HotkeyBinding('', 'swallow', cb), { message: 'unrecognized key', code: 'GenericFailure' });
  assert.throws(() => new addon.HotkeyBinding('A+Ctrl', 'swallow', cb), { message: 'trigger key must be the last token' });
  assert.throws(() => new addon.HotkeyBinding('0x0', 'swallow', cb), { message: 'empty hotkey' });
  // Methods refuse a receiver of another class (the host checks before the add-on does).
  assert.throws(() => addon.HotkeyBinding.prototype.status.call({}), TypeError);
  const r = new addon.Recording(cb);
  assert.throws(() => addon.HotkeyBinding.prototype.stop.call(r), TypeError);
  r.cancel();
});

test('a binding goes running once trusted, swallows its hotkey and reports the hold', { skip }, async () => {
  const events = [];
  const b = new addon.HotkeyBinding('ctrl+a', 'swallow', (e) => events.push(e));
  assert.equal(b.status(), 'silent');
  s.setTrusted(true);
  assert.ok(await until(() => b.status() === 'running'), 'tap installed');

  assert.equal(s.post(FLAGS, CTRL_L, CTRL, false), false);
  assert.equal(s.post(KEY_DOWN, A, CTRL, false), true);
  assert.equal(s.post(KEY_DOWN, A, CTRL, true), true);
  assert.equal(s.post(KEY_UP, A, CTRL, false), true);
  assert.equal(s.post(FLAGS, CTRL_L, 0, false), false);
  assert.ok(await until(() => events.length === 2));
  assert.deepEqual(Object.keys(events[0]), ['type']);
  assert.equal(events[0].type, 'down');
  assert.deepEqual(Object.keys(events[1]), ['type', 'heldForMs']);
  assert.equal(events[1].type, 'up');
  assert.ok(events[1].heldForMs >= 0 && events[1].heldForMs < 5000);
  const d = Object.getOwnPropertyDescriptor(events[1], 'heldForMs');
  assert.ok(d.writable && d.enumerable && d.configurable);

  // Paused: nothing happens and nothing is swallowed.
  b.pause();
  assert.equal(s.post(FLAGS, CTRL_L, CTRL, false), false);
  assert.equal(s.post(KEY_DOWN, A, CTRL, false), false);
  s.post(KEY_UP, A, CTRL, false);
  s.post(FLAGS, CTRL_L, 0, false);
  b.resume();

  // A recording makes every binding inactive until it ends.
  const rec = [];
  const r = new addon.Recording((e) => rec.push(e));
  assert.equal(s.post(FLAGS, CTRL_L, CTRL, false), true);
  assert.equal(s.post(KEY_DOWN, A, CTRL, false), true);
  s.post(KEY_UP, A, CTRL, false);
  s.post(FLAGS, CTRL_L, 0, false);
  assert.ok(await until(() => rec.length === 3));
  assert.deepEqual(rec, [
    { type: 'candidate', hotkey: 'ControlLeft' },
    { type: 'candidate', hotkey: 'Ctrl+A' },
    { type: 'recorded', hotkey: 'Ctrl+A' },
  ]);
  assert.equal(events.length, 2);
  assert.equal(r.status(), 'running');
  r.cancel();
  r.cancel();
  assert.throws(() => r.status(), { message: 'recording ended', code: 'GenericFailure' });

  // Escape alone cancels a recording.
  const esc = [];
  const r2 = new addon.Recording((e) => esc.push(e));
  s.post(KEY_DOWN, ESC, 0, false);
  assert.ok(await until(() => esc.length === 1));
  assert.deepEqual(esc, [{ type: 'cancelled' }]);
  r2.cancel();

  // The binding works again.
  s.post(KEY_DOWN, A, CTRL, false);
  s.post(KEY_UP, A, CTRL, false);
  assert.ok(await until(() => events.length === 4));

  assert.equal(b.stop(), undefined);
  assert.equal(b.stop(), undefined);
  for (const m of ['pause', 'resume', 'status']) assert.throws(() => b[m](), { message: 'binding stopped', code: 'GenericFailure' });
  assert.equal(s.post(KEY_DOWN, A, CTRL, false), false);
  s.post(KEY_UP, A, CTRL, false);
  // The last object gone: both threads end.
  assert.ok(await until(() => s.threads() === 0), 'supervisor threads ended');
});

function runChild(source) {
  return spawnSync(process.execPath, ['--input-type=module', '-e', source], {
    env: { ...process.env, VEXA_GLOBAL_INPUT_SCRIPTED: '1' },
    encoding: 'utf8',
    timeout: 20000,
  });
}

test('a live binding does not keep the process alive; a throwing callback is uncaught', { skip }, () => {
  const load = `import { createRequire } from 'node:module'; const a = createRequire(import.meta.url)(${JSON.stringify(addonPath)});`;
  const idle = runChild(`${load} globalThis.keep = new a.HotkeyBinding('Alt+Space', 'pass', () => {});`);
  assert.equal(idle.status, 0, idle.stderr);

  const throwing = runChild(`${load}
    a.__scripted.setTrusted(true);
    globalThis.keep = new a.HotkeyBinding('A', 'pass', () => { throw new Error('boom from callback'); });
    const wait = setInterval(() => {
      if (globalThis.keep.status() === 'running') { clearInterval(wait); a.__scripted.post(10, 0, 0, false); setTimeout(() => {}, 2000); }
    }, 20);`);
  assert.notEqual(throwing.status, 0);
  assert.match(throwing.stderr, /boom from callback/);
});

test('works inside a worker thread too', { skip }, async () => {
  const { Worker } = await import('node:worker_threads');
  const source = `const { parentPort } = require('node:worker_threads');
    const a = require(${JSON.stringify(addonPath)});
    const b = new a.HotkeyBinding('Alt+Space', 'pass', () => {});
    const status = b.status();
    b.stop();
    let stopped = '';
    try { b.status(); } catch (e) { stopped = e.message; }
    parentPort.postMessage({ status, stopped });`;
  const w = new Worker(source, { eval: true, env: { ...process.env, VEXA_GLOBAL_INPUT_SCRIPTED: '1' } });
  const out = await new Promise((resolve, reject) => { w.once('message', resolve); w.once('error', reject); });
  assert.ok(['silent', 'running'].includes(out.status));
  assert.equal(out.stopped, 'binding stopped');
  await w.terminate();
});

// On the desktop's own keyboards (no scripted session). Where they cannot be reached (no
// writable /dev/uinput, as in CI), bindings and recordings stay silent and end cleanly;
// where they can, this would take the keyboards of whoever runs it, so it does not run.
const uinputWritable = spawnSync('sh', ['-c', 'test -w /dev/uinput']).status === 0;
test('without reachable keyboards, bindings stay silent and end cleanly', { skip: skip || (uinputWritable && 'keyboards are reachable here') }, () => {
  const env = { ...process.env };
  delete env.VEXA_GLOBAL_INPUT_SCRIPTED;
  const child = spawnSync(process.execPath, ['--input-type=module', '-e', `
    import { createRequire } from 'node:module';
    const a = createRequire(import.meta.url)(${JSON.stringify(addonPath)});
    const b = new a.HotkeyBinding('Ctrl+A', 'swallow', () => {});
    const r = new a.Recording(() => {});
    a.refreshPermissions();
    setTimeout(() => {
      const out = [b.status(), r.status(), '__scripted' in a];
      b.stop(); r.cancel();
      console.log(JSON.stringify(out));
    }, 300);`], { env, encoding: 'utf8', timeout: 20000 });
  assert.equal(child.status, 0, child.stderr);
  assert.deepEqual(JSON.parse(child.stdout), ['silent', 'silent', false]);
});
