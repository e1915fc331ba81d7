// Loopback peers for the run-font tests: a web-font CSS service over HTTPS (certificate
// from a throw-away authority made here with openssl) a font CDN over HTTP, and files
// of the peers' folder under /static/ for remote images. Prints
// one JSON line with the ports and the authority's file, then serves until stdin closes.
import http from 'node:http';
import https from 'node:https';
import fs from 'node:fs';
import path from 'node:path';
import { makeLocalhostCertificate } from '../../fonts/tests/loopback_authority.mjs';

const dir = process.argv[2];
fs.mkdirSync(dir, { recursive: true });
const f = (n) => path.join(dir, n);
makeLocalhostCertificate(dir, 'pptd render test authority');

const dejavu = (name) => fs.readFileSync(`/usr/share/fonts/truetype/dejavu/${name}`);
const log = [];
let httpsPort = 0;

function handler(req, res) {
  const url = new URL(req.url, 'http://x');
  const p = url.pathname;
  if (p === '/__log') return res.end(JSON.stringify(log.splice(0)));
  log.push(`${p}${url.search} ${req.headers['user-agent'] ?? '-'}`);
  if (p === '/css2') {
    const family = url.searchParams.get('family');
    if (family === 'Nourl') return res.end('@font-face { font-family: Nourl; }');
    if (family === 'Open') return res.end('@font-face { src: url(https://127.0.0.1:' + httpsPort + '/files/notfont.ttf); }');
    return res.end(`@font-face { font-family: '${family}'; src: url(https://127.0.0.1:${httpsPort}/files/serif.ttf) format('truetype'); }`);
  }
  if (p.startsWith('/static/') && fs.existsSync(f(p.slice(8)))) return res.end(fs.readFileSync(f(p.slice(8))));
  if (p === '/files/serif.ttf') return res.end(dejavu('DejaVuSerif.ttf'));
  if (p === '/files/notfont.ttf') return res.end('<html>');
  if (p === '/pptd/fonts/My%20Font.ttf') return res.end(dejavu('DejaVuSansMono.ttf'));
  if (p === '/pptd/fonts/MiSans.ttf') return res.end(dejavu('DejaVuSans-Bold.ttf'));
  res.statusCode = 404;
  res.end('missing');
}

const plain = http.createServer(handler);
const secure = https.createServer({ key: fs.readFileSync(f('server.key')), cert: fs.readFileSync(f('server.pem')) }, handler);
const listen = (s) => new Promise((r) => s.listen(0, '127.0.0.1', () => r(s.address().port)));
const [httpPort, securePort] = await Promise.all([listen(plain), listen(secure)]);
httpsPort = securePort;
process.stdout.write(JSON.stringify({ http: httpPort, https: httpsPort, ca: f('ca.pem') }) + '\n');
process.stdin.resume();
process.stdin.on('end', () => process.exit(0));
