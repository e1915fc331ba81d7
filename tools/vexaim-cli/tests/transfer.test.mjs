// File transfer of the built vexaim-cli: downloads through file records and
// signed URLs, streamed uploads, and where the bot token may travel.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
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
let other; // a second origin, for redirects away from the gateway
let work;
const home = tempDir("vexaim-home-");

function startOther() {
  const o = { requests: [], handler: null };
  const server = http.createServer((req, res) => {
    o.requests.push({ url: req.url, headers: req.headers });
    if (o.handler) return o.handler(req, res);
    res.writeHead(404);
    res.end();
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () => {
      // "localhost" names another host than the gateway's "127.0.0.1".
      o.url = `http://localhost:${server.address().port}`;
      o.close = () => new Promise((r) => { server.closeAllConnections(); server.close(r); });
      resolve(o);
    }),
  );
}

before(async () => {
  schema = await loadSchema();
  gw = await startGateway(schema, { connect, connectNode });
  other = await startOther();
});
after(async () => {
  await gw.close();
  await other.close();
  schema.dispose();
  fs.rmSync(home, { recursive: true, force: true });
  if (work) fs.rmSync(work, { recursive: true, force: true });
});
beforeEach(() => {
  gw.reset();
  other.requests.length = 0;
  other.handler = null;
  if (work) fs.rmSync(work, { recursive: true, force: true });
  work = tempDir("vexaim-work-");
});

const cli = (args, opts = {}) =>
  run(args, { env: { VEXA_BOT_TOKEN: TOKEN, VEXA_API_HOST: gw.url, ...(opts.env ?? {}) }, home, cwd: work, shell: opts.shell });
const record = (name, signUrl) => ({ id: "f1", meta: { name, contentType: "text/plain", sizeBytes: "5" }, blob: { signUrl, previewUrl: "" } });
const read = (p) => fs.readFileSync(path.join(work, p), "utf8");
const errorLine = (r) => r.stderr.slice(r.stderr.lastIndexOf("Error: "));

