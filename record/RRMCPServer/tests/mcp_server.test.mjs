// recbridge-mcp end to end: the official MCP SDK client over stdio, and raw lines, against
// a fake desktop application on a Unix socket.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, mkdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { ElicitRequestSchema } from '@modelcontextprotocol/sdk/types.js';
import { startFakeApp } from './fake_work_app.mjs';

const binaryDir = process.env.VEXA_BINARY_DIR;
const program = binaryDir && path.join(binaryDir, 'modules', 'record_RRMCPServer', 'recbridge-mcp');
const skip = !program || !existsSync(program) ? 'VEXA_BINARY_DIR has no recbridge-mcp' : false;

// Sends lines and collects reply lines until `count` arrived (or the process ends).
// With `count`, input stays open until that many replies came (input's end aborts starts).
async function converse(lines, { env = {}, count } = {}) {
  const child = spawn(program, [], { env: { PATH: process.env.PATH, ...env }, stdio: ['pipe', 'pipe', 'pipe'] });
  const out = [];
  let buffered = '';
  const done = new Promise((resolve) => {
    child.stdout.on('data', (d) => {
      buffered += d.toString();
      let nl;
      while ((nl = buffered.indexOf('\n')) >= 0) {
        out.push(JSON.parse(buffered.slice(0, nl)));
        buffered = buffered.slice(nl + 1);
        if (count && out.length >= count) resolve();
      }
    });
    child.on('exit', (code) => resolve(code));
  });
  for (const l of lines) child.stdin.write(l);
  if (!count) child.stdin.end();
  await done;
  child.stdin.end();
  const code = await new Promise((r) => (child.exitCode !== null ? r(child.exitCode) : child.on('exit', r)));
  return { out, code };
}

const req = (id, method, params) => JSON.stringify({ jsonrpc: '2.0', id, method, ...(params ? { params } : {}) }) + '\n';

test('command line and framing errors', { skip }, async () => {
  const r = spawnSync(program, ['x'], { encoding: 'utf8' });
  assert.equal(r.status, 2);
  assert.equal(r.stderr, 'recbridge-mcp takes no arguments\n');
  assert.equal(r.stdout, '');

  const { out, code } = await converse([
    '\n',
    ' \n',
    '"text"\n',
    '[1]\n',
    JSON.stringify({ id: 3, method: 'ping' }) + '\n',
    JSON.stringify({ jsonrpc: '1.0', id: 4, method: 'ping' }) + '\n',
    JSON.stringify({ jsonrpc: '2.0', id: 5, method: 7 }) + '\n',
    JSON.stringify({ jsonrpc: '2.0', id: 6, method: 'ping', params: [] }) + '\n',
    req(7, 'no/such'),
    JSON.stringify({ jsonrpc: '2.0', method: 'no/such' }) + '\n',
    req('a', 'ping'),
    req([1], 'ping'),
    req(1.5, 'ping'),
    JSON.stringify({ jsonrpc: '2.0', id: 9, result: {} }) + '\n',
    req(10, 'ping').trimEnd(), // last line without a newline
  ]);
  assert.equal(code, 0);
  assert.deepEqual(out, [
    { jsonrpc: '2.0', id: null, error: { code: -32700, message: 'Parse error' } },
    { jsonrpc: '2.0', id: null, error: { code: -32700, message: 'Parse error' } },
    { jsonrpc: '2.0', id: null, error: { code: -32600, message: 'Invalid Request' } },
    { jsonrpc: '2.0', id: 3, error: { code: -32600, message: 'Invalid Request' } },
    { jsonrpc: '2.0', id: 4, error: { code: -32600, message: 'Invalid Request' } },
    { jsonrpc: '2.0', id: 5, error: { code: -32600, message: 'Invalid Request' } },
    { jsonrpc: '2.0', id: 6, error: { code: -32600, message: 'Invalid Request' } },
    { jsonrpc: '2.0', id: 7, error: { code: -32601, message: 'method not found: no/such' } },
    { jsonrpc: '2.0', id: 'a', result: {} },
    { jsonrpc: '2.0', id: 9, error: { code: -32600, message: 'Invalid Request' } },
    { jsonrpc: '2.0', id: 10, result: {} },
  ]);
});

