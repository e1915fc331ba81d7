// Test support for live recordings: the recording add-on in a child process (host_child.mjs)
// on an X display, the lines children print, and the files a recording wrote.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const childScript = path.join(path.dirname(fileURLToPath(import.meta.url)), 'host_child.mjs');

// Calls onLine with each line a stream writes, without its line feed; the function it
// returns gives what follows the last line feed so far.
export function eachLine(stream, onLine) {
  let buffer = '';
  stream.on('data', (d) => {
    buffer += d;
    let nl;
    while ((nl = buffer.indexOf('\n')) >= 0) {
      const line = buffer.slice(0, nl);
      buffer = buffer.slice(nl + 1);
      onLine(line);
    }
  });
  return () => buffer;
}

// The lines a child prints, one at a time, trimmed; `what` names the child in failures.
export function lineReader(child, what) {
  const ready = [];
  let waiter = null;
  let exited = false;
  const partial = eachLine(child.stdout, (line) => { ready.push(line.trim()); waiter?.(); });
  child.on('exit', () => { exited = true; waiter?.(); });
  return async (ms = 20_000) => {
    const end = Date.now() + ms;
    for (;;) {
      if (ready.length) return ready.shift();
      if (exited) throw new Error(`${what} exited: ${partial()}`);
      if (Date.now() > end) throw new Error(`${what} said nothing: ${partial()}`);
      await new Promise((resolve) => { waiter = resolve; setTimeout(resolve, 100); });
      waiter = null;
    }
  };
}

// Records in a child process on `display` into `root` until the file `go` appears (waiting
// at most waitMs), runs extraScript, then stops; killed after killAfterMs. Its reply lines
// come back as they are written, so the test can act while the recording runs.
export function startRecorder({ display, addonPath, root, go, env = {}, extraScript = '', waitMs, killAfterMs }) {
  // The browser bridge stays off: no bridge server runs for these tests.
  const all = { ...process.env, DISPLAY: display, VEXA_RR_ADDON: addonPath, VEXA_RR_BROWSER_CAPTURE: '0', ...env };
  // A sanitizer build's add-on needs its runtime loaded first, in the recorder alone.
  if (process.env.VEXA_RR_RECORDER_PRELOAD) all.LD_PRELOAD = process.env.VEXA_RR_RECORDER_PRELOAD;
  for (const [name, value] of Object.entries(all)) if (value === undefined) delete all[name];
  for (const name of Object.keys(all)) if (name.startsWith('VEXA_RR_HEADLESS_')) delete all[name];
  all.VEXA_RR_SCRIPT = `
    const { existsSync } = await import('node:fs');
    call({command:'configure', recordingsPath:${JSON.stringify(root)}});
    out(call({command:'start'}));
    await waitFor(() => existsSync(${JSON.stringify(go)}), ${waitMs});
    ${extraScript}
    out(call({command:'stop'}));`;
  const child = spawn(process.execPath, [childScript], { env: all, stdio: ['ignore', 'pipe', 'pipe'] });
  const lines = [];
  const waiters = [];
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  eachLine(child.stdout, (line) => {
    lines.push(JSON.parse(line));
    waiters.splice(0).forEach((w) => w());
  });
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  const timer = setTimeout(() => child.kill('SIGKILL'), killAfterMs);
  exited.then(() => clearTimeout(timer));
  return {
    lines,
    // Line n (from 0) of the replies, once written.
    async line(n) {
      while (lines.length <= n) {
        if (child.exitCode !== null) throw new Error(`recorder exited early: ${stderr}`);
        await new Promise((resolve) => { waiters.push(resolve); setTimeout(resolve, 200); });
      }
      return lines[n];
    },
    // Every reply line, once the recorder exited with status 0.
    async done() {
      const code = await exited;
      assert.equal(code, 0, stderr);
      return lines;
    },
    async kill() {
      child.kill('SIGKILL');
      await exited;
    },
  };
}

// A recording (as startRecorder) that runs until stop(): started() waits for the reply that
// it started, stop() makes `go` and answers the reply that it stopped by the tool.
export function stoppableRecorder(options) {
  const rec = startRecorder(options);
  return {
    async started() {
      const first = await rec.line(0);
      assert.equal(first.recording, true, `recording did not start: ${JSON.stringify(first)}`);
    },
    kill: rec.kill,
    async stop() {
      writeFileSync(options.go, '');
      const lines = await rec.done();
      assert.equal(lines[1]?.endReason, 'tool_stopped', JSON.stringify(lines));
      return lines[1];
    },
  };
}

// What a browser recording with a capture filter must hold: with `key` set (the page's
// domain filtered) no keys or clicks and no word of the domain; without, the page's typing
// and clicks, each naming the page's address at `port`.
export function assertFiltered(stopped, key, port) {
  const all = events(stopped.eventsPath);
  const content = all.filter((e) => e.kind.startsWith('keyboard.') || e.kind.startsWith('mouse.'));
  if (key) {
    assert.deepEqual(content, [], `${key}: ${JSON.stringify(all)}`);
    assert.ok(!JSON.stringify(all).includes('127.0.0.1'), `${key}: ${JSON.stringify(all)}`);
    assert.ok(stopped.suppressedEventCount > 0, JSON.stringify(stopped));
  } else {
    const typed = content.filter((e) => e.kind === 'keyboard.text_input');
    assert.ok(typed.length > 0, JSON.stringify(all));
    assert.ok(typed.every((e) => e.window?.url?.startsWith(`http://localhost:${port}/`)), JSON.stringify(typed));
    assert.ok(content.some((e) => e.kind === 'mouse.click' && e.window?.url?.startsWith('http://localhost')), JSON.stringify(content));
  }
}

// The events of an events.jsonl.
export function events(file) {
  return readFileSync(file, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l));
}

// Every file under a folder, with its contents.
export function filesUnder(root) {
  const out = [];
  for (const entry of readdirSync(root, { recursive: true, withFileTypes: true })) {
    if (!entry.isFile()) continue;
    const file = path.join(entry.parentPath ?? entry.path, entry.name);
    out.push({ file, text: readFileSync(file, 'latin1') });
  }
  return out;
}
