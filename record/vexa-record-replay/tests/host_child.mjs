// Runs one scripted session of the recording add-on in its own process (the host is
// process-wide, so every scenario gets a fresh one). The script comes in VEXA_RR_SCRIPT
// as the body of an async function with `call`, `sleep`, `out` and `waitFor` in scope.
import { createRequire } from 'node:module';

const addon = createRequire(import.meta.url)(process.env.VEXA_RR_ADDON);
const call = (request) => JSON.parse(addon.call(JSON.stringify(request)));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const out = (value) => process.stdout.write(JSON.stringify(value) + '\n');
async function waitFor(predicate, ms = 5000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = predicate();
    if (v || Date.now() > end) return v;
    await sleep(20);
  }
}
const body = new Function('addon', 'call', 'sleep', 'out', 'waitFor',
  `return (async () => { ${process.env.VEXA_RR_SCRIPT} })();`);
await body(addon, call, sleep, out, waitFor);