test('hostile lines: deep nesting and a 20 MB line are answered and the server goes on', { skip }, async () => {
  const deep = (n) => '['.repeat(n) + ']'.repeat(n);
  const parseError = { jsonrpc: '2.0', id: null, error: { code: -32700, message: 'Parse error' } };
  const { out, code } = await converse([
    // 90,000 levels in one 180 KB line, as a request and as a cancellation notice.
    `{"jsonrpc":"2.0","id":1,"method":"ping","params":{"a":${deep(90000)}}}\n`,
    `{"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1,"reason":${deep(90000)}}}\n`,
    `{"jsonrpc":"2.0","id":2,"method":"ping","params":{"a":${deep(400)}}}\n`,
    req(3, 'ping', { blob: 'x'.repeat(20_000_000) }),
    req(4, 'ping'),
  ]);
  assert.equal(code, 0);
  assert.deepEqual(out, [parseError, parseError,
    { jsonrpc: '2.0', id: 2, result: {} }, { jsonrpc: '2.0', id: 3, result: {} }, { jsonrpc: '2.0', id: 4, result: {} }]);
});

test('initialize and the tool catalogue', { skip }, async () => {
  const { out } = await converse([
    req(1, 'initialize', { protocolVersion: '2025-06-18', capabilities: {} }),
    req(2, 'initialize', { protocolVersion: '1999-01-01' }),
    req(3, 'tools/list'),
  ]);
  assert.equal(out[0].result.protocolVersion, '2025-06-18');
  assert.deepEqual(out[0].result.serverInfo, { name: 'vexa-record-replay', version: '0.1.0-dev' });
  assert.deepEqual(out[0].result.capabilities, { tools: {}, experimental: { recordingDiscard: { version: 1 } } });
  assert.equal(out[1].result.protocolVersion, '2025-11-25');
  const tools = out[2].result.tools;
  assert.deepEqual(tools.map((t) => t.name), ['event_stream_start', 'event_stream_status', 'event_stream_stop']);
  assert.deepEqual(tools.map((t) => 'annotations' in t), [false, true, false]);
  assert.deepEqual(tools[0].inputSchema.properties.notificationLanguage.enum, ['zh-CN', 'zh-TW', 'en']);
  assert.ok(tools[2].description.includes('\u2014'));
});

test('start with consent, status and stop through the SDK client', { skip }, async () => {
  let recording = false;
  const app = await startFakeApp((r) => {
    if (r.command === 'status')
      return recording
        ? { ok: true, recording: true, sessionId: 'S1', startedAtMs: 1000, eventCount: 3, eventsPath: '/tmp/s/events.jsonl' }
        : { ok: true, recording: false, sessionId: 'S0' };
    if (r.command === 'start') {
      recording = true;
      return { ok: true, recording: true, sessionId: 'S1', startedAtMs: 1000, actionsPath: '/tmp/s/actions.jsonl' };
    }
    if (r.command === 'stop') {
      recording = false;
      return { ok: true, recording: false, sessionId: r.expectedSessionID, endedAtMs: 2000, endReason: 'tool_stopped', eventCount: 3 };
    }
    return { ok: false, error: 'unexpected' };
  });
  const client = new Client({ name: 'test-host', version: '1.0.0' }, { capabilities: { elicitation: { form: {} } } });
  const asked = [];
  client.setRequestHandler(ElicitRequestSchema, async (request) => {
    asked.push(request.params);
    return { action: 'accept' };
  });
  const transport = new StdioClientTransport({ command: program, args: [], env: { PATH: process.env.PATH, VEXA_WORK_CONTEXT_IPC: app.socketPath } });
  await client.connect(transport);
  const { tools } = await client.listTools();
  assert.equal(tools.length, 3);

  const started = await client.callTool({ name: 'event_stream_start', arguments: { notificationLanguage: 'en' } });
  assert.equal(started.isError, false);
  assert.deepEqual(JSON.parse(started.content[0].text), {
    recording: true, maxDurationSeconds: 1800, buttonNotificationEnabled: false, actionRecording: true, startedAtMs: 1000,
  });
  assert.equal(asked.length, 1);
  assert.equal(asked[0].mode, 'form');
  assert.deepEqual(asked[0].requestedSchema, { type: 'object', properties: {} });

  const status = await client.callTool({ name: 'event_stream_status', arguments: {} });
  const s = JSON.parse(status.content[0].text);
  assert.equal(s.recording, true);
  assert.equal(s.maxDurationSeconds, 1800);
  assert.equal(s.sessionId, 'S1');

  const stopped = await client.callTool({ name: 'event_stream_stop', arguments: {} });
  assert.equal(stopped.isError, false);
  const payload = JSON.parse(stopped.content[0].text);
  assert.deepEqual(payload, { recording: false, sessionId: 'S1', endedAtMs: 2000, endReason: 'tool_stopped', eventCount: 3 });
  // No plugin root: the inline index is unavailable, the stop still stands.
  assert.equal(stopped.eventIndex.code, 'INDEX_READER_UNAVAILABLE');
  assert.equal(app.requests.filter((q) => q.recording.command === 'stop')[0].recording.expectedSessionID, 'S1');
  for (const q of app.requests) {
    assert.equal(q.op, 'recording_v1');
    assert.equal(q.client_id, 'quillmark');
    assert.match(q.recording.requestID, /^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$/);
  }
  await client.close();
  await app.close();
});

