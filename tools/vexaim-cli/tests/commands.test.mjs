// The built vexaim-cli against a Connect gateway on loopback: every command's
// output, errors and exit status, and what reaches the gateway.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, beforeEach, describe, test } from "node:test";
import * as connect from "@connectrpc/connect";
import * as connectNode from "@connectrpc/connect-node";
import { loadSchema, run, startGateway, tempDir, TOKEN } from "./gateway.mjs";

let schema;
let gw;
let env;
const home = tempDir("vexaim-home-");

before(async () => {
  schema = await loadSchema();
  gw = await startGateway(schema, { connect, connectNode });
  env = { VEXA_BOT_TOKEN: TOKEN, VEXA_API_HOST: gw.url };
});
after(async () => {
  await gw.close();
  schema.dispose();
  fs.rmSync(home, { recursive: true, force: true });
});
beforeEach(() => gw.reset());

const cli = (args, extraEnv = {}, opts = {}) => run(args, { env: { ...env, ...extraEnv }, home, ...opts });
const hex = (buf) => Buffer.from(buf).toString("hex").replace(/(..)(?!$)/g, "$1 ");
const usage = (use, flags) => `Usage:\n  vexaim-cli ${use} [flags]\n\nFlags:\n${flags}`;
const HELP_ONLY = (name) => `  -h, --help   help for ${name}\n`;
const textBlock = (s) => ({ content: { case: "text", value: { content: s } } });
const linkBlock = (uri) => ({ content: { case: "resourceLink", value: { uri, title: "t" } } });
const blocksOf = (msg) => msg.blocks.map((b) => (b.content.case === "text" ? `text:${b.content.value.content}` : `link:${b.content.value.uri}|${b.content.value.title}`));

const ROOT_HELP = `A CLI tool for interacting with Vexa Group chat. NOTE: chat_id can be a group or thread ID, depending on the context.

Usage:
  vexaim-cli [command]

Available Commands:
  create-thread Create a thread in a group
  download-file Download a file
  get-group     Get group info and requirements
  help          Help about any command
  list-files    List files in a group
  list-members  List members in a group
  list-messages List messages in a group/thread
  me            Get current user info
  notify-owner  Send a notification message to the bot's user
  send-message  Send text message or files to a group or thread
  update-rules  Update room rules (assistant only)

Flags:
  -h, --help      help for vexaim-cli
  -v, --version   version for vexaim-cli

Use "vexaim-cli [command] --help" for more information about a command.
`;
const MISSING_CONFIG =
  "Error: failed to read Openclaw config: none of [$HOME/.vexa_openclaw/openclaw.json $HOME/.openclaw/openclaw.json] exists\n";

