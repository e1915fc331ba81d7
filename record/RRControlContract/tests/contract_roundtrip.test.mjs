// Node writes replies, targets and page events with JSON.stringify; the built C++ peer
// decodes them and writes them back; JSON.parse must give the same values.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';

const binaryDir = process.env.VEXA_BINARY_DIR;
const tool = binaryDir ? path.join(binaryDir, 'bin', 'rr-contract-roundtrip') : '';

// Sends every [kind, jsonText] pair in one run and returns the answers in order.
function roundTrip(pairs) {
  assert.ok(binaryDir, 'VEXA_BINARY_DIR must name the CMake build folder');
  assert.ok(existsSync(tool), `missing ${tool}`);
  const input = pairs.map(([kind, text]) => `${kind} ${text}\n`).join('');
  const run = spawnSync(tool, { input, encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  const lines = run.stdout.split('\n');
  assert.equal(lines.pop(), '');
  assert.equal(lines.length, pairs.length);
  return lines.map((line) => {
    const space = line.indexOf(' ');
    return { status: line.slice(0, space), text: line.slice(space + 1) };
  });
}

function expectSameValues(kind, values) {
  const answers = roundTrip(values.map((v) => [kind, JSON.stringify(v)]));
  answers.forEach((answer, i) => {
    assert.equal(answer.status, 'ok', `${kind} #${i}: ${answer.text}`);
    assert.deepStrictEqual(JSON.parse(answer.text), values[i]);
  });
  return answers;
}

const tricky = 'a/b "quoted" \\ tab\t line\n ✓ 中文 😀 \u0001 \u2028';

test('replies written by Node read back with equal values', () => {
  const full = {
    ok: false, error: `recording_capture_start_failed: ${tricky}`, sessionId: '5F1C0B7E-3D2A-4C8B-9E1F-0A2B3C4D5E6F',
    eventsPath: '/Users/a/rec/events.jsonl', metadataPath: '/Users/a/rec/session.json',
    actionsPath: '/Users/a/rec/actions.jsonl', actionCount: 0, taskOnly: true,
    startedAtMs: Number.MAX_SAFE_INTEGER, endedAtMs: -Number.MAX_SAFE_INTEGER, observedAtMs: 1765962000123,
    eventCount: 12, endReason: '', recording: false, paused: true, activeDurationMs: 1800000,
    alreadyActive: false, suppressedEventCount: 3, warning: tricky, generationOwner: 'composer',
    completionNotification: 'sent', buttonNotificationEnabled: true, alreadyDelivered: false,
    stopping: true, presentationAction: 'dismiss',
  };
  assert.equal(Object.keys(full).length, 25);
  const answers = expectSameValues('reply', [
    { ok: true },
    { ok: false, error: 'No active recording' },
    full,
    { ok: true, recording: true, completionNotification: 'pending' },
  ]);
  assert.equal(answers[0].text, '{"ok":true}');
  assert.equal(answers[1].text, '{"ok":false,"error":"No active recording"}');
});

test('reply fields that break the contract are refused', () => {
  const bad = [
    {}, { ok: 'true' }, { ok: null }, { ok: true, eventCount: 1.5 }, { ok: true, eventCount: '3' },
    { ok: true, completionNotification: 'delivered' }, { ok: true, recording: 1 },
  ];
  for (const answer of roundTrip(bad.map((v) => ['reply', JSON.stringify(v)]))) {
    assert.equal(answer.status, 'error', answer.text);
  }
  // null and unknown keys read as absent.
  const [answer] = roundTrip([['reply', JSON.stringify({ ok: true, recording: null, extra: [1] })]]);
  assert.deepStrictEqual(answer, { status: 'ok', text: '{"ok":true}' });
});

test('64-bit counters cross exactly', () => {
  const text = '{"ok":true,"startedAtMs":9223372036854775807,"endedAtMs":-9223372036854775808,' +
    '"eventCount":9007199254740993}';
  const [answer] = roundTrip([['reply', text]]);
  assert.equal(answer.status, 'ok', answer.text);
  assert.match(answer.text, /"startedAtMs":9223372036854775807[,}]/);
  assert.match(answer.text, /"endedAtMs":-9223372036854775808[,}]/);
  assert.match(answer.text, /"eventCount":9007199254740993[,}]/);
  assert.deepStrictEqual(JSON.parse(answer.text), JSON.parse(text));
  const [overflow] = roundTrip([['reply', '{"ok":true,"eventCount":9223372036854775808}']]);
  assert.equal(overflow.status, 'error');
});

