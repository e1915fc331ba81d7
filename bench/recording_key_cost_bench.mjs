// Timed script (run by hand): what a recording costs per key on a live desktop. Under a
// private Xvfb with a session bus and the accessibility bus on, a recorder process records
// while xdotool types 1,000 keys into a GTK entry, a Qt 5 entry and a Chromium textarea
// (each toolkit in a recording of its own); the recorder's CPU time (user + system, every
// thread, from /proc/<pid>/stat) is taken while idle and while typing. Reports the idle
// share of a core and the CPU per key above idle.
//   VEXA_BINARY_DIR=build/ci node bench/recording_key_cost_bench.mjs [keys] [delay-ms] [gtk,qt,chromium]
import { spawn, spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startXvfb } from '../addons/common/testing/xvfb.mjs';
import { builtAddon } from '../addons/common/testing/addon.mjs';
import { startAccessibleSession } from '../record/vexa-record-replay/tests/accessible_session.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const tests = path.join(here, '..', 'record', 'vexa-record-replay', 'tests');
const keys = Number(process.argv[2] ?? 1000);
const delay = Number(process.argv[3] ?? 20);
const toolkits = (process.argv[4] ?? 'gtk,qt,chromium').split(',');
const idleMs = 5000;
const python = existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const { addonPath, skip } = builtAddon('record-replay');
if (skip) throw new Error(skip);
const xvfb = await startXvfb();
if (xvfb.skip) throw new Error(xvfb.skip);
const session = await startAccessibleSession(xvfb.display);
if (session.skip) throw new Error(session.skip);
const scratch = mkdtempSync(path.join(tmpdir(), 'rr-key-cost-'));
const children = [];
const clockTicks = Number(spawnSync('getconf', ['CLK_TCK']).stdout.toString().trim() || 100);

function environment(extra = {}) {
  const env = { ...process.env, DISPLAY: xvfb.display, ...session.env, ...extra };
  for (const [name, value] of Object.entries(env)) if (value === undefined) delete env[name];
  return env;
}

// CPU milliseconds the process has used so far.
function cpuMs(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return ((Number(fields[11]) + Number(fields[12])) * 1000) / clockTicks;
}

function lines(child) {
  let out = '';
  const waiting = [];
  child.stdout.on('data', (d) => {
    out += d;
    waiting.splice(0).forEach((w) => w());
  });
  return async () => {
    for (;;) {
      const nl = out.indexOf('\n');
      if (nl >= 0) {
        const line = out.slice(0, nl);
        out = out.slice(nl + 1);
        return line;
      }
      if (child.exitCode !== null) throw new Error('child exited');
      await new Promise((resolve) => { waiting.push(resolve); setTimeout(resolve, 200); });
    }
  };
}

