// The built add-on a test file loads, found under VEXA_BINARY_DIR, and the binding
// layer's error check those files share.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

const require = createRequire(import.meta.url);

// The add-on's path and, when it is not built, the reason its tests skip. load() requires it
// (null when skipped); a file calls it once it has set the environment the add-on reads.
export function builtAddon(name) {
  // Absolute, so a path given relative to the shell's folder still loads from a child.
  const binaryDir = process.env.VEXA_BINARY_DIR && path.resolve(process.env.VEXA_BINARY_DIR);
  const addonPath = binaryDir && path.join(binaryDir, 'addons', `${name}.node`);
  const skip = !addonPath || !existsSync(addonPath) ? `VEXA_BINARY_DIR has no addons/${name}.node` : false;
  return { binaryDir, addonPath, skip, load: () => (skip ? null : require(addonPath)) };
}

// fn throws an error with this code and this message (a string, or a pattern it matches).
export function throwsWith(fn, code, message) {
  assert.throws(fn, (e) => {
    assert.equal(e.code, code);
    if (message instanceof RegExp) assert.match(e.message, message);
    else assert.equal(e.message, message);
    return true;
  });
}
