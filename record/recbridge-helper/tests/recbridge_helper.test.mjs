// recbridge-helper driven by a parent process over JSON lines.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { closeSync, existsSync, ftruncateSync, mkdirSync, openSync, readFileSync, writeFileSync } from 'node:fs';
import { randomUUID } from 'node:crypto';
import path from 'node:path';
import { startXvfb, have } from '../../../addons/common/testing/xvfb.mjs';
import { scratchFolders } from '../../../addons/common/testing/scratch.mjs';
import { accessibleSessionMissing, startAccessibleSession } from '../../vexa-record-replay/tests/accessible_session.mjs';

const tempDir = scratchFolders('rrhelper-');
const binaryDir = process.env.VEXA_BINARY_DIR;
const program = binaryDir && path.join(binaryDir, 'modules', 'record_recbridge-helper', 'recbridge-helper');
const skip = !program || !existsSync(program) ? 'VEXA_BINARY_DIR has no recbridge-helper' : false;

// With addressSpaceKiB the helper runs under that limit of address space (ulimit -v).
function startHelper(env = {}, { addressSpaceKiB } = {}) {
  const home = tempDir();
  const [command, args] = addressSpaceKiB
    ? ['/bin/sh', ['-c', `ulimit -v ${addressSpaceKiB} && exec "$0"`, program]]
    : [program, []];
  const child = spawn(command, args, { env: { PATH: process.env.PATH, HOME: home, XDG_DATA_HOME: path.join(home, 'data'), ...env } });
  const lines = [];
  const waiters = [];
  let buf = '';
  child.stdout.on('data', (d) => {
    buf += d.toString();
    let nl;
    while ((nl = buf.indexOf('\n')) >= 0) {
      lines.push(JSON.parse(buf.slice(0, nl)));
      buf = buf.slice(nl + 1);
      waiters.splice(0).forEach((w) => w());
    }
  });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  const exited = new Promise((r) => child.on('exit', (code) => r(code)));
  const next = async (n) => {
    while (lines.length < n) await new Promise((r) => waiters.push(r));
    return lines.slice(0, n);
  };
  return { child, lines, next, exited, home, stderr: () => stderr };
}

const request = (command, extra = {}, id = randomUUID()) => JSON.stringify({ requestID: id, recording: { command, ...extra.recording }, ...extra.top }) + '\n';

// An Xvfb display with a session whose accessibility bus is on, both ended after the
// test; none (the test skipped) where either cannot start.
async function liveSession(t) {
  const xvfb = await startXvfb();
  if (xvfb.skip) return void t.skip(xvfb.skip);
  t.after(() => xvfb.stop());
  const session = await startAccessibleSession(xvfb.display);
  if (session.skip) return void t.skip(session.skip);
  t.after(session.stop);
  return { xvfb, sessionEnv: Object.fromEntries(Object.entries(session.env).filter(([, v]) => v !== undefined)) };
}

test('probe options and their exit statuses', { skip }, () => {
  const trust = spawnSync(program, ['--accessibility-trust'], { encoding: 'utf8' });
  assert.equal(trust.status, 0);
  assert.equal(trust.stdout, 'granted\n');
  const denied = spawnSync(program, ['--accessibility-trust'], { encoding: 'utf8', env: { ...process.env, VEXA_RR_HEADLESS_ACCESSIBILITY: 'denied' } });
  assert.equal(denied.stdout, 'denied\n');
  for (const args of [['--accessibility-trust', 'x'], ['--accessibility-grant'], ['--accessibility-grant', 'rel/App.app'], ['--accessibility-grant', '/a', '/b']]) {
    const r = spawnSync(program, args, { encoding: 'utf8' });
    assert.equal(r.status, 64, args.join(' '));
    assert.equal(r.stdout, '');
  }
  // No accessibility bus to ask: nobody can tell.
  const grant = spawnSync(program, ['--accessibility-grant', '/nonexistent/App.app'], { encoding: 'utf8', env: { PATH: process.env.PATH } });
  assert.equal(grant.status, 0);
  assert.equal(grant.stdout, 'unknown\n');
});

