// Loads the built vexa-file-manager-selection.node over a scripted file manager (a model
// fixture named by VEXA_FILE_MANAGER_MODEL) and captures its selection, from the main
// thread and from worker threads at once.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { Worker, SHARE_ENV } from 'node:worker_threads';
import path from 'node:path';
import { scratchFolders } from '../../common/testing/scratch.mjs';
import { builtAddon, throwsWith } from '../../common/testing/addon.mjs';

const { addonPath, skip, load } = builtAddon('vexa-file-manager-selection');

const dir = scratchFolders('vexa-fms-')();
const item = (type, data) => [[type, data]];
function fixture(bundleIdentifier = 'com.apple.finder') {
  return {
    frontmost: { pid: 77, bundleIdentifier },
    apps: { 77: 'app' },
    elements: {
      app: { AXFocusedWindow: { elements: ['win'] }, AXMenuBar: { elements: ['bar'] } },
      win: { AXDocument: `file://${dir}/` },
      bar: { AXChildren: { elements: ['m0', 'm1', 'm2', 'm3'] } },
      m0: {}, m1: {}, m2: {},
      m3: { AXChildren: { elements: ['menu'] } },
      menu: { AXChildren: { elements: ['copy'] } },
      copy: {
        AXMenuItemCmdChar: 'C', AXMenuItemCmdModifiers: 0, AXEnabled: true,
        press: { items: [item('public.file-url', 'file:///tmp/a%20b.txt'), item('public.file-url', 'file:///tmp/c')], delayMs: 20 },
      },
    },
    pasteboard: { changeCount: 1, items: [item('public.utf8-plain-text', 'mine')] },
    existingPaths: [dir],
  };
}
const modelPath = path.join(dir, 'model.json');
writeFileSync(modelPath, JSON.stringify(fixture()));
process.env.VEXA_FILE_MANAGER_MODEL = modelPath;
const addon = load();

test('exports, the class and its getters', { skip }, () => {
  assert.deepEqual(Object.keys(addon).sort(), ['FileManagerForeground', 'captureSelection', 'foregroundFileManager']);
  assert.throws(() => new addon.FileManagerForeground(), { message: 'Class contains no `constructor`, can not new it!' });
  const fg = addon.foregroundFileManager();
  assert.ok(fg instanceof addon.FileManagerForeground);
  assert.equal(fg.readDeadlineMs, 3000);
  assert.equal(fg.needsKeylessPresent, true);
  const getter = Object.getOwnPropertyDescriptor(addon.FileManagerForeground.prototype, 'readDeadlineMs').get;
  throwsWith(() => getter.call({}), 'InvalidArg', 'Failed to recover `FileManagerForeground` type from napi value');
});

test('another application in front gives null', { skip }, () => {
  const other = path.join(dir, 'other.json');
  writeFileSync(other, JSON.stringify(fixture('com.example.editor')));
  const run = spawnSync(process.execPath, ['-e', `console.log(JSON.stringify(require(${JSON.stringify(addonPath)}).foregroundFileManager()))`],
    { env: { ...process.env, VEXA_FILE_MANAGER_MODEL: other }, encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  assert.equal(run.stdout.trim(), 'null');
});

test('arguments are checked before anything is queued', { skip }, () => {
  const fg = addon.foregroundFileManager();
  let called = 0;
  const done = () => { called++; };
  throwsWith(() => addon.captureSelection({}, 1, done), 'InvalidArg', 'Failed to recover `FileManagerForeground` type from napi value');
  throwsWith(() => addon.captureSelection(fg, '1', done), 'NumberExpected', /string/);
  throwsWith(() => addon.captureSelection(fg, done, 1), 'NumberExpected', /function/);
  assert.throws(() => addon.captureSelection(fg, 1, 'not a function'));
  assert.equal(called, 0);
});

test('a capture resolves with paths, folder and diag; onPressDone runs once', { skip }, async () => {
  const fg = addon.foregroundFileManager();
  let called = 0;
  const result = await addon.captureSelection(fg, 10, () => { called++; });
  assert.deepEqual(Object.keys(result), ['paths', 'folder', 'diag']);
  assert.deepEqual(result.paths, ['/tmp/a b.txt', '/tmp/c']);
  assert.equal(result.folder, dir);
  assert.equal(result.diag, `pressed win=1 doctype=string folder=${dir}`);
  assert.equal(called, 1);
  const capped = await addon.captureSelection(fg, 1, () => {});
  assert.deepEqual(capped.paths, ['/tmp/a b.txt']);
});

const workerSource = `
  const { parentPort, workerData } = require('node:worker_threads');
  const addon = require(workerData.addonPath);
  const fg = addon.foregroundFileManager();
  let called = 0;
  addon.captureSelection(fg, 10, () => { called++; if (workerData.throwInCallback) throw new Error('from onPressDone'); })
    .then((r) => parentPort.postMessage({ ...r, called }));
`;

test('captures from worker threads at once each get their selection', { skip }, async () => {
  const runs = [1, 2, 3].map(() => new Promise((resolve, reject) => {
    const w = new Worker(workerSource, { eval: true, env: SHARE_ENV, workerData: { addonPath } });
    w.once('message', resolve);
    w.once('error', reject);
  }));
  const main = addon.captureSelection(addon.foregroundFileManager(), 10, () => {});
  const results = [...(await Promise.all(runs)), await main];
  // Captures are not serialised and share one pasteboard: one that takes another's
  // restored contents for its copy finds no files, never a part or a mix of them.
  const both = ['/tmp/a b.txt', '/tmp/c'];
  for (const r of results) {
    assert.match(r.diag, /^pressed /);
    assert.ok(r.paths.length === 0 || JSON.stringify(r.paths) === JSON.stringify(both), JSON.stringify(r.paths));
  }
  assert.ok(results.some((r) => r.paths.length === 2), JSON.stringify(results));
});

test('an exception thrown by onPressDone is raised as uncaught', { skip }, async () => {
  const error = await new Promise((resolve) => {
    const w = new Worker(workerSource, { eval: true, env: SHARE_ENV, workerData: { addonPath, throwInCallback: true } });
    w.once('error', resolve);
  });
  assert.equal(error.message, 'from onPressDone');
});
