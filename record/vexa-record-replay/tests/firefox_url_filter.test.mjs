// A real Firefox on our own Xvfb, with the accessibility bus on: a page's address is read
// off its document as Chromium's is, so a capture filter naming the page's domain keeps
// its clicks and typing out, and a page on another domain records them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { scratchFolders } from '../../../addons/common/testing/scratch.mjs';
import { builtAddon } from '../../../addons/common/testing/addon.mjs';
import { startAccessibleSession } from './accessible_session.mjs';
import { browserDesktop, firefox } from './browser_forms.mjs';
import { assertFiltered, stoppableRecorder } from './recorder_process.mjs';

const tempDir = scratchFolders('rr-firefox-');
const built = builtAddon('record-replay');

const { skip, xvfb } = await browserDesktop(built, !firefox && 'firefox-esr is not installed');
test.after(() => xvfb?.stop?.());

// One field, focused as the page loads (a click into it is still tried); the page tells
// the test server what it holds and whether it has the focus.
const page = `<!doctype html><html><head><title>Vexa Filter Page</title>
<style>body{margin:0} input{display:block;box-sizing:border-box;width:400px;height:40px;margin:0;font-size:16px}</style>
</head><body><input id=field autofocus><script>
const field = document.getElementById('field');
const tell = () => fetch('/seen', { method: 'POST', body: JSON.stringify({ text: field.value, focused: document.activeElement === field,
  frame: [mozInnerScreenX - screenX, mozInnerScreenY - screenY] }) });
field.addEventListener('input', tell);
field.addEventListener('focus', tell);
addEventListener('load', tell);
</script></body></html>`;

async function pageServer(t) {
  let seen = {};
  const changes = [];
  const server = createServer((req, res) => {
    if (req.method === 'POST' && req.url === '/seen') {
      let body = '';
      req.on('data', (d) => { body += d; });
      req.on('end', () => { seen = JSON.parse(body); changes.splice(0).forEach((w) => w()); res.end(); });
      return;
    }
    res.setHeader('content-type', 'text/html');
    res.end(page);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  t.after(() => { server.closeAllConnections?.(); server.close(); });
  return {
    port: server.address().port,
    state: () => seen,
    async until(predicate, ms) {
      const end = Date.now() + ms;
      while (!predicate(seen) && Date.now() < end) await new Promise((resolve) => { changes.push(resolve); setTimeout(resolve, 100); });
      return predicate(seen);
    },
  };
}

function xdotool(...args) {
  const r = spawnSync('xdotool', args, { env: { ...process.env, DISPLAY: xvfb.display } });
  assert.equal(r.status, 0, r.stderr.toString());
  return r.stdout.toString();
}

// A Firefox window of a fresh profile at the top left of the display showing `url`.
async function startFirefox(t, env, url) {
  const profile = tempDir('profile-');
  writeFileSync(path.join(profile, 'user.js'), [
    'user_pref("browser.shell.checkDefaultBrowser", false);',
    'user_pref("browser.startup.homepage_override.mstone", "ignore");',
    'user_pref("startup.homepage_welcome_url", "");',
    'user_pref("datareporting.policy.dataSubmissionEnabled", false);',
    'user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);',
    'user_pref("browser.aboutwelcome.enabled", false);',
    'user_pref("app.update.enabled", false);',
    'user_pref("browser.tabs.warnOnClose", false);',
    'user_pref("browser.sessionstore.resume_from_crash", false);',
  ].join('\n'));
  const child = spawn(firefox, ['--no-remote', '--new-instance', '--profile', profile, '--width', '800', '--height', '600', url],
    { env: { ...process.env, DISPLAY: xvfb.display, ...env, MOZ_CRASHREPORTER_DISABLE: '1' }, stdio: 'ignore' });
  t.after(() => child.kill('SIGKILL'));
  let window = '';
  const end = Date.now() + 40_000;
  while (!window && Date.now() < end) {
    window = spawnSync('xdotool', ['search', '--onlyvisible', '--pid', String(child.pid)], { env: { ...process.env, DISPLAY: xvfb.display } })
      .stdout.toString().split('\n').filter(Boolean).pop() ?? '';
    if (!window) await new Promise((resolve) => setTimeout(resolve, 200));
  }
  assert.ok(window, 'Firefox showed no window');
  xdotool('windowmove', window, '0', '0');
  xdotool('windowfocus', '--sync', window);
  const geometry = xdotool('getwindowgeometry', '--shell', window);
  const at = Object.fromEntries(geometry.split('\n').filter(Boolean).map((l) => l.split('=')).map(([k, v]) => [k, Number(v)]));
  return { child, window, x: at.X, y: at.Y };
}

// Records in a child process until `go` appears.
const recorder = (root, go, env) =>
  stoppableRecorder({ display: xvfb.display, addonPath: built.addonPath, root, go, env, waitMs: 120000, killAfterMs: 150_000 });

test('a page on a filtered domain records nothing in Firefox, and one on another domain records', { skip }, async (t) => {
  const s = await startAccessibleSession(xvfb.display);
  assert.ok(!s.skip, s.skip);
  t.after(s.stop);
  const env = { ...s.env };
  const server = await pageServer(t);
  for (const [key, host] of [['excludedURLDomains', '127.0.0.1'], ['blockedURLDomains', '127.0.0.1'], [null, 'localhost']]) {
    const dir = tempDir();
    if (key) writeFileSync(path.join(dir, 'capture-filter.json'), JSON.stringify({ [key]: ['127.0.0.1'] }));
    const root = path.join(dir, 'recordings');
    const rec = recorder(root, path.join(dir, 'go'), env);
    await rec.started();
    const browser = await startFirefox(t, env, `http://${host}:${server.port}/`);
    assert.ok(await server.until((p) => p.frame !== undefined, 30_000), 'the page never loaded');
    // The page's tree is read a moment after it shows.
    await new Promise((resolve) => setTimeout(resolve, 1500));
    const [left, top] = server.state().frame;
    const x = String(Math.round(browser.x + left + 200));
    const y = String(Math.round(browser.y + top + 20));
    // A loaded machine's Firefox may take its first clicks before the field can take focus.
    for (let tries = 0; tries < 8 && !server.state().focused; ++tries) {
      xdotool('mousemove', x, y, 'click', '1');
      await server.until((p) => p.focused, 5000);
    }
    assert.ok(server.state().focused, JSON.stringify(server.state()));
    await new Promise((resolve) => setTimeout(resolve, 1000));
    xdotool('type', '--delay', '60', 'hello');
    assert.ok(await server.until((p) => p.text === 'hello', 10_000), JSON.stringify(server.state()));
    xdotool('mousemove', x, y, 'click', '1');
    await new Promise((resolve) => setTimeout(resolve, 1500));
    const stopped = await rec.stop();
    browser.child.kill('SIGKILL');
    assertFiltered(stopped, key, server.port);
  }
});
