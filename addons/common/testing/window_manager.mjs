// Starts a real window manager (xfwm4) on a test's X display, with the private session bus
// and settings folder it needs, optionally compositing. startWindowManager(t, env,
// { compositor }) resolves to { pid } once it manages the screen (and composes, when
// asked), or to { skip: reason }; it is stopped when the test ends.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { have } from './xvfb.mjs';
import { startSessionBus } from './session_bus.mjs';
import { connectX11 } from './x11_client.mjs';

export const windowManagerSkip = have('xfwm4') ? false : 'xfwm4 is not installed';

export async function startWindowManager(t, env, { compositor = false } = {}) {
  if (windowManagerSkip) return { skip: windowManagerSkip };
  const home = mkdtempSync(path.join(tmpdir(), 'vexa-wm-'));
  const wmEnv = { ...env, HOME: home, XDG_CONFIG_HOME: path.join(home, 'config'), NO_AT_BRIDGE: '1' };
  const bus = await startSessionBus(wmEnv);
  if (bus.skip) return { skip: bus.skip };
  wmEnv.DBUS_SESSION_BUS_ADDRESS = bus.address;
  const wm = spawn('xfwm4', [`--compositor=${compositor ? 'on' : 'off'}`, '--replace'], { env: wmEnv, stdio: 'ignore' });
  t.after(async () => {
    if (wm.exitCode === null && wm.signalCode === null) await new Promise((r) => { wm.on('exit', r); wm.kill(); });
    await bus.stop();
    rmSync(home, { recursive: true, force: true });
  });
  const x = await connectX11(env.DISPLAY);
  try {
    const wanted = compositor ? ['WM_S0', '_NET_WM_CM_S0'] : ['WM_S0'];
    for (const end = Date.now() + 15_000; Date.now() < end;) {
      const owners = await Promise.all(wanted.map((name) => x.selectionOwner(name)));
      if (owners.every(Boolean)) return { pid: wm.pid };
      if (wm.exitCode !== null) break;
      await new Promise((r) => setTimeout(r, 50));
    }
  } finally {
    x.close();
  }
  return { skip: 'xfwm4 did not take the screen' };
}
