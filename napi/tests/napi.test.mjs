// Loads the napi helpers' test add-on into real Node.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { scratchFolders } from '../../addons/common/testing/scratch.mjs';
import { builtAddon } from '../../addons/common/testing/addon.mjs';

const { addonPath, skip, load } = builtAddon('napi-test');
const addon = load();

test('strings cross as UTF-8 both ways', { skip }, () => {
  for (const s of ['', 'plain', 'é中😀', 'a\u0000b']) {
    assert.equal(addon.echo(s), s);
    assert.equal(addon.utf8Length(s), Buffer.byteLength(s, 'utf8'));
  }
  assert.throws(() => addon.echo(1), (e) => e instanceof TypeError && e.message === 'echo_needs_string' && e.code === 'ERR_ECHO');
  assert.throws(() => addon.echo(), TypeError);
});

test('errors are thrown once, with and without a code', { skip }, () => {
  const cases = [
    ['error', Error, 'boom', undefined],
    ['type', TypeError, 'bad_type', 'ERR_T'],
    ['range', RangeError, 'too_big', undefined],
  ];
  for (const [kind, cls, message, code] of cases) {
    const args = code === undefined ? [kind, message] : [kind, message, code];
    assert.throws(() => addon.fail(...args), (e) => {
      assert.equal(Object.getPrototypeOf(e), cls.prototype);
      assert.equal(e.message, message);
      assert.equal(e.code, code);
      assert.equal(Object.hasOwn(e, 'code'), code !== undefined);
      return true;
    });
  }
  assert.throws(() => addon.checkFailure(), { message: 'helper_check_failed' });
  for (const [n, code] of [[0, 'Ok'], [5, 'FunctionExpected'], [9, 'GenericFailure'], [22, 'NoExternalBuffersAllowed'], [23, 'Unknown']]) {
    assert.throws(() => addon.statusError(n), { message: 'status_error', code });
  }
  const abort = addon.abortError('stopped');
  assert.equal(abort.name, 'AbortError');
  assert.equal(abort.message, 'stopped');
});

test('exports are plain functions with default attributes', { skip }, () => {
  const d = Object.getOwnPropertyDescriptor(addon, 'echo');
  assert.equal(typeof d.value, 'function');
  assert.deepEqual([d.writable, d.enumerable, d.configurable], [false, false, false]);
});

// The pump's handles do not hold the loop open (an idle add-on must not keep Node
// alive), so a test waiting on main-queue work keeps it open itself.
async function held(promise) {
  const keep = setInterval(() => {}, 1000);
  try { return await promise; } finally { clearInterval(keep); }
}

test('main-queue timers and posted work run inside Node', { skip }, async () => {
  const t0 = performance.now();
  const results = await held(Promise.all([addon.later(60, 'slow'), addon.later(5, 'fast')]));
  assert.deepEqual(results, ['slow', 'fast']);
  assert.ok(performance.now() - t0 >= 55);
  await held(assert.rejects(addon.later(1, 'nope', true), { message: 'nope', code: 'ERR_LATER' }));
  assert.equal(await held(addon.fromThread('posted', false)), 'posted:1');
  assert.equal(await held(addon.fromThread('tsfn', true)), 'tsfn:1');
});

test('type tags tell our objects from look-alikes', { skip }, () => {
  const c = addon.makeCounter();
  assert.equal(addon.bump(c), 1);
  assert.equal(addon.bump(c), 2);
  for (const other of [{}, addon.makeCounter.prototype, null, 3, 'x']) {
    assert.throws(() => addon.bump(other), { name: 'TypeError', message: 'not_a_counter' });
  }
});

test('cleanup hooks run when the environment is torn down', { skip }, () => {
  const dir = scratchFolders('napi-test-')();
  const marker = path.join(dir, 'marker');
  const script = `const a = require(${JSON.stringify(addonPath)}); a.onTeardown(${JSON.stringify(marker)});
    a.later(10_000, 'never');  // an unref'd pending timer must not hold the process
    if (!a.isMainThread()) process.exit(3);`;
  const r = spawnSync(process.execPath, ['-e', script], { timeout: 10_000 });
  assert.equal(r.status, 0, r.stderr.toString());
  assert.equal(readFileSync(marker, 'utf8'), 'torn down');
});
