// Loads the built vexa-file-access-permissions.node into Node: argument errors, the
// operations' results and rejections, refusals as user nobody, the lock across processes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync, execFileSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, existsSync, writeFileSync, statSync, chmodSync, chownSync, symlinkSync, mkdirSync, rmSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { builtAddon } from '../../common/testing/addon.mjs';

const { addonPath, skip, load } = builtAddon('vexa-file-access-permissions');
const addon = load();

const scratch = mkdtempSync(path.join(tmpdir(), 'vexa-permissions-node-'));
chmodSync(scratch, 0o755);
process.on('exit', () => rmSync(scratch, { recursive: true, force: true }));
const mode = (p) => statSync(p).mode & 0o7777;

// Runs a CommonJS snippet in another Node process with `addon` loaded; returns its stdout.
// User nobody may not reach the build folder (a clone under /root): it loads a copy.
function inChild(code, { asNobody = false } = {}) {
  let loaded = addonPath;
  if (asNobody) {
    loaded = path.join(scratch, 'for-nobody.node');
    if (!existsSync(loaded)) copyFileSync(addonPath, loaded);
    chmodSync(loaded, 0o644);
  }
  const prog = `const addon = require(${JSON.stringify(loaded)});\n(async () => {\n${code}\n})().catch((e) => { console.log('UNCAUGHT', e.message); process.exit(3); });`;
  const argv = asNobody ? ['setpriv', '--reuid=65534', '--regid=65534', '--clear-groups', process.execPath, '-e', prog] : [process.execPath, '-e', prog];
  const r = spawnSync(argv[0], argv.slice(1), { encoding: 'utf8', cwd: '/' });
  return { status: r.status, out: r.stdout.trim(), err: r.stderr };
}
const canDrop = !skip && process.getuid() === 0 && spawnSync('setpriv', ['--reuid=65534', 'true']).status === 0;
const dropSkip = skip || (canDrop ? false : 'cannot run as user nobody here (needs root and setpriv)');

test('exports and synchronous argument errors', { skip }, () => {
  assert.deepEqual(Object.getOwnPropertyNames(addon), ['restrictToOwner', 'createOwnerOnlyWriter', 'checkReplacementFileAccess',
    'prepareReplacementPermissions', 'checkReplacementDirectoryAccess', 'tryLockHistoryOwner', 'OwnerOnlyFileWriter', 'HistoryOwnerLock']);
  for (const fn of ['restrictToOwner', 'createOwnerOnlyWriter', 'checkReplacementFileAccess', 'checkReplacementDirectoryAccess', 'tryLockHistoryOwner']) {
    assert.throws(() => addon[fn](42), { code: 'StringExpected', message: 'Expected a string, got number' }, fn);
  }
  assert.throws(() => addon.prepareReplacementPermissions('a', 'b', { requireSameOwner: 'yes' }),
    { code: 'BooleanExpected', message: 'Expected a boolean, got string on PreparePermissionsOptions.requireSameOwner' });
  assert.throws(() => addon.prepareReplacementPermissions('a', 'b', { requireSameOwner: null }), { code: 'BooleanExpected' });
  assert.throws(() => addon.prepareReplacementPermissions('a', null), { code: 'StringExpected' });
  for (const cls of ['HistoryOwnerLock', 'OwnerOnlyFileWriter']) {
    assert.throws(() => new addon[cls](), { message: 'Class contains no `constructor`, can not new it!' }, cls);
  }
  // Methods on foreign objects are refused before they run.
  assert.throws(() => addon.HistoryOwnerLock.prototype.release.call({}), TypeError);
  assert.throws(() => addon.OwnerOnlyFileWriter.prototype.write.call({}, Buffer.from('x')), TypeError);
});