test('declined consent, no elicitation, argument checks and a missing endpoint', { skip }, async () => {
  const app = await startFakeApp((r) => (r.command === 'status' ? { ok: true, recording: false } : { ok: true, recording: true, startedAtMs: 5 }));
  const env = { VEXA_WORK_CONTEXT_IPC: app.socketPath };
  const call = (id, name, args, meta) => req(id, 'tools/call', { name, arguments: args, ...(meta ? { _meta: meta } : {}) });
  // Form elicitation: the start waits; a decline answers it.
  let r = await converse([
    req(1, 'initialize', { capabilities: { elicitation: {} } }),
    call(2, 'event_stream_start', {}),
    JSON.stringify({ jsonrpc: '2.0', id: 'elicitation-1', result: { action: 'decline' } }) + '\n',
  ], { env, count: 3 });
  assert.equal(r.out[1].method, 'elicitation/create');
  assert.equal(r.out[1].id, 'elicitation-1');
  assert.equal(r.out[2].id, 2);
  assert.equal(r.out[2].result.isError, true);
  assert.equal(r.out[2].result.content[0].text, 'Recording declined by user.');

  // No elicitation announced: starts at once. Bad arguments and unknown tools are tool errors.
  r = await converse([
    call(1, 'event_stream_start', { sourceWorkspace: 'relative' }),
    call(2, 'event_stream_start', { notificationLanguage: 'EN' }),
    call(3, 'event_stream_start', { captureScope: 'desktop' }),
    call(4, 'event_stream_start_task', {}),
    req(5, 'tools/call', {}),
    call(6, 'event_stream_stop', { discard: 'yes' }),
    call(7, 'event_stream_stop', { recordingStartedAt: '' }),
    call(8, 'event_stream_start', {}),
  ], { env, count: 8 });
  const texts = r.out.map((m) => m.result.content[0].text);
  assert.deepEqual(texts.slice(0, 7), [
    'sourceWorkspace must be the absolute current conversation workspace path.',
    'notificationLanguage must be zh-CN, zh-TW, or en.',
    'Use event_stream_start_task without arguments for task recording. No recording was started.',
    'The host has not bound this connection to the selected Agent task. No recording was started.',
    'unknown tool: ',
    'Use discard:true only to cancel the current recording.',
    'recordingStartedAt must be the exact start time from the button notification.',
  ]);
  assert.equal(r.out[7].result.isError, false);
  assert.equal(JSON.parse(texts[7]).startedAtMs, 5);
  await app.close();

  // No endpoint: a service failure with the client's reason.
  r = await converse([call(1, 'event_stream_status', {})], { count: 1 });
  assert.equal(r.out[0].result.isError, true);
  assert.match(r.out[0].result.content[0].text, /Vexa Work did not provide its private context endpoint; command was not sent\./);
});

// The SDK client as it would speak an older protocol version: its initialize asks for `version`.
function olderClientTransport(version, env) {
  const transport = new StdioClientTransport({ command: program, args: [], env: { PATH: process.env.PATH, ...env } });
  const send = transport.send.bind(transport);
  transport.send = (message, options) =>
    send(message.method === 'initialize' ? { ...message, params: { ...message.params, protocolVersion: version } } : message, options);
  return transport;
}

