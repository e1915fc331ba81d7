// The recording add-on recording a real X session: under our own Xvfb, xdotool types and
// clicks while a Node process records, and the session's events.jsonl holds what was done.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startXvfb, have } from '../../../addons/common/testing/xvfb.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const binaryDir = process.env.VEXA_BINARY_DIR;
const addonPath = binaryDir && path.join(binaryDir, 'addons', 'record-replay.node');
const childScript = path.join(here, 'host_child.mjs');

let skip = !addonPath || !existsSync(addonPath) ? 'VEXA_BINARY_DIR has no addons/record-replay.node' : false;
if (!skip && !have('xdotool')) skip = 'xdotool is not installed';
let xvfb = null;
if (!skip) {
  xvfb = await startXvfb();
  if (xvfb.skip) skip = xvfb.skip;
}
test.after(() => xvfb?.stop?.());

// Records in a child process on the display until `go` appears, then stops; lines come
// back as they are written so the test can act while the recording runs.
function recorder(root, go, extraScript = '') {
  // The browser bridge stays off: no bridge server runs for this test.
  const env = { ...process.env, DISPLAY: xvfb.display, VEXA_RR_ADDON: addonPath, VEXA_RR_BROWSER_CAPTURE: '0' };
  for (const name of Object.keys(env)) if (name.startsWith('VEXA_RR_HEADLESS_')) delete env[name];
  env.VEXA_RR_SCRIPT = `
    const { existsSync } = await import('node:fs');
    call({command:'configure', recordingsPath:${JSON.stringify(root)}});
    out(call({command:'start'}));
    await waitFor(() => existsSync(${JSON.stringify(go)}), 15000);
    ${extraScript}
    out(call({command:'stop'}));`;
  const child = spawn(process.execPath, [childScript], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const lines = [];
  const waiters = [];
  let buffer = '';
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  child.stdout.on('data', (d) => {
    buffer += d;
    let nl;
    while ((nl = buffer.indexOf('\n')) >= 0) {
      lines.push(JSON.parse(buffer.slice(0, nl)));
      buffer = buffer.slice(nl + 1);
      waiters.splice(0).forEach((w) => w());
    }
  });
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  const timer = setTimeout(() => child.kill('SIGKILL'), 30_000);
  exited.then(() => clearTimeout(timer));
  return {
    lines,
    async line(n) {
      while (lines.length <= n) {
        if (child.exitCode !== null) throw new Error(`recorder exited early: ${stderr}`);
        await new Promise((resolve) => { waiters.push(resolve); setTimeout(resolve, 200); });
      }
      return lines[n];
    },
    async done() {
      const code = await exited;
      assert.equal(code, 0, stderr);
      return lines;
    },
  };
}

function xdotool(...args) {
  const r = spawnSync('xdotool', args, { env: { ...process.env, DISPLAY: xvfb.display } });
  assert.equal(r.status, 0, r.stderr.toString());
}

function events(file) {
  return readFileSync(file, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l));
}

test('typing and a click under X become text input and a click in events.jsonl', { skip }, async () => {
  const dir = mkdtempSync(path.join(tmpdir(), 'rr-x11-'));
  const go = path.join(dir, 'go');
  const rec = recorder(path.join(dir, 'recordings'), go);
  const started = await rec.line(0);
  assert.equal(started.recording, true, JSON.stringify(started));

  xdotool('mousemove', '120', '90');
  xdotool('type', '--delay', '30', 'abc');
  xdotool('click', '1');
  // Input reaches the recorder over its own record connection to the server, a moment
  // after xdotool returns; a loaded machine can take a while.
  await new Promise((resolve) => setTimeout(resolve, 750));
  writeFileSync(go, '');
  const [, stopped] = await rec.done();
  assert.equal(stopped.endReason, 'tool_stopped', JSON.stringify(stopped));

  const all = events(stopped.eventsPath);
  const kinds = all.map((e) => e.kind);
  const text = all.filter((e) => e.kind === 'keyboard.text_input');
  assert.deepEqual(text.map((e) => e.keyboard.text), ['abc'], kinds.join(' '));
  const clicks = all.filter((e) => e.kind === 'mouse.click');
  assert.equal(clicks.length, 1, kinds.join(' '));
  assert.equal(clicks[0].mouse.button, 'left');
  assert.equal(clicks[0].mouse.clickCount, 1);
  // The text was typed before the click, and both sit between the session's bounds.
  assert.ok(kinds.indexOf('keyboard.text_input') < kinds.indexOf('mouse.click'));
  assert.equal(kinds[0], 'session.started');
  assert.equal(kinds.at(-1), 'session.ended');
});

test('a second recorder process on the same root is refused while real capture runs', { skip }, async () => {
  const dir = mkdtempSync(path.join(tmpdir(), 'rr-x11-'));
  const root = path.join(dir, 'recordings');
  const go = path.join(dir, 'go');
  const first = recorder(root, go);
  const started = await first.line(0);
  assert.equal(started.recording, true, JSON.stringify(started));

  const goSecond = path.join(dir, 'go-second');
  writeFileSync(goSecond, '');
  const second = recorder(root, goSecond);
  const [refused] = await second.done();
  assert.deepEqual(refused, { ok: false, error: 'recording_owner_busy' });

  // The first recorder still captures after the refusal.
  xdotool('type', '--delay', '30', 'xy');
  await new Promise((resolve) => setTimeout(resolve, 750));
  writeFileSync(go, '');
  const [, stopped] = await first.done();
  assert.equal(stopped.endReason, 'tool_stopped', JSON.stringify(stopped));
  const text = events(stopped.eventsPath).filter((e) => e.kind === 'keyboard.text_input');
  assert.deepEqual(text.map((e) => e.keyboard.text), ['xy']);
});
