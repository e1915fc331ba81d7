// Loads the built vexa-ocr.node and recognises images of text rendered here with Debian
// fonts, checked against the tesseract command.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { Worker } from 'node:worker_threads';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { builtAddon, throwsWith } from '../../common/testing/addon.mjs';

const { addonPath, skip, load } = builtAddon('vexa-ocr');
const addon = load();

const convert = existsSync('/usr/bin/convert') ? '/usr/bin/convert' : 'convert';
const cjkFont = '/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc';
const haveTools = spawnSync(convert, ['-version']).status === 0 && spawnSync('tesseract', ['--version']).status === 0;
const rskip = skip || (!haveTools ? 'ImageMagick or tesseract is not installed' : false);
const zhskip = rskip || (!existsSync(cjkFont) ? 'fonts-noto-cjk is not installed' : false);

const scratch = mkdtempSync(path.join(tmpdir(), 'vexa-ocr-node-'));
process.on('exit', () => rmSync(scratch, { recursive: true, force: true }));

// A white canvas with text drawn at (x, baseline) in the given font.
function render(name, { width, height, font, size, x, baseline, text, format = 'png' }) {
  const out = path.join(scratch, `${name}.${format}`);
  execFileSync(convert, ['-size', `${width}x${height}`, 'xc:white', '-font', font, '-pointsize', String(size),
    '-fill', 'black', '-annotate', `+${x}+${baseline}`, text, out]);
  return out;
}

function tesseractCli(file, lang) {
  // One thread: its OpenMP teams crawl on a busy machine.
  return execFileSync('tesseract', [file, '-', '-l', lang], { stdio: ['ignore', 'pipe', 'ignore'], env: { ...process.env, OMP_THREAD_LIMIT: '1' } }).toString().trim();
}

test('options are checked on the calling thread, in order', { skip }, () => {
  const one = Buffer.alloc(1);
  throwsWith(() => addon.recognizeText({}), 'InvalidArg', 'Missing field `image`');
  throwsWith(() => addon.recognizeText(), 'ObjectExpected', 'Failed to get property');
  throwsWith(() => addon.recognizeText(null), 'ObjectExpected', 'Failed to get property');
  throwsWith(() => addon.recognizeText({ image: 'png' }), 'InvalidArg',
    'Failed to create reference from Buffer on RecognizeOptions.image');
  throwsWith(() => addon.recognizeText({ image: [] }), 'InvalidArg',
    'Failed to get Buffer pointer and length on RecognizeOptions.image');
  throwsWith(() => addon.recognizeText({ image: one, languages: 'en' }), 'ArrayExpected',
    'Failed to get Array length on RecognizeOptions.languages');
  throwsWith(() => addon.recognizeText({ image: one, languages: ['en', 3] }), 'StringExpected',
    /^Expected a string, got number on RecognizeOptions\.languages$/);
  throwsWith(() => addon.recognizeText({ image: one, correctLanguage: null }), 'BooleanExpected',
    /got null on RecognizeOptions\.correctLanguage$/);
  throwsWith(() => addon.recognizeText({ image: Buffer.alloc(0), languages: [] }), 'GenericFailure',
    'image must be non-empty and at most 64 MiB');
  throwsWith(() => addon.recognizeText({ image: Buffer.alloc(64 * 1024 * 1024 + 1) }), 'GenericFailure',
    'image must be non-empty and at most 64 MiB');
  throwsWith(() => addon.recognizeText({ image: one, languages: [] }), 'GenericFailure', 'languages must be non-empty');
});

test('available tells whether any language is offered', { skip }, () => {
  assert.equal(addon.available(), haveTools);
});

test('an image of exactly 64 MiB passes the checks and fails in recognition', { skip: rskip }, async () => {
  const p = addon.recognizeText({ image: Buffer.alloc(64 * 1024 * 1024) });
  assert.ok(p instanceof Promise);
  await assert.rejects(p, (e) => e.code === 'GenericFailure' && e.message.startsWith('Vision request failed: '));
});