test('consent is asked only as the negotiated protocol version defines it', { skip }, async () => {
  const app = await startFakeApp((r) => (r.command === 'status' ? { ok: true, recording: false } : { ok: true, recording: true, startedAtMs: 5 }));
  const cases = [
    { version: '2024-11-05', asked: null },
    { version: '2025-03-26', asked: null },
    { version: '2025-06-18', asked: { message: true, mode: undefined } },
    { version: '2025-11-25', asked: { message: true, mode: 'form' } },
  ];
  for (const c of cases) {
    const client = new Client({ name: 'test-host', version: '1.0.0' }, { capabilities: { elicitation: { form: {} } } });
    const asked = [];
    client.setRequestHandler(ElicitRequestSchema, async (request) => {
      asked.push(request.params);
      return { action: 'accept' };
    });
    await client.connect(olderClientTransport(c.version, { VEXA_WORK_CONTEXT_IPC: app.socketPath }));
    assert.equal(client.getServerVersion().name, 'vexa-record-replay');
    const started = await client.callTool({ name: 'event_stream_start', arguments: {} });
    if (c.asked === null) {
      assert.equal(asked.length, 0, c.version);
      assert.equal(started.isError, true, c.version);
      assert.equal(started.content[0].text, 'Recording consent requires form elicitation support.', c.version);
    } else {
      assert.equal(asked.length, 1, c.version);
      assert.equal(asked[0].mode, c.asked.mode, c.version);
      assert.equal('mode' in asked[0], c.asked.mode !== undefined, c.version);
      assert.equal(started.isError, false, c.version);
    }
    await client.close();
  }
  await app.close();
});

test('a service failure reads as one sentence after another', { skip }, async () => {
  const client = new Client({ name: 'test-host', version: '1.0.0' });
  await client.connect(new StdioClientTransport({ command: program, args: [], env: { PATH: process.env.PATH } }));
  const status = await client.callTool({ name: 'event_stream_status', arguments: {} });
  assert.equal(status.isError, true);
  const text = status.content[0].text;
  assert.match(text, /command was not sent\. The current recording state is unconfirmed;/);
  assert.doesNotMatch(text, /\.\./);
  await client.close();
});

test('end of input aborts a start blocked on a silent application', { skip }, async () => {
  const app = await startFakeApp((r) => (r.command === 'status' ? { ok: true, recording: false } : undefined));
  const child = spawn(program, [], { env: { PATH: process.env.PATH, VEXA_WORK_CONTEXT_IPC: app.socketPath } });
  let out = '';
  child.stdout.on('data', (d) => (out += d));
  child.stdin.write(req(1, 'tools/call', { name: 'event_stream_start', arguments: {} }));
  while (app.requests.length < 2) await new Promise((r) => setTimeout(r, 10));
  const t0 = Date.now();
  child.stdin.end();
  const code = await new Promise((r) => child.on('exit', r));
  assert.equal(code, 0);
  assert.ok(Date.now() - t0 < 2000, 'the blocked start ended at once');
  assert.equal(out, '');
  await app.close();
});

test('a cancellation notice aborts a blocked start, its method written plainly or escaped', { skip }, async () => {
  const app = await startFakeApp((r) => (r.command === 'status' ? { ok: true, recording: false } : undefined));
  for (const method of ['notifications/cancelled', 'notifications\\/\\u0063ancelled']) {
    const before = app.requests.length;
    const child = spawn(program, [], { env: { PATH: process.env.PATH, VEXA_WORK_CONTEXT_IPC: app.socketPath } });
    let out = '';
    child.stdout.on('data', (d) => (out += d));
    child.stdin.write(req(1, 'tools/call', { name: 'event_stream_start', arguments: {} }));
    while (app.requests.length < before + 2) await new Promise((r) => setTimeout(r, 10));
    // The start holds the main thread for up to a minute unless the notice aborts it.
    child.stdin.write(`{"jsonrpc":"2.0","method":"${method}","params":{"requestId":1}}\n` + req(2, 'ping'));
    const t0 = Date.now();
    while (!out.includes('\n') && Date.now() - t0 < 10000) await new Promise((r) => setTimeout(r, 10));
    // End of input would abort the start too: the ping must be answered before it.
    assert.ok(out.includes('\n'), `${method}: the start was not aborted`);
    child.stdin.end();
    await new Promise((r) => child.on('exit', r));
    assert.deepEqual(out.trim().split('\n').map((l) => JSON.parse(l)), [{ jsonrpc: '2.0', id: 2, result: {} }], method);
  }
  await app.close();
});

