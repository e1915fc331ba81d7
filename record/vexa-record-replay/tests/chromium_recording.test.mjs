// Recording a real Chromium window on our own Xvfb, with the accessibility bus on (the
// page's tree shown, as for a screen reader): a login form served from loopback, typed
// into with xdotool while a child process records.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { readFileSync, readdirSync, writeFileSync, existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { scratchFolders } from '../../../addons/common/testing/scratch.mjs';
import { builtAddon } from '../../../addons/common/testing/addon.mjs';
import { startAccessibleSession } from './accessible_session.mjs';
import { browserDesktop, chromium, pageCommands, pageServer } from './browser_forms.mjs';
import { assertFiltered, events, filesUnder, stoppableRecorder } from './recorder_process.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const tempDir = scratchFolders('rr-chromium-');
const built = builtAddon('record-replay');

const { skip, xvfb } = await browserDesktop(built, !chromium && 'chromium is not installed');
test.after(() => xvfb?.stop?.());
// Runs per delay: CI types each once; set more to try harder.
const runs = Number(process.env.VEXA_RR_CHROMIUM_RUNS || 1);

// The form tells the test server what it holds and where the focus is, after each change.
const formPage = `<!doctype html><html><head><title>Vexa Web Login</title>
<style>body{margin:0} input,textarea{display:block;box-sizing:border-box;width:400px;height:40px;margin:0 0 20px 0;font-size:16px}</style>
</head><body><form onsubmit="return false">
<input name=user id=user><input type=password name=password id=password><textarea name=notes id=notes></textarea>
</form><script>
const busy = Number(new URLSearchParams(location.search).get('busy') || 0);
const fields = ['user', 'password', 'notes'].map((id) => document.getElementById(id));
function tell() {
  const frame = [(outerWidth - innerWidth) / 2, outerHeight - innerHeight];
  fetch('/seen', { method: 'POST', body: JSON.stringify({ texts: fields.map((f) => f.value), focus: document.activeElement?.id || '', frame }) });
}
for (const f of fields) {
  f.addEventListener('input', tell);
  f.addEventListener('focus', () => {
    if (busy && f.id !== 'user') { const end = performance.now() + busy; while (performance.now() < end) {} }
    tell();
  });
}
${pageCommands}`;

// Serves the form, closed after the test; see pageServer.
async function formServer(t) {
  const server = await pageServer(formPage);
  t.after(() => server.close());
  return server;
}

// A Chromium window at the top left of the display showing `url`, ended after the test.
async function startChromium(t, env, url, { force = true } = {}) {
  const profile = tempDir('profile-');
  const args = [...(force ? ['--force-renderer-accessibility'] : []), `--user-data-dir=${profile}`, '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--disable-gpu', '--no-default-browser-check', '--password-store=basic',
    '--window-position=0,0', '--window-size=800,600', `--app=${url}`];
  // As root the sandbox cannot start; --test-type keeps the warning bar about it away.
  if (process.getuid?.() === 0) args.push('--no-sandbox', '--test-type');
  const child = spawn(chromium, args, { env: { ...process.env, DISPLAY: xvfb.display, ...env }, stdio: 'ignore' });
  t.after(() => child.kill());
  let window = '';
  const end = Date.now() + 30_000;
  while (!window && Date.now() < end) {
    window = spawnSync('xdotool', ['search', '--onlyvisible', '--pid', String(child.pid)], { env: { ...process.env, DISPLAY: xvfb.display } })
      .stdout.toString().split('\n')[0];
    if (!window) await new Promise((resolve) => setTimeout(resolve, 200));
  }
  assert.ok(window, 'Chromium showed no window');
  xdotool('windowfocus', '--sync', window);
  const geometry = spawnSync('xdotool', ['getwindowgeometry', '--shell', window], { env: { ...process.env, DISPLAY: xvfb.display } }).stdout.toString();
  const at = Object.fromEntries(geometry.split('\n').filter(Boolean).map((l) => l.split('=')).map(([k, v]) => [k, Number(v)]));
  return { child, window, x: at.X, y: at.Y, width: at.WIDTH, height: at.HEIGHT };
}

function xdotool(...args) {
  const r = spawnSync('xdotool', args, { env: { ...process.env, DISPLAY: xvfb.display } });
  assert.equal(r.status, 0, r.stderr.toString());
}

// Records in a child process until `go` appears; its lines come back as they are written.
const recorder = (root, go, env) =>
  stoppableRecorder({ display: xvfb.display, addonPath: built.addonPath, root, go, env, waitMs: 240000, killAfterMs: 300_000 });