test('English text: lines, boxes from the top-left and the first resolved language', { skip: rskip }, async () => {
  const file = render('en', { width: 800, height: 200, font: 'DejaVu-Sans', size: 48, x: 20, baseline: 150,
    text: 'Hello World 2026' });
  const image = readFileSync(file);
  const result = await addon.recognizeText({ image, languages: ['EN'] });
  assert.deepEqual(Object.keys(result), ['lines', 'language']);
  assert.equal(result.language, 'en-US');
  assert.equal(result.lines.length, 1);
  const [line] = result.lines;
  assert.deepEqual(Object.keys(line), ['text', 'confidence', 'x', 'y', 'width', 'height']);
  assert.equal(line.text, tesseractCli(file, 'eng'));
  assert.equal(line.text, 'Hello World 2026');
  assert.ok(line.confidence > 0.5 && line.confidence <= 1, String(line.confidence));
  assert.equal(line.confidence, Math.fround(line.confidence), 'a single-precision value');
  // Drawn from x 20 with the baseline at 150 and caps about 35 px high.
  assert.ok(Math.abs(line.x - 20 / 800) < 0.02, `x ${line.x}`);
  assert.ok(line.y > (150 - 48) / 200 && line.y < (150 - 25) / 200, `y ${line.y}`);
  assert.ok(line.y + line.height > 0.7 && line.y + line.height < 0.85, `bottom ${line.y + line.height}`);
  assert.ok(line.width > 0.5 && line.width < 0.9, `width ${line.width}`);
});

test('Chinese text in simplified and traditional script; JPEG input', { skip: zhskip }, async () => {
  const hans = render('hans', { width: 600, height: 200, font: cjkFont, size: 64, x: 20, baseline: 120, text: '你好世界' });
  const hant = render('hant', { width: 700, height: 200, font: 'Noto-Sans-CJK-TC', size: 64, x: 20, baseline: 120,
    text: '今天天氣很好', format: 'jpg' });
  const a = await addon.recognizeText({ image: readFileSync(hans) });  // default zh-Hans, en-US
  assert.equal(a.language, 'zh-Hans');
  assert.deepEqual(a.lines.map((l) => l.text), [tesseractCli(hans, 'chi_sim')]);
  assert.equal(a.lines[0].text, '你好世界');
  const b = await addon.recognizeText({ image: readFileSync(hant), languages: ['xx', 'ZH-hant'], correctLanguage: false });
  assert.equal(b.language, 'zh-Hant');
  assert.deepEqual(b.lines.map((l) => l.text), ['今天天氣很好']);
});

test('no text, no language and undecodable bytes', { skip: rskip }, async () => {
  const blank = path.join(scratch, 'blank.png');
  execFileSync(convert, ['-size', '200x100', 'xc:white', blank]);
  assert.deepEqual(await addon.recognizeText({ image: readFileSync(blank), languages: ['en-GB'] }),
    { lines: [], language: 'en-US' });
  await assert.rejects(addon.recognizeText({ image: readFileSync(blank), languages: ['xx', 'yy-ZZ'] }),
    { message: 'no requested language is supported by Vision', code: 'GenericFailure' });
  await assert.rejects(addon.recognizeText({ image: Buffer.from('not an image') }),
    { message: 'Vision request failed: The image data could not be decoded.', code: 'GenericFailure' });
});

test('recognitions run side by side, also from worker threads', { skip: rskip }, async () => {
  const file = render('par', { width: 500, height: 120, font: 'DejaVu-Sans', size: 40, x: 10, baseline: 80, text: 'Parallel' });
  const script = `
    const { parentPort, workerData } = require('node:worker_threads');
    const addon = require(workerData.addonPath);
    addon.recognizeText({ image: require('node:fs').readFileSync(workerData.file), languages: ['en'] })
      .then((r) => parentPort.postMessage(r.lines.map((l) => l.text).join('|')));`;
  const inWorker = () => new Promise((resolve, reject) => {
    const w = new Worker(script, { eval: true, workerData: { addonPath, file } });
    w.on('message', resolve);
    w.on('error', reject);
  });
  const here = addon.recognizeText({ image: readFileSync(file), languages: ['en'] }).then((r) => r.lines[0].text);
  assert.deepEqual(await Promise.all([here, inWorker(), inWorker()]), ['Parallel', 'Parallel', 'Parallel']);
});
