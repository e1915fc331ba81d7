// The streaming procedures of the IMService client against the Connect gateway.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import path from "node:path";
import { after, before, test } from "node:test";
import * as connect from "@connectrpc/connect";
import * as connectNode from "@connectrpc/connect-node";
import { binary, loadSchema, startGateway } from "./gateway.mjs";

const probe = path.join(path.dirname(binary), "vexaim_stream_probe");
let schema;
let gw;
before(async () => {
  schema = await loadSchema();
  gw = await startGateway(schema, { connect, connectNode });
});
after(async () => {
  await gw.close();
  schema.dispose();
});

const runProbe = (args) =>
  new Promise((resolve) =>
    execFile(probe, args, { env: { PATH: process.env.PATH } }, (err, stdout, stderr) =>
      resolve({ code: err ? err.code : 0, stdout, stderr })),
  );

test("server stream: events until the end, and an error at the end", async () => {
  gw.impl.Subscribe = () => [
    { id: "e1", payload: { case: "ping", value: {} } },
    { id: "e2", payload: { case: "chatMessage", value: { chatId: "c1", messageId: "m7", mentioned: false } } },
    { id: "e3" },
  ];
  let r = await runProbe(["subscribe", `${gw.url}/`, "s0"]);
  assert.deepEqual(r, { code: 0, stdout: "event e1 case=2\nevent e2 case=3\n  chat m7\nevent e3 case=0\nend\n", stderr: "" });
  const call = gw.calls.at(-1);
  assert.equal(call.procedure, "Subscribe");
  assert.equal(call.message.sinceId, "s0");
  assert.equal(call.headers["content-type"], "application/connect+proto");

  gw.impl.Subscribe = () => { throw gw.error("NotFound", "no such stream"); };
  r = await runProbe(["subscribe", gw.url]);
  assert.deepEqual(r, { code: 1, stdout: "error: not_found: no such stream\n", stderr: "" });
});

test("server stream: a message that does not decode is an internal error, as for unary calls", async () => {
  const envelope = (flags, payload) => {
    const head = Buffer.alloc(5);
    head[0] = flags;
    head.writeUInt32BE(payload.length, 1);
    return Buffer.concat([head, payload]);
  };
  // One good event, then bytes that are no Event (a truncated length-delimited field).
  gw.raw["/bad/vexa.gateway.im.v1.IMService/Subscribe"] = (req, res) => {
    req.resume();
    req.on("end", () => {
      res.writeHead(200, { "content-type": "application/connect+proto" });
      res.write(envelope(0, Buffer.from([0x0a, 0x02, 0x65, 0x31])));
      res.write(envelope(0, Buffer.from([0x0a, 0x7f, 0x01])));
      res.end(envelope(2, Buffer.from("{}")));
    });
  };
  const r = await runProbe(["subscribe", `${gw.url}/bad`]);
  assert.deepEqual(r, { code: 1, stdout: "event e1 case=0\nerror: internal: unmarshal into vexa.gateway.im.v1.Event\n", stderr: "" });
});

test("client stream: requests one by one, one response", async () => {
  gw.impl.SendMessageStream = (items) => ({ messageId: `sm-${items.length}` });
  let r = await runProbe(["send-stream", gw.url, "chat-9", "par", "tial"]);
  assert.deepEqual(r, { code: 0, stdout: "message sm-4\n", stderr: "" });
  const items = gw.calls.at(-1).message;
  assert.deepEqual(items.map((i) => i.payload.case), ["chatId", "block", "block", "end"]);
  assert.equal(items[0].payload.value, "chat-9");
  assert.equal(items[2].payload.value.block.content.value.content, "tial");
  assert.equal(items[2].payload.value.op, 2);

  gw.impl.SendMessageStream = () => { throw gw.error("Aborted", "conflict"); };
  r = await runProbe(["send-stream", gw.url, "chat-9"]);
  assert.deepEqual(r, { code: 1, stdout: "error: aborted: conflict\n", stderr: "" });
});
