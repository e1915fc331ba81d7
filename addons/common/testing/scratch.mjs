// Temporary folders for a test file, all under one folder that is removed when the
// process ends, after every hook has stopped what the tests started.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

export function scratchFolders(prefix) {
  let root = null;
  return (name = 'dir-') => {
    if (!root) {
      root = mkdtempSync(path.join(tmpdir(), prefix));
      process.on('exit', () => rmSync(root, { recursive: true, force: true, maxRetries: 5 }));
    }
    return mkdtempSync(path.join(root, name));
  };
}
