// A stand-in IM gateway on loopback for the end-to-end tests: IMService over the
// Connect protocol (npm Connect packages, code generated from our .proto files
// with protoc at test time), the file endpoints and a signed-URL store.
import { execFile, execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, "../../..");
const protoRoot = path.resolve(here, "../protos");

export const binary = path.join(process.env.VEXA_BINARY_DIR ?? path.join(repoRoot, "build/ci"), "bin", "vexaim-cli");

// Generates the JavaScript schema into a private folder under node_modules so
// that the generated imports of @bufbuild/protobuf resolve.
export async function loadSchema() {
  const cache = path.join(repoRoot, "node_modules", ".cache");
  fs.mkdirSync(cache, { recursive: true });
  const out = fs.mkdtempSync(path.join(cache, "vexaim-gen-"));
  const protos = [];
  const walk = (dir) => {
    for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
      const p = path.join(dir, e.name);
      if (e.isDirectory()) walk(p);
      else if (e.name.endsWith(".proto")) protos.push(path.relative(protoRoot, p));
    }
  };
  walk(protoRoot);
  const plugin = path.join(repoRoot, "node_modules", ".bin", "protoc-gen-es");
  execFileSync("protoc", [`-I${protoRoot}`, `--plugin=protoc-gen-es=${plugin}`, `--es_out=${out}`, "--es_opt=target=js,import_extension=js", ...protos]);
  fs.writeFileSync(path.join(out, "package.json"), '{"type":"module"}\n');
  const load = (rel) => import(pathToFileURL(path.join(out, rel)).href);
  const schema = {
    service: await load("vexa/gateway/im/v1/service_pb.js"),
    room: await load("vexa/gateway/im/v1/room_pb.js"),
    message: await load("vexa/gateway/im/v1/message_pb.js"),
    event: await load("vexa/gateway/im/v1/event_pb.js"),
    chat: await load("vexa/chat/v1/message_pb.js"),
    block: await load("vexa/chat/v1/message_block_pb.js"),
    dispose: () => fs.rmSync(out, { recursive: true, force: true }),
  };
  return schema;
}

async function readBody(req) {
  const chunks = [];
  for await (const c of req) chunks.push(c);
  return Buffer.concat(chunks);
}

// Reads a multipart upload without holding a large body: the part header, the
// size of the contents, a hash of them, and the contents when small.
async function readUpload(req) {
  const boundary = /boundary=(.+)$/.exec(req.headers["content-type"] ?? "")?.[1] ?? "";
  const tailText = `\r\n--${boundary}--\r\n`;
  let head = Buffer.alloc(0);
  let headerEnd = -1;
  let size = 0;
  let pending = Buffer.alloc(0); // bytes held back in case they are the trailer
  const hash = createHash("sha256");
  const small = [];
  for await (const chunk of req) {
    let data = chunk;
    if (headerEnd < 0) {
      head = Buffer.concat([head, data]);
      const i = head.indexOf("\r\n\r\n");
      if (i < 0) continue;
      headerEnd = i + 4;
      data = head.subarray(headerEnd);
    }
    pending = Buffer.concat([pending, data]);
    if (pending.length > tailText.length) {
      const emit = pending.subarray(0, pending.length - tailText.length);
      hash.update(emit);
      size += emit.length;
      if (size <= 1 << 20) small.push(Buffer.from(emit));
      pending = Buffer.from(pending.subarray(pending.length - tailText.length));
    }
  }
  return {
    partHeader: headerEnd < 0 ? head.toString("latin1") : head.subarray(0, headerEnd).toString("latin1"),
    size,
    sha256: hash.digest("hex"),
    content: size <= 1 << 20 ? Buffer.concat(small) : null,
    trailerOk: pending.toString("latin1") === tailText,
  };
}