test('batches are answered per request under 2025-03-26; other versions refuse them whole', { skip }, async () => {
  const invalid = (id) => ({ jsonrpc: '2.0', id, error: { code: -32600, message: 'Invalid Request' } });
  const batch = JSON.stringify([
    { jsonrpc: '2.0', id: 1, method: 'ping' },
    { jsonrpc: '2.0', method: 'notifications/initialized' },
    { jsonrpc: '2.0', id: 'b', method: 'no/such' },
    7,
    { jsonrpc: '2.0', id: 3, method: 'tools/list' },
  ]) + '\n';
  const notices = JSON.stringify([{ jsonrpc: '2.0', method: 'notifications/initialized' }]) + '\n';
  const withInitialize = JSON.stringify([{ jsonrpc: '2.0', id: 9, method: 'initialize', params: {} }, { jsonrpc: '2.0', id: 10, method: 'ping' }]) + '\n';
  for (const version of ['2024-11-05', '2025-03-26', '2025-06-18', '2025-11-25']) {
    const { out } = await converse([
      batch, // before initialize no version is agreed: refused whole
      req(0, 'initialize', { protocolVersion: version, capabilities: {} }),
      req(null, 'notifications/initialized').replace('"id":null,', ''),
      batch, notices, '[]\n', withInitialize, req(11, 'ping'),
    ]);
    assert.deepEqual(out[0], invalid(null), version);
    assert.equal(out[1].result.protocolVersion, version);
    if (version !== '2025-03-26') {
      assert.deepEqual(out.slice(2), [invalid(null), invalid(null), invalid(null), invalid(null), { jsonrpc: '2.0', id: 11, result: {} }], version);
      continue;
    }
    const [answers, ...rest] = out.slice(2);
    assert.ok(Array.isArray(answers));
    assert.deepEqual(answers.slice(0, 3), [
      { jsonrpc: '2.0', id: 1, result: {} },
      { jsonrpc: '2.0', id: 'b', error: { code: -32601, message: 'method not found: no/such' } },
      invalid(null),
    ]);
    assert.equal(answers[3].id, 3);
    assert.deepEqual(answers[3].result.tools.map((t) => t.name), ['event_stream_start', 'event_stream_status', 'event_stream_stop']);
    assert.equal(answers.length, 4);
    // Notifications only: no answer; an empty batch: one invalid request; initialize is
    // kept out of batches.
    assert.deepEqual(rest, [invalid(null), [invalid(9), { jsonrpc: '2.0', id: 10, result: {} }], { jsonrpc: '2.0', id: 11, result: {} }]);
  }
});

test('under 2025-03-26 a cancellation notice inside a batch aborts a blocked start', { skip }, async () => {
  const app = await startFakeApp((r) => (r.command === 'status' ? { ok: true, recording: false } : undefined));
  const child = spawn(program, [], { env: { PATH: process.env.PATH, VEXA_WORK_CONTEXT_IPC: app.socketPath } });
  let out = '';
  child.stdout.on('data', (d) => (out += d));
  child.stdin.write(req(0, 'initialize', { protocolVersion: '2025-03-26', capabilities: {} }));
  while (!out.includes('\n')) await new Promise((r) => setTimeout(r, 10));
  child.stdin.write(req(1, 'tools/call', { name: 'event_stream_start', arguments: {} }));
  while (app.requests.length < 2) await new Promise((r) => setTimeout(r, 10));
  child.stdin.write(JSON.stringify([
    { jsonrpc: '2.0', method: 'notifications/cancelled', params: { requestId: 1 } },
    { jsonrpc: '2.0', id: 2, method: 'ping' },
  ]) + '\n');
  const t0 = Date.now();
  while (out.split('\n').length < 3 && Date.now() - t0 < 10000) await new Promise((r) => setTimeout(r, 10));
  child.stdin.end();
  await new Promise((r) => child.on('exit', r));
  const lines = out.trim().split('\n').map((l) => JSON.parse(l));
  assert.deepEqual(lines.slice(1), [[{ jsonrpc: '2.0', id: 2, result: {} }]], 'the start was aborted and not answered');
  await app.close();
});

