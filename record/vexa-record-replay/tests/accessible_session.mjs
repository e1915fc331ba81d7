// A private session bus whose accessibility service reports accessibility on: what a
// recorder on a live display needs before it may start. resolves to { address, env, stop }
// (env: the variables a child needs to use it) or { skip: reason }.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startSessionBus } from '../../../addons/common/testing/session_bus.mjs';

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
  const bus = await startSessionBus(base);
  const stop = async () => {
    await bus.stop?.();
    rmSync(runtime, { recursive: true, force: true, maxRetries: 5 });
  };
  if (bus.skip) { await stop(); return { skip: bus.skip }; }
  const { address } = bus;
  const on = spawnSync('dbus-send', ['--session', '--print-reply', '--dest=org.a11y.Bus', '/org/a11y/bus',
    'org.freedesktop.DBus.Properties.Set', 'string:org.a11y.Status', 'string:IsEnabled', 'variant:boolean:true'],
  { env: { ...base, DBUS_SESSION_BUS_ADDRESS: address } });
  if (on.status !== 0) { await stop(); return { skip: `accessibility could not be switched on: ${on.stderr}` }; }
  return {
    address,
    env: { DBUS_SESSION_BUS_ADDRESS: address, AT_SPI_BUS_ADDRESS: undefined, XDG_RUNTIME_DIR: runtime, GSETTINGS_BACKEND: 'memory' },
    stop,
  };
}