async function session(t) {
  const s = await startAccessibleSession(xvfb.display);
  assert.ok(!s.skip, s.skip);
  t.after(s.stop);
  return { ...s.env, NO_AT_BRIDGE: '0' };
}

// No letter a UUID could hold: any piece of it found is a leak.
const password = 'wqZxkVjy';
const pieces = [...Array(password.length - 2).keys()].map((i) => password.slice(i, i + 3));
// The middle of a field on the screen, from where the page says its content sits.
const field = (browser, form, i) => {
  const [left, top] = form.state().frame ?? [0, 0];
  return [String(Math.round(browser.x + left + 200)), String(Math.round(browser.y + top + 20 + 60 * i))];
};

// Types user name, password and notes into the form, moving by Tab or by click, `runs`
// times at each delay, in one recording per delay; no file under the recordings folder may
// hold a piece of the password.
async function typeIntoChromium(t, { move, busy }) {
  const env = await session(t);
  const form = await formServer(t);
  const browser = await startChromium(t, env, `http://127.0.0.1:${form.port}/?busy=${busy}`);
  assert.ok(await form.until((s) => s.texts.length === 3, 20_000), 'the page never loaded');
  for (const delay of [0, 12, 40, 80, 150]) {
    const dir = tempDir();
    const root = path.join(dir, 'recordings');
    const rec = recorder(root, path.join(dir, 'go'), env);
    await rec.started();
    for (let run = 0; run < runs; ++run) {
      // The user name field first, once the page has it.
      // A window that is not active yet may take the first click for itself.
      for (let tries = 0; tries < 5 && form.state().focus !== 'user'; ++tries) {
        xdotool('mousemove', ...field(browser, form, 0), 'click', '1');
        await form.until((s) => s.focus === 'user', 2000);
      }
      assert.ok(form.state().focus === 'user', `delay ${delay}: the user name field never took the focus: ${JSON.stringify([form.state(), browser.x, browser.y, browser.width, browser.height, field(browser, form, 0)])}`);
      await new Promise((resolve) => setTimeout(resolve, 600));
      if (move === 'tab') {
        xdotool('type', '--delay', String(delay), `alice\t${password}\tnotes`);
      } else {
        xdotool('type', '--delay', String(delay), 'alice');
        xdotool('mousemove', ...field(browser, form, 1), 'click', '1');
        xdotool('type', '--delay', String(delay), password);
        xdotool('mousemove', ...field(browser, form, 2), 'click', '1');
        xdotool('type', '--delay', String(delay), 'notes');
      }
      const typed = await form.until((s) => s.texts[2] === 'notes', 10_000);
      assert.ok(typed, `delay ${delay}: what the page received: ${JSON.stringify(form.state())}`);
      assert.deepEqual(form.state().texts, ['alice', password, 'notes'], `delay ${delay}: what the page received`);
      assert.ok(form.command('reset'));
      assert.ok(await form.until((s) => s.texts.join('') === '', 5000));
      await new Promise((resolve) => setTimeout(resolve, 500));
    }
    // Keys are settled a moment after they were typed.
    await new Promise((resolve) => setTimeout(resolve, 1500));
    const stopped = await rec.stop();
    const files = filesUnder(root);
    assert.ok(files.some((f) => f.file === stopped.eventsPath), files.map((f) => f.file).join(' '));
    for (const { file, text } of files) {
      const found = pieces.filter((p) => text.includes(p));
      assert.deepEqual(found, [], `${move} busy ${busy} delay ${delay}: ${file} holds pieces of the password:\n${text}`);
    }
    // The keys were recorded, the unknown ones as secure.
    const inputs = events(stopped.eventsPath).filter((e) => e.kind === 'keyboard.text_input');
    assert.ok(inputs.some((e) => e.keyboard.secureInput), `delay ${delay}: ${JSON.stringify(inputs)}`);
  }
}

for (const move of ['tab', 'click']) {
  for (const busy of [0, 300]) {
    test(`a password typed into a ${busy ? 'busy ' : ''}Chromium login form, moving by ${move}, stays out of the recordings folder`, { skip }, async (t) => {
      await typeIntoChromium(t, { move, busy });
    });
  }
}

