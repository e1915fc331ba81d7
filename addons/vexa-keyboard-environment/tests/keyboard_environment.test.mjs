// Loads vexa-keyboard-environment.node into real Node with chosen keyboard settings.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync, execFileSync } from 'node:child_process';
import { builtAddon } from '../../common/testing/addon.mjs';
import { startXvfb, have } from '../../common/testing/xvfb.mjs';

const { addonPath, skip } = builtAddon('vexa-keyboard-environment');

// The settings are read at each call; a child process gets its own environment.
function evaluate(layouts, model, display) {
  const source = `const a = require(${JSON.stringify(addonPath)});
    process.stdout.write(JSON.stringify({ value: a.evaluate(), hotkeys: a.DefaultHotkey, frozen: Object.isFrozen(a.DefaultHotkey) }));`;
  const env = { ...process.env, VEXA_KEYBOARD_LAYOUTS: layouts, VEXA_KEYBOARD_MODEL: model, DISPLAY: display };
  for (const k of Object.keys(env)) if (env[k] === undefined) delete env[k];
  const r = spawnSync(process.execPath, ['-e', source], { env, encoding: 'utf8' });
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

test('on a display the session\'s own layouts and model are read, as setxkbmap set them', { skip: skip || (!have('setxkbmap') && 'setxkbmap is not installed') }, async (t) => {
  const x = await startXvfb();
  if (x.skip) return t.skip(x.skip);
  t.after(() => x.stop());
  const cases = [
    [['-layout', 'us', '-model', 'pc105'], 'us', 'pc105'],
    [['-layout', 'de'], 'de', 'pc105'],
    [['-layout', 'fr'], 'fr', 'pc105'],
    [['-layout', 'ch'], 'ch', 'pc105'],
    [['-layout', 'jp'], 'jp', 'pc105'],
    [['-layout', 'jp', '-model', 'jp106'], 'jp', 'jp106'],
    [['-layout', 'us,de', '-model', 'pc105'], 'us,de', 'pc105'],
    [['-layout', 'de', '-variant', 'nodeadkeys'], 'de(nodeadkeys)', 'pc105'],
  ];
  for (const [args, layouts, model] of cases) {
    execFileSync('setxkbmap', ['-display', x.display, ...args]);
    const live = evaluate(undefined, undefined, x.display).value;
    assert.equal(live, evaluate(layouts, model).value, args.join(' '));
  }
  execFileSync('setxkbmap', ['-display', x.display, '-layout', 'de']);
  assert.equal(evaluate(undefined, undefined, x.display).value, 'Alt+Space');
  // The variables still name the sources outright; without a reachable display the files decide.
  assert.equal(evaluate('us', 'pc105', x.display).value, 'AltRight');
  assert.equal(evaluate(undefined, undefined, ':65000').value, evaluate(undefined, undefined, undefined).value);
});
