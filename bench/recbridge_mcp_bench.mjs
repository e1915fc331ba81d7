// Timed script (run by hand): recbridge-mcp start-up to the tools/list reply through the
// MCP SDK client and through a raw pipe (beside cat, the floor of starting any process
// on this machine), and a cancellation notice to the shutdown of the blocked start's
// socket, and one 20 MB line to its reply (standard input read in blocks). On a loaded
// machine compare the raw figure with the floor.
//   VEXA_BINARY_DIR=build/default node bench/recbridge_mcp_bench.mjs
import path from 'node:path';
import { spawn } from 'node:child_process';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { startFakeApp } from '../record/RRMCPServer/tests/fake_work_app.mjs';

const program = path.join(process.env.VEXA_BINARY_DIR ?? 'build/default', 'modules', 'record_RRMCPServer', 'recbridge-mcp');
const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const startup = [];
for (let i = 0; i < 20; i++) {
  const t0 = performance.now();
  const client = new Client({ name: 'bench', version: '1' });
  await client.connect(new StdioClientTransport({ command: program, args: [] }));
  await client.listTools();
  startup.push(performance.now() - t0);
  await client.close();
}
console.log(`start to tools/list: median ${median(startup).toFixed(1)} ms over ${startup.length} runs (goal < 20 ms)`);

// Spawn, two request lines, the second reply line.
async function rawStart(command) {
  const t0 = performance.now();
  const child = spawn(command, [], { stdio: ['pipe', 'pipe', 'ignore'] });
  child.stdin.write(JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'initialize',
    params: { protocolVersion: '2025-06-18', capabilities: {}, clientInfo: { name: 'bench', version: '1' } } }) + '\n');
  child.stdin.write(JSON.stringify({ jsonrpc: '2.0', id: 2, method: 'tools/list' }) + '\n');
  let out = '';
  await new Promise((resolve) => child.stdout.on('data', (d) => { out += d; if (out.split('\n').length > 2) resolve(); }));
  const ms = performance.now() - t0;
  child.stdin.end();
  await new Promise((r) => child.on('exit', r));
  return ms;
}
const raw = [];
const floor = [];
for (let i = 0; i < 20; i++) {
  raw.push(await rawStart(program));
  floor.push(await rawStart('cat'));
}
console.log(`raw pipe to tools/list: median ${median(raw).toFixed(1)} ms; cat echoing the same lines: ${median(floor).toFixed(1)} ms`);

let closedAt = 0;
const app = await startFakeApp((r) => (r.command === 'status' ? { ok: true, recording: false } : undefined));
const cancels = [];
for (let i = 0; i < 10; i++) {
  const before = app.requests.length;
  const child = spawn(program, [], { env: { PATH: process.env.PATH, VEXA_WORK_CONTEXT_IPC: app.socketPath } });
  child.stdin.write(JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'tools/call', params: { name: 'event_stream_start', arguments: {} } }) + '\n');
  while (app.requests.length < before + 2) await new Promise((r) => setImmediate(r));
  const t0 = performance.now();
  child.stdin.write(JSON.stringify({ jsonrpc: '2.0', method: 'notifications/cancelled', params: { requestId: 1 } }) + '\n');
  await new Promise((r) => app.onClose(() => { closedAt = performance.now(); r(); }));
  cancels.push(closedAt - t0);
  child.stdin.end();
  await new Promise((r) => child.on('exit', r));
}
console.log(`cancellation to socket shutdown: median ${median(cancels).toFixed(2)} ms over ${cancels.length} runs (goal < 100 ms)`);
await app.close();

// One long line: a ping whose params carry 20 MB of text, from the write to the reply.
async function longLine(bytes) {
  const child = spawn(program, [], { stdio: ['pipe', 'pipe', 'ignore'] });
  const line = JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'ping', params: { blob: 'x'.repeat(bytes) } }) + '\n';
  const t0 = performance.now();
  const replied = new Promise((resolve) => child.stdout.once('data', resolve));
  child.stdin.write(line);
  await replied;
  const ms = performance.now() - t0;
  child.stdin.end();
  await new Promise((r) => child.on('exit', r));
  return ms;
}
const long = [];
for (let i = 0; i < 5; i++) long.push(await longLine(20_000_000));
console.log(`20 MB line to its reply: median ${median(long).toFixed(0)} ms over ${long.length} runs (one byte per read call took 47 s)`);