test('another application\'s accessibility grant is the session\'s accessibility bus switch', { skip: skip || accessibleSessionMissing() }, async (t) => {
  const live = await liveSession(t);
  if (!live) return;
  const env = { PATH: process.env.PATH, ...live.sessionEnv };
  const grant = (app) => spawnSync(program, ['--accessibility-grant', app], { encoding: 'utf8', env }).stdout;
  // An application is its desktop entry, and one whose program can be found.
  const folder = tempDir();
  const entry = (name, lines) => {
    const file = path.join(folder, `${name}.desktop`);
    writeFileSync(file, ['[Desktop Entry]', 'Type=Application', `Name=${name}`, ...lines, ''].join('\n'));
    return file;
  };
  const granted = [
    '/usr/share/applications/thunar.desktop',
    entry('by-path', [`Exec=${process.execPath} --version`]),
    entry('on-path', ['Exec=env LANG=C sh -c true']),
  ];
  for (const app of granted) assert.equal(grant(app), 'granted\n', app);
  // A path that names no application it could start has no grant to tell.
  const plain = path.join(folder, 'notes.txt');
  writeFileSync(plain, 'not a program', { mode: 0o644 });
  const unknown = [
    '/nonexistent/App.app', '/usr/share/applications', plain, process.execPath,
    entry('missing', ['Exec=/nonexistent/bin/vexa-missing %U']),
    entry('missing-on-path', ['Exec=vexa-missing-program']),
    entry('not-executable', [`Exec=${plain}`]),
    entry('missing-try', ['TryExec=vexa-missing-program', 'Exec=sh']),
    entry('no-exec', []),
  ];
  for (const app of unknown) assert.equal(grant(app), 'unknown\n', app);
  const off = spawnSync('dbus-send', ['--session', '--print-reply', '--dest=org.a11y.Bus', '/org/a11y/bus',
    'org.freedesktop.DBus.Properties.Set', 'string:org.a11y.Status', 'string:IsEnabled', 'variant:boolean:false'], { env });
  assert.equal(off.status, 0, String(off.stderr));
  assert.equal(grant('/usr/share/applications/thunar.desktop'), 'denied\n');
});

test('ready line, requests answered in order, appearance, shutdown', { skip }, async () => {
  const h = startHelper();
  const [ready] = await h.next(1);
  assert.deepEqual(ready, { kind: 'ready', protocolVersion: 1, pid: h.child.pid });
  const ids = [randomUUID(), randomUUID(), randomUUID().toLowerCase()];
  // Two requests in one chunk, the third split over two writes.
  h.child.stdin.write(request('appearance', {}, ids[0]) + request('status', { top: { appearance: 'dark' } }, ids[1]));
  const third = request('configure', { recording: { recordingsPath: path.join(h.home, 'recordings') } }, ids[2]);
  h.child.stdin.write(third.slice(0, 20));
  await new Promise((r) => setTimeout(r, 50));
  h.child.stdin.write(third.slice(20));
  const replies = (await h.next(4)).slice(1);
  assert.deepEqual(replies.map((r) => r.requestID), ids);
  assert.deepEqual(replies[0].recording, { ok: true });
  assert.equal(replies[1].recording.ok, false); // status before configure: the host says why
  assert.equal(replies[2].recording.ok, true);
  h.child.stdin.write(request('shutdown'));
  const [, , , , down] = await h.next(5);
  assert.equal(down.recording.ok, true);
  assert.equal(await h.exited, 0);
});

test('a bad request line or the end of input ends the helper without a reply', { skip }, async () => {
  for (const bad of ['\n', 'not json\n', JSON.stringify({ requestID: 'nope', recording: { command: 'status' } }) + '\n',
    JSON.stringify({ requestID: randomUUID(), recording: { command: 'status' }, appearance: 'blue' }) + '\n', 'x'.repeat(9000)]) {
    const h = startHelper();
    await h.next(1);
    h.child.stdin.write(bad);
    assert.equal(await h.exited, 0, JSON.stringify(bad.slice(0, 40)));
    assert.equal(h.lines.length, 1);
  }
  const h = startHelper();
  await h.next(1);
  h.child.stdin.end();
  assert.equal(await h.exited, 0);
});