describe("command line without a gateway", () => {
  test("help, version and usage errors", async () => {
    const noEnv = { VEXA_BOT_TOKEN: undefined, VEXA_API_HOST: undefined };
    assert.deepEqual(await cli([], noEnv), { code: 0, stdout: ROOT_HELP, stderr: "" });
    assert.deepEqual(await cli(["--version"], noEnv), {
      code: 0,
      stdout: "vexaim-cli version 0.0.1 (commit: 231e0b9d4, built: 2026-04-25T04:58:15Z)\n",
      stderr: "",
    });

    const sendHelp = await cli(["send-message", "--help"], noEnv);
    assert.equal(sendHelp.code, 0);
    assert.equal(
      sendHelp.stdout,
      `Send text message or files to a room or thread.

Arguments:
  <chat_id>   The room or thread ID to send the message to
  [content]   The message content (can contain spaces, optional if --file is provided)

Flags:
  --file stringArray    File path to attach (optional, can be specified multiple times)

Examples:
  send-message <chat_id> "hello world"
  send-message <chat_id> --file /path/to/file
  send-message <chat_id> "check this" --file /path/to/file
  send-message <chat_id> "check this" --file /path/to/file --file /path/to/file2

` + usage("send-message <chat_id> [content]", "      --file stringArray   File path to attach (optional)\n  -h, --help               help for send-message\n"),
    );

    // The parser's help command runs after the configuration is built.
    const helpCmd = await cli(["help", "send-message"], noEnv);
    assert.equal(helpCmd.code, 1);
    assert.ok(helpCmd.stderr.endsWith(MISSING_CONFIG), helpCmd.stderr);
    const completion = await cli(["completion", "bash"]);
    assert.equal(completion.code, 0);
    assert.match(completion.stdout, /complete -o default -F _vexaim_cli_complete vexaim-cli\n$/);
    assert.ok(!ROOT_HELP.includes("completion"), "the completion command is hidden");
    const helpOk = await cli(["help", "me"]);
    assert.equal(helpOk.stdout, "Get current user info.\n\n" + usage("me", HELP_ONLY("me")));

    assert.deepEqual(await cli(["lst-files"], noEnv), {
      code: 1,
      stdout: "",
      stderr: 'Error: unknown command "lst-files" for "vexaim-cli"\n\nDid you mean this?\n\tlist-files\n\n',
    });
    assert.deepEqual(await cli(["bogus"], noEnv), { code: 1, stdout: "", stderr: 'Error: unknown command "bogus" for "vexaim-cli"\n' });

    const table = [
      [["me", "extra"], usage("me", HELP_ONLY("me")), 'unknown command "extra" for "vexaim-cli me"'],
      [["update-rules", "r1"], usage("update-rules <room_id> <rules>", HELP_ONLY("update-rules")), "requires at least 2 arg(s), only received 1"],
      [["send-message"], null, "requires at least 1 arg(s), only received 0"],
      [["get-group"], null, "accepts 1 arg(s), received 0"],
      [["download-file", "a", "b", "c"], null, "accepts between 1 and 2 arg(s), received 3"],
      [["list-files", "g", "-l", "x"], null, 'invalid argument "x" for "-l, --limit" flag: parsing "x": invalid syntax'],
      [["list-files", "g", "--color"], null, "unknown flag: --color"],
      [["me"], null, MISSING_CONFIG.slice(7, -1)],
      [["create-thread", "g", "--content", "c"], null, MISSING_CONFIG.slice(7, -1)],
    ];
    for (const [args, expectedUsage, error] of table) {
      const r = await cli(args, noEnv);
      assert.equal(r.code, 1, args.join(" "));
      assert.equal(r.stdout, "");
      assert.ok(r.stderr.startsWith("Usage:\n  vexaim-cli " + args[0]), r.stderr);
      if (expectedUsage) assert.equal(r.stderr, expectedUsage + "\nError: " + error + "\n");
      else assert.ok(r.stderr.endsWith("\n\nError: " + error + "\n"), r.stderr);
    }
    assert.equal(gw.calls.length, 0);
  });

  test("configuration from the agent host's file", async () => {
    const fileHome = tempDir("vexaim-cfg-");
    try {
      gw.impl.GetMe = () => ({ shortId: "b1", name: "Bot", type: 2 });
      const write = (rel, obj) => {
        fs.mkdirSync(path.dirname(path.join(fileHome, rel)), { recursive: true });
        fs.writeFileSync(path.join(fileHome, rel), typeof obj === "string" ? obj : JSON.stringify(obj));
      };
      // Host from the plugin entry (rewritten to the ws API), token from the channel entry.
      write(".openclaw/openclaw.json", {
        plugins: { entries: { "vexa-claw": { config: { bridge: { vexaapiHost: `${gw.url}/api-claw` } } } } },
        channels: { "vexa-claw": { accounts: { main: { bridge: { TOKEN: "file-token" } } } } },
      });
      const r = await run(["me"], { env: { VEXA_BOT_TOKEN: TOKEN, DEBUG: "1" }, home: fileHome });
      assert.equal(r.code, 0, r.stderr);
      assert.equal(r.stdout, "ShortID: b1\nName: Bot\nType: BOT\n");
      assert.equal(gw.requests[0].url, "/api-ws/vexa.gateway.im.v1.IMService/GetMe");
      assert.equal(gw.calls[0].headers["x-vexa-bot-token"], "file-token");
      assert.match(r.stderr, new RegExp(`level=DEBUG msg="Loaded config from Openclaw JSON" apiHost=${gw.url}/api-ws\\n`));

      // The first candidate wins, even when it is unreadable as a file.
      fs.mkdirSync(path.join(fileHome, ".vexa_openclaw/openclaw.json"), { recursive: true });
      const dir = await run(["me"], { env: {}, home: fileHome });
      assert.ok(dir.stderr.endsWith(`Error: failed to read Openclaw config: read ${fileHome}/.vexa_openclaw/openclaw.json: is a directory\n`), dir.stderr);
    } finally {
      fs.rmSync(fileHome, { recursive: true, force: true });
    }
  });
});

