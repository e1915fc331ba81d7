// Loads vexa-keyboard-environment.node into real Node with chosen keyboard settings.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { builtAddon } from '../../common/testing/addon.mjs';

const { addonPath, skip } = builtAddon('vexa-keyboard-environment');

// The settings are read at each call; a child process gets its own environment.
function evaluate(layouts, model) {
  const source = `const a = require(${JSON.stringify(addonPath)});
    process.stdout.write(JSON.stringify({ value: a.evaluate(), hotkeys: a.DefaultHotkey, frozen: Object.isFrozen(a.DefaultHotkey) }));`;
  const r = spawnSync(process.execPath, ['-e', source], {
    env: { ...process.env, VEXA_KEYBOARD_LAYOUTS: layouts, VEXA_KEYBOARD_MODEL: model },
    encoding: 'utf8',
  });
  assert.equal(r.status, 0, r.stderr);
  return JSON.parse(r.stdout);
}

test('the default hotkey follows the enabled layouts and the keyboard type', { skip }, () => {
  const cases = [
    ['us', 'pc105', 'AltRight'],
    ['de', 'pc105', 'Alt+Space'],
    ['fr', 'pc105', 'Alt+Space'],
    ['ch', 'pc105', 'Alt+Space'],
    ['us,de', 'pc105', 'Alt+Space'],
    ['jp', 'pc105', 'AltRight'],
    ['jp', 'jp106', 'Alt+Space'],
    ['im:pinyin', 'pc105', 'AltRight'],
    ['im:anthy', 'jp106', 'Alt+Space'],
  ];
  for (const [layouts, model, expected] of cases) {
    const out = evaluate(layouts, model);
    assert.equal(out.value, expected, `${layouts} on ${model}`);
    assert.deepEqual(out.hotkeys, { AltRight: 'AltRight', AltSpace: 'Alt+Space' });
    assert.equal(out.frozen, true);
  }
});