test('a stop withdraws the consent form it supersedes, and a late answer to it is taken quietly', { skip }, async () => {
  const app = await startFakeApp((r) =>
    r.command === 'status' ? { ok: true, recording: false }
    : r.command === 'stop' ? { ok: true, recording: false, endedAtMs: 2, endReason: 'tool_stopped' }
    : { ok: true, recording: true, startedAtMs: 5 });
  // The SDK client under each version that has consent forms: the form's handler sees its
  // request cancelled, with the reason.
  for (const version of ['2025-06-18', '2025-11-25']) {
    const client = new Client({ name: 'test-host', version: '1.0.0' }, { capabilities: { elicitation: { form: {} } } });
    let formAsked;
    const asked = new Promise((r) => (formAsked = r));
    const withdrawn = new Promise((resolve) => {
      client.setRequestHandler(ElicitRequestSchema, async (request, extra) => {
        formAsked();
        await new Promise((r) => extra.signal.addEventListener('abort', r));
        resolve(String(extra.signal.reason));
        return { action: 'accept' };
      });
    });
    await client.connect(olderClientTransport(version, { VEXA_WORK_CONTEXT_IPC: app.socketPath }));
    const start = client.callTool({ name: 'event_stream_start', arguments: {} });
    await asked;
    // Nothing records, so the stop itself is a tool error; what matters is the form.
    await client.callTool({ name: 'event_stream_stop', arguments: {} });
    const started = await start;
    assert.equal(started.isError, true, version);
    assert.equal(started.content[0].text, 'Recording declined by user.', version);
    let timer;
    const late = new Promise((r) => (timer = setTimeout(() => r('the form was never withdrawn'), 10000)));
    const reason = await Promise.race([withdrawn, late]);
    clearTimeout(timer);
    assert.match(reason, /A stop ended the recording request before consent was given\./, version);
    await client.close();
  }
  assert.equal(app.requests.filter((q) => q.recording.command === 'start').length, 0);

  // On the wire: the notice names the form's request; the user's later accept gets no
  // reply and starts nothing; an answer to a form never asked is still refused.
  const { out } = await converse([
    req(1, 'initialize', { protocolVersion: '2025-11-25', capabilities: { elicitation: {} } }),
    req(2, 'tools/call', { name: 'event_stream_start', arguments: {} }),
    req(3, 'tools/call', { name: 'event_stream_stop', arguments: {} }),
    JSON.stringify({ jsonrpc: '2.0', id: 'elicitation-1', result: { action: 'accept' } }) + '\n',
    JSON.stringify({ jsonrpc: '2.0', id: 'elicitation-1', result: { action: 'accept' } }) + '\n',
    req(4, 'ping'),
  ], { env: { VEXA_WORK_CONTEXT_IPC: app.socketPath }, count: 7 });
  assert.equal(out[1].method, 'elicitation/create');
  assert.deepEqual(out[2], { jsonrpc: '2.0', method: 'notifications/cancelled',
    params: { requestId: 'elicitation-1', reason: 'A stop ended the recording request before consent was given.' } });
  assert.equal(out[3].id, 2);
  assert.equal(out[3].result.content[0].text, 'Recording declined by user.');
  assert.equal(out[4].id, 3);
  assert.deepEqual(out.slice(5), [{ jsonrpc: '2.0', id: 'elicitation-1', error: { code: -32600, message: 'Invalid Request' } },
    { jsonrpc: '2.0', id: 4, result: {} }]);
  assert.equal(app.requests.filter((q) => q.recording.command === 'start').length, 0);
  await app.close();
});

test('SIGTERM ends the server with status 0', { skip }, async () => {
  const child = spawn(program, [], { env: { PATH: process.env.PATH } });
  child.stdin.write(req(1, 'ping'));
  await new Promise((r) => child.stdout.once('data', r));
  child.kill('SIGTERM');
  const code = await new Promise((r) => child.on('exit', (c, s) => r(c ?? s)));
  assert.equal(code, 0);
});
