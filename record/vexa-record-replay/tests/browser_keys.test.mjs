// Keys typed into web forms of real browsers on our own Xvfb, with the accessibility bus
// on: Chromium started with and without its accessibility switch, and Firefox ESR. A page
// that moves the focus itself (into the password once the user name is typed, or on from
// each box of a one-time code) must not have the keys after the move taken for the field
// before it: no file of the recordings folder holds a piece of the password. A few
// representative speeds run here; bench/recording_plain_text_bench.mjs types every form at
// every speed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { scratchFolders } from '../../../addons/common/testing/scratch.mjs';
import { builtAddon } from '../../../addons/common/testing/addon.mjs';
import { startAccessibleSession } from './accessible_session.mjs';
import { browserDesktop, chromium, events, firefox, formServer, have, leaks, plainScore, received, recorder, startBrowser, typeInto } from './browser_forms.mjs';

const tempDir = scratchFolders('rr-browser-keys-');
const built = builtAddon('record-replay');

const { skip, xvfb } = await browserDesktop(built);
test.after(() => xvfb?.stop?.());
const missing = { chromium: !chromium && 'chromium is not installed', 'chromium-plain': !chromium && 'chromium is not installed', firefox: !firefox && 'firefox-esr is not installed' };

async function session(t) {
  const s = await startAccessibleSession(xvfb.display);
  assert.ok(!s.skip, s.skip);
  t.after(s.stop);
  return { ...s.env, NO_AT_BRIDGE: '0', GNOME_ACCESSIBILITY: '1' };
}

// Types `kind` into `browser` once at each delay, each delay in a recording of its own;
// hands each recording's events to `check`.
async function typeForm(t, { browser, kind, busy = 0, delays }, check = () => {}) {
  const env = await session(t);
  const form = await formServer(kind);
  t.after(() => form.close());
  const b = await startBrowser({ display: xvfb.display, env, url: `http://127.0.0.1:${form.port}/?busy=${busy}`, browser });
  t.after(b.stop);
  assert.ok(await form.until((s) => s.at.length > 0, 30_000), 'the page never loaded');
  for (const delay of delays) {
    const dir = tempDir();
    const root = path.join(dir, 'recordings');
    const rec = recorder({ display: xvfb.display, root, go: path.join(dir, 'go'), env, addonPath: built.addonPath });
    await rec.started();
    const got = await typeInto({ display: xvfb.display, form, kind, delay });
    assert.deepEqual(got, received(kind), `delay ${delay}: what the page received`);
    // Keys are settled a moment after they were typed.
    await new Promise((resolve) => setTimeout(resolve, 1500));
    const stopped = await rec.stop();
    assert.deepEqual(leaks(root), [], `${browser} ${kind} busy ${busy} delay ${delay}: the password is in the recordings folder`);
    const all = events(stopped.eventsPath);
    const inputs = all.filter((e) => e.kind === 'keyboard.text_input');
    assert.ok(inputs.some((e) => e.keyboard.secureInput), `delay ${delay}: ${JSON.stringify(inputs)}`);
    check(delay, plainScore(all, 1, kind), JSON.stringify(inputs));
  }
}

// Keys whose field the browser tells nothing of are secure.
test('a password typed into Chromium started without its accessibility switch stays out of the recordings folder', { skip: skip || missing.chromium }, async (t) => {
  await typeForm(t, { browser: 'chromium-plain', kind: 'login', delays: [0, 40] });
});

for (const [browser, kind, busy, delays] of [
  ['chromium', 'script', 0, [0, 12]], ['chromium', 'script', 300, [40]], ['chromium', 'otp', 0, [0]], ['chromium', 'otp', 300, [12]],
  ['firefox', 'script', 0, [0]], ['firefox', 'otp', 0, [12]], ['firefox', 'login', 300, [40]],
]) {
  test(`${browser}: a password typed after a ${kind === 'otp' ? 'one-time code' : 'user name'} whose ${busy ? 'busy ' : ''}page moves the focus itself stays out of the recordings folder, and the plain fields are plain text`, { skip: skip || missing[browser] }, async (t) => {
    await typeForm(t, { browser, kind, busy, delays }, (delay, score, log) => {
      // What a field told it inserted is its plain text, and nothing else is. How much of
      // it is kept depends on how late a loaded machine's browser tells it: that share is
      // the plain-text bench's figure (bench/recording_plain_text_bench.mjs), not a test's.
      assert.equal(score.extra, 0, `delay ${delay}: ${JSON.stringify(score)} ${log}`);
    });
  });
}

// A dead key types nothing itself and moves no focus: the text around it stays plain.
test('Chromium text typed with dead keys under a German layout is plain text, also what follows later', { skip: skip || missing.chromium || (!have('setxkbmap') && 'setxkbmap is not installed') }, async (t) => {
  const env = await session(t);
  const form = await formServer('login');
  t.after(() => form.close());
  const b = await startBrowser({ display: xvfb.display, env, url: `http://127.0.0.1:${form.port}/`, browser: 'chromium' });
  t.after(b.stop);
  assert.ok(await form.until((s) => s.at.length > 0, 30_000), 'the page never loaded');
  const x = (...args) => assert.equal(spawnSync('xdotool', args, { env: { ...process.env, DISPLAY: xvfb.display } }).status, 0, args.join(' '));
  const setxkbmap = (layout) => spawnSync('setxkbmap', [layout], { env: { ...process.env, DISPLAY: xvfb.display } });
  t.after(() => setxkbmap('us'));
  const dir = tempDir();
  const root = path.join(dir, 'recordings');
  const rec = recorder({ display: xvfb.display, root, go: path.join(dir, 'go'), env, addonPath: built.addonPath });
  await rec.started();
  for (let tries = 0; tries < 5 && form.state().focus !== 'user'; ++tries) {
    x('mousemove', ...form.state().at[0].map(String), 'click', '1');
    await form.until((s) => s.focus === 'user', 2000);
  }
  assert.equal(form.state().focus, 'user');
  assert.equal(setxkbmap('de').status, 0);
  await new Promise((resolve) => setTimeout(resolve, 600));
  x('key', '--delay', '30', 'dead_circumflex', 'e', 'a', 'b', 'dead_acute', 'o');
  await new Promise((resolve) => setTimeout(resolve, 2000));
  x('key', '--delay', '30', 'c', 'd');
  assert.ok(await form.until((s) => s.texts[0] === 'êabócd', 10_000), JSON.stringify(form.state()));
  await new Promise((resolve) => setTimeout(resolve, 1500));
  const stopped = await rec.stop();
  const inputs = events(stopped.eventsPath).filter((e) => e.kind === 'keyboard.text_input');
  assert.deepEqual(inputs.map((e) => [e.keyboard.text, !!e.keyboard.secureInput]).filter(([, secure]) => secure), [], JSON.stringify(inputs));
  assert.equal(inputs.map((e) => e.keyboard.text).join(''), 'êabócd', JSON.stringify(inputs));
});
