// The agent-runner client (through rr-notify-tool) against ws runners started here on
// loopback: the bearer header, unrelated frames, error answers, silence, refused
// endpoints and tokens, certificate checks, and the runner path rules.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import { writeFileSync, mkdirSync, symlinkSync, existsSync } from 'node:fs';
import { createServer } from 'node:https';
import path from 'node:path';
import { scratchFolders } from '../../../addons/common/testing/scratch.mjs';
import { WebSocketServer } from 'ws';

const binaryDir = process.env.VEXA_BINARY_DIR;
const tool = binaryDir && path.join(binaryDir, 'bin', 'rr-notify-tool');
const skip = !tool || !existsSync(tool) ? 'VEXA_BINARY_DIR has no bin/rr-notify-tool' : false;

function run(args, env = {}) {
  return new Promise((resolve) => {
    execFile(tool, args, { env: { PATH: process.env.PATH, ...env }, timeout: 20_000 }, (error, stdout, stderr) => {
      resolve({ out: stdout.trim(), err: stderr });
    });
  });
}

const tempDir = scratchFolders('rr-notify-');

async function runner(handler, serverOptions = {}) {
  const wss = new WebSocketServer({ host: '127.0.0.1', port: 0, ...serverOptions });
  if (!serverOptions.server) {
    await new Promise((resolve, reject) => {
      wss.once('listening', resolve);
      wss.once('error', reject);
    });
  }
  const seen = { headers: [], requests: [], closes: [] };
  wss.on('connection', (socket, req) => {
    seen.headers.push(req.headers.authorization);
    socket.on('close', (code) => seen.closes.push(code));
    socket.on('message', (data) => {
      const msg = JSON.parse(data.toString());
      seen.requests.push(msg);
      handler(socket, msg);
    });
  });
  return { wss, seen };
}

function stateFile(dir, url, token = 'secret-token') {
  const p = path.join(dir, 'runner.state.json');
  writeFileSync(p, JSON.stringify({ control: { endpoint: { url }, auth: { token } }, other: 1 }));
  return p;
}

const reply = (socket, msg, result) => socket.send(JSON.stringify({ jsonrpc: '2.0', id: msg.id, result }));

function goodRunner(workspace, extra = {}) {
  return (socket, msg) => {
    socket.send(JSON.stringify({ jsonrpc: '2.0', method: 'event', params: { unrelated: true } }));
    socket.send(JSON.stringify({ jsonrpc: '2.0', id: msg.id + 100, result: {} }));
    if (msg.method === 'conversations.getMetadata') {
      reply(socket, msg, { conversation: { conversationKey: msg.params.key, origin: extra.origin ?? 'client', workspacePath: workspace } });
    } else if (msg.method === 'conversations.send') {
      reply(socket, msg, { accepted: true, conversationKey: msg.params.conversationKey, turnId: 't1' });
    } else if (msg.method === 'conversations.list') {
      reply(socket, msg, extra.list);
    }
  };
}

test('send checks the chat, then posts the notice with the bearer token', { skip }, async () => {
  const dir = tempDir();
  const workspace = path.join(dir, 'ws');
  mkdirSync(workspace);
  const { wss, seen } = await runner(goodRunner(workspace));
  try {
    const state = stateFile(dir, `ws://127.0.0.1:${wss.address().port}/rpc?x=1`);
    const target = { runnerStatePath: state, agentId: 'a', conversationKey: 'k', workspacePath: workspace };
    const r = await run(['send', JSON.stringify(target), 'Recording complete', 'line one\nline two']);
    assert.equal(r.out, 'ok');
    assert.deepEqual(seen.headers, ['Bearer secret-token']);
    assert.deepEqual(seen.requests.map((m) => [m.id, m.method]), [[1, 'conversations.getMetadata'], [2, 'conversations.send']]);
    assert.deepEqual(seen.requests[0].params, { agentId: 'a', key: 'k' });
    assert.deepEqual(seen.requests[1].params, { agentId: 'a', conversationKey: 'k', text: 'Recording complete', systemPrompt: 'line one\nline two' });
    assert.match(r.err, /RR notification setup_ms=\d+\n/);
    assert.match(r.err, /RR notification metadata_with_connect_ms=\d+\n/);
    assert.match(r.err, /RR notification send_ms=\d+\n/);
    assert.match(r.err, /RR notification total_ms=\d+ accepted=true stage=send\n/);
    assert.doesNotMatch(r.err, /secret-token/);
    await new Promise((resolve) => setTimeout(resolve, 50));
    assert.deepEqual(seen.closes, [1001]);

    // Without a system prompt no systemPrompt key is sent.
    seen.requests.length = 0;
    assert.equal((await run(['send', JSON.stringify(target), 'hi'])).out, 'ok');
    assert.equal('systemPrompt' in seen.requests[1].params, false);
  } finally {
    wss.close();
  }
});