describe("commands against the gateway", () => {
  test("me: identity, Connect errors, HTTP errors and an unreachable gateway", async () => {
    gw.impl.GetMe = () => ({ id: "u1", shortId: "bot7", name: "Helper Bot", type: 2 });
    let r = await cli(["me"], { VEXA_API_HOST: gw.url + "//" });
    assert.deepEqual(r, { code: 0, stdout: "ShortID: bot7\nName: Helper Bot\nType: BOT\n", stderr: "" });
    const call = gw.calls[0];
    assert.equal(gw.requests[0].url, "/vexa.gateway.im.v1.IMService/GetMe");
    assert.equal(call.raw.length, 0);
    assert.equal(call.headers["content-type"], "application/proto");
    assert.equal(call.headers["connect-protocol-version"], "1");
    assert.equal(call.headers["x-vexa-bot-token"], TOKEN);
    const timeout = Number(call.headers["connect-timeout-ms"]);
    assert.ok(timeout > 25000 && timeout <= 30000, String(timeout));

    gw.impl.GetMe = () => { throw gw.error("PermissionDenied", "bot is disabled"); };
    r = await cli(["me"]);
    assert.equal(r.code, 1);
    assert.equal(r.stderr, usage("me", HELP_ONLY("me")) + "\nError: failed to get me: permission_denied: bot is disabled\n");

    gw.raw["/down/vexa.gateway.im.v1.IMService/GetMe"] = (req, res) => { res.writeHead(503, { "content-type": "text/html" }); res.end("<h1>down</h1>"); };
    r = await cli(["me"], { VEXA_API_HOST: gw.url + "/down" });
    assert.ok(r.stderr.endsWith("Error: failed to get me: unavailable: HTTP status 503 Service Unavailable\n"), r.stderr);
    gw.raw["/missing/vexa.gateway.im.v1.IMService/GetMe"] = (req, res) => { res.writeHead(404); res.end(); };
    r = await cli(["me"], { VEXA_API_HOST: gw.url + "/missing" });
    assert.ok(r.stderr.endsWith("Error: failed to get me: unimplemented: HTTP status 404 Not Found\n"), r.stderr);

    // A reply whose string field is not UTF-8 is refused, quietly.
    gw.raw["/bad/vexa.gateway.im.v1.IMService/GetMe"] = (req, res) => {
      res.writeHead(200, { "content-type": "application/proto" });
      res.end(Buffer.from([0x12, 0x01, 0xff]));
    };
    r = await cli(["me"], { VEXA_API_HOST: gw.url + "/bad" });
    assert.equal(r.stderr, usage("me", HELP_ONLY("me")) +
      "\nError: failed to get me: internal: unmarshal into vexa.gateway.im.v1.GetMeResponse: invalid wire format\n");

    r = await cli(["me"], { VEXA_API_HOST: "http://127.0.0.1:1" });
    assert.equal(r.code, 1);
    assert.match(r.stderr, /\nError: failed to get me: unavailable: .+\n$/);
  });

  test("get-group: room, thread note and missing room", async () => {
    gw.impl.GetRoom = (req) => ({
      room: { id: "room-1", name: "Design", ownerShortId: "own1", instruction: "Ship v2", rules: "Be kind" },
    });
    let r = await cli(["get-group", "room-1"]);
    assert.deepEqual(r, { code: 0, stdout: "ID: room-1\nName: Design\nOwner: own1\nGoals: Ship v2\nRules: Be kind\n", stderr: "" });
    assert.equal(gw.calls[0].message.roomId, "room-1");

    r = await cli(["get-group", "thread-9"]);
    assert.equal(r.stdout, "ID: room-1\nName: Design\nOwner: own1\nGoals: Ship v2\nRules: Be kind\n---\nYou are in a thread. Thread ID: thread-9\n");

    gw.impl.GetRoom = () => ({ room: { id: "room-2", rules: "" } });
    r = await cli(["get-group", "room-2"]);
    assert.equal(r.stdout, "ID: room-2\nName: \nOwner: \nGoals: Not Set\n");

    gw.impl.GetRoom = () => ({});
    r = await cli(["get-group", "room-3"]);
    assert.equal(r.code, 1);
    assert.equal(r.stderr, usage("get-group <group_id>", HELP_ONLY("get-group")) + "\nError: group not found\n");

    gw.impl.GetRoom = () => { throw gw.error("NotFound", "room not found"); };
    r = await cli(["get-group", "x"]);
    assert.ok(r.stderr.endsWith("Error: failed to get group: not_found: room not found\n"));
  });

  test("list-files: paging flags, list layout and empty list", async () => {
    gw.impl.ListRoomFiles = () => ({
      files: [
        { uri: "vexa-file://f1", title: "a.txt", uploaderShortId: "u1", uploadTime: { seconds: 1777093095n, nanos: 5 } },
        { uri: "vexa-file://f2", title: "b.png", uploaderShortId: "u2", threadId: "t1" },
      ],
      nextPageToken: "next-2",
    });
    let r = await cli(["list-files", "room-1", "-l5", "--page-token=p1"]);
    assert.equal(r.code, 0, r.stderr);
    assert.equal(
      r.stdout,
      "URI: vexa-file://f1\nTitle: a.txt\nUploader: u1\nUploadTime: 2026-04-25T04:58:15Z\n---\n" +
        "URI: vexa-file://f2\nTitle: b.png\nUploader: u2\nThread: t1\n---\nNext page token: next-2\n",
    );
    const m = gw.calls[0].message;
    assert.deepEqual([m.roomId, m.pageSize, m.pageToken], ["room-1", 5, "p1"]);

    gw.impl.ListRoomFiles = () => ({ files: [], nextPageToken: "ignored" });
    r = await cli(["list-files", "room-1"]);
    assert.deepEqual(r, { code: 0, stdout: "No files found in the room.\n", stderr: "" });
    assert.equal(gw.calls[1].message.pageSize, 20);

    gw.impl.ListRoomFiles = () => { throw gw.error("InvalidArgument", "page_size out of range"); };
    r = await cli(["list-files", "room-1", "--limit", "0"]);
    assert.ok(r.stderr.endsWith("Error: failed to list room files: invalid_argument: page_size out of range\n"));
  });

  test("list-members: fixed paging on the wire and member layout", async () => {
    gw.impl.ListMembers = () => ({
      members: [
        { shortId: "h1", name: "Ann", type: 1, online: true, skills: [] },
        { shortId: "b1", name: "Bot", type: 2, skills: ["search", "code"] },
        { shortId: "x1", name: "Odd", type: 5 },
      ],
      nextPageToken: "more",
    });
    const r = await cli(["list-members", "r"]);
    assert.equal(
      r.stdout,
      "Short ID: h1\nName: Ann\nType: HUMAN\nOnline: true\n---\n" +
        "Short ID: b1\nName: Bot\nType: BOT\nOnline: false\nSkills: search, code\n---\n" +
        "Short ID: x1\nName: Odd\nType: UNKNOWN\nOnline: false\n---\nNext page token: more\n",
    );
    assert.equal(hex(gw.calls[0].raw), "0a 01 72 12 00 18 64");

    gw.impl.ListMembers = () => ({});
    assert.equal((await cli(["list-members", "r"])).stdout, "No members found.\n");
    gw.impl.ListMembers = () => { throw gw.error("Unauthenticated", "bad token"); };
    assert.ok((await cli(["list-members", "r"])).stderr.endsWith("Error: failed to list members: unauthenticated: bad token\n"));
  });

  test("list-messages: request options, message layout and direction errors", async () => {
    const unknownKind = { $unknown: [{ no: 4, wireType: 2, data: new Uint8Array([0x0a, 0x00]) }] };
    gw.impl.ListMessages = () => ({
      messages: [
        {
          message: {
            id: "m1",
            status: 2,
            createTime: { seconds: 1777093095n },
            blocks: [textBlock("hello\nthere"), linkBlock("vexa-file://f1"), { ...unknownKind, content: { case: undefined } }],
          },
          senderShortId: "s1",
          hasThread: true,
        },
        { senderShortId: "nobody" },
        { message: { id: "m3", status: 7 }, senderShortId: "s3" },
      ],
      nextPageToken: "tok2",
    });
    let r = await cli(["list-messages", "chat-1", "-d", "Forward", "-s", "m0", "-l", "50"]);
    assert.equal(r.code, 0, r.stderr);
    assert.equal(
      r.stdout,
      "ID: m1\nSender: s1\nStatus: MESSAGE_STATUS_COMPLETED\nHasThread: true\nCreateTime: 2026-04-25T04:58:15Z\nContent:\nhello\nthere\n[resource]vexa-file://f1\n---\n" +
        "---\n" +
        "ID: m3\nSender: s3\nStatus: 7\nHasThread: false\nCreateTime: 1970-01-01T00:00:00Z\nContent:\n---\n" +
        "Next page token: tok2\n",
    );
    let m = gw.calls[0].message;
    assert.deepEqual(
      [m.chatId, m.pageSize, m.direction, m.startMessageId, m.includeStartMessage, m.pageToken, m.endMessageId, m.includeEndMessage, m.noMarkAsRead],
      ["chat-1", 50, 1, "m0", true, undefined, undefined, undefined, undefined],
    );

    gw.impl.ListMessages = () => ({});
    r = await cli(["list-messages", "chat-1", "-d", "", "-e", "m9", "-p", "pt"]);
    assert.deepEqual(r, { code: 0, stdout: "No messages found.\n", stderr: "" });
    m = gw.calls[1].message;
    assert.deepEqual([m.pageSize, m.direction, m.pageToken, m.endMessageId, m.includeEndMessage, m.startMessageId],
      [20, 2, "pt", "m9", true, undefined]);

    r = await cli(["list-messages", "chat-1", "--direction", "sideways"]);
    assert.equal(r.code, 1);
    assert.ok(r.stderr.endsWith("\nError: invalid direction: sideways (must be 'forward' or 'backward')\n"));
    assert.equal(gw.calls.length, 2, "no call for a bad direction");
  });

  test("notify-owner", async () => {
    gw.impl.NotifyOwner = () => ({ messageId: "n1" });
    let r = await cli(["notify-owner", "ignored", "words", "--content", "build done"]);
    assert.deepEqual(r, { code: 0, stdout: "Notification sent successfully\n", stderr: "" });
    assert.deepEqual(blocksOf(gw.calls[0].message), ["text:build done"]);
    assert.equal(hex(gw.calls[0].raw), "0a 0e 1a 0c 0a 0a 62 75 69 6c 64 20 64 6f 6e 65");

    r = await cli(["notify-owner"]);
    assert.equal(r.stderr, usage("notify-owner", "      --content string   Notification message content (required)\n  -h, --help             help for notify-owner\n") + "\nError: --content is required\n");
    gw.impl.NotifyOwner = () => { throw gw.error("FailedPrecondition", "no owner"); };
    r = await cli(["notify-owner", "--content=x"]);
    assert.ok(r.stderr.endsWith("Error: failed to notify owner: failed_precondition: no owner\n"));
  });

  test("send-message: content, attachments and failures", async () => {
    const dir = tempDir();
    try {
      fs.writeFileSync(path.join(dir, "notes.txt"), "plain notes\n");
      fs.writeFileSync(path.join(dir, 'we"ird\\name.png'), Buffer.from("89504e470d0a1a0a0000", "hex"));
      gw.impl.SendMessage = () => ({ messageId: "msg-42" });

      let r = await cli(["send-message", "chat-1", "hello", "world\\n\\q"]);
      assert.deepEqual(r, { code: 0, stdout: "msg-42\n", stderr: "" });
      assert.deepEqual(blocksOf(gw.calls[0].message), ["text:hello world\n\\q"]);
      assert.equal(gw.calls[0].message.chatId, "chat-1");

      r = await cli(["send-message", "chat 1", "--file", ` ${dir}/notes.txt `, "--file", `${dir}/we"ird\\name.png`]);
      assert.equal(r.code, 0, r.stderr);
      assert.deepEqual(blocksOf(gw.calls[1].message), ["link:vexa-file://f1|notes.txt", 'link:vexa-file://f2|we"ird\\name.png']);
      assert.equal(gw.uploads.length, 2);
      const [u1, u2] = gw.uploads;
      assert.equal(u1.chatId, "chat 1");
      assert.equal(u1.headers["x-vexa-bot-token"], TOKEN);
      assert.equal(u1.headers["transfer-encoding"], "chunked");
      assert.equal(u1.headers["content-length"], undefined);
      assert.equal(u1.partHeader.replace(/^--\w+\r\n/, ""),
        'Content-Disposition: form-data; name="file"; filename="notes.txt"\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n');
      assert.equal(u1.content.toString(), "plain notes\n");
      assert.ok(u1.trailerOk);
      assert.ok(u2.partHeader.includes('filename="we\\"ird\\\\name.png"\r\nContent-Type: image/png\r\n'), u2.partHeader);
      assert.ok(gw.requests.some((q) => q.url === "/im/files:upload?chat_id=chat+1"));

      r = await cli(["send-message", "chat-1"]);
      assert.ok(r.stderr.endsWith("\nError: either content or at least one --file must be provided\n"));

      // Upload failures stop before anything is sent.
      const sentBefore = gw.calls.length;
      r = await cli(["send-message", "chat-1", "hi", "--file", ` ${dir} `]);
      assert.ok(r.stderr.endsWith(`\nError: failed to upload file  ${dir} : cannot upload directory\n`), r.stderr);
      r = await cli(["send-message", "chat-1", "--file", "  "]);
      assert.ok(r.stderr.endsWith("\nError: failed to upload file   : empty file path\n"), r.stderr);
      r = await cli(["send-message", "chat-1", "--file", `${dir}/missing`]);
      assert.ok(r.stderr.endsWith(`\nError: failed to upload file ${dir}/missing: failed to stat file: stat ${dir}/missing: no such file or directory\n`), r.stderr);
      gw.uploadReply = () => ({ status: 201, body: '{"file":{"id":"x"}}' });
      r = await cli(["send-message", "chat-1", "--file", `${dir}/notes.txt`]);
      assert.ok(r.stderr.endsWith(`\nError: failed to upload file ${dir}/notes.txt: failed to upload file: status=201, body={"file":{"id":"x"}}\n`), r.stderr);
      gw.uploadReply = () => ({ status: 200, body: "not json" });
      r = await cli(["send-message", "chat-1", "--file", `${dir}/notes.txt`]);
      assert.match(r.stderr, /\nError: failed to upload file .*notes\.txt: failed to decode response: .+\n$/);
      assert.equal(gw.calls.length, sentBefore, "nothing sent after a failed upload");

      gw.impl.SendMessage = () => { throw gw.error("ResourceExhausted", "slow down"); };
      r = await cli(["send-message", "chat-1", "x"]);
      assert.ok(r.stderr.endsWith("\nError: failed to send message: resource_exhausted: slow down\n"));
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });

  test("the message after uploads gets a deadline of its own", async () => {
    const dir = tempDir();
    try {
      fs.writeFileSync(path.join(dir, "slow.txt"), "slow\n");
      // An upload that takes a while: inside its own limit, eating into the command's.
      gw.raw["/im/files:upload"] = (req, res) => {
        req.resume();
        req.on("end", () => setTimeout(() => {
          res.writeHead(200, { "content-type": "application/json" });
          res.end('{"file":{"id":"slow1"}}');
        }, 2000));
      };
      gw.impl.SendMessage = () => ({ messageId: "m1" });
      const timeoutOf = (call) => Number(call.headers["connect-timeout-ms"]);
      let r = await cli(["send-message", "chat-1", "with file", "--file", `${dir}/slow.txt`]);
      assert.equal(r.code, 0, r.stderr);
      let sends = gw.calls.filter((c) => c.procedure === "SendMessage");
      assert.equal(sends.length, 1);
      assert.ok(timeoutOf(sends[0]) > 29000, `the send had ${timeoutOf(sends[0])} ms left`);

      gw.calls.length = 0;
      r = await cli(["create-thread", "g1", "--name", "topic", "--content", "body", "--file", `${dir}/slow.txt`]);
      assert.equal(r.code, 0, r.stderr);
      sends = gw.calls.filter((c) => c.procedure === "SendMessage");
      assert.equal(sends.length, 2);
      assert.ok(timeoutOf(sends[1]) > 29000, `the reply had ${timeoutOf(sends[1])} ms left`);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });

  test("the chat service's fields of a message and a block are read and print nothing", async () => {
    gw.impl.ListMessages = () => ({
      messages: [{
        message: {
          id: "m1",
          status: 2,
          refs: {},
          references: [{}, {}],
          scenario: 4,
          agentBrief: {},
          error: {},
          labels: [1, 2],
          blocks: [{ ...textBlock("text"), error: {} }, { error: {}, content: { case: undefined } }],
        },
        senderShortId: "s1",
      }],
    });
    const r = await cli(["list-messages", "chat-1"]);
    assert.deepEqual(r, {
      code: 0,
      stdout: "ID: m1\nSender: s1\nStatus: MESSAGE_STATUS_COMPLETED\nHasThread: false\nCreateTime: 1970-01-01T00:00:00Z\nContent:\ntext\n---\n",
      stderr: "",
    });
  });

  test("create-thread: parent message, uploads to the group, reply in the thread", async () => {
    const dir = tempDir();
    try {
      fs.writeFileSync(path.join(dir, "spec.md"), "# spec\n");
      let n = 0;
      gw.impl.SendMessage = () => ({ messageId: n++ === 0 ? "thread-1" : "reply-1" });
      let r = await cli(["create-thread", "group-1", "--name", "Plan", "--content", "Details here", "--file", `${dir}/spec.md`]);
      assert.deepEqual(r, { code: 0, stdout: "thread-1\n", stderr: "" });
      assert.deepEqual(gw.calls.map((c) => [c.message.chatId, blocksOf(c.message)]), [
        ["group-1", ["text:Plan"]],
        ["thread-1", ["text:Details here", "link:vexa-file://f1|spec.md"]],
      ]);
      assert.equal(gw.uploads[0].chatId, "group-1");

      r = await cli(["create-thread", "group-1", "--name", "Plan"]);
      assert.ok(r.stderr.endsWith("\nError: --content is required\n"));
      r = await cli(["create-thread", "group-1", "--content", "c"]);
      assert.ok(r.stderr.endsWith("\nError: --name is required\n"));

      n = 0;
      gw.impl.SendMessage = () => { if (n++ === 0) return { messageId: "t2" }; throw gw.error("Internal", "boom"); };
      r = await cli(["create-thread", "g", "--name", "N", "--content", "C"]);
      assert.equal(r.stdout, "");
      assert.ok(r.stderr.endsWith("\nError: failed to reply to thread: internal: boom\n"));
      gw.impl.SendMessage = () => { throw gw.error("NotFound", "no group"); };
      r = await cli(["create-thread", "g", "--name", "N", "--content", "C"]);
      assert.ok(r.stderr.endsWith("\nError: failed to send parent message: not_found: no group\n"));
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });

  test("update-rules: masked update and printed room", async () => {
    gw.impl.UpdateRoom = (req) => ({ room: { id: req.room.id, name: "R", ownerShortId: "o", rules: req.room.rules } });
    let r = await cli(["update-rules", "room-1", "be", "nice\\n"]);
    assert.deepEqual(r, { code: 0, stdout: "ID: room-1\nName: R\nOwner: o\nGoals: Not Set\nRules: be nice\\n\n", stderr: "" });
    const m = gw.calls[0].message;
    assert.deepEqual(m.updateMask.paths, ["rules"]);
    assert.equal(hex(gw.calls[0].raw), "0a 13 0a 06 72 6f 6f 6d 2d 31 42 09 62 65 20 6e 69 63 65 5c 6e 12 07 0a 05 72 75 6c 65 73");

    gw.impl.UpdateRoom = () => ({});
    r = await cli(["update-rules", "room-1", "x"]);
    assert.equal(r.stdout, "ID: \nName: \nOwner: \nGoals: Not Set\n---\nYou are in a thread. Thread ID: room-1\n");
    gw.impl.UpdateRoom = () => { throw gw.error("PermissionDenied", "assistants only"); };
    r = await cli(["update-rules", "room-1", "x"]);
    assert.ok(r.stderr.endsWith("\nError: failed to update room rules: permission_denied: assistants only\n"));
  });

  test("the bot token never reaches standard output or standard error", async () => {
    const echo = () => { throw gw.error("Unauthenticated", `token ${TOKEN} rejected`); };
    gw.impl.GetMe = echo;
    gw.impl.SendMessage = () => ({ messageId: "m1" });
    gw.impl.ListMessages = echo;
    gw.uploadReply = () => ({ status: 403, body: `bad token ${TOKEN}` });
    const dir = tempDir();
    fs.writeFileSync(path.join(dir, "f.txt"), "x");
    try {
      const runs = [
        ["me"],
        ["send-message", "c", "hi"],
        ["send-message", "c", "--file", `${dir}/f.txt`],
        ["list-messages", "c"],
        ["create-thread", "g", "--name", "n", "--content", "c"],
        ["download-file", "vexa-file://none"],
      ];
      let logged = 0;
      for (const args of runs) {
        const r = await cli(args, { DEBUG: "1" });
        assert.ok(!r.stdout.includes(TOKEN) && !r.stderr.includes(TOKEN), `${args.join(" ")}: ${r.stderr}`);
        logged += r.stderr.split("\n").filter((l) => l.includes("level=DEBUG")).length;
      }
      assert.ok(logged >= runs.length, "debug records were written");
      const plain = await cli(["send-message", "c", "hi"], { DEBUG: "true" });
      assert.deepEqual(plain, { code: 0, stdout: "m1\n", stderr: "" });

      // A short token is blanked only where it stands alone, also behind a
      // control character that the log quoting turns into letters.
      gw.impl.GetMe = () => { throw gw.error("Unauthenticated", "token t rejected\nt"); };
      let r = await cli(["me"], { VEXA_BOT_TOKEN: "t", DEBUG: "1" });
      assert.ok(r.stderr.endsWith("Error: failed to get me: unauthenticated: token [REDACTED] rejected\n[REDACTED]\n"), r.stderr);
      assert.ok(!/(^|[^A-Za-z0-9_-])t([^A-Za-z0-9_-]|$)/.test(r.stderr), r.stderr);
      r = await cli(["list-messages", "c", "--direction", "sideways"], { VEXA_BOT_TOKEN: "t" });
      assert.ok(r.stderr.endsWith("\nError: invalid direction: sideways (must be 'forward' or 'backward')\n"), r.stderr);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
});
