// The recording add-on loaded into real Node: the binding layer, the host's commands
// over a headless capture, the owner lease across processes, the time limit and the
// controls inside Node's event loop, the completion notice to a WebSocket runner, and
// recovery after a recording process is killed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { spawn, spawnSync } from 'node:child_process';
import { Worker } from 'node:worker_threads';
import { readFileSync, writeFileSync, appendFileSync, existsSync, readdirSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { scratchFolders } from '../../../addons/common/testing/scratch.mjs';
import { builtAddon } from '../../../addons/common/testing/addon.mjs';
import { fileURLToPath } from 'node:url';
import { WebSocketServer } from 'ws';

const here = path.dirname(fileURLToPath(import.meta.url));

const built = builtAddon('record-replay');
const { addonPath, binaryDir } = built;
const { skip } = built;
const childScript = path.join(here, 'host_child.mjs');

const tempDir = scratchFolders('rr-addon-');

// Runs a scripted host session in a child process; resolves with its output lines.
// Without a display the host takes the headless environment these tests script.
function runChild(script, env = {}, { timeout = 20_000 } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [childScript], {
      env: { ...process.env, DISPLAY: '', VEXA_RR_ADDON: addonPath, VEXA_RR_SCRIPT: script, ...env },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => { stdout += d; });
    child.stderr.on('data', (d) => { stderr += d; });
    const timer = setTimeout(() => child.kill('SIGKILL'), timeout);
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      if (code !== 0) return reject(new Error(`child exited ${code ?? signal}: ${stderr}`));
      resolve({ lines: stdout.trim().split('\n').filter(Boolean).map((l) => JSON.parse(l)), stderr });
    });
  });
}

