// Web forms typed into by xdotool in a real browser while a child process records: the
// pages, their loopback server, the browsers (Chromium with and without its accessibility
// switch, Firefox ESR), the recorder and what a run leaves in the recordings folder. Shared
// by the live tests and the bench script, which types every form at every speed.
import { spawn, spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startXvfb } from '../../../addons/common/testing/xvfb.mjs';
import { accessibleSessionMissing } from './accessible_session.mjs';
import { events, filesUnder, stoppableRecorder } from './recorder_process.mjs';

// The end of a form page's script, after its `fields` and `tell()`: the test's "reset"
// command empties the fields and leaves none focused; the page tells its state when
// loaded and on every resize.
export const pageCommands = `(async function commands() {
  for (;;) {
    const r = await fetch('/next').then((r) => r.text()).catch(() => '');
    if (r === 'reset') { for (const f of fields) f.value = ''; document.activeElement?.blur(); tell(); }
  }
})();
addEventListener('resize', tell);
tell();
</script></body></html>`;

// Why a live browser test cannot run here (false when it can; `missing` is the test's
// own reason, if any), and the Xvfb it runs on, for the caller to stop.
export async function browserDesktop(built, missing = false) {
  let skip = built.skip || accessibleSessionMissing() || (!have('xdotool') && 'xdotool is not installed') || missing;
  let xvfb = null;
  if (!skip) {
    xvfb = await startXvfb({ width: 1024, height: 768 });
    if (xvfb.skip) skip = xvfb.skip;
  }
  return { skip, xvfb };
}

export const have = (cmd) => spawnSync('sh', ['-c', `command -v ${cmd}`]).status === 0;
export const chromium = ['chromium', 'chromium-browser'].find((c) => have(c));
export const firefox = ['firefox-esr', 'firefox'].find((c) => have(c));

// No letter a UUID could hold: any piece of it found is a leak. Capitals too: their Shift
// presses come between the keys.
export const password = 'wqZxkVjy';
export const pieces = [...Array(password.length - 2).keys()].map((i) => password.slice(i, i + 3));

// Each form: its fields, what the user types into it, and the plain text each plain field
// should end with. "script": the page moves the focus into the password itself once the
// user name has 6 letters; "otp": six one-letter boxes, each moving the focus on by itself,
// the last into the password.
export const forms = {
  login: { fields: ['user', 'password', 'notes'], typed: `alice\t${password}\tnotes`, plain: ['alice', 'notes'] },
  script: { fields: ['user', 'password', 'notes'], typed: `alice1${password}\tnotes`, plain: ['alice1', 'notes'] },
  otp: { fields: ['c1', 'c2', 'c3', 'c4', 'c5', 'c6', 'password', 'notes'], typed: `481516${password}\tnotes`, plain: ['481516', 'notes'] },
};
export const received = (kind) => {
  if (kind === 'otp') return [...'481516', password, 'notes'];
  return kind === 'login' ? ['alice', password, 'notes'] : ['alice1', password, 'notes'];
};

// The page tells the server its fields' texts, the focused field and each field's middle on
// the screen after every change; `busy` ms of work in the focus handler of every field but
// the first.
function page(kind) {
  const inputs = forms[kind].fields.map((id) => id === 'password' ? '<input type=password id=password>'
    : id.startsWith('c') ? `<input id=${id} maxlength=1 autocomplete=one-time-code class=code>` : `<input id=${id}>`).join('');
  return `<!doctype html><html><head><title>Vexa Web Form</title>
<style>body{margin:0} input{display:block;box-sizing:border-box;width:400px;height:40px;margin:0 0 20px 0;font-size:16px} .code{width:60px;display:inline-block;margin-right:8px}</style>
</head><body><form onsubmit="return false">${inputs}</form><script>
const kind = ${JSON.stringify(kind)};
const busy = Number(new URLSearchParams(location.search).get('busy') || 0);
const fields = [...document.querySelectorAll('input')];
function where(f) {
  const r = f.getBoundingClientRect();
  const left = window.mozInnerScreenX ?? (screenX + (outerWidth - innerWidth) / 2);
  const top = window.mozInnerScreenY ?? (screenY + outerHeight - innerHeight);
  return [Math.round(left + r.left + r.width / 2), Math.round(top + r.top + r.height / 2)];
}
function tell() {
  fetch('/seen', { method: 'POST', body: JSON.stringify({ texts: fields.map((f) => f.value), focus: document.activeElement?.id || '', at: fields.map(where) }) });
}
fields.forEach((f, i) => {
  f.addEventListener('input', () => {
    if (kind === 'script' && f.id === 'user' && f.value.length === 6) fields[1].focus();
    if (kind === 'otp' && f.id.startsWith('c') && f.value) fields[i + 1].focus();
    tell();
  });
  f.addEventListener('focus', () => {
    if (busy && i > 0) { const end = performance.now() + busy; while (performance.now() < end) {} }
    tell();
  });
});
${pageCommands}`;
}

