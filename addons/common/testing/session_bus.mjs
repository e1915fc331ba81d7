// Starts a private D-Bus session bus for a test file. Services it activates inherit `env`
// (set XDG_DATA_HOME and the like there). startSessionBus() resolves to
// { address, stop } or to { skip: reason }; stop() ends the bus and waits for the services
// it started to leave, so none still writes in the session's folders afterwards.
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync, existsSync } from 'node:fs';
import { have } from './xvfb.mjs';

function children(parent) {
  const out = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === parent) out.push(Number(name));
    } catch { /* gone meanwhile */ }
  }
  return out;
}

export async function startSessionBus(env = process.env) {
  if (!have('dbus-daemon')) return { skip: 'dbus-daemon is not installed' };
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { env, stdio: ['ignore', 'pipe', 'ignore'] });
  const address = await new Promise((resolve) => {
    let out = '';
    const timer = setTimeout(() => resolve(null), 5000);
    bus.stdout.on('data', (d) => {
      out += d;
      if (out.includes('\n')) { clearTimeout(timer); resolve(out.split('\n')[0].trim()); }
    });
    bus.on('exit', () => { clearTimeout(timer); resolve(null); });
  });
  if (!address) {
    bus.kill();
    return { skip: 'no session bus could be started' };
  }
  const stop = async () => {
    if (bus.exitCode !== null || bus.signalCode !== null) return;
    const services = children(bus.pid);
    const exited = new Promise((resolve) => bus.on('exit', resolve));
    bus.kill();
    await exited;
    const end = Date.now() + 2000;
    while (services.some((pid) => existsSync(`/proc/${pid}`)) && Date.now() < end) await new Promise((r) => setTimeout(r, 10));
  };
  process.on('exit', () => bus.kill());
  return { address, stop };
}
