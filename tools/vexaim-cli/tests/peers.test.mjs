// The built vexaim-cli against what other peers do: proxies named in either case,
// replies an intermediary compressed, error documents with codes it does not know,
// fields written as numbers, hostile file names and oversized replies.
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import zlib from "node:zlib";
import { after, before, beforeEach, describe, test } from "node:test";
import * as connect from "@connectrpc/connect";
import * as connectNode from "@connectrpc/connect-node";
import { binary, loadSchema, run, startGateway, tempDir, TOKEN } from "./gateway.mjs";

let schema;
let gw;
let proxy;
let work;
const home = tempDir("vexaim-home-");

// A forward proxy on loopback: whatever host a request names, it reaches the gateway.
function startProxy(target) {
  const p = { seen: [] };
  const server = http.createServer((req, res) => {
    p.seen.push(req.url);
    const u = new URL(req.url);
    const upstream = http.request(
      { host: "127.0.0.1", port: target.port, path: u.pathname + u.search, method: req.method, headers: req.headers },
      (r) => { res.writeHead(r.statusCode, r.headers); r.pipe(res); },
    );
    upstream.on("error", () => { res.writeHead(502); res.end(); });
    req.pipe(upstream);
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () => {
      p.url = `http://127.0.0.1:${server.address().port}`;
      p.close = () => new Promise((r) => { server.closeAllConnections(); server.close(r); });
      resolve(p);
    }),
  );
}

before(async () => {
  schema = await loadSchema();
  gw = await startGateway(schema, { connect, connectNode });
  proxy = await startProxy(gw);
});
after(async () => {
  await gw.close();
  await proxy.close();
  schema.dispose();
  fs.rmSync(home, { recursive: true, force: true });
  if (work) fs.rmSync(work, { recursive: true, force: true });
});
beforeEach(() => {
  gw.reset();
  proxy.seen.length = 0;
  if (work) fs.rmSync(work, { recursive: true, force: true });
  work = tempDir("vexaim-work-");
});

const PROXY_VARS = ["http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"];
const cli = (args, env = {}, opts = {}) => {
  const clean = Object.fromEntries(PROXY_VARS.map((v) => [v, undefined]));
  return run(args, { env: { ...clean, VEXA_BOT_TOKEN: TOKEN, VEXA_API_HOST: gw.url, ...env }, home, cwd: work, ...opts });
};
const errorLine = (r) => r.stderr.slice(r.stderr.lastIndexOf("Error: "));
const meReply = (bytes) => (req, res, encoding) => {
  res.writeHead(200, { "content-type": "application/proto", ...(encoding ? { "content-encoding": encoding } : {}) });
  res.end(bytes);
};

describe("proxies from the environment", () => {
  // A host only the proxy can reach: its name resolves nowhere.
  const far = (p) => `http://gateway.invalid:${gw.port}${p}`;

  test("each variable's case carries calls, file records, transfers and uploads", async () => {
    gw.impl.GetMe = () => ({ id: "u1", shortId: "bot7", name: "Helper Bot", type: 2 });
    gw.impl.SendMessage = () => ({ messageId: "m1" });
    gw.blobs["/blob/1"] = Buffer.from("hello");
    gw.files.f1 = { id: "f1", meta: { name: "a.txt", contentType: "text/plain", sizeBytes: "5" }, blob: { signUrl: far("/blob/1") } };
    fs.writeFileSync(path.join(work, "up.txt"), "up");
    for (const name of ["HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"]) {
      proxy.seen.length = 0;
      const env = { VEXA_API_HOST: far(""), [name]: proxy.url };
      let r = await cli(["me"], env);
      assert.equal(r.stdout, "ShortID: bot7\nName: Helper Bot\nType: BOT\n", `${name}: ${r.stderr}`);
      r = await cli(["download-file", "vexa-file://f1"], env);
      assert.equal(r.stdout, "a.txt\n", `${name}: ${r.stderr}`);
      r = await cli(["send-message", "chat-1", "--file", "up.txt"], env);
      assert.equal(r.stdout, "m1\n", `${name}: ${r.stderr}`);
      assert.deepEqual(proxy.seen.map((u) => new URL(u).pathname), [
        "/vexa.gateway.im.v1.IMService/GetMe", "/im/files/f1", "/blob/1", "/im/files:upload", "/vexa.gateway.im.v1.IMService/SendMessage",
      ], name);
    }
  });

  test("NO_PROXY, loopback and CGI requests go direct", async () => {
    gw.impl.GetMe = () => ({ id: "u1", shortId: "bot7", name: "Helper Bot", type: 2 });
    // Loopback is never proxied.
    let r = await cli(["me"], { HTTP_PROXY: proxy.url });
    assert.equal(r.code, 0, r.stderr);
    for (const env of [{ NO_PROXY: "gateway.invalid" }, { no_proxy: ".invalid" }, { REQUEST_METHOD: "POST" }]) {
      r = await cli(["me"], { VEXA_API_HOST: far(""), HTTP_PROXY: proxy.url, ...env });
      assert.equal(r.code, 1, JSON.stringify(env));
      assert.match(errorLine(r), /^Error: failed to get me: unavailable: .*gateway\.invalid/, JSON.stringify(env));
    }
    assert.deepEqual(proxy.seen, []);
  });
});