test('a moved chat, an error answer or a refused send fail the notice', { skip }, async () => {
  const dir = tempDir();
  const workspace = path.join(dir, 'ws');
  mkdirSync(workspace);
  const cases = [
    ['other origin', goodRunner(workspace, { origin: 'automation' }), 'unavailable', 'metadata'],
    ['error answer', (s, m) => s.send(JSON.stringify({ jsonrpc: '2.0', id: m.id, error: { code: 1, message: 'x' } })), 'invalidReply', 'metadata'],
    ['wrong version', (s, m) => s.send(JSON.stringify({ jsonrpc: '1.0', id: m.id, result: {} })), 'invalidReply', 'metadata'],
    ['not json', (s) => s.send('not json'), 'invalidReply', 'metadata'],
    ['not accepted', (s, m) => m.method === 'conversations.send'
      ? reply(s, m, { accepted: false, conversationKey: 'k', turnId: 't' }) : goodRunner(workspace)(s, m), 'invalidReply', 'send'],
  ];
  for (const [name, handler, error, stage] of cases) {
    const { wss } = await runner(handler);
    try {
      const state = stateFile(dir, `ws://localhost:${wss.address().port}`);
      const target = { runnerStatePath: state, agentId: 'a', conversationKey: 'k', workspacePath: workspace };
      const r = await run(['send', JSON.stringify(target), 'x']);
      assert.equal(r.out, error, name);
      assert.match(r.err, new RegExp(`accepted=false stage=${stage}`), name);
    } finally {
      wss.close();
    }
  }
});

test('an IPv6 loopback runner is reached through [::1]', { skip }, async () => {
  const dir = tempDir();
  let wss;
  try {
    ({ wss } = await runner(goodRunner(dir), { host: '::1' }));
  } catch {
    return;  // no IPv6 loopback on this machine
  }
  try {
    const state = stateFile(dir, `ws://[::1]:${wss.address().port}/`);
    const target = { runnerStatePath: state, agentId: 'a', conversationKey: 'k', workspacePath: dir };
    assert.equal((await run(['send', JSON.stringify(target), 'x'])).out, 'ok');
  } finally {
    wss.close();
  }
});

test('a silent runner costs at most 8 seconds', { skip }, async () => {
  const dir = tempDir();
  const { wss } = await runner(() => {});
  try {
    const state = stateFile(dir, `ws://127.0.0.1:${wss.address().port}`);
    const target = { runnerStatePath: state, agentId: 'a', conversationKey: 'k', workspacePath: dir };
    const t0 = Date.now();
    const r = await run(['send', JSON.stringify(target), 'x']);
    const took = Date.now() - t0;
    assert.equal(r.out, 'unavailable');
    assert.ok(took >= 7900 && took < 11_000, `took ${took} ms`);
    assert.match(r.err, /accepted=false stage=metadata/);
  } finally {
    wss.close();
  }
});

test('endpoints and tokens outside the rules are refused before connecting', { skip }, async () => {
  const dir = tempDir();
  const { wss, seen } = await runner(goodRunner(dir));
  const port = wss.address().port;
  try {
    const bad = [
      [`ws://127.0.0.2:${port}`, 'tok'],
      [`http://127.0.0.1:${port}`, 'tok'],
      [`ws://user@127.0.0.1:${port}`, 'tok'],
      [`ws://u:p@127.0.0.1:${port}`, 'tok'],
      [`ws://127.0.0.1:${port}/#frag`, 'tok'],
      [`WS://127.0.0.1:${port}`, 'tok'],
      [`ws://127.0.0.1:${port}`, 'tok\n'],
      [`ws://127.0.0.1:${port}`, ''],
    ];
    for (const [url, token] of bad) {
      const state = stateFile(dir, url, token);
      const target = { runnerStatePath: state, agentId: 'a', conversationKey: 'k', workspacePath: dir };
      assert.equal((await run(['send', JSON.stringify(target), 'x'])).out, 'unavailable', url + JSON.stringify(token));
    }
    writeFileSync(path.join(dir, 'broken.json'), '{');
    const broken = { runnerStatePath: path.join(dir, 'broken.json'), agentId: 'a', conversationKey: 'k', workspacePath: dir };
    assert.equal((await run(['send', JSON.stringify(broken), 'x'])).out, 'unavailable');
    assert.equal(seen.headers.length, 0);
  } finally {
    wss.close();
  }
});

