// A stand-in for the desktop application's private recording socket: answers each
// `recording_v1` line with what the test's handler returns.
import net from 'node:net';
import { chmodSync } from 'node:fs';
import path from 'node:path';
import { scratchFolders } from '../../../addons/common/testing/scratch.mjs';

const tempDir = scratchFolders('rr-app-');

export async function startFakeApp(handler) {
  const dir = tempDir();
  const socketPath = path.join(dir, 'work.sock');
  const requests = [];
  const closeWatchers = [];
  const server = net.createServer((conn) => {
    conn.on('close', () => closeWatchers.splice(0).forEach((w) => w()));
    let buf = '';
    conn.on('data', (d) => {
      buf += d.toString();
      const nl = buf.indexOf('\n');
      if (nl < 0) return;
      const request = JSON.parse(buf.slice(0, nl));
      requests.push(request);
      const reply = handler(request.recording, request);
      if (reply === undefined) return; // stall
      const envelope = typeof reply === 'string' ? reply : JSON.stringify({ requestID: request.recording.requestID, recording: reply });
      conn.end(envelope + '\n');
    });
    conn.on('error', () => {});
  });
  await new Promise((r) => server.listen(socketPath, r));
  chmodSync(socketPath, 0o600);
  return {
    socketPath,
    requests,
    // Calls `f` once, when the next connection closes.
    onClose: (f) => closeWatchers.push(f),
    close: () => new Promise((r) => server.close(r)),
  };
}