// Starts a child that records and stays alive; resolves once its start reply is out.
function startRecorder(root, env = {}) {
  const child = spawn(process.execPath, [childScript], {
    env: {
      ...process.env, DISPLAY: '', VEXA_RR_ADDON: addonPath, ...env,
      VEXA_RR_SCRIPT: `call({command:'configure', recordingsPath:${JSON.stringify(root)}});
        out(call({command:'start'})); setInterval(() => {}, 1000); await new Promise(() => {});`,
    },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  return new Promise((resolve) => {
    child.stdout.once('data', (d) => resolve({ child, reply: JSON.parse(d.toString().split('\n')[0]) }));
  });
}

function readJSONWithPython(file) {
  const r = spawnSync('python3', ['-c', 'import json,sys; print(json.dumps(json.load(open(sys.argv[1]))))', file]);
  assert.equal(r.status, 0, r.stderr.toString());
  return JSON.parse(r.stdout.toString());
}

function readJSONLinesWithPython(file) {
  const r = spawnSync('python3', ['-c',
    'import json,sys; print(json.dumps([json.loads(l) for l in open(sys.argv[1]) if l.strip()]))', file]);
  assert.equal(r.status, 0, r.stderr.toString());
  return JSON.parse(r.stdout.toString());
}

const addon = skip ? null : createRequire(import.meta.url)(addonPath);

test('exports call and abiVersion as plain read-only functions', { skip }, () => {
  assert.deepEqual(Object.getOwnPropertyNames(addon), ['call', 'abiVersion']);
  for (const name of ['call', 'abiVersion']) {
    const d = Object.getOwnPropertyDescriptor(addon, name);
    assert.equal(typeof d.value, 'function');
    assert.deepEqual([d.writable, d.enumerable, d.configurable], [false, false, false]);
  }
  assert.equal(addon.abiVersion(), 1);
  assert.equal(addon.abiVersion('ignored', 2), 1);
});

test('binding refusals are TypeError and RangeError with the code as message', { skip }, () => {
  const typeError = (fn, message) => assert.throws(fn, (e) => {
    assert.equal(Object.getPrototypeOf(e), TypeError.prototype);
    assert.equal(e.message, message);
    assert.equal(Object.hasOwn(e, 'code'), false);
    return true;
  });
  typeError(() => addon.call(), 'recording_request_must_be_json_string');
  typeError(() => addon.call('{}', '{}'), 'recording_request_must_be_json_string');
  typeError(() => addon.call(42), 'recording_request_must_be_json_string');
  typeError(() => addon.call('{"command":"status"}\u0000'), 'recording_request_contains_nul');

  // Exactly 262,144 UTF-8 bytes passes the glue and the C interface; one more does not.
  const base = '{"command":"status","pad":""}';
  const exact = base.replace('""', JSON.stringify('é'.repeat(0)).replace('""', '"' + 'x'.repeat(262_144 - base.length) + '"'));
  assert.equal(Buffer.byteLength(exact), 262_144);
  assert.deepEqual(JSON.parse(addon.call(exact)), { ok: false, error: 'recording_host_not_configured' });
  assert.throws(() => addon.call(exact + ' '), (e) => {
    assert.equal(Object.getPrototypeOf(e), RangeError.prototype);
    assert.equal(e.message, 'recording_request_too_large');
    return true;
  });
  // Multi-byte characters count in bytes, not UTF-16 units.
  assert.throws(() => addon.call('é'.repeat(131_073)), RangeError);
});

test('undecodable requests are error replies, never throws', { skip }, () => {
  for (const request of ['not json', '{}', '{"command":7}', '[]', '{"command":"status","retainControlsAfterStop":"yes"}',
    '{"command":"show-failure","presentationFailure":"Capture-Unavailable"}']) {
    assert.deepEqual(JSON.parse(addon.call(request)), { ok: false, error: 'recording_invalid_request' }, request);
  }
  assert.deepEqual(JSON.parse(addon.call('{"command":"Status"}')), { ok: false, error: 'recording_unknown_command' });
});

test('a glue built for another C interface version refuses to load', { skip }, () => {
  const other = path.join(binaryDir, 'addons', 'record-replay-abi-mismatch.node');
  assert.throws(() => createRequire(import.meta.url)(other), (e) => {
    assert.equal(Object.getPrototypeOf(e), Error.prototype);
    assert.equal(e.message, 'recording_bridge_abi_mismatch');
    return true;
  });
});

test('loading on a worker thread is refused', { skip }, async () => {
  const worker = new Worker(`
    const { parentPort } = require('node:worker_threads');
    try { require(${JSON.stringify(addonPath)}); parentPort.postMessage('loaded'); }
    catch (e) { parentPort.postMessage(e.constructor.name + ':' + e.message); }`, { eval: true });
  const [message] = await new Promise((resolve) => worker.once('message', (m) => resolve([m])));
  assert.equal(message, 'Error:recording_application_main_thread_required');
  await worker.terminate();
});

test('a recording from start to stop, with status, cancel and the files written', { skip }, async () => {
  const dir = tempDir();
  const root = path.join(dir, 'link-target', '..', 'recordings');
  const { lines } = await runChild(`
    out(call({command:'status'}));
    out(call({command:'configure', recordingsPath:'relative/path'}));
    out(call({command:'configure', recordingsPath:${JSON.stringify(root)}}));
    out(call({command:'configure', recordingsPath:${JSON.stringify(path.join(dir, 'recordings'))}}));
    out(call({command:'configure', recordingsPath:${JSON.stringify(path.join(dir, 'other'))}}));
    out(call({command:'cancel', expectedSessionID:'x'}));
    const s = call({command:'start'}); out(s);
    out(call({command:'start'}));
    out(call({command:'status', retainControlsAfterStop:false}));
    out(call({command:'stop', expectedSessionID:'00000000-0000-0000-0000-000000000000'}));
    out(call({command:'stop', expectedSessionID:s.sessionId}));
    out(call({command:'stop'}));
    const c = call({command:'start'}); out(c);
    out(call({command:'cancel'}));
    out(call({command:'status'}));`);
  const [notConfigured, relative, configured, same, other, changed, started, again, badStatus, wrongID,
    stopped, stopIdle, second, cancelled, status] = lines;
  assert.deepEqual(notConfigured, { ok: false, error: 'recording_host_not_configured' });
  assert.deepEqual(relative, { ok: false, error: 'recording_absolute_path_required' });
  assert.deepEqual(configured, { ok: true });
  assert.deepEqual(same, { ok: true });
  assert.deepEqual(other, { ok: false, error: 'recording_host_already_configured' });
  assert.deepEqual(changed, { ok: false, error: 'recording_session_changed' });
  assert.equal(started.ok, true);
  assert.equal(started.recording, true);
  assert.equal(started.alreadyActive, undefined);
  assert.match(started.sessionId, /^[0-9A-F-]{36}$/i);
  assert.equal(started.metadataPath, path.join(dir, 'recordings', started.sessionId, 'session.json'));
  assert.equal(again.alreadyActive, true);
  assert.deepEqual(badStatus, { ok: false, error: 'recording_invalid_presentation_request' });
  assert.deepEqual(wrongID, { ok: false, error: 'recording_session_changed' });
  assert.equal(stopped.endReason, 'tool_stopped');
  assert.equal(stopped.eventCount, 2);
  assert.match(stopped.warning, /^recording captured 0 user events/);
  assert.deepEqual(stopIdle, { ok: false, error: 'No active recording' });
  assert.equal(cancelled.endReason, 'recording_controls_cancelled');
  assert.equal(cancelled.sessionId, second.sessionId);
  assert.match(cancelled.warning, /do not distill it/);
  assert.equal(status.recording, false);
  assert.equal(status.sessionId, second.sessionId);
  const meta = readJSONWithPython(stopped.metadataPath);
  assert.equal(meta.endReason, 'tool_stopped');
  assert.equal(meta.id, started.sessionId);
  const events = readJSONLinesWithPython(stopped.eventsPath);
  assert.equal(events.length, 2);
});

test('a capture filter that is a FIFO, a device or far too large refuses the start at once', { skip }, async () => {
  const invalid = 'recording_filter_invalid: Recording did not start: the capture exclusion config (capture-filter.json) could not be read. Fix or remove that file and try again so excluded apps and sites are not recorded.';
  for (const make of [
    (file) => spawnSync('mkfifo', [file]),
    (file) => spawnSync('ln', ['-s', '/dev/zero', file]),
    (file) => writeFileSync(file, '{"excludedApplications":[]}' + ' '.repeat(2 << 20)),
  ]) {
    const dir = tempDir();
    make(path.join(dir, 'capture-filter.json'));
    const root = path.join(dir, 'recordings');
    const { lines } = await runChild(`
      call({command:'configure', recordingsPath:${JSON.stringify(root)}});
      const t0 = Date.now(); out(call({command:'start'})); out(Date.now() - t0);`, { LC_ALL: 'C', LANG: 'C' }, { timeout: 10_000 });
    assert.deepEqual(lines[0], { ok: false, error: invalid });
    assert.ok(lines[1] < 2000, `${lines[1]} ms`);
    assert.ok(!existsSync(root) || readdirSync(root).every((n) => n.startsWith('.')), 'no session was opened');
  }
});

test('tearing down the environment ends the recording and closes the host', { skip }, async () => {
  const dir = tempDir();
  const { lines } = await runChild(`
    call({command:'configure', recordingsPath:${JSON.stringify(dir)}});
    out(call({command:'start'}));`);
  const meta = readJSONWithPython(lines[0].metadataPath);
  assert.equal(meta.endReason, 'service_terminated');
  // Shutdown closes the host for the rest of the process.
  const { lines: after } = await runChild(`
    call({command:'configure', recordingsPath:${JSON.stringify(dir)}});
    out(call({command:'start'}));
    out(call({command:'shutdown'}));
    out(call({command:'status'}));
    out(call({command:'configure', recordingsPath:${JSON.stringify(dir)}}));
    out(call({command:'shutdown'}));`);
  assert.equal(after[0].recording, true);
  assert.deepEqual(after.slice(1), [
    { ok: true, recording: false },
    { ok: false, error: 'recording_host_closed' },
    { ok: false, error: 'recording_host_closed' },
    { ok: true, recording: false },
  ]);
  assert.equal(readJSONWithPython(after[0].metadataPath).endReason, 'service_terminated');
});

test('a killed recorder holds nothing: the lease frees and recovery ends its session', { skip }, async () => {
  const dir = tempDir();
  const { child, reply } = await startRecorder(dir);
  assert.equal(reply.recording, true);

  // A second process contends for the same root while the first records.
  const { lines: busy } = await runChild(`
    call({command:'configure', recordingsPath:${JSON.stringify(dir)}});
    out(call({command:'start'}));`);
  assert.deepEqual(busy, [{ ok: false, error: 'recording_owner_busy' }]);

  child.kill('SIGKILL');
  await new Promise((resolve) => child.once('exit', resolve));
  assert.equal(readJSONWithPython(reply.metadataPath).endReason, undefined);

  const { lines, stderr } = await runChild(`
    call({command:'configure', recordingsPath:${JSON.stringify(dir)}});
    out(call({command:'status'}));
    const s = call({command:'start'}); out(s);
    out(call({command:'stop'}));`);
  const [status, started, stopped] = lines;
  assert.equal(status.sessionId, reply.sessionId);
  assert.equal(status.endReason, 'service_terminated');
  assert.match(status.warning, /the recorder process exited unexpectedly/);
  assert.match(stderr, new RegExp(`recovered interrupted recording ${reply.sessionId} \\(service_terminated\\)`));
  assert.equal(started.recording, true);
  assert.equal(stopped.endReason, 'tool_stopped');
  assert.equal(readJSONWithPython(reply.metadataPath).endReason, 'service_terminated');
  const owner = path.join(dir, '.runtime-owner');
  assert.deepEqual(readdirSync(owner), ['recording-activity.lock']);
});

test('the time limit fires inside Node and ends the recording as max_duration', { skip }, async () => {
  const dir = tempDir();
  const { lines } = await runChild(`
    call({command:'configure', recordingsPath:${JSON.stringify(dir)}});
    const s = call({command:'start'}); out(s);
    await waitFor(() => call({command:'status'}).recording === false, 5000);
    out(call({command:'status'}));
    out(call({command:'stop'}));
    out(call({command:'stop'}));`, { VEXA_RR_HEADLESS_TIME_LIMIT_SECONDS: '0.2' });
  const [started, status, claimed, again] = lines;
  assert.equal(started.recording, true);
  assert.equal(status.endReason, 'max_duration');
  assert.equal(status.sessionId, started.sessionId);
  assert.equal(claimed.endReason, 'max_duration');
  assert.deepEqual(again, { ok: false, error: 'No active recording' });
});

test('controls pause, resume and discard through the event loop', { skip }, async () => {
  const dir = tempDir();
  const controls = path.join(dir, 'controls');
  mkdirSync(controls);
  const act = (word) => `require_fs.appendFileSync(${JSON.stringify(path.join(controls, 'actions'))}, '${word}\\n');`;
  const { lines } = await runChild(`
    const require_fs = await import('node:fs');
    call({command:'configure', recordingsPath:${JSON.stringify(path.join(dir, 'rec'))}});
    out(call({command:'start'}));
    ${act('pause')}
    await waitFor(() => call({command:'status'}).paused === true);
    out(call({command:'status'}));
    ${act('resume')}
    await waitFor(() => call({command:'status'}).paused === false);
    ${act('discard')}
    await waitFor(() => call({command:'status'}).recording === false);
    out(call({command:'status'}));`, { VEXA_RR_HEADLESS_CONTROLS: controls });
  const [started, paused, ended] = lines;
  assert.equal(started.recording, true);
  assert.equal(paused.paused, true);
  assert.equal(ended.endReason, 'recording_controls_cancelled');
  assert.deepEqual(readFileSync(path.join(controls, 'controls.log'), 'utf8').trim().split('\n'),
    ['show canPause', 'paused', 'resumed', 'hide']);
});

// A loopback runner speaking the conversation methods; `behaviour` shapes its answers.
async function startRunner(dir, behaviour = {}) {
  const token = 'tok-' + Math.random().toString(16).slice(2);
  const seen = { headers: [], requests: [] };
  const wss = new WebSocketServer({ host: '127.0.0.1', port: 0 });
  await new Promise((resolve) => wss.once('listening', resolve));
  wss.on('connection', (socket, req) => {
    seen.headers.push(req.headers.authorization);
    socket.on('message', (data) => {
      const msg = JSON.parse(data.toString());
      seen.requests.push(msg);
      if (behaviour.silent) return;
      socket.send(JSON.stringify({ jsonrpc: '2.0', method: 'notice', params: {} }));  // unrelated frame first
      const workspace = path.join(dir, 'workspace');
      let result;
      if (msg.method === 'conversations.getMetadata') {
        result = { conversation: { conversationKey: msg.params.key, origin: 'client', workspacePath: workspace } };
      } else if (msg.method === 'conversations.send') {
        if (behaviour.refuseSend) {
          return socket.send(JSON.stringify({ jsonrpc: '2.0', id: msg.id, error: { code: -1, message: 'no' } }));
        }
        result = { accepted: true, conversationKey: msg.params.conversationKey, turnId: 'turn-1' };
      } else if (msg.method === 'conversations.list') {
        result = behaviour.list ?? { conversations: [{ agentId: 'a1', conversationKey: 'k1', origin: 'client', workspacePath: workspace }], page: { hasMore: false } };
      }
      socket.send(JSON.stringify({ jsonrpc: '2.0', id: msg.id, result }));
    });
  });
  const statePath = path.join(dir, 'runner.state.json');
  writeFileSync(statePath, JSON.stringify({
    control: { endpoint: { url: `ws://127.0.0.1:${wss.address().port}/rpc` }, auth: { token } },
  }));
  mkdirSync(path.join(dir, 'workspace'), { recursive: true });
  return { wss, token, seen, statePath };
}

async function recordStoppedFromControls(runnerBehaviour) {
  const dir = tempDir();
  const controls = path.join(dir, 'controls');
  mkdirSync(controls);
  const runner = await startRunner(dir, runnerBehaviour);
  const target = { runnerStatePath: runner.statePath, agentId: 'a1', conversationKey: 'k1',
    workspacePath: path.join(dir, 'workspace'), notificationLanguage: 'en' };
  const file = (name) => JSON.stringify(path.join(controls, name));
  try {
    const { lines, stderr } = await runChild(`
      const fs = await import('node:fs');
      call({command:'configure', recordingsPath:${JSON.stringify(path.join(dir, 'rec'))}});
      const s = call({command:'start', notificationTarget:${JSON.stringify(target)}}); out(s);
      fs.appendFileSync(${file('input')}, 'click 10 20\\nclick 30 40\\n');
      await sleep(100);
      fs.appendFileSync(${file('actions')}, 'stop\\n');
      await waitFor(() => { const st = call({command:'status'}); return st.completionNotification && st.completionNotification !== 'pending'; }, 15000);
      out(call({command:'status'}));
      const utc = new Date(s.startedAtMs).toISOString();
      out(call({command:'stop', recordingStartedAt: utc, expectedSessionID: 'not-this-one'}));
      out(call({command:'stop', recordingStartedAt: utc}));
      out(call({command:'stop', recordingStartedAt: new Date(s.startedAtMs + 1).toISOString()}));
      out(call({command:'cancel'}));
      out(call({command:'discard-completed', expectedSessionID: s.sessionId}));`, { VEXA_RR_HEADLESS_CONTROLS: controls });
    return { lines, stderr, runner, dir };
  } finally {
    runner.wss.close();
  }
}

test('a recording stopped from the controls notifies the bound chat and can be claimed', { skip }, async () => {
  const { lines, stderr, runner } = await recordStoppedFromControls();
  const [started, status, claim, claimAgain, unknown, cancel, discard] = lines;
  assert.equal(started.buttonNotificationEnabled, true);
  // Claimed by the start time (here written in UTC), the session guard not applying.
  assert.equal(claim.sessionId, started.sessionId);
  assert.equal(claim.alreadyDelivered, false);
  assert.equal(claim.completionNotification, 'sent');
  assert.equal(claimAgain.alreadyDelivered, true);
  assert.deepEqual({ ...claimAgain, alreadyDelivered: false }, claim);
  assert.deepEqual(unknown, { ok: false, error: 'Couldn’t retrieve the recording you stopped with the button. Don’t stop or use another recording' });
  assert.equal(cancel.endReason, 'recording_controls_stopped');
  assert.equal(cancel.completionNotification, 'sent');
  assert.deepEqual(discard, { ok: false, error: 'recording_review_unavailable' });
  assert.equal(status.endReason, 'recording_controls_stopped');
  assert.equal(status.completionNotification, 'sent');
  assert.equal(status.eventCount, 4);
  assert.equal(readJSONLinesWithPython(status.eventsPath).length, 4);
  assert.equal(readJSONWithPython(status.metadataPath).endReason, 'recording_controls_stopped');
  assert.deepEqual(runner.seen.headers, [`Bearer ${runner.token}`]);
  assert.deepEqual(runner.seen.requests.map((r) => r.method), ['conversations.getMetadata', 'conversations.send']);
  assert.deepEqual(runner.seen.requests.map((r) => r.id), [1, 2]);
  const sent = runner.seen.requests[1].params;
  assert.equal(sent.text, 'Recording complete');
  const lines2 = sent.systemPrompt.split('\n');
  assert.equal(lines2[0], 'Please reply in English.');
  const startLine = lines2.find((l) => l.startsWith('录制按钮 · 开始于 '));
  const startedAt = startLine.slice('录制按钮 · 开始于 '.length);
  assert.equal(Date.parse(startedAt), started.startedAtMs);
  assert.doesNotMatch(stderr, new RegExp(runner.token));
  assert.match(stderr, /RR notification stop_finalize_ms=\d+/);
  assert.match(stderr, /RR notification total_ms=\d+ accepted=true stage=send/);
});

test('a runner that answers with an error leaves the notice failed', { skip }, async () => {
  const { lines, stderr } = await recordStoppedFromControls({ refuseSend: true });
  assert.equal(lines[1].completionNotification, 'failed');
  assert.match(stderr, /accepted=false stage=send/);
});