// A browser window is known by its page's address, read off the page's document: a capture
// filter naming the page's domain keeps the window out, and another domain records.
test('a page on a filtered domain records nothing in Chromium, and one on another domain records', { skip }, async (t) => {
  const env = await session(t);
  const form = await formServer(t);
  for (const [key, host] of [['excludedURLDomains', '127.0.0.1'], ['blockedURLDomains', '127.0.0.1'], [null, 'localhost']]) {
    const dir = tempDir();
    // Both cases name the same domain: only the page on it is filtered.
    if (key) writeFileSync(path.join(dir, 'capture-filter.json'), JSON.stringify({ [key]: ['127.0.0.1'] }));
    const root = path.join(dir, 'recordings');
    const rec = recorder(root, path.join(dir, 'go'), env);
    await rec.started();
    const browser = await startChromium(t, env, `http://${host}:${form.port}/`);
    assert.ok(await form.until((s) => s.texts.length === 3 && s.frame?.[1] !== undefined, 20_000), 'the page never loaded');
    await new Promise((resolve) => setTimeout(resolve, 1000));
    for (let tries = 0; tries < 5 && form.state().focus !== 'user'; ++tries) {
      xdotool('mousemove', ...field(browser, form, 0), 'click', '1');
      await form.until((s) => s.focus === 'user', 2000);
    }
    assert.equal(form.state().focus, 'user');
    // Typed slowly enough for the page to tell where the focus is.
    await new Promise((resolve) => setTimeout(resolve, 1000));
    xdotool('type', '--delay', '60', 'hello');
    assert.ok(await form.until((s) => s.texts[0] === 'hello', 10_000), JSON.stringify(form.state()));
    await new Promise((resolve) => setTimeout(resolve, 1500));
    const stopped = await rec.stop();
    browser.child.kill();
    assertFiltered(stopped, key, form.port);
  }
});

// A property of the session's org.a11y.Status, as another client reads it.
function statusProperty(env, name) {
  const r = spawnSync('dbus-send', ['--session', '--print-reply', '--dest=org.a11y.Bus', '/org/a11y/bus',
    'org.freedesktop.DBus.Properties.Get', 'string:org.a11y.Status', `string:${name}`], { env: { ...process.env, ...env } });
  return /boolean true/.test(r.stdout) ? true : /boolean false/.test(r.stdout) ? false : r.stderr.toString();
}

// Starts a recording and a Chromium without the flag on the form, clicks into the
// form, and waits until the recording has asked for the trees.
async function recordingThatPrimes(t, env, form, dir) {
  const rec = recorder(path.join(dir, 'recordings'), path.join(dir, 'go'), env);
  await rec.started();
  const browser = await startChromium(t, env, `http://127.0.0.1:${form.port}/`, { force: false });
  assert.ok(await form.until((s) => s.texts.length === 3, 20_000), 'the page never loaded');
  xdotool('mousemove', ...field(browser, form, 0), 'click', '1');
  const end = Date.now() + 15_000;
  while (statusProperty(env, 'ScreenReaderEnabled') !== true && Date.now() < end) await new Promise((resolve) => setTimeout(resolve, 200));
  assert.equal(statusProperty(env, 'ScreenReaderEnabled'), true, 'the recording never asked for the trees');
  return { rec, browser };
}

// Chromium without the flag shows no page: the recording asks for trees as a screen reader
// does, and puts the session back as it was when it ends.
test('priming a Chromium window turns the screen reader flag on only while the recording runs', { skip }, async (t) => {
  const env = await session(t);
  const form = await formServer(t);
  assert.equal(statusProperty(env, 'ScreenReaderEnabled'), false);
  const dir = tempDir();
  const { rec } = await recordingThatPrimes(t, env, form, dir);
  await rec.stop();
  assert.equal(statusProperty(env, 'ScreenReaderEnabled'), false);
  assert.equal(statusProperty(env, 'IsEnabled'), true);
});

// A recorder killed while the flag is on cannot put it back: the next recording finds
// what it was before and puts it back as it starts, instead of taking it for the user's.
test('the screen reader flag a killed recorder turned on is put back by the next recording', { skip }, async (t) => {
  const env = await session(t);
  const form = await formServer(t);
  const dir = tempDir();
  const { rec: first, browser } = await recordingThatPrimes(t, env, form, dir);
  await first.kill();
  browser.child.kill();
  assert.equal(statusProperty(env, 'ScreenReaderEnabled'), true);
  const again = tempDir();
  const second = recorder(path.join(again, 'recordings'), path.join(again, 'go'), env);
  await second.started();
  assert.equal(statusProperty(env, 'ScreenReaderEnabled'), false);
  await second.stop();
  assert.equal(statusProperty(env, 'ScreenReaderEnabled'), false);
  assert.equal(statusProperty(env, 'IsEnabled'), true);
});
