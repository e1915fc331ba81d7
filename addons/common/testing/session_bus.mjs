// Starts a private D-Bus session bus for a test file. Services it activates inherit `env`
// (set XDG_DATA_HOME and the like there); `configFile` replaces the standard session
// configuration. startSessionBus() resolves to
// { address, stop } or to { skip: reason }; stop() ends the bus and waits for the services
// it started, and whatever they started in turn, to leave, so none still writes in the
// session's folders afterwards. Those still there after a while are killed.
import { spawn } from 'node:child_process';
import { lstatSync, readdirSync, readFileSync, unlinkSync } from 'node:fs';
import { have } from './xvfb.mjs';

// The bus hands the services it starts to init, so they are found by the bus address
// the bus puts in their environment (and that their own children inherit).
function servicesOf(address) {
  const mark = `DBUS_STARTER_ADDRESS=${address}\0`;
  const out = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name) || Number(name) === process.pid) continue;
    try {
      if (readFileSync(`/proc/${name}/environ`, 'latin1').includes(mark)) out.push(Number(name));
    } catch { /* gone meanwhile, or not ours */ }
  }
  return out;
}

// A zombie has let go of its files already, and an init that reaps slowly may keep it.
function alive(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat[stat.lastIndexOf(')') + 2] !== 'Z';
  } catch {
    return false;
  }
}

// The socket of a "unix:path=..." address.
function removeSocket(address) {
  const match = /^unix:path=([^,]*)/.exec(address);
  try {
    if (match && lstatSync(match[1]).isSocket()) unlinkSync(match[1]);
  } catch { /* gone already */ }
}

async function waitGone(pids, ms) {
  const end = Date.now() + ms;
  while (pids.some(alive) && Date.now() < end) await new Promise((r) => setTimeout(r, 10));
  return pids.filter(alive);
}

export async function startSessionBus(env = process.env, { configFile } = {}) {
  if (!have('dbus-daemon')) return { skip: 'dbus-daemon is not installed' };
  const config = configFile ? `--config-file=${configFile}` : '--session';
  const bus = spawn('dbus-daemon', [config, '--nofork', '--print-address=1'], { env, stdio: ['ignore', 'pipe', 'ignore'] });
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
    const services = servicesOf(address);
    const exited = new Promise((resolve) => bus.on('exit', (code, signal) => resolve(signal)));
    bus.kill();
    // A bus stopped right after it started may not handle the signal yet: it dies
    // without removing its socket, which would be left in /tmp.
    if (await exited) removeSocket(address);
    // Services that lose the bus leave on their own; one that hangs is ended.
    for (const pid of await waitGone(services, 5000)) {
      try { process.kill(pid, 'SIGKILL'); } catch { /* gone meanwhile */ }
    }
    await waitGone(services, 2000);
  };
  const killAtExit = () => bus.kill();
  process.on('exit', killAtExit);
  bus.on('exit', () => process.off('exit', killAtExit));
  return { address, stop };
}