test('restricting, checking and preparing', { skip }, async () => {
  const file = path.join(scratch, 'file');
  writeFileSync(file, 'x');
  chmodSync(file, 0o644);
  assert.equal(await addon.restrictToOwner(file), undefined);
  assert.equal(mode(file), 0o600);
  const dir = path.join(scratch, 'dir');
  mkdirSync(dir, { mode: 0o755 });
  await addon.restrictToOwner(dir);
  assert.equal(mode(dir), 0o700);
  symlinkSync(file, path.join(scratch, 'link'));
  await assert.rejects(addon.restrictToOwner(path.join(scratch, 'link')), {
    code: 'GenericFailure', message: 'cannot restrict file access to owner: owner restriction requires a regular file or directory' });
  await assert.rejects(addon.restrictToOwner(path.join(scratch, 'missing')), {
    code: 'ENOENT', message: 'cannot restrict file access to owner: No such file or directory (os error 2)' });

  await addon.checkReplacementDirectoryAccess(dir);
  await addon.checkReplacementFileAccess(file);
  for (const p of [file, path.join(scratch, 'missing')]) {
    await assert.rejects(addon.checkReplacementDirectoryAccess(p), {
      code: 'GenericFailure', message: 'cannot create files in this directory: expected directory' });
  }
  await assert.rejects(addon.checkReplacementFileAccess(path.join(scratch, 'missing')), { code: 'ENOENT' });

  const existing = path.join(scratch, 'existing');
  writeFileSync(existing, 'old');
  chmodSync(existing, 0o640);
  // As root the owner really moves; otherwise it is ours on both sides.
  const [uid, gid] = process.getuid() === 0 ? [65534, 65534] : [process.getuid(), process.getgid()];
  chownSync(existing, uid, gid);
  const replacement = path.join(scratch, 'replacement');
  for (const options of [undefined, null, {}, { requireSameOwner: true }, { requireSameOwner: false }]) {
    writeFileSync(replacement, 'new');
    chmodSync(replacement, 0o666);
    assert.equal(await addon.prepareReplacementPermissions(existing, replacement, options), undefined);
    const st = statSync(replacement);
    assert.deepEqual([st.mode & 0o7777, st.uid, st.gid], [0o640, uid, gid]);
  }
  if (spawnSync('setfacl', ['-m', 'u:nobody:r', existing]).status === 0) {
    await addon.prepareReplacementPermissions(existing, replacement);
    assert.equal(execFileSync('getfacl', ['-cp', replacement], { encoding: 'utf8' }), execFileSync('getfacl', ['-cp', existing], { encoding: 'utf8' }));
  }
  await assert.rejects(addon.prepareReplacementPermissions(existing, existing), {
    code: 'GenericFailure', message: 'cannot preserve file access permissions: replacement must be a different regular file' });

  for (const p of [file, '/nonexistent/x', '']) {
    await assert.rejects(addon.createOwnerOnlyWriter(p), {
      code: 'GenericFailure', message: 'cannot create owner-only file: owner-only writer is only used on Windows' });
  }
});

test('refusals as user nobody', { skip: dropSkip }, () => {
  const home = path.join(scratch, 'nobody');
  mkdirSync(home);
  chownSync(home, 65534, 65534);
  const r = inChild(`
    const fs = require('fs'), p = require('path');
    const home = ${JSON.stringify(home)};
    fs.mkdirSync(p.join(home, 'ro')); fs.writeFileSync(p.join(home, 'ro', 'f'), 'x'); fs.chmodSync(p.join(home, 'ro'), 0o555);
    const show = (promise) => promise.then(() => 'ok', (e) => e.code + '|' + e.message);
    const ro = p.join(home, 'readonly'); fs.writeFileSync(ro, 'x'); fs.chmodSync(ro, 0o400);
    const mine = p.join(home, 'mine'); fs.writeFileSync(mine, 'x');
    console.log(JSON.stringify([
      await show(addon.checkReplacementDirectoryAccess(p.join(home, 'ro'))),
      await show(addon.checkReplacementFileAccess(p.join(home, 'ro', 'f'))),
      await show(addon.restrictToOwner(ro)), (fs.statSync(ro).mode & 0o777).toString(8),
      await show(addon.prepareReplacementPermissions('/etc/hostname', mine)),
    ]));`, { asNobody: true });
  assert.equal(r.status, 0, r.out + r.err);
  assert.deepEqual(JSON.parse(r.out), [
    'EACCES|cannot create files in this directory: Permission denied (os error 13)',
    'EACCES|cannot replace this file: Permission denied (os error 13)',
    'ok', '600',
    'EACCES|cannot preserve file access permissions: Operation not permitted (os error 1)',
  ]);
  chmodSync(path.join(home, 'ro'), 0o755);
});

test('history owner lock across processes', { skip }, () => {
  const lockPath = path.join(scratch, 'history.lock');
  const lock = addon.tryLockHistoryOwner(lockPath);
  assert.ok(lock instanceof addon.HistoryOwnerLock);
  assert.equal(typeof lock.then, 'undefined');
  assert.equal(readFileSync(lockPath, 'utf8'), '');
  assert.equal(addon.tryLockHistoryOwner(lockPath), null);  // a second open in this process
  assert.equal(spawnSync('flock', ['-n', lockPath, 'true']).status, 1);
  const child = `console.log(String(addon.tryLockHistoryOwner(${JSON.stringify(lockPath)})))`;
  assert.equal(inChild(child).out, 'null');
  assert.equal(lock.release(), undefined);
  assert.equal(lock.release(), undefined);
  assert.equal(inChild(child).out, '[object Object]');
  assert.ok(existsSync(lockPath));
  // A holder that exits lets go.
  const held = spawnSync('flock', ['-n', lockPath, 'true']);
  assert.equal(held.status, 0);
  const again = addon.tryLockHistoryOwner(lockPath);
  assert.ok(again);
  again.release();
  assert.throws(() => addon.tryLockHistoryOwner('/nonexistent-vexa/history.lock'), {
    code: 'GenericFailure', message: 'cannot open history owner lock: No such file or directory (os error 2)' });
});
