// The selection of a real file manager (Thunar) under our own Xvfb, with a private session
// bus and the accessibility bus it starts: the add-on, in a child Node process, finds the
// Copy item over the accessibility bus, presses it, reads the X clipboard's URI list and
// serves the clipboard's earlier contents again, which a GTK client then reads.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync, execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createHash, randomBytes } from 'node:crypto';
import { createRequire } from 'node:module';
import { deflateSync } from 'node:zlib';
import { startXvfb, have } from '../../common/testing/xvfb.mjs';
import { startSessionBus } from '../../common/testing/session_bus.mjs';
import { builtAddon } from '../../common/testing/addon.mjs';

const require = createRequire(import.meta.url);
const fms = builtAddon('vexa-file-manager-selection');
const { binaryDir, addonPath } = fms;
// The system's interpreter has the GTK bindings; one earlier on PATH may not.
const python = existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';
let skip = fms.skip;
for (const tool of ['thunar', 'xdotool', 'dbus-daemon']) if (!skip && !have(tool)) skip = `${tool} is not installed`;
if (!skip && spawnSync(python, ['-c', 'import gi; gi.require_version("Gtk", "3.0")']).status !== 0)
  skip = 'python3-gi with GTK 3 is not installed';

const dir = mkdtempSync(path.join(tmpdir(), 'vexa-fms-live-'));
const children = [];
let bus = null;
let xvfb = null;
// The programs first, then the services they started, and only then their folders.
after(async () => {
  await Promise.all(children.map((c) => new Promise((resolve) => {
    if (c.exitCode !== null || c.signalCode !== null) resolve();
    else { c.on('exit', resolve); c.kill(); }
  })));
  await bus?.stop?.();
  xvfb?.stop();
  rmSync(dir, { recursive: true, force: true, maxRetries: 5 });
});

// A GTK client of the clipboard: `own TEXT N` holds TEXT followed by N bytes of numbered
// lines on it until killed, `own-file PATH` the text of a file; `read` prints the length and SHA-256 of the clipboard's text
// (null without text) and its targets as JSON.
const clipboardScript = `
import gi, hashlib, json, sys
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk, Gdk
c = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
if sys.argv[1] == "own":
    n = int(sys.argv[3])
    c.set_text(sys.argv[2] + "".join("%09d\\n" % i for i in range(n // 10 + 1))[:n], -1)
    print("owned", flush=True)
    Gtk.main()
elif sys.argv[1] == "own-file":
    c.set_text(open(sys.argv[2], encoding="utf-8").read(), -1)
    print("owned", flush=True)
    Gtk.main()
else:
    ok, targets = c.wait_for_targets()
    text = c.wait_for_text()
    data = text.encode() if text is not None else None
    # Asked for by name as well: a reader that knows only this one must get all of it.
    utf8 = c.wait_for_contents(Gdk.Atom.intern("UTF8_STRING", False)) if ok and text is not None else None
    utf8 = utf8.get_data() if utf8 is not None and utf8.get_length() >= 0 else None
    print(json.dumps({"length": len(data) if data is not None else None,
                      "sha256": hashlib.sha256(data).hexdigest() if data is not None else None,
                      "utf8": hashlib.sha256(utf8).hexdigest() if utf8 is not None else None,
                      "targets": [str(t) for t in targets] if ok else []}))
`;

// The N bytes of numbered lines that follow TEXT in what `own TEXT N` puts on the clipboard.
function ownedTextBytes(n) {
  const lines = [];
  for (let i = 0; i <= Math.floor(n / 10); ++i) lines.push(`${String(i).padStart(9, '0')}\n`);
  return lines.join('').slice(0, n);
}

// What `own TEXT N` puts on the clipboard, as the reader reports it.
function ownedText(text, n) {
  const data = Buffer.from(text + ownedTextBytes(n));
  return { length: data.length, sha256: createHash('sha256').update(data).digest('hex') };
}