describe("download-file", () => {
  test("saves under the record's name, in the current folder or a given one", async () => {
    gw.blobs["/blob/1"] = Buffer.from("hello");
    gw.files.f1 = record("docs/../../report.txt", `${gw.url}/blob/1`);
    let r = await cli(["download-file", "vexa-file://f1"]);
    assert.deepEqual(r, { code: 0, stdout: "report.txt\n", stderr: "" });
    assert.equal(read("report.txt"), "hello");
    const blobRequest = gw.requests.find((q) => q.url === "/blob/1");
    assert.equal(blobRequest.headers["x-vexa-bot-token"], undefined, "the signed URL gets no token");
    assert.equal(gw.requests.find((q) => q.url === "/im/files/f1").headers["x-vexa-bot-token"], TOKEN);

    fs.mkdirSync(path.join(work, "out"));
    r = await cli(["download-file", "f1", "./out/"]);
    assert.equal(r.stdout, "out/report.txt\n");
    assert.equal(read("out/report.txt"), "hello");
    r = await cli(["download-file", "f1", "new-name.bin"]);
    assert.equal(r.stdout, "new-name.bin\n");
    assert.equal(read("new-name.bin"), "hello");

    // No name in the record: the id's last element; the id travels as one path segment.
    gw.files["a/b?c"] = record("", `${gw.url}/blob/1`);
    r = await cli(["download-file", "vexa-file://a/b?c", "out"], { env: { DEBUG: "1" } });
    assert.equal(r.code, 0, r.stderr);
    assert.equal(r.stdout, "out/b?c\n");
    assert.ok(gw.requests.some((q) => q.url === "/im/files/a%2Fb%3Fc"));
    assert.match(r.stderr, /level=DEBUG msg="downloading file" file_id="?a\/b\?c"? output_path=out\n/);
    assert.match(r.stderr, /level=INFO msg="file downloaded" output_path=out\/b\?c\n/);
    assert.ok(!r.stderr.includes("/blob/1"), "the signed URL is never logged");
  });

  test("record and transfer failures leave the existing file alone", async () => {
    fs.writeFileSync(path.join(work, "keep.txt"), "precious");
    const cases = [
      [() => {}, "Error: failed to download file: status=404, body={\"error\":\"file not found\"}\n"],
      [() => { gw.files.f1 = { status: 201, body: "made" }; }, "Error: failed to download file: status=201, body=made\n"],
      [() => { gw.files.f1 = "{oops"; }, /^Error: failed to decode response: .+\n$/],
      [() => { gw.files.f1 = { id: "f1", meta: { name: 7 } }; }, "Error: failed to decode response: json: cannot unmarshal number into field meta.name of type string\n"],
      [() => { gw.files.f1 = record("keep.txt", `${gw.url}/blob/denied`); gw.blobs["/blob/denied"] = { status: 403 }; },
        "Error: failed to download file content: unexpected status code: 403\n"],
      [() => { gw.files.f1 = record("keep.txt", `${gw.url}/blob/cut`); gw.blobs["/blob/cut"] = { partial: Buffer.from("pre") }; },
        /^Error: failed to download file content: .+\n$/],
      [() => { gw.files.f1 = record("keep.txt", ""); }, "Error: failed to download file content: file record has no signed URL\n"],
      [() => { gw.files.f1 = record("keep.txt", "file:///etc/passwd"); }, "Error: failed to download file content: unsupported protocol scheme \"file\"\n"],
      [() => { gw.files.f1 = record("keep.txt", `${gw.url}/blob/away`); gw.blobs["/blob/away"] = { redirect: "file:///etc/passwd" }; },
        "Error: failed to download file content: unsupported protocol scheme \"file\"\n"],
      [() => { gw.files.f1 = record("keep.txt", "http://[::1"); }, /^Error: failed to download file content: failed to create request: .+\n$/],
      [() => { gw.files.f1 = record("..", `${gw.url}/blob/1`); }, 'Error: invalid file name ".." in file record\n'],
      [() => { gw.files.f1 = record("dir/", `${gw.url}/blob/1`); gw.files.f1.meta.name = "/"; }, 'Error: invalid file name "/" in file record\n'],
      [() => { gw.files.f1 = record("a\u0000b", `${gw.url}/blob/1`); }, 'Error: invalid file name "a\\x00b" in file record\n'],
    ];
    gw.blobs["/blob/1"] = Buffer.from("new");
    for (const [setup, expected] of cases) {
      gw.files = {};
      setup();
      const r = await cli(["download-file", "vexa-file://f1"]);
      assert.equal(r.code, 1);
      assert.equal(r.stdout, "");
      if (typeof expected === "string") assert.equal(errorLine(r), expected);
      else assert.match(errorLine(r), expected);
      assert.equal(read("keep.txt"), "precious");
      assert.deepEqual(fs.readdirSync(work), ["keep.txt"], "no partial or temporary file remains");
    }
  });

  test("a link planted under the local name is replaced, not followed", async () => {
    const outside = tempDir("vexaim-outside-");
    try {
      fs.writeFileSync(path.join(outside, "target"), "untouched");
      fs.symlinkSync(path.join(outside, "target"), path.join(work, "report.txt"));
      gw.blobs["/blob/1"] = Buffer.from("fresh");
      gw.files.f1 = record("report.txt", `${gw.url}/blob/1`);
      const r = await cli(["download-file", "f1"]);
      assert.equal(r.code, 0, r.stderr);
      assert.equal(fs.readFileSync(path.join(outside, "target"), "utf8"), "untouched");
      assert.ok(fs.lstatSync(path.join(work, "report.txt")).isFile());
      assert.equal(read("report.txt"), "fresh");
    } finally {
      fs.rmSync(outside, { recursive: true, force: true });
    }
  });

  test("an empty body still creates the file; redirects across hosts are followed without a token", async () => {
    gw.blobs["/blob/empty"] = Buffer.alloc(0);
    gw.files.f1 = record("empty.txt", `${gw.url}/blob/empty`);
    let r = await cli(["download-file", "f1"]);
    assert.equal(r.code, 0, r.stderr);
    assert.equal(read("empty.txt"), "");

    other.handler = (req, res) => { res.writeHead(200); res.end("moved data"); };
    gw.blobs["/blob/moved"] = { redirect: `${other.url}/store/x`, code: 307 };
    gw.files.f1 = record("moved.txt", `${gw.url}/blob/moved`);
    gw.files.f1.meta.sizeBytes = "10";
    r = await cli(["download-file", "f1"]);
    assert.equal(r.code, 0, r.stderr);
    assert.equal(read("moved.txt"), "moved data");
    assert.equal(other.requests[0].headers["x-vexa-bot-token"], undefined);
  });
});