// The window typed into, focused on an empty text field, for each toolkit; ends with the
// run.
async function openWindow(toolkit) {
  if (toolkit === 'gtk') {
    const probe = spawn(python, [path.join(tests, 'gtk_probe_window.py'), '600'], {
      env: environment({ NO_AT_BRIDGE: '0', GTK_A11Y: 'atspi' }),
      stdio: ['pipe', 'pipe', 'ignore'],
    });
    children.push(probe);
    const fromProbe = lines(probe);
    if (!(await fromProbe()).startsWith('ready')) throw new Error('the GTK window did not come up');
    spawnSync(python, [path.join(tests, 'atspi_wait.py'), String(probe.pid), '20'], { env: environment() });
    probe.stdin.write('focus\n');
    await fromProbe();
    return;
  }
  if (toolkit === 'qt') {
    const form = spawn(python, [path.join(tests, 'qt_login_form.py'), '600'], { env: environment(), stdio: ['pipe', 'pipe', 'ignore'] });
    children.push(form);
    const fromForm = lines(form);
    const [word, x, y] = (await fromForm()).split(' ');
    if (word !== 'ready') throw new Error('the Qt window did not come up');
    spawnSync(python, [path.join(tests, 'atspi_wait.py'), String(form.pid), '20'], { env: environment() });
    form.stdin.write('focus\n');
    await fromForm();
    spawnSync('xdotool', ['mousemove', x, y, 'click', '1'], { env: environment() });
    return;
  }
  const server = createServer((req, res) => {
    res.setHeader('content-type', 'text/html');
    res.end('<!doctype html><title>Key cost</title><textarea style="margin:0;width:600px;height:300px"></textarea>');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  servers.push(server);
  const args = ['--force-renderer-accessibility', `--user-data-dir=${path.join(scratch, 'profile')}`, '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync', '--disable-gpu',
    '--window-position=0,0', '--window-size=800,600', `--app=http://127.0.0.1:${server.address().port}/`];
  if (process.getuid?.() === 0) args.push('--no-sandbox', '--test-type');
  const browser = spawn('chromium', args, { env: environment(), stdio: 'ignore' });
  children.push(browser);
  await sleep(5000);
  const window = spawnSync('xdotool', ['search', '--onlyvisible', '--pid', String(browser.pid)], { env: environment() })
    .stdout.toString().split('\n')[0];
  if (!window) throw new Error('Chromium showed no window');
  spawnSync('xdotool', ['windowfocus', '--sync', window, 'mousemove', '100', '100', 'click', '1'], { env: environment() });
}

async function measure(toolkit) {
  const root = path.join(scratch, `recordings-${toolkit}`);
  const recorder = spawn(process.execPath, [path.join(tests, 'host_child.mjs')], {
    env: environment({
      VEXA_RR_ADDON: addonPath,
      VEXA_RR_BROWSER_CAPTURE: '0',
      VEXA_RR_SCRIPT: `
        call({command:'configure', recordingsPath:${JSON.stringify(root)}});
        out(call({command:'start'}));
        // Told to stop on stdin: polling for it would add its own wake-ups to the idle figure.
        await new Promise((resolve) => process.stdin.once('data', resolve));
        process.stdin.pause();
        out(call({command:'stop'}));`,
    }),
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  children.push(recorder);
  const fromRecorder = lines(recorder);
  const started = JSON.parse(await fromRecorder());
  if (!started.recording) throw new Error(JSON.stringify(started));

  await openWindow(toolkit);
  await sleep(2000);  // the recorder reads the new window once

  let c0 = cpuMs(recorder.pid);
  let t0 = performance.now();
  await sleep(idleMs);
  const idleCpu = cpuMs(recorder.pid) - c0;
  const idleWall = performance.now() - t0;

  const text = 'abcdefghij'.repeat(Math.ceil(keys / 10)).slice(0, keys);
  c0 = cpuMs(recorder.pid);
  t0 = performance.now();
  const typed = spawnSync('xdotool', ['type', '--delay', String(delay), text], { env: environment() });
  if (typed.status !== 0) throw new Error(typed.stderr.toString());
  await sleep(3000);  // the recorder catches up
  const busyCpu = cpuMs(recorder.pid) - c0;
  const busyWall = performance.now() - t0;

  recorder.stdin.write('stop\n');
  const stopped = JSON.parse(await fromRecorder());
  const recorded = readFileSync(stopped.eventsPath, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l))
    .filter((e) => e.kind === 'keyboard.text_input').map((e) => e.keyboard.text ?? '').join('');

  const idlePerMs = idleCpu / idleWall;
  const perKey = (busyCpu - idlePerMs * busyWall) / keys;
  console.log(`${toolkit}: idle: ${(100 * idlePerMs).toFixed(2)}% of a core (goal < 1%)`);
  console.log(`${toolkit}: typing ${keys} keys at ${delay} ms: ${perKey.toFixed(2)} ms of CPU per key above idle (goal < 2 ms)`);
  console.log(`${toolkit}: recorded ${recorded.length} of ${keys} characters${recorded === text ? '' : ' (differs from what was typed)'}`);
  for (const c of children.splice(0)) c.kill();
  for (const s of servers.splice(0)) s.close();
}

const servers = [];
try {
  for (const toolkit of toolkits) await measure(toolkit);
} finally {
  for (const c of children) c.kill();
  for (const s of servers) s.close();
  await session.stop();
  await xvfb.stop();
  await sleep(500);
  rmSync(scratch, { recursive: true, force: true, maxRetries: 5 });
}