export async function startGateway(schema, { connect, connectNode }) {
  const { createConnectRouter, ConnectError, Code } = connect;
  const { universalRequestFromNodeRequest, universalResponseToNodeResponse } = connectNode;
  const { IMService } = schema.service;
  const gw = {
    calls: [], // { procedure, headers, raw, message }
    requests: [], // every HTTP request: { method, url, headers }
    impl: {}, // procedure name -> (message) => response init; may throw ConnectError
    files: {}, // file id -> record object, or { status, body }
    uploads: [],
    uploadReply: null, // (upload) => { status, body }
    blobs: {}, // path -> Buffer | { status } | { redirect } | { hang: true }
    raw: {}, // path -> (req, res) for other endpoints
    nextUploadId: 1,
  };
  const ConnectErr = (code, msg) => new ConnectError(msg, Code[code]);
  gw.error = ConnectErr;

  const router = createConnectRouter();
  const handlers = {};
  for (const method of IMService.methods) {
    const name = method.name;
    handlers[name[0].toLowerCase() + name.slice(1)] = async (message, ctx) => {
      const call = gw.calls[gw.calls.length - 1];
      call.message = message;
      const fn = gw.impl[name];
      if (method.methodKind === "client_streaming") {
        const items = [];
        for await (const m of message) items.push(m);
        call.message = items;
        return fn ? fn(items, ctx) : {};
      }
      return fn ? fn(message, ctx) : {};
    };
  }
  // Server streams need generator functions for connect's router.
  for (const method of IMService.methods) {
    if (method.methodKind !== "server_streaming") continue;
    const key = method.name[0].toLowerCase() + method.name.slice(1);
    handlers[key] = async function* (message, ctx) {
      gw.calls[gw.calls.length - 1].message = message;
      const fn = gw.impl[method.name];
      for (const item of fn ? await fn(message, ctx) : []) yield item;
    };
  }
  router.service(IMService, handlers);
  const paths = new Map(router.handlers.map((h) => [h.requestPath, h]));

  const server = http.createServer(async (req, res) => {
    const url = new URL(req.url, "http://x");
    gw.requests.push({ method: req.method, url: req.url, headers: req.headers });
    try {
      const prefix = url.pathname.replace(/^\/api-ws/, "");
      const h = paths.get(prefix);
      if (h) {
        const raw = await readBody(req);
        gw.calls.push({ procedure: h.method.name, headers: req.headers, raw });
        const u = universalRequestFromNodeRequest(req, res, undefined, undefined);
        u.body = (async function* () { yield new Uint8Array(raw); })();
        const r = await h(u);
        await universalResponseToNodeResponse(r, res);
        return;
      }
      if (gw.raw[url.pathname]) return gw.raw[url.pathname](req, res);
      if (req.method === "GET" && prefix.startsWith("/im/files/")) {
        const id = decodeURIComponent(prefix.slice("/im/files/".length));
        const rec = gw.files[id];
        if (rec === undefined) {
          res.writeHead(404, { "content-type": "application/json" });
          return res.end('{"error":"file not found"}');
        }
        if (rec.status) {
          res.writeHead(rec.status, { "content-type": "text/plain" });
          return res.end(rec.body ?? "");
        }
        res.writeHead(200, { "content-type": "application/json" });
        return res.end(typeof rec === "string" ? rec : JSON.stringify(rec));
      }
      if (req.method === "POST" && prefix === "/im/files:upload") {
        const upload = await readUpload(req);
        upload.chatId = url.searchParams.get("chat_id");
        upload.headers = req.headers;
        gw.uploads.push(upload);
        const reply = gw.uploadReply ? gw.uploadReply(upload) : { status: 200, body: JSON.stringify({ file: { id: `f${gw.nextUploadId++}` } }) };
        res.writeHead(reply.status, { "content-type": "application/json" });
        return res.end(reply.body);
      }
      if (req.method === "GET" && url.pathname.startsWith("/blob/")) {
        const blob = gw.blobs[url.pathname];
        if (blob === undefined) {
          res.writeHead(404);
          return res.end();
        }
        if (Buffer.isBuffer(blob)) {
          res.writeHead(200, { "content-type": "application/octet-stream" });
          return res.end(blob);
        }
        if (blob.redirect) {
          res.writeHead(blob.code ?? 302, { location: blob.redirect });
          return res.end();
        }
        if (blob.partial) {
          // Promise more than is sent, then cut the connection.
          res.writeHead(200, { "content-length": String(blob.partial.length + 100) });
          res.write(blob.partial);
          return setTimeout(() => res.socket.destroy(), 50);
        }
        res.writeHead(blob.status);
        return res.end(blob.body ?? "");
      }
      res.writeHead(404);
      res.end();
    } catch (e) {
      res.writeHead(500);
      res.end(String(e));
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  gw.port = server.address().port;
  gw.url = `http://127.0.0.1:${gw.port}`;
  gw.close = () => new Promise((resolve) => { server.closeAllConnections(); server.close(resolve); });
  gw.reset = () => {
    gw.calls.length = 0;
    gw.requests.length = 0;
    gw.uploads.length = 0;
    gw.impl = {};
    gw.files = {};
    gw.blobs = {};
    gw.raw = {};
    gw.uploadReply = null;
    gw.nextUploadId = 1;
  };
  return gw;
}

export const TOKEN = "tok-5ecret-Bot-Token-93f1";

// Runs the built program; resolves with its exit status and output.
export function run(args, { env = {}, cwd, home, shell } = {}) {
  const base = { PATH: process.env.PATH, HOME: home ?? os.tmpdir(), LANG: "C.UTF-8" };
  const fullEnv = { ...base, ...env };
  for (const [k, v] of Object.entries(fullEnv)) if (v === undefined) delete fullEnv[k];
  const file = shell ? "/bin/sh" : binary;
  const argv = shell ? ["-c", shell, binary, ...args] : args;
  return new Promise((resolve) => {
    execFile(file, argv, { env: fullEnv, cwd, encoding: "buffer", maxBuffer: 1 << 26 }, (err, stdout, stderr) => {
      resolve({ code: err ? (err.code ?? 1) : 0, stdout: stdout.toString(), stderr: stderr.toString() });
    });
  });
}

export function tempDir(prefix = "vexaim-") {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}