test('wss verifies the runner certificate', { skip }, async () => {
  const dir = tempDir();
  const key = path.join(dir, 'key.pem');
  const cert = path.join(dir, 'cert.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', key, '-out', cert,
    '-days', '1', '-subj', '/CN=localhost', '-addext', 'subjectAltName=DNS:localhost,IP:127.0.0.1'], { stdio: 'ignore' });
  const { readFileSync } = await import('node:fs');
  const server = createServer({ key: readFileSync(key), cert: readFileSync(cert) });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { wss, seen } = await runner(goodRunner(dir), { server, host: undefined, port: undefined });
  try {
    const state = stateFile(dir, `wss://localhost:${server.address().port}`);
    const target = { runnerStatePath: state, agentId: 'a', conversationKey: 'k', workspacePath: dir };
    // A self-signed certificate is not trusted: no request reaches the runner.
    assert.equal((await run(['send', JSON.stringify(target), 'x'])).out, 'unavailable');
    assert.equal(seen.requests.length, 0);
    // Trusted through the standard OpenSSL variable, the same runner is reached.
    const ok = await run(['send', JSON.stringify(target), 'x'], { SSL_CERT_FILE: cert });
    assert.equal(ok.out, 'ok');
  } finally {
    wss.close();
    server.close();
  }
});

test('resolve finds the one client chat of a workspace', { skip }, async () => {
  const dir = tempDir();
  const workspace = path.join(dir, 'ws');
  mkdirSync(workspace);
  symlinkSync(workspace, path.join(dir, 'link'));
  const one = { conversations: [{ agentId: 'a', conversationKey: 'k', origin: 'client', workspacePath: workspace }], page: { hasMore: false } };
  const cases = [
    [one, JSON.stringify({ runnerStatePath: null, agentId: 'a', conversationKey: 'k', workspacePath: workspace })],
    [{ ...one, page: { hasMore: true } }, 'ambiguousWorkspace'],
    [{ conversations: [...one.conversations, ...one.conversations], page: { hasMore: false } }, 'ambiguousWorkspace'],
    [{ conversations: [{ ...one.conversations[0], origin: 'automation' }], page: { hasMore: false } }, 'ambiguousWorkspace'],
    [{ conversations: [{ ...one.conversations[0], workspacePath: dir }], page: { hasMore: false } }, 'ambiguousWorkspace'],
  ];
  for (const [list, expected] of cases) {
    const { wss, seen } = await runner(goodRunner(workspace, { list }));
    try {
      const state = stateFile(dir, `ws://127.0.0.1:${wss.address().port}`);
      const r = await run(['resolve', state, path.join(dir, 'link')]);
      if (expected.startsWith('{')) {
        assert.deepEqual(JSON.parse(r.out), { ...JSON.parse(expected), runnerStatePath: state });
      } else {
        assert.equal(r.out, expected);
      }
      assert.deepEqual(seen.requests[0].params, { workspacePath: workspace, limit: 2, includeTemporary: false });
    } finally {
      wss.close();
    }
  }
  assert.equal((await run(['resolve', path.join(dir, 'none.json'), 'relative'])).out, 'unavailable');
});

test('the runner state path comes from the environment', { skip }, async () => {
  const dir = tempDir();
  const beta = path.join(dir, 'vexa-desktop-beta', 'varnik-share', 'varnik', 'vexa-desktop', 'varnik-share', 'varnik', 'plugins', 'rr');
  mkdirSync(beta, { recursive: true });
  const plain = path.join(dir, 'p', 'vexa-desktop', 'varnik-share', 'varnik', 'plugins', 'rr');
  mkdirSync(plain, { recursive: true });
  const cases = [
    [{ VEXA_SHARE_DIR: '/share' }, '/share/varnik/agents/main/runner.state.json'],
    [{ VEXA_SHARE_DIR: 'relative', VEXA_VARNIK_RUNNER_STATE: '/state.json' }, '(none)'],
    [{ VEXA_VARNIK_RUNNER_STATE: '/state.json' }, '/state.json'],
    [{ VEXA_VARNIK_RUNNER_STATE: 'state.json', RR_PLUGIN_ROOT: plain }, '(none)'],
    [{ RR_PLUGIN_ROOT: plain }, path.join(dir, 'p', 'vexa-desktop', 'varnik-share', 'varnik', 'agents/main/runner.state.json')],
    [{ RR_PLUGIN_ROOT: beta }, path.join(dir, 'vexa-desktop-beta', 'varnik-share', 'varnik', 'agents/main/runner.state.json')],
    [{ RR_PLUGIN_ROOT: dir }, '(none)'],
    [{}, '(none)'],
  ];
  for (const [env, expected] of cases) {
    assert.equal((await run(['runner-path'], env)).out, expected, JSON.stringify(env));
  }
});
