// Loads the built vexa-archive.node into Node and extracts real archives with it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, existsSync, readFileSync, readdirSync, lstatSync, writeFileSync, rmSync, readlinkSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { builtAddon } from '../../common/testing/addon.mjs';

const { skip, load } = builtAddon('vexa-archive');
const addon = load();

const scratch = mkdtempSync(path.join(tmpdir(), 'vexa-archive-node-'));
process.on('exit', () => rmSync(scratch, { recursive: true, force: true }));

// A .tar.gz built by python's tarfile from (name, bytes or link text, type[, mode]) rows.
function fixture(name, rows) {
  const out = path.join(scratch, name);
  const script = `
import tarfile, io, sys, json
rows = json.loads(sys.argv[2])
with tarfile.open(sys.argv[1], 'w:gz') as t:
    for name, data, kind, *mode in rows:
        info = tarfile.TarInfo(name)
        info.mtime = 1700000000
        if kind == 'dir':
            info.type = tarfile.DIRTYPE; info.mode = mode[0] if mode else 0o755; t.addfile(info)
        elif kind == 'symlink':
            info.type = tarfile.SYMTYPE; info.linkname = data; t.addfile(info)
        else:
            b = data.encode(); info.size = len(b); info.mode = mode[0] if mode else 0o644; t.addfile(info, io.BytesIO(b))
`;
  execFileSync(existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3', ['-c', script, out, JSON.stringify(rows)]);
  return out;
}

function listing(root) {
  const out = [];
  const walk = (rel) => {
    for (const name of readdirSync(path.join(root, rel)).sort()) {
      const r = path.join(rel, name);
      const st = lstatSync(path.join(root, r));
      out.push(`${r} ${st.mode.toString(8)} ${st.isFile() ? readFileSync(path.join(root, r), 'latin1') : ''}`);
      if (st.isDirectory()) walk(r);
    }
  };
  walk('');
  return out;
}

test('argument errors are thrown synchronously, in order', { skip }, () => {
  const ok = path.join(scratch, 'never.tar.gz');
  const cases = [
    [[1, 'd'], 'StringExpected', /^Expected a string, got number$/],
    [['a', undefined], 'StringExpected', /^Expected a string, got undefined$/],
    [['a', 'd', { fileWorkers: '2' }], 'NumberExpected', /^Expected a number, got string on ExtractOptions\.fileWorkers$/],
    [['a', 'd', { fileWorkers: null }], 'NumberExpected', /got null on ExtractOptions\.fileWorkers/],
    [['a', 'd', { fileWorkers: 3 }], 'InvalidArg', /^fileWorkers must be 1 or 2$/],
    [['a', 'd', { fileWorkers: 0 }], 'InvalidArg', /^fileWorkers must be 1 or 2$/],
    [['a', 'd', { fileWorkers: 1.5 }], 'InvalidArg', /^fileWorkers must be 1 or 2$/],
    [['a', 'd', { fileWorkers: NaN }], 'InvalidArg', /^fileWorkers must be 1 or 2$/],
    [['', '', { fileWorkers: 3 }], 'InvalidArg', /^fileWorkers must be 1 or 2$/],  // worker count first
    [['', 'd'], 'InvalidArg', /^archive and destination must be non-empty paths$/],
    [[ok, ''], 'InvalidArg', /^archive and destination must be non-empty paths$/],
  ];
  for (const [args, code, message] of cases) {
    assert.throws(() => addon.extractTarGz(...args), (e) => e.code === code && message.test(e.message), JSON.stringify(args));
  }
  assert.throws(() => new addon.ExtractTask(), { message: 'Class contains no `constructor`, can not new it!' });
});

test('results: entries, time, property order; worker counts give the same tree', { skip }, async () => {
  const archive = fixture('three.tar.gz', [['d', '', 'dir'], ['d/a', 'alpha', 'file'], ['b', 'beta', 'file']]);
  const results = await Promise.all([
    addon.extractTarGz(archive, path.join(scratch, 'o1'), { fileWorkers: 1 }),
    addon.extractTarGz(archive, path.join(scratch, 'o2'), { fileWorkers: 2 }),
    addon.extractTarGz(archive, path.join(scratch, 'o3')),
    addon.extractTarGz(archive, path.join(scratch, 'o4'), {}),
    addon.extractTarGz(archive, path.join(scratch, 'o5'), { fileWorkers: undefined }),
    addon.extractTarGz(archive, path.join(scratch, 'o6'), null),
  ]);
  for (const r of results) {
    assert.deepEqual(Object.keys(r), ['durationMs', 'entries']);
    assert.equal(r.entries, 3);
    assert.ok(r.durationMs >= 0 && Number.isFinite(r.durationMs));
    for (const key of ['durationMs', 'entries']) {
      const d = Object.getOwnPropertyDescriptor(r, key);
      assert.ok(d.writable && d.enumerable && d.configurable);
    }
  }
  assert.ok(results.some((r) => !Number.isInteger(r.durationMs)), 'durations carry a fractional part');
  const first = listing(path.join(scratch, 'o1'));
  assert.deepEqual(first, ['b 100644 beta', 'd 40755 ', 'd/a 100644 alpha']);
  for (const dir of ['o2', 'o3', 'o4', 'o5', 'o6']) assert.deepEqual(listing(path.join(scratch, dir)), first);
});

test('failures reject with the input/output error', { skip }, async () => {
  await assert.rejects(addon.extractTarGz(path.join(scratch, 'missing.tar.gz'), path.join(scratch, 'm')), (e) => {
    assert.equal(e.code, 'ArchiveExtractionFailed');
    assert.equal(e.ioKind, 'NotFound');
    assert.equal(e.osCode, 2);
    assert.equal(e.message, 'No such file or directory (os error 2)');
    return true;
  });
  // The tar data stops inside a small file: raised by the add-on, so no osCode.
  const tar = path.join(scratch, 'cut.tar');
  const whole = fixture('whole.tar.gz', [['f', 'x'.repeat(5000), 'file']]);
  execFileSync('sh', ['-c', `gzip -dc '${whole}' | head -c 2000 > '${tar}' && gzip -n '${tar}'`]);
  await assert.rejects(addon.extractTarGz(`${tar}.gz`, path.join(scratch, 'cut')), (e) => {
    assert.equal(e.code, 'ArchiveExtractionFailed');
    assert.equal(e.ioKind, 'UnexpectedEof');
    assert.equal(e.message, 'truncated tar entry');
    assert.ok(!('osCode' in e));
    return true;
  });
  writeFileSync(path.join(scratch, 'a-file'), 'x');
  await assert.rejects(addon.extractTarGz(whole, path.join(scratch, 'a-file')), { ioKind: 'AlreadyExists', osCode: 17 });
  await assert.rejects(addon.extractTarGz(whole, path.join(scratch, 'a-file', 'below')), { ioKind: 'NotADirectory', osCode: 20 });
});

test('entries stay inside the destination', { skip }, async () => {
  const archive = fixture('escape.tar.gz', [['../outside.txt', 'no', 'file'], ['/abs.txt', 'rooted', 'file'], ['ok.txt', 'ok', 'file']]);
  const dest = path.join(scratch, 'escape', 'dest');
  const r = await addon.extractTarGz(archive, dest);
  assert.equal(r.entries, 3);
  assert.ok(!existsSync(path.join(scratch, 'escape', 'outside.txt')));
  assert.equal(readFileSync(path.join(dest, 'abs.txt'), 'utf8'), 'rooted');
});

test('symbolic links keep their text, modes are the header bits without the umask, nothing goes through a link', { skip }, async () => {
  const archive = fixture('links.tar.gz', [
    ['hosts', '/etc/hosts', 'symlink'], ['sub/shared', '../../shared-data', 'symlink'],
    ['run.sh', '#!/bin/sh', 'file', 0o777], ['open', '', 'dir', 0o777], ['suid', 's', 'file', 0o4755],
  ]);
  const dest = path.join(scratch, 'links', 'dest');
  const old = process.umask(0o022);
  try {
    assert.equal((await addon.extractTarGz(archive, dest)).entries, 5);
  } finally {
    process.umask(old);
  }
  assert.equal(readlinkSync(path.join(dest, 'hosts')), '/etc/hosts');
  assert.equal(readlinkSync(path.join(dest, 'sub', 'shared')), '../../shared-data');
  assert.equal(lstatSync(path.join(dest, 'run.sh')).mode & 0o7777, 0o777);
  assert.equal(lstatSync(path.join(dest, 'open')).mode & 0o7777, 0o777);
  assert.equal(lstatSync(path.join(dest, 'suid')).mode & 0o7777, 0o755);

  mkdirSync(path.join(scratch, 'shared-data'));
  const through = fixture('through.tar.gz', [['sub/shared', '../../shared-data', 'symlink'], ['sub/shared/evil', 'x', 'file']]);
  await assert.rejects(addon.extractTarGz(through, path.join(scratch, 'through')), (e) => {
    assert.equal(e.ioKind, 'Other');
    assert.match(e.message, /^trying to unpack outside of destination path: /);
    return true;
  });
  assert.deepEqual(readdirSync(path.join(scratch, 'shared-data')), []);
});

test('a .tar.gz of several gzip members, as cat a.gz b.gz makes it, extracts every file', { skip }, async () => {
  const rows = Array.from({ length: 10 }, (_, i) => [`f${i}.txt`, `file ${i} `.repeat(50 * i + 1), 'file']);
  const whole = fixture('ten.tar.gz', rows);
  const multi = path.join(scratch, 'ten-members.tar.gz');
  // The tar data split into a member per 1,500 bytes, each gzipped on its own.
  execFileSync('sh', ['-c', `gzip -dc '${whole}' > '${scratch}/ten.tar' && cd '${scratch}' && split -b 1500 ten.tar ten.part. && ` +
    `for p in ten.part.*; do gzip -nc "$p"; done > '${multi}'`]);
  const r = await addon.extractTarGz(multi, path.join(scratch, 'members'));
  assert.equal(r.entries, 10);
  assert.deepEqual(listing(path.join(scratch, 'members')), rows.map(([name, text]) => `${name} 100644 ${text}`).sort());
});