async function firstLine(child, what, ms = 10_000) {
  let out = '';
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${what} said nothing`)), ms);
    child.stdout.on('data', (d) => {
      out += d;
      if (out.includes('\n')) { clearTimeout(timer); resolve(out.split('\n')[0]); }
    });
    child.on('exit', () => { clearTimeout(timer); reject(new Error(`${what} exited: ${out}`)); });
  });
}

let env = null;
let folder = null;
if (!skip) {
  const x = await startXvfb({ width: 1024, height: 768 });
  if (x.skip) skip = x.skip;
  else {
    xvfb = x;
    const home = path.join(dir, 'home');
    const runtime = path.join(dir, 'run');
    mkdirSync(home);
    mkdirSync(runtime, { mode: 0o700 });
    env = { ...process.env, DISPLAY: x.display, HOME: home, XDG_RUNTIME_DIR: runtime, GSETTINGS_BACKEND: 'memory' };
    for (const name of ['VEXA_FILE_MANAGER_MODEL', 'NO_AT_BRIDGE', 'AT_SPI_BUS_ADDRESS', 'XDG_CONFIG_HOME', 'XDG_DATA_HOME']) delete env[name];
    // The share extension's entry, where the file manager looks for "Send To" targets.
    const shareEntry = path.join(binaryDir, 'share', 'Thunar', 'sendto', 'com.tarnwell.vexachat.share.desktop');
    if (existsSync(shareEntry)) {
      env.XDG_DATA_HOME = path.join(home, 'data');
      mkdirSync(path.join(env.XDG_DATA_HOME, 'Thunar', 'sendto'), { recursive: true });
      copyFileSync(shareEntry, path.join(env.XDG_DATA_HOME, 'Thunar', 'sendto', path.basename(shareEntry)));
    }
    bus = await startSessionBus(env);
    if (bus.skip) throw new Error(bus.skip);
    env.DBUS_SESSION_BUS_ADDRESS = bus.address;

    folder = path.join(dir, 'files');
    mkdirSync(path.join(folder, 'a folder'), { recursive: true });
    writeFileSync(path.join(folder, 'a.txt'), 'a');
    writeFileSync(path.join(folder, 'b c.txt'), 'b');
    const thunar = spawn('thunar', [folder], { env, stdio: 'ignore' });
    children.push(thunar);
    let window = '';
    for (let i = 0; i < 100 && !window; ++i) {
      window = spawnSync('xdotool', ['search', '--onlyvisible', '--class', 'Thunar'], { env }).stdout.toString().split('\n')[0];
      if (!window) await new Promise((r) => setTimeout(r, 100));
    }
    if (!window) skip = 'Thunar showed no window';
    else execFileSync('xdotool', ['windowfocus', '--sync', window], { env });
  }
}

// Captures once in a child Node process and reads the clipboard while that process still
// serves what it put back.
function capture(maxItems, timeout = 30_000) {
  const script = `
    const a = require(${JSON.stringify(addonPath)});
    const { execFileSync } = require('node:child_process');
    const start = Date.now();
    const attempt = () => {
      const fg = a.foregroundFileManager();
      if (!fg) return Date.now() - start < 10000 ? setTimeout(attempt, 100) : console.log(JSON.stringify({ fg: null }));
      let presses = 0;
      a.captureSelection(fg, ${maxItems}, () => { presses += 1; }).then((result) => {
        const clipboard = JSON.parse(execFileSync(${JSON.stringify(python)}, ['-c', ${JSON.stringify(clipboardScript)}, 'read']).toString());
        const out = { fg: { readDeadlineMs: fg.readDeadlineMs, needsKeylessPresent: fg.needsKeylessPresent }, result, presses, clipboard };
        process.stdout.write(JSON.stringify(out) + '\\n', () => process.exit(0));
      });
    };
    attempt();`;
  return JSON.parse(execFileSync(process.execPath, ['-e', script], { env, timeout, stdio: ['ignore', 'pipe', 'inherit'], maxBuffer: 1 << 24 }).toString());
}

function ownClipboard(text, padding) {
  const owner = spawn(python, ['-c', clipboardScript, 'own', text, String(padding)], { env, stdio: ['ignore', 'pipe', 'ignore'] });
  children.push(owner);
  // Making tens of megabytes of text takes the owner a while.
  return firstLine(owner, 'the clipboard owner', 60_000);
}

test('a real file manager: nothing selected, then all, then none read; the clipboard is put back', { skip }, async () => {
  // Larger than one of the owner's pieces: it is read in pieces.
  const before = ownedText('before', 400_000);
  await ownClipboard('before', 400_000);
  const folderPart = `win=1 doctype=string folder=${folder}`;

  // Nothing selected: the Copy item is disabled, nothing is pressed or touched.
  let r = capture(10);
  assert.deepEqual(r.fg, { readDeadlineMs: 3000, needsKeylessPresent: true });
  assert.deepEqual(r.result, { paths: [], folder, diag: `skip ${folderPart}` });
  assert.equal(r.presses, 1);
  assert.deepEqual({ length: r.clipboard.length, sha256: r.clipboard.sha256 }, before, 'the clipboard changed');
  assert.ok(!r.clipboard.targets.includes('org.nspasteboard.TransientType'), r.clipboard.targets.join(' '));

  // Everything selected: the paths in the file manager's order, and the earlier text back,
  // marked transient.
  execFileSync('xdotool', ['key', 'ctrl+a'], { env });
  await new Promise((resolve) => setTimeout(resolve, 300));
  r = capture(10);
  assert.equal(r.result.diag, `pressed ${folderPart}`);
  assert.equal(r.result.folder, folder);
  assert.deepEqual([...r.result.paths].sort(), ['a folder', 'a.txt', 'b c.txt'].map((n) => path.join(folder, n)));
  assert.equal(r.presses, 1);
  assert.deepEqual({ length: r.clipboard.length, sha256: r.clipboard.sha256 }, before, `the clipboard holds ${r.clipboard.length} bytes`);
  assert.ok(r.clipboard.targets.includes('org.nspasteboard.TransientType'), r.clipboard.targets.join(' '));
  assert.ok(r.clipboard.targets.includes('UTF8_STRING'), r.clipboard.targets.join(' '));

  // No item read; the clipboard was empty (its last owner has gone) and stays empty.
  r = capture(0);
  assert.deepEqual(r.result, { paths: [], folder, diag: `pressed ${folderPart}` });
  assert.equal(r.clipboard.length, null);
  assert.deepEqual(r.clipboard.targets, []);
});

test('a clipboard larger than one X request comes back byte for byte', { skip }, async () => {
  // The server takes at most 16 MB in one request: these go out in pieces both ways.
  execFileSync('xdotool', ['key', 'ctrl+a'], { env });
  // Larger clipboards take some owners seconds (see the capture bench), beyond what a
  // capture waits for on a loaded machine.
  for (const size of [20_000_000]) {
    const before = ownedText('big', size);
    await ownClipboard('big', size);
    const r = capture(10, 180_000);
    assert.deepEqual([...r.result.paths].sort(), ['a folder', 'a.txt', 'b c.txt'].map((n) => path.join(folder, n)));
    assert.deepEqual({ length: r.clipboard.length, sha256: r.clipboard.sha256 }, before, `${size}: the clipboard holds ${r.clipboard.length} bytes`);
    assert.equal(r.clipboard.utf8, before.sha256, `${size}: UTF8_STRING`);
    assert.ok(r.clipboard.targets.includes('org.nspasteboard.TransientType'), r.clipboard.targets.join(' '));
  }
});

// Every data type of the clipboard with the length and SHA-256 of its bytes, as a real
// reader (xclip) gets them; null without an owner. Given as source: the capturing child
// reads with it too, while it serves what it put back.
function clipboardTypes(env) {
  const { spawnSync } = require('node:child_process');
  const { createHash } = require('node:crypto');
  const read = (type) => spawnSync('xclip', ['-o', '-selection', 'clipboard', '-t', type], { env, maxBuffer: 1 << 28, timeout: 120_000 });
  const targets = read('TARGETS');
  if (targets.status !== 0) return null;
  const meta = ['TARGETS', 'MULTIPLE', 'TIMESTAMP', 'SAVE_TARGETS', 'DELETE', 'INCR', 'org.nspasteboard.TransientType'];
  const out = {};
  for (const type of targets.stdout.toString().split('\n').filter((t) => t && !meta.includes(t))) {
    const r = read(type);
    out[type] = r.status === 0 ? `${r.stdout.length} ${createHash('sha256').update(r.stdout).digest('hex')}` : `failed ${r.status} ${r.signal}`;
  }
  return out;
}

// Captures once and reads every type of the clipboard that the capture put back.
function captureAndRead(timeout) {
  const script = `
    const a = require(${JSON.stringify(addonPath)});
    const clipboardTypes = ${clipboardTypes.toString()};
    const fg = a.foregroundFileManager();
    const start = Date.now();
    a.captureSelection(fg, 10, () => {}).then((result) => {
      const ms = Date.now() - start;
      const out = { result, ms, types: clipboardTypes(process.env) };
      process.stdout.write(JSON.stringify(out) + '\\n', () => process.exit(0));
    });`;
  return JSON.parse(execFileSync(process.execPath, ['-e', script], { env, timeout, stdio: ['ignore', 'pipe', 'inherit'] }).toString());
}

// A PNG of random pixels, stored without compression: `bytes` long, give or take a row.
function randomPng(bytes) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length);
    head.write(type, 4, 'latin1');
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc(Buffer.concat([head.subarray(4), data])));
    return Buffer.concat([head, data, tail]);
  };
  const width = 2048;
  const height = Math.ceil(bytes / (width * 3 + 1));
  const raw = randomBytes(height * (width * 3 + 1));
  for (let y = 0; y < height; ++y) raw[y * (width * 3 + 1)] = 0;  // no filter
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(raw, { level: 0 })), chunk('IEND', Buffer.alloc(0))]);
}

// `own N [PNG]` holds N bytes of numbered lines, and the PNG file's bytes as image/png,
// with Qt 5, until killed; says "owned" once it holds them.
const qtOwnerScript = `
import sys
from PyQt5.QtWidgets import QApplication
from PyQt5.QtCore import QMimeData
app = QApplication(sys.argv[:1])
n = int(sys.argv[2])
m = QMimeData()
m.setText("".join("%09d\\n" % i for i in range(n // 10 + 1))[:n])
if len(sys.argv) > 3: m.setData("image/png", open(sys.argv[3], "rb").read())
app.clipboard().setMimeData(m)
print("owned", flush=True)
app.exec_()
`;

const owners = {
  // GTK offers each text in six forms, three of them legacy encodings slow to make.
  gtk: (file, n) => spawn(python, ['-c', clipboardScript, 'own', '', String(n)], { env: ownerEnv, stdio: ['ignore', 'pipe', 'ignore'] }),
  // Its "text/plain" of a text mostly past ASCII takes it seconds; the capture makes it.
  'gtk-cjk': (file) => spawn(python, ['-c', clipboardScript, 'own-file', file], { env: ownerEnv, stdio: ['ignore', 'pipe', 'ignore'] }),
  // Qt keeps one incremental transfer per requestor window.
  qt: (file, n, png) => spawn(python, ['-c', qtOwnerScript, 'own', String(n), ...(png ? [png] : [])], { env: ownerEnv, stdio: ['ignore', 'pipe', 'ignore'] }),
  xclip: (file, n, png) => spawn('xclip', ['-quiet', '-selection', 'clipboard', ...(png ? ['-t', 'image/png', '-i', png] : ['-i', file])], { env: ownerEnv, stdio: ['ignore', 'ignore', 'ignore'] }),
  // xsel quits when it loses the clipboard, and on any MULTIPLE request.
  xsel: (file) => spawn('sh', ['-c', 'exec xsel --nodetach --clipboard --input < "$0"', file], { env: ownerEnv, stdio: ['ignore', 'ignore', 'ignore'] }),
};
const ownerEnv = env && { ...env, NO_AT_BRIDGE: '1', QT_ACCESSIBILITY: '0' };
let ownerSkip = skip;
for (const tool of ['xclip', 'xsel']) if (!ownerSkip && !have(tool)) ownerSkip = `${tool} is not installed`;
if (!ownerSkip && spawnSync(python, ['-c', 'import PyQt5.QtWidgets']).status !== 0) ownerSkip = 'python3-pyqt5 is not installed';

test('a capture puts back every type of every owner\'s clipboard, small and large', { skip: ownerSkip, timeout: 1_200_000 }, async () => {
  const cases = [
    ['gtk', 1000], ['gtk', 20_000_000], ['gtk-cjk', 300_000],
    ['qt', 1000], ['qt', 20_000_000], ['qt', 2_000_000, 30_000_000],
    ['xclip', 1000], ['xclip', 64_000_000], ['xclip', 0, 30_000_000],
    // xsel sends 4,000 bytes a piece, each a round trip: 64 MB take it seconds (see the
    // capture bench).
    ['xsel', 1000], ['xsel', 2_000_000],
  ];
  const textFile = path.join(dir, 'owned.txt');
  const pngFile = path.join(dir, 'owned.png');
  writeFileSync(pngFile, randomPng(30_000_000));
  execFileSync('xdotool', ['key', 'ctrl+a'], { env });
  for (const [kind, n, png] of cases) {
    const what = `${kind} ${n}${png ? ' + PNG' : ''}`;
    writeFileSync(textFile, kind === 'gtk-cjk' ? peerText(n) : ownedTextBytes(n));
    const owner = owners[kind](textFile, n, png && pngFile);
    children.push(owner);
    if (owner.stdout) await firstLine(owner, what, 60_000);
    let before = null;
    for (const end = Date.now() + 20_000; !before && Date.now() < end;) {
      before = clipboardTypes(env);
      if (!before || Object.keys(before).length === 0) { before = null; await new Promise((r) => setTimeout(r, 100)); }
    }
    assert.ok(before, `${what}: the owner holds nothing`);
    const r = captureAndRead(300_000);
    assert.equal(r.result.paths.length, 3, `${what}: ${r.result.diag}`);
    // Made by the capture, and as GTK makes it.
    if (kind === 'gtk-cjk') assert.match(r.result.diag, / remade=text\/plain$/, what);
    assert.deepEqual(r.types, before, what);
    owner.kill();
  }
});

const slowOwner = path.join(binaryDir ?? '', 'bin', 'vexa-x11-slow-clipboard-owner');
const slowSkip = ownerSkip || (!existsSync(slowOwner) && 'the slow clipboard owner peer is not built');

// The text the slow owner peer holds in "text" mode: SIZE bytes at most of whole lines.
function peerText(size) {
  const lines = [];
  let bytes = 0;
  for (let n = 0; ; ++n) {
    const line = `第${String(n).padStart(9, '0')}行。\n`;
    bytes += Buffer.byteLength(line);
    if (bytes > size) return lines.join('');
    lines.push(line);
  }
}

// The legacy forms a capture makes of a text without controls, as clipboardTypes shows them.
function legacyForms(text) {
  const escape = (c) => {
    const p = c.codePointAt(0);
    return p <= 0xffff ? `\\u${p.toString(16).padStart(4, '0')}` : `\\U${p.toString(16).padStart(8, '0')}`;
  };
  const compound = Buffer.concat(text.split(/([^\x00-\xff]+)/u).map((run, i) =>
    i % 2 ? Buffer.concat([Buffer.from('\x1b%G'), Buffer.from(run), Buffer.from('\x1b%@')]) : Buffer.from(run, 'latin1')));
  const digest = (b) => `${b.length} ${createHash('sha256').update(b).digest('hex')}`;
  return {
    COMPOUND_TEXT: digest(compound),
    TEXT: digest(compound),
    STRING: digest(Buffer.from(text.replace(/[^\x00-\xff]/gu, escape), 'latin1')),
    'text/plain': digest(Buffer.from(text.replace(/[^\x00-\x7f]/gu, escape), 'latin1')),
  };
}

test('a slow or dying clipboard owner loses nothing to a capture, which ends in time', { skip: slowSkip }, async () => {
  execFileSync('xdotool', ['windowfocus', '--sync', visibleWindows('--class', 'Thunar')[0]], { env });
  execFileSync('xdotool', ['key', 'ctrl+a'], { env });
  await new Promise((resolve) => setTimeout(resolve, 300));
  const cases = [
    // TARGETS late, each type at once: read whole in time, pressed, all of it put back.
    { what: 'TARGETS after 1.5 s', args: [1500, 0, 3, 1000], pressed: true },
    // Each type 1.2 s late, one after another: not whole in time, so not pressed over.
    { what: 'each type 1.2 s late', args: [0, 1200, 3, 1000], pressed: false },
    // Gone in the middle of its pieces: nothing is left to keep, and the capture goes on.
    { what: 'dies mid-transfer', args: [0, 0, 3, 1_000_000, 20], pressed: true, dies: true },
    // A text's legacy forms 1.2 s late: made from the text instead, and pressed.
    { what: 'legacy text forms 1.2 s late', args: [0, 1200, 'text', 20_000], pressed: true, remade: peerText(20_000) },
  ];
  for (const c of cases) {
    const owner = spawn(slowOwner, c.args.map(String), { env: ownerEnv, stdio: ['pipe', 'pipe', 'inherit'] });
    children.push(owner);
    await firstLine(owner, c.what);
    // Read by another client first, the dying owner would die then.
    const before = c.dies ? null : clipboardTypes(env);
    if (!c.dies) assert.equal(Object.keys(before).length, c.remade ? 6 : 3, `${c.what}: ${JSON.stringify(before)}`);
    const r = captureAndRead(120_000);
    // Bounded: 3 s for the clipboard, and the file manager's menus (a 10 s wait before).
    assert.ok(r.ms < 8000, `${c.what}: the capture took ${r.ms} ms`);
    if (c.pressed) {
      const remade = c.remade ? ' remade=COMPOUND_TEXT,TEXT,STRING,text/plain' : '';
      assert.equal(r.result.diag, `pressed win=1 doctype=string folder=${folder}${remade}`, c.what);
      assert.equal(r.result.paths.length, 3, c.what);
    } else {
      assert.deepEqual(r.result, { paths: [], folder, diag: `skip win=1 doctype=string folder=${folder} pasteboard=timeout` }, c.what);
    }
    // Whole: put back, or never taken from the owner; the dead owner's clipboard stays empty.
    assert.deepEqual(r.types, c.remade ? { ...before, ...legacyForms(c.remade) } : before, c.what);
    owner.stdin.end();
  }
});

// A window that prints each key and button press it receives as a JSON line, after "shown".
const targetScript = `
import gi, json
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk, Gdk
w = Gtk.Window(title="typing target")
w.set_default_size(200, 120)
w.move(700, 100)
w.add_events(Gdk.EventMask.BUTTON_PRESS_MASK)
# Handled here: the window would hand a press on to itself a second time.
w.connect("key-press-event", lambda _, e: print(json.dumps({"key": Gdk.keyval_name(e.keyval)}), flush=True) or True)
w.connect("button-press-event", lambda _, e: print(json.dumps({"button": e.button}), flush=True) or True)
w.show_all()
print("shown", flush=True)
Gtk.main()
`;

function visibleWindows(...args) {
  return spawnSync('xdotool', ['search', '--onlyvisible', ...args], { env }).stdout.toString().split('\n').filter(Boolean);
}

test('after a capture, keys and a click go to the window that has them, not to the file manager', { skip }, async () => {
  const target = spawn(python, ['-c', targetScript], { env: { ...env, NO_AT_BRIDGE: '1' }, stdio: ['ignore', 'pipe', 'ignore'] });
  children.push(target);
  let lines = '';
  target.stdout.on('data', (d) => { lines += d; });
  const received = () => lines.split('\n').filter((l) => l.startsWith('{')).map((l) => JSON.parse(l));
  const until = async (done, ms) => {
    for (const end = Date.now() + ms; !done() && Date.now() < end;) await new Promise((r) => setTimeout(r, 50));
  };
  await until(() => lines.includes('shown\n'), 10_000);
  let targetWindow = [];
  await until(() => (targetWindow = visibleWindows('--name', '^typing target$')).length > 0, 10_000);
  assert.equal(targetWindow.length, 1, 'the typing target showed no window');

  const fileManagerWindows = visibleWindows('--class', 'Thunar');
  const fileManager = fileManagerWindows[0];
  execFileSync('xdotool', ['windowfocus', '--sync', fileManager], { env });
  execFileSync('xdotool', ['key', 'ctrl+a'], { env });
  await new Promise((resolve) => setTimeout(resolve, 300));
  const r = capture(10);
  assert.match(r.result.diag, /^pressed /);
  assert.equal(r.result.paths.length, 3);

  // No menu left on screen, the focus where it was.
  assert.deepEqual(visibleWindows('--class', 'Thunar'), fileManagerWindows);
  assert.equal(execFileSync('xdotool', ['getwindowfocus'], { env }).toString().trim(), fileManager);

  execFileSync('xdotool', ['windowfocus', '--sync', targetWindow[0]], { env });
  execFileSync('xdotool', ['key', 'x', 'y', 'z'], { env });
  execFileSync('xdotool', ['mousemove', '--window', targetWindow[0], '40', '40', 'click', '1'], { env });
  await until(() => received().length >= 4, 3000);
  assert.deepEqual(received(), [{ key: 'x' }, { key: 'y' }, { key: 'z' }, { button: 1 }]);
  target.kill();
  execFileSync('xdotool', ['windowfocus', '--sync', fileManager], { env });
});

const managerPeer = path.join(binaryDir ?? '', 'bin', 'vexa-x11-clipboard-manager');
const managerSkip = ownerSkip || (!existsSync(managerPeer) && 'the clipboard manager peer is not built');

test('what a capture put back outlives the process when the session has a clipboard manager', { skip: managerSkip }, async () => {
  const manager = spawn(managerPeer, [], { env, stdio: ['pipe', 'pipe', 'inherit'] });
  children.push(manager);
  let said = '';
  manager.stdout.on('data', (d) => { said += d; });
  const until = async (done, ms) => {
    for (const end = Date.now() + ms; !done() && Date.now() < end;) await new Promise((r) => setTimeout(r, 50));
  };
  await until(() => said.includes('managing\n'), 10_000);
  assert.match(said, /^managing\n/);

  const owner = spawn(python, ['-c', clipboardScript, 'own', 'kept', '300000'], { env: ownerEnv, stdio: ['ignore', 'pipe', 'ignore'] });
  children.push(owner);
  await firstLine(owner, 'the clipboard owner');
  const before = clipboardTypes(env);
  execFileSync('xdotool', ['windowfocus', '--sync', visibleWindows('--class', 'Thunar')[0]], { env });
  execFileSync('xdotool', ['key', 'ctrl+a'], { env });
  await new Promise((resolve) => setTimeout(resolve, 300));
  // The capturing process has ended when this returns; the earlier owner goes too.
  const r = capture(10);
  assert.equal(r.result.paths.length, 3, r.result.diag);
  await new Promise((resolve) => { owner.on('exit', resolve); owner.kill(); });

  assert.deepEqual(clipboardTypes(env), before);
  await until(() => said.includes('saved'), 5000);
  assert.equal(said.split('\n')[1], `saved ${Object.keys(before).join(' ')} org.nspasteboard.TransientType`);
  manager.stdin.end();
});

// The "Send To" submenu of the file manager's File menu, read over the accessibility bus.
const sendToScript = `
import gi, json, sys, time
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi
desktop = Atspi.get_desktop(0)
apps = [desktop.get_child_at_index(i) for i in range(desktop.get_child_count())]
app = [a for a in apps if a.get_process_id() == int(sys.argv[1])][0]
def find(e, role, depth=0):
    if e.get_role_name() == role: return e
    for j in range(e.get_child_count() if depth < 8 else 0):
        hit = find(e.get_child_at_index(j), role, depth + 1)
        if hit: return hit
bar = find(app.get_child_at_index(0), "menu bar")
bar.get_selection_iface().select_child(0)
time.sleep(0.2)
names = []
for j in range(bar.get_child_at_index(0).get_child_count()):
    item = bar.get_child_at_index(0).get_child_at_index(j)
    if item.get_role_name() == "menu" and item.get_name() == "Send To":
        names = [item.get_child_at_index(k).get_name() for k in range(item.get_child_count())]
bar.get_selection_iface().clear_selection()
print(json.dumps(names))
`;

test('the file manager offers the share extension under Send To for the selected files', { skip: skip || (!existsSync(path.join(binaryDir ?? '', 'share', 'Thunar', 'sendto', 'com.tarnwell.vexachat.share.desktop')) && 'the share extension\'s entry is not built') }, () => {
  const pid = spawnSync('xdotool', ['search', '--onlyvisible', '--class', 'Thunar', 'getwindowpid'], { env }).stdout.toString().trim().split('\n')[0];
  execFileSync('xdotool', ['key', 'ctrl+a'], { env });
  const names = JSON.parse(execFileSync(python, ['-c', sendToScript, pid], { env, timeout: 20_000 }).toString());
  assert.ok(names.includes('Vexa'), names.join(', '));
});
