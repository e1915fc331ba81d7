// Folder icons of the built vexa-darwin.node on a private desktop session: set in one
// process, they are kept in the file metadata file managers read (`gio info` shows them)
// and another process reads them back. Images are made and read with ImageMagick.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import os from 'node:os';
import path from 'node:path';
import { have } from '../../common/testing/xvfb.mjs';
import { startSessionBus } from '../../common/testing/session_bus.mjs';
import { builtAddon } from '../../common/testing/addon.mjs';

const darwin = builtAddon('vexa-darwin');
const addonPath = darwin.addonPath;
const skip = darwin.skip ? darwin.skip
  : !have('convert') ? 'ImageMagick is not installed'
  : !have('gio') || !existsSync('/usr/share/dbus-1/services/org.gtk.vfs.Metadata.service') ? 'gio or the gvfs metadata service is not installed'
  : false;

const root = mkdtempSync(path.join(os.tmpdir(), 'vexa-folder-icon-'));
const env = { ...process.env, XDG_DATA_HOME: path.join(root, 'data'), XDG_RUNTIME_DIR: root };
delete env.VEXA_DARWIN_MODEL;
delete env.DBUS_SESSION_BUS_ADDRESS;
const bus = skip ? null : await startSessionBus(env);
const skipAll = skip || bus.skip || false;
if (bus?.address) env.DBUS_SESSION_BUS_ADDRESS = bus.address;
after(async () => {
  await bus?.stop?.();
  rmSync(root, { recursive: true, force: true, maxRetries: 5 });
});

// Runs `body` (with `addon` and `args` in scope) in a new Node process; its JSON answer.
function inProcess(body, args, childEnv = env) {
  const script = `const addon = require(${JSON.stringify(addonPath)}); const args = JSON.parse(process.argv[1]);
const fs = require('fs'); process.stdout.write(JSON.stringify((() => { ${body} })()));`;
  return JSON.parse(execFileSync(process.execPath, ['-e', script, JSON.stringify(args)], { env: childEnv }).toString());
}

function pngInfo(buf) {
  assert.equal(buf.subarray(1, 4).toString(), 'PNG');
  return { width: buf.readUInt32BE(16), height: buf.readUInt32BE(20), colourType: buf[25] };
}

// [red, alpha] of each point, read by ImageMagick in one run.
function pixels(png, points) {
  const format = points.map(([x, y]) => `%[fx:int(255*p{${x},${y}}.r)],%[fx:int(255*p{${x},${y}}.a)]`).join(' ');
  const out = execFileSync('convert', ['png:-', '-format', format, 'info:'], { input: png });
  return out.toString().trim().split(' ').map((p) => p.split(',').map(Number));
}

function customIconSeenByGio(item) {
  const out = execFileSync('gio', ['info', '-a', 'metadata::custom-icon', item], { env }).toString();
  return /metadata::custom-icon: (.*)/.exec(out)?.[1] ?? null;
}

test('a folder icon is fitted into a 1024 square, kept where file managers read it, and read back by another process', { skip: skipAll }, () => {
  const folder = path.join(root, 'folder');
  mkdirSync(folder);
  const wide = path.join(root, 'wide.png');
  const square = path.join(root, 'square.jpg');
  execFileSync('convert', ['-size', '2048x1024', 'xc:#ff0000', wide]);
  execFileSync('convert', ['-size', '300x300', 'xc:#ff0000', square]);

  const set = inProcess(`const img = fs.readFileSync(args.wide);
    return [addon.folderIcon.setIconForFile(args.folder, Buffer.alloc(0)),
      addon.folderIcon.setIconForFile(args.folder, Buffer.from('not an image at all')),
      addon.folderIcon.setIconForFile(args.missing, img),
      addon.folderIcon.setIconForFile(args.folder, img)];`, { folder, wide, missing: path.join(root, 'missing') });
  assert.deepEqual(set, [false, false, false, true]);

  const uri = customIconSeenByGio(folder);
  assert.ok(uri?.startsWith('file://'), `gio sees ${uri}`);
  const stored = fileURLToPath(uri);
  assert.ok(stored.startsWith(path.join(root, 'data', 'vexa', 'folder-icons') + path.sep), stored);
  assert.deepEqual(pngInfo(readFileSync(stored)), { width: 1024, height: 1024, colourType: 6 });

  const url = inProcess('return addon.appIcon.dataUrl(args.folder);', { folder });
  assert.match(url, /^data:image\/png;base64,[A-Za-z0-9+/]+=*$/);
  const png = Buffer.from(url.slice('data:image/png;base64,'.length), 'base64');
  assert.deepEqual(pngInfo(png), { width: 64, height: 64, colourType: 6 });
  // 1024 x 512 at (0, 256) of 1024: rows 16 to 47 of 64.
  assert.deepEqual(pixels(png, [[32, 8], [32, 15], [32, 17], [32, 32], [1, 46], [32, 49], [32, 56]]),
    [[0, 0], [0, 0], [255, 255], [255, 255], [255, 255], [0, 0], [0, 0]]);

  assert.equal(inProcess('return addon.folderIcon.setIconForFile(args.folder, fs.readFileSync(args.square));', { folder, square }), true);
  assert.notEqual(customIconSeenByGio(folder), uri);
  const full = Buffer.from(inProcess('return addon.appIcon.dataUrl(args.folder);', { folder }).split(',')[1], 'base64');
  const [corner, bottom] = pixels(full, [[2, 2], [32, 60]]);
  assert.equal(corner[1], 255);
  assert.ok(bottom[0] > 240);
});

test('without a session that can store the icon, setIconForFile answers false', { skip: skipAll }, () => {
  const folder = path.join(root, 'no-session');
  mkdirSync(folder);
  const wide = path.join(root, 'wide.png');
  if (!existsSync(wide)) execFileSync('convert', ['-size', '20x10', 'xc:#ff0000', wide]);
  const noBus = { ...env };
  delete noBus.DBUS_SESSION_BUS_ADDRESS;
  noBus.XDG_RUNTIME_DIR = path.join(root, 'no-runtime');
  assert.equal(inProcess('return addon.folderIcon.setIconForFile(args.folder, fs.readFileSync(args.wide));', { folder, wide }, noBus), false);
  assert.equal(customIconSeenByGio(folder), null);
});
