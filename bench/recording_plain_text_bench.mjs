// Script run by hand: how much of what a user types into plain fields a recording keeps
// as plain text, per toolkit, form and typing speed, and whether any piece of the password
// reaches the recordings folder. Under a private Xvfb with a session bus and the
// accessibility bus on, xdotool types a user name (or a one-time code), a password and
// notes into a GTK 3 and a Qt 5 login form, and into web forms in Chromium (with and
// without --force-renderer-accessibility) and Firefox ESR: a login form moved through by
// Tab, one whose page moves the focus into the password itself once the user name has 6
// letters, and a one-time code whose boxes move the focus on by themselves; calm, and busy
// (300 ms of work in the focus handler of each field after the first).
// Reports, for each case, the share of the plain fields' characters recorded as plain text
// in order, plain characters recorded that no plain field received, and leaks.
//   VEXA_BINARY_DIR=build/ci node bench/recording_plain_text_bench.mjs [runs] [toolkits] [delays]
//   toolkits: gtk,qt,chromium,chromium-plain,firefox; delays: 0,12,40,150
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { spawnSync } from 'node:child_process';
import { startXvfb } from '../addons/common/testing/xvfb.mjs';
import { builtAddon } from '../addons/common/testing/addon.mjs';
import { startAccessibleSession } from '../record/vexa-record-replay/tests/accessible_session.mjs';
import { events, formServer, leaks, password, plainScore, received, recorder, startBrowser, typeInto } from '../record/vexa-record-replay/tests/browser_forms.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const tests = path.join(here, '..', 'record', 'vexa-record-replay', 'tests');
const runs = Number(process.argv[2] ?? 3);
const toolkits = (process.argv[3] ?? 'gtk,qt,chromium,chromium-plain,firefox').split(',');
const delays = (process.argv[4] ?? '0,12,40,150').split(',').map(Number);
const python = existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const { addonPath, skip } = builtAddon('record-replay');
if (skip) throw new Error(skip);
const xvfb = await startXvfb({ width: 1024, height: 768 });
if (xvfb.skip) throw new Error(xvfb.skip);
const display = xvfb.display;
const session = await startAccessibleSession(display);
if (session.skip) throw new Error(session.skip);
const env = { ...session.env, NO_AT_BRIDGE: '0', GNOME_ACCESSIBILITY: '1', GTK_A11Y: 'atspi', GSETTINGS_BACKEND: 'memory' };
const scratch = mkdtempSync(path.join(tmpdir(), 'rr-plain-text-'));

function xdotool(...args) {
  const r = spawnSync('xdotool', args, { env: { ...process.env, DISPLAY: display } });
  if (r.status !== 0) throw new Error(r.stderr.toString());
}

// The GTK or Qt login form of the live tests, spoken to by its lines.
async function nativeForm(script, busy) {
  const args = ['600', '0', String(busy)];
  const child = spawn(python, [path.join(tests, script), ...args], { env: { ...process.env, DISPLAY: display, ...env }, stdio: ['pipe', 'pipe', 'ignore'] });
  let buffer = '';
  const lines = [];
  const waiters = [];
  child.stdout.on('data', (d) => {
    buffer += d;
    let nl;
    while ((nl = buffer.indexOf('\n')) >= 0) { lines.push(buffer.slice(0, nl)); buffer = buffer.slice(nl + 1); waiters.splice(0).forEach((w) => w()); }
  });
  const next = async () => { while (!lines.length) await new Promise((resolve) => { waiters.push(resolve); setTimeout(resolve, 200); }); return lines.shift(); };
  const [, x, y] = (await next()).split(' ');
  await sleep(1500);  // on the bus
  child.stdin.write('focus\n');
  await next();
  return {
    async type(delay) {
      xdotool('mousemove', x, y, 'click', '1');
      await sleep(300);
      xdotool('type', '--delay', String(delay), `alice\t${password}\tnotes`);
      let got;
      for (let tries = 0; tries < 60; ++tries) {
        child.stdin.write('texts\n');
        got = JSON.parse(await next());
        if (got[2] === 'notes') break;
        await sleep(50);
      }
      child.stdin.write('reset\n');
      await next();
      await sleep(500);
      return got;
    },
    stop() { child.kill(); },
  };
}

const rows = [];
async function measure(toolkit, kind, busy, delay, typeOnce) {
  const dir = mkdtempSync(path.join(scratch, 'run-'));
  const root = path.join(dir, 'recordings');
  const rec = recorder({ display, root, go: path.join(dir, 'go'), env, addonPath });
  await rec.started();
  let wrong = 0;
  for (let run = 0; run < runs; ++run) {
    const got = await typeOnce(delay);
    if (JSON.stringify(got) !== JSON.stringify(received(kind))) ++wrong;
  }
  await sleep(3500);
  const stopped = await rec.stop();
  const score = plainScore(events(stopped.eventsPath), runs, kind);
  const leaked = leaks(root);
  const row = { toolkit, form: kind, busy, delay, plain: `${(100 * score.kept / score.expected).toFixed(1)}%`, extra: score.extra, leaks: leaked.length, mistyped: wrong };
  rows.push(row);
  console.log(JSON.stringify(row));
  rmSync(dir, { recursive: true, force: true });
}

for (const toolkit of toolkits) {
  for (const busy of [0, 300]) {
    if (toolkit === 'gtk' || toolkit === 'qt') {
      const form = await nativeForm(toolkit === 'gtk' ? 'gtk_login_form.py' : 'qt_login_form.py', busy);
      for (const delay of delays) await measure(toolkit, 'login', busy, delay, (d) => form.type(d));
      form.stop();
      continue;
    }
    for (const kind of ['login', 'script', 'otp']) {
      const form = await formServer(kind);
      const browser = await startBrowser({ display, env, url: `http://127.0.0.1:${form.port}/?busy=${busy}`, browser: toolkit });
      await form.until((s) => s.at.length > 0, 30_000);
      for (const delay of delays) await measure(toolkit, kind, busy, delay, (d) => typeInto({ display, form, kind, delay: d }));
      await browser.stop();
      form.close();
    }
  }
}
console.table(rows);
await session.stop();
xvfb.stop();
rmSync(scratch, { recursive: true, force: true });
process.exit(0);
