// Starting and stopping a recording over and over while a Chromium page floods the
// accessibility bus with focus and window events: every stop returns, and every session's
// log holds its start and its end. A stop used to hang for good when the bus's event pump
// and a context read each waited for the lock the other held.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { readFileSync, readdirSync, writeFileSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { scratchFolders } from '../../../addons/common/testing/scratch.mjs';
import { builtAddon } from '../../../addons/common/testing/addon.mjs';
import { startXvfb, have } from '../../../addons/common/testing/xvfb.mjs';
import { accessibleSessionMissing, startAccessibleSession } from './accessible_session.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const tempDir = scratchFolders('rr-cycles-');
const built = builtAddon('record-replay');
const childScript = path.join(here, 'host_child.mjs');
const chromium = ['chromium', 'chromium-browser'].find(have);
const CYCLES = Number(process.env.VEXA_RR_STOP_CYCLES ?? 100);

let skip = built.skip || accessibleSessionMissing() || (!chromium && 'chromium is not installed');
let xvfb = null;
if (!skip) {
  xvfb = await startXvfb({ width: 800, height: 600 });
  if (xvfb.skip) skip = xvfb.skip;
}
test.after(() => xvfb?.stop?.());

// Focus moves between three fields every few milliseconds and the title (the window's
// name) changes with it: a steady stream of focus, name and window events.
const page = `<!doctype html><title>flood</title>
<input id=a><input id=b><textarea id=c></textarea>
<script>
  const ids = ['a', 'b', 'c'];
  let n = 0;
  setInterval(() => { document.getElementById(ids[n % 3]).focus(); document.title = 'flood ' + (n++ % 7); }, 4);
</script>`;

function chromiumOn(t, env, dir) {
  const html = path.join(dir, 'flood.html');
  writeFileSync(html, page);
  const args = ['--force-renderer-accessibility', `--user-data-dir=${path.join(dir, 'profile')}`, '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync', '--disable-gpu',
    '--window-position=0,0', '--window-size=700,500'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const child = spawn(chromium, [...args, `file://${html}`], { env, stdio: 'ignore', detached: true });
  t.after(() => { try { process.kill(-child.pid, 'SIGKILL'); } catch {} });
  return child;
}

// Chromium registers on the accessibility bus a moment after its window maps; the page
// floods once it is there.
function onTheBus(env, pid, seconds) {
  const python = '/usr/bin/python3';
  const r = spawnSync(python, [path.join(here, 'atspi_wait.py'), String(pid), String(seconds)], { env });
  return r.status === 0;
}

function events(file) {
  return readFileSync(file, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l));
}

test(`${CYCLES} starts and stops while a Chromium page floods focus and window events: none hangs, no session loses its log`, { skip, timeout: 600_000 }, async (t) => {
  const session = await startAccessibleSession(xvfb.display);
  if (session.skip) return t.skip(session.skip);
  t.after(session.stop);
  const dir = tempDir();
  const env = { ...process.env, DISPLAY: xvfb.display, ...session.env };
  for (const [name, value] of Object.entries(env)) if (value === undefined) delete env[name];
  for (const name of Object.keys(env)) if (name.startsWith('VEXA_RR_HEADLESS_')) delete env[name];
  const browser = chromiumOn(t, env, dir);
  assert.ok(onTheBus(env, browser.pid, 60), 'chromium never showed on the accessibility bus');
  spawnSync('xdotool', ['mousemove', '200', '150', 'click', '1'], { env });

  const root = path.join(dir, 'recordings');
  mkdirSync(root, { mode: 0o700 });
  // Each cycle reports how long its stop took; a stop that never returns leaves the
  // child silent, and the watchdog below ends it.
  const script = `
    call({command:'configure', recordingsPath:${JSON.stringify(root)}});
    for (let i = 0; i < ${CYCLES}; ++i) {
      const started = call({command:'start'});
      if (!started.recording) { out({ i, started }); return; }
      await sleep(20 + (i % 5) * 15);
      const t0 = Date.now();
      const stopped = call({command:'stop'});
      out({ i, ms: Date.now() - t0, endReason: stopped.endReason, eventsPath: stopped.eventsPath, error: stopped.error });
    }`;
  const child = spawn(process.execPath, [childScript], {
    // A sanitizer build's add-on needs its runtime loaded first: VEXA_RR_RECORDER_PRELOAD
    // names it for the recorder alone (libtsan.so for the tsan preset).
    env: { ...env, VEXA_RR_ADDON: built.addonPath, VEXA_RR_BROWSER_CAPTURE: '0', VEXA_RR_SCRIPT: script,
      ...(process.env.VEXA_RR_RECORDER_PRELOAD ? { LD_PRELOAD: process.env.VEXA_RR_RECORDER_PRELOAD } : {}) },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const lines = [];
  let buffer = '', stderr = '', lastLine = Date.now();
  child.stdout.on('data', (d) => {
    buffer += d;
    for (let nl; (nl = buffer.indexOf('\n')) >= 0; buffer = buffer.slice(nl + 1)) {
      lines.push(JSON.parse(buffer.slice(0, nl)));
      lastLine = Date.now();
    }
  });
  child.stderr.on('data', (d) => { stderr += d; });
  const began = Date.now();
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve(code ?? signal)));
  // A cycle that says nothing for 20 s is a hung stop.
  let hung = false;
  const watchdog = setInterval(() => {
    if (!hung && Date.now() - lastLine > 20_000) {
      hung = true;
      if (process.env.VEXA_RR_HANG_STACKS) {
        const gdb = spawnSync('gdb', ['-p', String(child.pid), '-batch', '-ex', 'thread apply all bt'], { encoding: 'utf8' });
        writeFileSync(process.env.VEXA_RR_HANG_STACKS, gdb.stdout + gdb.stderr);
      }
      child.kill('SIGKILL');
    }
  }, 1000);
  const code = await exited;
  clearInterval(watchdog);
  const seconds = ((Date.now() - began) / 1000).toFixed(1);
  t.diagnostic(`${lines.length} cycles in ${seconds} s; slowest stop ${Math.max(...lines.map((l) => l.ms ?? 0))} ms`);
  assert.ok(!hung, `cycle ${lines.length} never returned from stop; ${stderr.slice(-2000)}`);
  assert.equal(code, 0, stderr.slice(-2000));
  assert.equal(lines.length, CYCLES, JSON.stringify(lines.at(-1)));

  let heard = 0;
  for (const line of lines) {
    assert.equal(line.endReason, 'tool_stopped', JSON.stringify(line));
    const kinds = events(line.eventsPath).map((e) => e.kind);
    assert.equal(kinds[0], 'session.started', `cycle ${line.i}: ${kinds.join(' ')}`);
    assert.equal(kinds.at(-1), 'session.ended', `cycle ${line.i}: ${kinds.join(' ')}`);
    if (kinds.length > 2) ++heard;
  }
  // Every session folder is one of the reported ones.
  assert.equal(readdirSync(root).filter((n) => !n.startsWith('.')).length, CYCLES);
  t.diagnostic(`${heard} of ${CYCLES} sessions recorded the page's events`);
});
