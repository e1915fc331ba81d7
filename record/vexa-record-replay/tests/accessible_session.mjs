// A private session bus whose accessibility service reports accessibility on: what a
// recorder on a live display needs before it may start. resolves to { address, env, stop }
// (env: the variables a child needs to use it) or { skip: reason }.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

export function accessibleSessionMissing() {
  const have = (cmd) => spawnSync('sh', ['-c', `command -v ${cmd}`]).status === 0;
  if (!have('dbus-daemon')) return 'dbus-daemon is not installed';
  if (!have('dbus-send')) return 'dbus-send is not installed';
  if (!existsSync('/usr/share/dbus-1/services/org.a11y.Bus.service')) return 'at-spi2-core is not installed';
  return false;
}

export async function startAccessibleSession(display) {
  const missing = accessibleSessionMissing();
  if (missing) return { skip: missing };
  // The accessibility bus puts its socket in the runtime folder, named after the display:
  // a folder of its own keeps parallel runs off each other's bus.
  const runtime = mkdtempSync(path.join(tmpdir(), 'rr-x11-run-'));
  const base = { ...process.env, DISPLAY: display, XDG_RUNTIME_DIR: runtime, GSETTINGS_BACKEND: 'memory' };
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { env: base, stdio: ['ignore', 'pipe', 'ignore'] });
  const stop = () => { if (bus.exitCode === null) bus.kill(); };
  const address = await new Promise((resolve) => {
    let out = '';
    const timer = setTimeout(() => resolve(null), 5000);
    bus.stdout.on('data', (d) => {
      out += d;
      if (out.includes('\n')) { clearTimeout(timer); resolve(out.slice(0, out.indexOf('\n')).trim()); }
    });
    bus.on('exit', () => { clearTimeout(timer); resolve(null); });
  });
  if (!address) { stop(); return { skip: 'no session bus could be started' }; }
  const on = spawnSync('dbus-send', ['--session', '--print-reply', '--dest=org.a11y.Bus', '/org/a11y/bus',
    'org.freedesktop.DBus.Properties.Set', 'string:org.a11y.Status', 'string:IsEnabled', 'variant:boolean:true'],
  { env: { ...base, DBUS_SESSION_BUS_ADDRESS: address } });
  if (on.status !== 0) { stop(); return { skip: `accessibility could not be switched on: ${on.stderr}` }; }
  process.on('exit', stop);
  return {
    address,
    env: { DBUS_SESSION_BUS_ADDRESS: address, AT_SPI_BUS_ADDRESS: undefined, XDG_RUNTIME_DIR: runtime, GSETTINGS_BACKEND: 'memory' },
    stop,
  };
}