test('status skips a session file too large to read, as it skips unreadable ones', { skip }, async () => {
  // Less room than the file's size, as on a machine where it cannot be held in memory.
  const h = startHelper({}, { addressSpaceKiB: 1024 * 1024 });
  await h.next(1);
  const root = path.join(h.home, 'recordings');
  const good = randomUUID().toUpperCase();
  const huge = randomUUID().toUpperCase();
  mkdirSync(path.join(root, good), { recursive: true });
  writeFileSync(path.join(root, good, 'session.json'), JSON.stringify({ id: good, startedAt: '2026-01-01T00:00:00.000Z',
    endedAt: '2026-01-01T00:00:05.000Z', endReason: 'tool_stopped', eventsPath: path.join(root, good, 'events.jsonl'), eventCount: 0 }));
  mkdirSync(path.join(root, huge));
  // Sparse: 2 GiB that take no room.
  const fd = openSync(path.join(root, huge, 'session.json'), 'w');
  ftruncateSync(fd, 2 ** 31);
  closeSync(fd);
  h.child.stdin.write(request('configure', { recording: { recordingsPath: root } }) + request('status'));
  const ended = h.exited.then((code) => assert.fail(`the helper ended (${code}) before answering: ${h.stderr()}`));
  const [, configured, status] = await Promise.race([h.next(3), ended]);
  assert.equal(configured.recording.ok, true);
  assert.equal(status.recording.ok, true);
  assert.equal(status.recording.sessionId, good);
  h.child.stdin.end();
  assert.equal(await h.exited, 0);
});

test('SIGTERM shuts the host down', { skip }, async () => {
  const h = startHelper();
  await h.next(1);
  h.child.kill('SIGTERM');
  assert.equal(await h.exited, 0);
});

test('on a display the helper records typing and a click, as the add-on does', { skip }, async (t) => {
  if (!have('xdotool')) return t.skip('xdotool is not installed');
  // A live display records only where the session's accessibility bus says it may.
  const live = await liveSession(t);
  if (!live) return;
  const { xvfb, sessionEnv } = live;
  const h = startHelper({ DISPLAY: xvfb.display, VEXA_RR_BROWSER_CAPTURE: '0', ...sessionEnv });
  t.after(() => h.child.kill('SIGKILL'));
  await h.next(1);
  h.child.stdin.write(request('configure', { recording: { recordingsPath: path.join(h.home, 'recordings') } }));
  h.child.stdin.write(request('start'));
  const [, configured, started] = await h.next(3);
  assert.equal(configured.recording.ok, true, JSON.stringify(configured));
  assert.equal(started.recording.recording, true, JSON.stringify(started));
  const env = { ...process.env, DISPLAY: xvfb.display };
  spawnSync('xdotool', ['mousemove', '120', '90'], { env });
  spawnSync('xdotool', ['type', '--delay', '30', 'abc'], { env });
  spawnSync('xdotool', ['click', '1'], { env });
  const eventsPath = path.join(path.dirname(started.recording.metadataPath), 'events.jsonl');
  const logged = () => readFileSync(eventsPath, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l));
  for (const end = Date.now() + 10_000; Date.now() < end && !logged().some((e) => e.kind === 'mouse.click');) {
    await new Promise((r) => setTimeout(r, 100));
  }
  h.child.stdin.write(request('stop'));
  const [, , , stopped] = await h.next(4);
  assert.equal(stopped.recording.endReason, 'tool_stopped', JSON.stringify(stopped));
  const all = logged();
  assert.deepEqual(all.filter((e) => e.kind === 'keyboard.text_input').map((e) => e.keyboard.text), ['abc'], JSON.stringify(all));
  assert.equal(all.filter((e) => e.kind === 'mouse.click').length, 1, all.map((e) => e.kind).join(' '));
  h.child.stdin.write(request('shutdown'));
  assert.equal(await h.exited, 0);
});