// Serves the form of `kind`; see pageServer.
export function formServer(kind) { return pageServer(page(kind)); }

// Serves `html`; `state()` is what the page last told, `command(c)` passes it a command.
export async function pageServer(html) {
  let seen = { texts: [], focus: '', at: [] };
  const pending = [];
  const changes = [];
  const server = createServer((req, res) => {
    if (req.method === 'POST' && req.url === '/seen') {
      let body = '';
      req.on('data', (d) => { body += d; });
      req.on('end', () => {
        seen = JSON.parse(body);
        changes.splice(0).forEach((w) => w());
        res.end();
      });
      return;
    }
    if (req.url === '/next') { pending.push(res); return; }
    res.setHeader('content-type', 'text/html');
    res.end(html);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    port: server.address().port,
    state: () => seen,
    command(c) { const r = pending.shift(); if (r) r.end(c); return !!r; },
    async until(predicate, ms) {
      const end = Date.now() + ms;
      while (!predicate(seen) && Date.now() < end) await new Promise((resolve) => { changes.push(resolve); setTimeout(resolve, 100); });
      return predicate(seen);
    },
    close() { pending.splice(0).forEach((r) => r.end()); server.closeAllConnections?.(); server.close(); },
  };
}

function xdotool(display, ...args) {
  const r = spawnSync('xdotool', args, { env: { ...process.env, DISPLAY: display } });
  if (r.status !== 0) throw new Error(`xdotool ${args.join(' ')}: ${r.stderr}`);
  return r.stdout.toString();
}

// A browser window at the top left of the display showing `url`: "chromium" with its
// accessibility switch, "chromium-plain" as desktop entries start it, "firefox".
export async function startBrowser({ display, env, url, browser }) {
  const profile = mkdtempSync(path.join(tmpdir(), 'rr-browser-'));
  let args;
  let program;
  if (browser === 'firefox') {
    program = firefox;
    writeFileSync(path.join(profile, 'user.js'), [
      'browser.shell.checkDefaultBrowser', false, 'browser.aboutwelcome.enabled', false, 'datareporting.policy.dataSubmissionEnabled', false,
      'toolkit.telemetry.reportingpolicy.firstRun', false, 'browser.startup.homepage_override.mstone', '"ignore"', 'app.update.enabled', false,
      'browser.sessionstore.resume_from_crash', false, 'signon.rememberSignons', false, 'browser.tabs.warnOnClose', false,
    ].reduce((out, v, i, all) => (i % 2 ? out : `${out}user_pref("${v}", ${all[i + 1]});\n`), ''));
    args = ['--profile', profile, '--no-remote', '--new-instance', '--kiosk', url];
  } else {
    program = chromium;
    args = [...(browser === 'chromium' ? ['--force-renderer-accessibility'] : []), `--user-data-dir=${profile}`, '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync', '--disable-gpu', '--no-default-browser-check',
      '--password-store=basic', '--window-position=0,0', '--window-size=800,600', `--app=${url}`];
    // As root the sandbox cannot start; --test-type keeps the warning bar about it away.
    if (process.getuid?.() === 0) args.push('--no-sandbox', '--test-type');
  }
  // In a process group of its own: the browser's helper processes end with it.
  const child = spawn(program, args, { env: { ...process.env, DISPLAY: display, ...(browser === 'firefox' ? { MOZ_CRASHREPORTER_DISABLE: '1' } : {}), ...env }, stdio: 'ignore', detached: true });
  const stop = async () => {
    if (child.exitCode === null) {
      const exited = new Promise((resolve) => { child.on('exit', resolve); setTimeout(resolve, 5000); });
      try { process.kill(-child.pid, 'SIGTERM'); } catch { child.kill(); }
      await exited;
    }
    try { process.kill(-child.pid, 'SIGKILL'); } catch { /* all gone */ }
    // A helper may still be writing into the profile for a moment.
    for (let tries = 0; tries < 20; ++tries) {
      try { rmSync(profile, { recursive: true, force: true }); break; } catch { await new Promise((resolve) => setTimeout(resolve, 100)); }
    }
  };
  let window = '';
  const end = Date.now() + 30_000;
  while (!window && Date.now() < end) {
    window = spawnSync('xdotool', ['search', '--onlyvisible', '--pid', String(child.pid)], { env: { ...process.env, DISPLAY: display } })
      .stdout.toString().split('\n')[0];
    // Firefox shows its window from a child of the started process.
    if (!window && browser === 'firefox') {
      window = spawnSync('xdotool', ['search', '--onlyvisible', '--class', 'firefox'], { env: { ...process.env, DISPLAY: display } })
        .stdout.toString().split('\n')[0];
    }
    if (!window) await new Promise((resolve) => setTimeout(resolve, 200));
  }
  if (!window) { await stop(); throw new Error(`${browser} showed no window`); }
  xdotool(display, 'windowfocus', '--sync', window);
  return { child, window, stop };
}

// Records in a child process until stopped; its reply lines come back as they are written.
export function recorder({ display, root, go, env, addonPath }) {
  return stoppableRecorder({ display, addonPath, root, go, env, waitMs: 600000, killAfterMs: 900_000 });
}

export { events, filesUnder };

// The pieces of the password found in any file under the recordings folder.
export function leaks(root) {
  const found = [];
  for (const { file, text } of filesUnder(root))
    for (const p of pieces) if (text.includes(p)) found.push(`${path.basename(file)}: ${p}`);
  return found;
}

// Clicks the form's first field until it has the focus, types the form's keys `delay` ms
// apart and waits for the page to hold them; then empties the form. Answers what the page
// received.
export async function typeInto({ display, form, kind, delay }) {
  const first = forms[kind].fields[0];
  for (let tries = 0; tries < 5 && form.state().focus !== first; ++tries) {
    const [x, y] = form.state().at[0] ?? [0, 0];
    xdotool(display, 'mousemove', String(x), String(y), 'click', '1');
    await form.until((s) => s.focus === first, 2000);
  }
  if (form.state().focus !== first) throw new Error(`the first field never took the focus: ${JSON.stringify(form.state())}`);
  await new Promise((resolve) => setTimeout(resolve, 600));
  xdotool(display, 'type', '--delay', String(delay), forms[kind].typed);
  await form.until((s) => s.texts.at(-1) === 'notes', 10_000);
  const got = form.state().texts;
  form.command('reset');
  await form.until((s) => s.texts.join('') === '', 5000);
  await new Promise((resolve) => setTimeout(resolve, 500));
  return got;
}

// How many of the plain fields' characters the recording holds as plain text, in order
// (the longest common subsequence with what was typed into them), and how many plain
// characters it holds that were typed into no plain field.
export function plainScore(all, runs, kind) {
  const expected = Array(runs).fill(forms[kind].plain.join('')).join('');
  const recorded = all.filter((e) => e.kind === 'keyboard.text_input' && !e.keyboard.secureInput)
    .map((e) => (e.keyboard.text ?? '').replace(/[\t\r\n]/g, '')).join('');
  const a = [...expected];
  const b = [...recorded];
  let row = new Array(b.length + 1).fill(0);
  for (let i = 1; i <= a.length; ++i) {
    const next = new Array(b.length + 1).fill(0);
    for (let j = 1; j <= b.length; ++j) next[j] = a[i - 1] === b[j - 1] ? row[j - 1] + 1 : Math.max(row[j], next[j - 1]);
    row = next;
  }
  const kept = row[b.length];
  return { expected: a.length, kept, extra: b.length - kept, recorded };
}