test('notification targets, commands and notice states', () => {
  expectSameValues('target', [
    { runnerStatePath: '/Users/a/.runner/state.json', agentId: 'agent', conversationKey: tricky, workspacePath: '/w' },
    { runnerStatePath: '/r', agentId: 'a', conversationKey: 'c', workspacePath: '/w', notificationLanguage: 'zh-TW' },
  ]);
  expectSameValues('command', ['start', 'status', 'stop', 'cancel']);
  expectSameValues('status', ['pending', 'sent', 'failed']);
  const refused = roundTrip([
    ['target', JSON.stringify({ runnerStatePath: '/r', agentId: 'a', conversationKey: 'c' })],
    ['command', JSON.stringify('Stop')],
    ['status', JSON.stringify('queued')],
  ]);
  for (const answer of refused) assert.equal(answer.status, 'error', answer.text);
});

test('page events written by Node read back with equal values', () => {
  const click = {
    protocolVersion: 1, captureId: 'cap-1', producerEpoch: 'epoch-9', id: '6B1D2C3E-0000-4000-8000-00000000000A',
    sequence: 41, timestampMs: 1765962000123, receivedAtMs: 1765962000150, kind: 'click',
    browserInstanceId: 'inst', browserProduct: 'Chrome', windowId: 3, tabId: 17, frameId: 0,
    documentId: 'doc', url: 'https://example.com/a?b=c#d', title: tricky, activeTab: true,
    focusedWindow: true, visibility: 'visible', isTrusted: true, incognito: false,
    windowBounds: { left: -1440, top: 25, width: 1280.5, height: 800 },
    target: { role: 'button', name: 'Save', selector: '#save > span', placeholder: '' },
    mouse: {
      button: 'left', clickCount: 2, modifiers: ['shift', 'meta'], clientX: 10.25, clientY: 0.1,
      screenX: 1000.5, screenY: 300, coordinateSpace: 'screen-css-px', viewportWidth: 1280,
      viewportHeight: 720, devicePixelRatio: 2,
    },
    input: { valueMode: 'full', value: tricky, secureInput: false, inputType: 'text' },
    key: 'Enter', scroll: { x: 0, y: 1e-7 }, dom: { format: 'text', text: tricky, truncated: true },
    reason: 'ignored_on_click',
  };
  const gap = {
    protocolVersion: 2, captureId: 'c', producerEpoch: 'e', id: 'x', sequence: -3, timestampMs: 0,
    receivedAtMs: 5, kind: 'gap', browserInstanceId: '', browserProduct: '', windowId: -1, tabId: -1,
    frameId: 4, documentId: '', url: '', activeTab: false, focusedWindow: false, visibility: 'hidden',
    isTrusted: false, incognito: true, reason: 'queue_overflow',
  };
  expectSameValues('page', [click, gap]);
  const refused = roundTrip([
    ['page', JSON.stringify({ ...gap, kind: 'Click' })],
    ['page', JSON.stringify({ ...gap, sequence: 1.5 })],
    ['page', JSON.stringify({ ...gap, url: null })],
    ['page', JSON.stringify({ ...gap, activeTab: 1 })],
  ]);
  for (const answer of refused) assert.equal(answer.status, 'error', answer.text);
});

test('action records written by Node read back with equal values', () => {
  expectSameValues('action', [{
    schemaVersion: 1, recordingID: 'R', sequence: 3, timestampMs: 1765962000123, monotonicNs: 123456789012,
    phase: 'started', actionID: 'act', tool: 'click', omitted: [],
    client: { id: 'c', transport: 'stdio', name: 'n' },
    target: { resolution: 'ax', secureInput: false, pid: 2147483647, url: 'https://e.com/' },
    parameters: { text: tricky, n: 3, f: -0.5, b: true, z: null, list: [1, 'x', { deep: [] }], obj: {} },
    outcome: { cancelRequested: false, ok: true },
  }]);
});