describe("replies as other peers send them", () => {
  test("a gzip-compressed reply is decoded; another encoding is named", async () => {
    const me = schema.service.GetMeResponseSchema;
    const { toBinary, create } = await import("@bufbuild/protobuf");
    const bytes = Buffer.from(toBinary(me, create(me, { id: "u1", shortId: "bot7", name: "Zip Bot", type: 2 })));
    gw.raw["/gz/vexa.gateway.im.v1.IMService/GetMe"] = (req, res) => meReply(zlib.gzipSync(bytes))(req, res, "gzip");
    let r = await cli(["me"], { VEXA_API_HOST: gw.url + "/gz" });
    assert.deepEqual(r, { code: 0, stdout: "ShortID: bot7\nName: Zip Bot\nType: BOT\n", stderr: "" });

    gw.raw["/br/vexa.gateway.im.v1.IMService/GetMe"] = (req, res) => meReply(zlib.brotliCompressSync(bytes))(req, res, "br");
    r = await cli(["me"], { VEXA_API_HOST: gw.url + "/br" });
    assert.equal(errorLine(r), 'Error: failed to get me: internal: unsupported Content-Encoding "br"\n');

    gw.raw["/cut/vexa.gateway.im.v1.IMService/GetMe"] = (req, res) => meReply(zlib.gzipSync(bytes).subarray(0, 12))(req, res, "gzip");
    r = await cli(["me"], { VEXA_API_HOST: gw.url + "/cut" });
    assert.equal(errorLine(r), "Error: failed to get me: internal: gzip reply body ends early\n");

    // File records and file contents too.
    const content = Buffer.from("compressed on the way ".repeat(1000));
    gw.raw["/blob/gz"] = (req, res) => { res.writeHead(200, { "content-encoding": "gzip" }); res.end(zlib.gzipSync(content)); };
    gw.raw["/im/files/fz"] = (req, res) => {
      res.writeHead(200, { "content-type": "application/json", "content-encoding": "gzip" });
      res.end(zlib.gzipSync(JSON.stringify({ id: "fz", meta: { name: "z.txt" }, blob: { signUrl: `${gw.url}/blob/gz` } })));
    };
    r = await cli(["download-file", "fz"]);
    assert.equal(r.stdout, "z.txt\n", r.stderr);
    assert.deepEqual(fs.readFileSync(path.join(work, "z.txt")), content);
  });

  test("an error document keeps its message whatever its code", async () => {
    const cases = [
      { status: 400, body: { code: "brand_new_code", message: "m" }, text: "internal: m" },
      { status: 503, body: { message: "m" }, text: "unavailable: m" },
      { status: 403, body: { code: "not_a_code", message: "no entry" }, text: "permission_denied: no entry" },
      { status: 409, body: { code: "aborted", message: "again" }, text: "aborted: again" },
      { status: 400, body: { code: "brand_new_code" }, text: "internal: HTTP status 400 Bad Request" },
    ];
    for (const [i, c] of cases.entries()) {
      gw.raw[`/e${i}/vexa.gateway.im.v1.IMService/GetMe`] = (req, res) => {
        res.writeHead(c.status, { "content-type": "application/json" });
        res.end(JSON.stringify(c.body));
      };
      const r = await cli(["me"], { VEXA_API_HOST: `${gw.url}/e${i}` });
      assert.equal(errorLine(r), `Error: failed to get me: ${c.text}\n`, JSON.stringify(c.body));
    }
  });

  test("a file record's size may be a number", async () => {
    gw.blobs["/blob/n"] = Buffer.from("12345");
    gw.files.fn = JSON.stringify({ id: "fn", meta: { name: "n.txt", contentType: "text/plain", sizeBytes: 5 }, blob: { signUrl: `${gw.url}/blob/n` } });
    const r = await cli(["download-file", "vexa-file://fn"]);
    assert.deepEqual(r, { code: 0, stdout: "n.txt\n", stderr: "" });
  });

  test("an upload's file name cannot add headers to its part", async () => {
    gw.impl.SendMessage = () => ({ messageId: "m1" });
    const names = [
      ["a\r\nX-Injected: 1\r\n\r\nfake.txt", 'filename="a%0D%0AX-Injected: 1%0D%0A%0D%0Afake.txt"'],
      ['say "hi"\\.txt', 'filename="say \\"hi\\"\\\\.txt"'],
    ];
    for (const [name, expected] of names) {
      gw.reset();
      gw.impl.SendMessage = () => ({ messageId: "m1" });
      fs.writeFileSync(path.join(work, name), "body");
      const r = await cli(["send-message", "chat-1", "--file", name]);
      assert.equal(r.stdout, "m1\n", r.stderr);
      const header = gw.uploads[0].partHeader;
      assert.equal(header.split("\r\n").length, 5, JSON.stringify(header)); // boundary, disposition, type, "", ""
      assert.ok(header.includes(`Content-Disposition: form-data; name="file"; ${expected}\r\n`), JSON.stringify(header));
      assert.equal(gw.uploads[0].content.toString(), "body");
    }
  });
});

