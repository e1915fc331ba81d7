// Starts an Xvfb server on a free display for a test file and stops it at exit.
// startXvfb() resolves to { display, stop } or to { skip: reason } when no server can run.
import { spawn, spawnSync } from 'node:child_process';

function have(cmd) {
  return spawnSync('sh', ['-c', `command -v ${cmd}`]).status === 0;
}

export async function startXvfb({ width = 640, height = 480, depth = 24, args = [] } = {}) {
  if (!have('Xvfb')) return { skip: 'Xvfb is not installed' };
  // -displayfd picks a free display and writes its number to fd 3. -noreset: by default the
  // server resets whenever its last client leaves and refuses connections meanwhile, which
  // tests opening one short connection after another run into on a busy machine.
  const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x${depth}`, '-nolisten', 'tcp', '-noreset', ...args], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const display = await new Promise((resolve) => {
    let out = '';
    const timer = setTimeout(() => resolve(null), 5000);
    child.stdio[3].on('data', (d) => {
      out += d;
      if (out.includes('\n')) { clearTimeout(timer); resolve(`:${out.trim()}`); }
    });
    child.on('exit', () => { clearTimeout(timer); resolve(null); });
  });
  if (!display) {
    child.kill();
    return { skip: `Xvfb did not start: ${stderr.trim().split('\n').pop() || 'no display'}` };
  }
  const stop = () => { if (child.exitCode === null) child.kill(); };
  process.on('exit', stop);
  return { display, stop, child };
}

export { have };