describe("download-file: what it replaces and how much it takes", () => {
  const mode = (p) => fs.lstatSync(path.join(work, p)).mode & 0o7777;

  test("a replaced file keeps its mode, also through a link; a new file takes the usual one", async () => {
    gw.blobs["/blob/1"] = Buffer.from("fresh");
    for (const [name, before] of [["private.txt", 0o600], ["group.txt", 0o640], ["open.txt", 0o644]]) {
      fs.writeFileSync(path.join(work, name), "old");
      fs.chmodSync(path.join(work, name), before);
      gw.files.f1 = record(name, `${gw.url}/blob/1`);
      const r = await cli(["download-file", "f1"]);
      assert.equal(r.code, 0, r.stderr);
      assert.equal(read(name), "fresh");
      assert.equal(mode(name), before, name);
    }
    gw.files.f1 = record("new.txt", `${gw.url}/blob/1`);
    let r = await cli(["download-file", "f1"], { shell: 'umask 027; exec "$0" "$@"' });
    assert.equal(r.code, 0, r.stderr);
    assert.equal(mode("new.txt"), 0o640);

    // A link at the output path is replaced by the file; what it named is left alone and
    // lends the new file its mode.
    const outside = tempDir("vexaim-outside-");
    try {
      fs.writeFileSync(path.join(outside, "secret"), "untouched");
      fs.chmodSync(path.join(outside, "secret"), 0o600);
      fs.symlinkSync(path.join(outside, "secret"), path.join(work, "linked.txt"));
      r = await cli(["download-file", "f1", "linked.txt"]);
      assert.equal(r.code, 0, r.stderr);
      assert.ok(fs.lstatSync(path.join(work, "linked.txt")).isFile());
      assert.equal(read("linked.txt"), "fresh");
      assert.equal(mode("linked.txt"), 0o600);
      assert.equal(fs.readFileSync(path.join(outside, "secret"), "utf8"), "untouched");
    } finally {
      fs.rmSync(outside, { recursive: true, force: true });
    }
  });

  test("contents longer than the record's size fail as they stream, gzip-decoded or not, and nothing is kept", async () => {
    fs.writeFileSync(path.join(work, "keep.txt"), "precious");
    // Endless contents: only the size can end them before the deadline.
    gw.raw["/blob/endless"] = (req, res) => {
      res.writeHead(200, { "content-type": "application/octet-stream" });
      const chunk = Buffer.alloc(64 << 10, 0x61);
      const more = () => { while (!res.destroyed && res.write(chunk)); };
      res.on("drain", more);
      more();
    };
    // A gzip bomb: 10 KiB on the wire, 10 MiB decoded.
    const bomb = zlib.gzipSync(Buffer.alloc(10 << 20));
    gw.raw["/blob/bomb"] = (req, res) => {
      res.writeHead(200, { "content-encoding": "gzip", "content-length": String(bomb.length) });
      res.end(bomb);
    };
    const cases = [["/blob/endless", "6"], ["/blob/bomb", "6"], ["/blob/bomb", String((10 << 20) - 1)]];
    for (const [blob, size] of cases) {
      gw.files.f1 = record("keep.txt", `${gw.url}${blob}`);
      gw.files.f1.meta.sizeBytes = size;
      const r = await cli(["download-file", "f1"]);
      assert.equal(r.code, 1, blob);
      assert.equal(errorLine(r), `Error: failed to download file content: file content is longer than the ${size} bytes its file record gives\n`);
      assert.equal(read("keep.txt"), "precious");
      assert.deepEqual(fs.readdirSync(work), ["keep.txt"], "no partial or temporary file remains");
    }
    // Exactly the record's size is the file.
    gw.files.f1 = record("bomb.bin", `${gw.url}/blob/bomb`);
    gw.files.f1.meta.sizeBytes = String(10 << 20);
    const r = await cli(["download-file", "f1"]);
    assert.equal(r.code, 0, r.stderr);
    assert.equal(fs.statSync(path.join(work, "bomb.bin")).size, 10 << 20);
  });
});

