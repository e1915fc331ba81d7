// Loopback peers for the fetch tests: an HTTP server, an HTTPS server (certificate from
// a throw-away authority made here with openssl) and a forwarding proxy. Prints one JSON
// line with the ports and the authority's file, then serves until stdin closes.
import http from 'node:http';
import https from 'node:https';
import net from 'node:net';
import fs from 'node:fs';
import path from 'node:path';
import { makeLocalhostCertificate } from './loopback_authority.mjs';

const dir = process.argv[2];
fs.mkdirSync(dir, { recursive: true });
const f = (n) => path.join(dir, n);
makeLocalhostCertificate(dir, 'pptd test authority');

const MiB = 1024 * 1024;
function sendSized(res, size) {
  res.writeHead(200, { 'Content-Length': size });
  const chunk = Buffer.alloc(MiB, 0x61);
  let left = size;
  const pump = () => {
    while (left > 0) {
      const n = Math.min(left, chunk.length);
      left -= n;
      if (!res.write(n === chunk.length ? chunk : chunk.subarray(0, n))) return res.once('drain', pump);
    }
    res.end();
  };
  pump();
}

function handler(req, res) {
  const url = new URL(req.url, 'http://x');
  const p = url.pathname;
  if (p === '/ttf') return res.end(Buffer.from([0, 1, 0, 0, 9, 9]));
  if (p === '/otto') return res.end('OTTOxx');
  if (p === '/true') return res.end('true');
  if (p === '/short') return res.end('\0\x01\0');
  if (p === '/html') return res.end('<html></html>');
  if (p === '/ua') return res.end(req.headers['user-agent'] ?? '(none)');
  if (p === '/missing') { res.statusCode = 404; return res.end('gone'); }
  if (p === '/error') { res.statusCode = 500; return res.end(); }
  if (p === '/moved') { res.writeHead(301, { Location: '/ttf' }); return res.end(); }
  if (p.startsWith('/hops/')) {
    const n = Number(p.slice(6));
    if (n === 0) return res.end('arrived');
    res.writeHead(302, { Location: `/hops/${n - 1}` });
    return res.end();
  }
  if (p === '/to-missing') { res.writeHead(302, { Location: '/missing' }); return res.end(); }
  if (p === '/size') return sendSized(res, Number(url.searchParams.get('n')));
  if (p === '/truncated') {
    res.writeHead(200, { 'Content-Length': 100 });
    res.write('only ten..');
    return setTimeout(() => res.socket.destroy(), 50);
  }
  if (p === '/stall') { res.writeHead(200, { 'Content-Length': 10 }); res.write('ab'); return; }
  if (p === '/hang') return;
  res.statusCode = 400;
  res.end('unknown');
}

const plain = http.createServer(handler);
const secure = https.createServer({ key: fs.readFileSync(f('server.key')), cert: fs.readFileSync(f('server.pem')) }, handler);

// The proxy answers absolute-form requests itself and tunnels CONNECT; it logs both.
const log = (line) => fs.appendFileSync(f('proxy.log'), line + '\n');
const proxy = http.createServer((req, res) => {
  log(`GET ${req.url}`);
  res.end(`proxied ${req.url}`);
});
proxy.on('connect', (req, client, head) => {
  log(`CONNECT ${req.url}`);
  const [host, port] = req.url.split(':');
  // Every address of the name, as Node 20 does by default: Node 18 takes only the first,
  // and "localhost" is ::1 first while the servers listen on 127.0.0.1.
  const upstream = net.connect({ port: Number(port), host, autoSelectFamily: true }, () => {
    client.write('HTTP/1.1 200 Connection Established\r\n\r\n');
    upstream.write(head);
    upstream.pipe(client);
    client.pipe(upstream);
  });
  upstream.on('error', () => client.destroy());
  client.on('error', () => upstream.destroy());
});

const listen = (s) => new Promise((r) => s.listen(0, '127.0.0.1', () => r(s.address().port)));
const [httpPort, httpsPort, proxyPort] = await Promise.all([listen(plain), listen(secure), listen(proxy)]);
fs.writeFileSync(f('proxy.log'), '');
process.stdout.write(JSON.stringify({ http: httpPort, https: httpsPort, proxy: proxyPort, ca: f('ca.pem') }) + '\n');
process.stdin.resume();
process.stdin.on('end', () => process.exit(0));