describe("replies larger than a reply can sensibly be", () => {
  // Streams `size` bytes of `fill` without holding them.
  const flood = (status, size, headers = {}) => (req, res) => {
    res.writeHead(status, headers);
    const chunk = Buffer.alloc(1 << 20, "e");
    let sent = 0;
    const pump = () => {
      while (sent < size) {
        sent += chunk.length;
        if (!res.write(chunk)) return res.once("drain", pump);
      }
      res.end();
    };
    res.on("error", () => {});
    pump();
  };
  // Address space too small for the replies below.
  const limited = { shell: 'ulimit -v 400000 && exec "$0" "$@"' };
  const sanitized = fs.readFileSync(binary).includes("__asan_init");

  test("a huge procedure reply or error body is refused or cut, quickly and in little memory", { skip: sanitized && "sanitizer build" }, async () => {
    gw.raw["/big/vexa.gateway.im.v1.IMService/GetMe"] = flood(200, 1 << 30, { "content-type": "application/proto" });
    let t0 = Date.now();
    let r = await cli(["me"], { VEXA_API_HOST: gw.url + "/big" }, limited);
    assert.equal(errorLine(r), "Error: failed to get me: resource_exhausted: reply body is larger than 64 MiB\n");
    assert.ok(Date.now() - t0 < 20000);

    gw.raw["/im/files/huge"] = flood(500, 1 << 30, { "content-type": "text/plain" });
    t0 = Date.now();
    r = await cli(["download-file", "huge"], {}, limited);
    assert.equal(r.code, 1);
    const line = errorLine(r);
    assert.ok(line.startsWith(`Error: failed to download file: status=500, body=${"e".repeat(1024)}\u2026 (cut)`), line.slice(0, 80));
    assert.ok(line.length < 1200, String(line.length));
    assert.ok(Date.now() - t0 < 20000);

    gw.raw["/im/files/rec"] = flood(200, 1 << 30, { "content-type": "application/json" });
    r = await cli(["download-file", "rec"], {}, limited);
    assert.match(errorLine(r), /^Error: failed to download file: Get ".*\/im\/files\/rec": reply body is larger than 64 MiB\n$/);
  });
});