describe("the bot token on redirects", () => {
  test("file record and procedure calls keep the token on their own origin only", async () => {
    // The file record endpoint sends the client elsewhere.
    other.handler = (req, res) => {
      res.writeHead(200, { "content-type": "application/json" });
      res.end(JSON.stringify(record("r.txt", `${gw.url}/blob/1`)));
    };
    gw.blobs["/blob/1"] = Buffer.from("x");
    gw.raw["/im/files/away"] = (req, res) => { res.writeHead(302, { location: `${other.url}/im/files/away` }); res.end(); };
    let r = await cli(["download-file", "away"]);
    assert.equal(r.code, 0, r.stderr);
    assert.equal(other.requests[0].headers["x-vexa-bot-token"], undefined);

    // A redirect within the gateway's origin keeps it.
    gw.files.here = record("h.txt", `${gw.url}/blob/1`);
    gw.raw["/im/files/moved"] = (req, res) => { res.writeHead(301, { location: "/im/files/here" }); res.end(); };
    r = await cli(["download-file", "moved"]);
    assert.equal(r.code, 0, r.stderr);
    assert.equal(gw.requests.find((q) => q.url === "/im/files/here").headers["x-vexa-bot-token"], TOKEN);

    // A procedure call redirected to another host.
    other.handler = (req, res) => { res.writeHead(404); res.end(); };
    gw.raw["/old/vexa.gateway.im.v1.IMService/GetMe"] = (req, res) => {
      res.writeHead(307, { location: `${other.url}/vexa.gateway.im.v1.IMService/GetMe` });
      res.end();
    };
    r = await cli(["me"], { env: { VEXA_API_HOST: `${gw.url}/old` } });
    assert.equal(r.code, 1);
    const hop = other.requests.find((q) => q.url.endsWith("/GetMe"));
    assert.equal(hop.headers["x-vexa-bot-token"], undefined);
    assert.equal(hop.headers["connect-protocol-version"], "1");
  });
});

describe("uploads", () => {
  // A sanitizer build reserves far more address space than any such limit.
  const sanitized = fs.readFileSync(binary).includes("__asan_init");
  test("a large sparse file streams under a small memory limit", { skip: sanitized && "sanitizer build" }, async () => {
    const big = path.join(work, "big.bin");
    const size = 512 * 1024 * 1024;
    fs.closeSync(fs.openSync(big, "w"));
    fs.truncateSync(big, size);
    gw.impl.SendMessage = () => ({ messageId: "m-big" });
    // 150 MB of address space cannot hold the file.
    const r = await cli(["send-message", "chat-1", "--file", big], { shell: 'ulimit -v 150000 && exec "$0" "$@"' });
    assert.equal(r.code, 0, r.stderr);
    assert.equal(r.stdout, "m-big\n");
    const u = gw.uploads[0];
    assert.equal(u.size, size);
    assert.ok(u.trailerOk);
    assert.match(u.partHeader, /filename="big\.bin"\r\nContent-Type: application\/octet-stream\r\n\r\n$/);
    const zeros = createHash("sha256");
    const chunk = Buffer.alloc(1 << 24);
    for (let i = 0; i < size / chunk.length; i++) zeros.update(chunk);
    assert.equal(u.sha256, zeros.digest("hex"));
  });
});
