// A small X11 client in plain JavaScript, so a test's own Node process can own windows
// (as an application's host process owns its native windows): connect to a local server
// without authorisation (Xvfb as the tests start it), create and map windows, set their
// properties and the input focus, and read a window's map state.
import net from 'node:net';

const pad = (n) => (4 - (n % 4)) % 4;

export async function connectX11(display) {
  const number = /^:(\d+)/.exec(display)?.[1];
  if (number === undefined) throw new Error(`not a local display: ${display}`);
  const socket = net.createConnection(`/tmp/.X11-unix/X${number}`);
  await new Promise((resolve, reject) => { socket.once('connect', resolve); socket.once('error', reject); });

  let buffer = Buffer.alloc(0);
  let setup = null;
  let setupWaiter = null;
  let sequence = 0;
  const pending = new Map();  // sequence -> resolve(reply | error)
  const errors = [];

  socket.on('data', (chunk) => {
    buffer = Buffer.concat([buffer, chunk]);
    if (!setup) {
      if (buffer.length < 8) return;
      const total = 8 + buffer.readUInt16LE(6) * 4;
      if (buffer.length < total) return;
      setup = buffer.subarray(0, total);
      buffer = buffer.subarray(total);
      setupWaiter();
    }
    while (buffer.length >= 32) {
      const kind = buffer[0];
      const length = kind === 1 ? 32 + buffer.readUInt32LE(4) * 4 : 32;
      if (buffer.length < length) return;
      const message = buffer.subarray(0, length);
      buffer = buffer.subarray(length);
      const seq = message.readUInt16LE(2);
      if (kind === 0) errors.push({ code: message[1], seq });
      if (kind <= 1 && pending.has(seq)) {
        pending.get(seq)(kind === 1 ? message : null);
        pending.delete(seq);
      }
    }
  });

  const hello = Buffer.alloc(12);
  hello.write('l', 0);
  hello.writeUInt16LE(11, 2);
  socket.write(hello);
  await new Promise((resolve) => { setupWaiter = resolve; });
  if (setup[0] !== 1) throw new Error('the X server refused the connection');
  const idBase = setup.readUInt32LE(12);
  const vendorLength = setup.readUInt16LE(24);
  const formats = setup[29];
  const screen = 40 + vendorLength + pad(vendorLength) + formats * 8;
  const root = setup.readUInt32LE(screen);
  let nextId = 1;

  // Sends one request (opcode, data byte, body already padded); resolves with its reply
  // when `reply` is set.
  function request(opcode, data, body, reply = false) {
    const head = Buffer.alloc(4);
    head[0] = opcode;
    head[1] = data;
    head.writeUInt16LE((4 + body.length) / 4, 2);
    socket.write(Buffer.concat([head, body]));
    sequence = (sequence + 1) & 0xffff;
    if (!reply) return undefined;
    const seq = sequence;
    return new Promise((resolve) => pending.set(seq, resolve));
  }

  const u32 = (...values) => {
    const b = Buffer.alloc(values.length * 4);
    values.forEach((v, i) => b.writeUInt32LE(v >>> 0, i * 4));
    return b;
  };

  async function atom(name) {
    const text = Buffer.from(name, 'latin1');
    const body = Buffer.alloc(4 + text.length + pad(text.length));
    body.writeUInt16LE(text.length, 0);
    text.copy(body, 4);
    const reply = await request(16, 0, body, true);
    return reply.readUInt32LE(8);
  }

  function changeProperty(window, property, type, format, data) {
    const bytes = Buffer.from(data);
    const head = Buffer.alloc(20);
    head.writeUInt32LE(window, 0);
    head.writeUInt32LE(property, 4);
    head.writeUInt32LE(type, 8);
    head[12] = format;
    head.writeUInt32LE(bytes.length / (format / 8), 16);
    request(18, 0, Buffer.concat([head, bytes, Buffer.alloc(pad(bytes.length))]));
  }

  const CARDINAL = 6, STRING = 31, WM_HINTS = 35, WM_NAME = 39;
  const netWmPid = await atom('_NET_WM_PID');

  return {
    root,
    errors,
    // A top-level window owned by this process (its _NET_WM_PID); `takesFocus` false makes
    // it a window that never takes the input focus, as a non-activating panel.
    // `managed` leaves it to the window manager (not override-redirect).
    async createWindow({ x = 0, y = 0, width = 100, height = 80, colour = 0x808080, takesFocus = true, name = 'window', managed = false } = {}) {
      const id = (idBase | nextId++) >>> 0;
      const body = Buffer.alloc(28 + 8);
      body.writeUInt32LE(id, 0);
      body.writeUInt32LE(root, 4);
      body.writeInt16LE(x, 8);
      body.writeInt16LE(y, 10);
      body.writeUInt16LE(width, 12);
      body.writeUInt16LE(height, 14);
      body.writeUInt16LE(0, 16);  // border
      body.writeUInt16LE(1, 18);  // InputOutput
      body.writeUInt32LE(0, 20);  // CopyFromParent visual
      body.writeUInt32LE(0x2 | 0x200, 24);  // background pixel, override-redirect
      body.writeUInt32LE(colour, 28);
      body.writeUInt32LE(managed ? 0 : 1, 32);
      request(1, 0, body);
      changeProperty(id, netWmPid, CARDINAL, 32, u32(process.pid));
      changeProperty(id, WM_NAME, STRING, 8, Buffer.from(name, 'latin1'));
      changeProperty(id, WM_HINTS, WM_HINTS, 32, u32(1, takesFocus ? 1 : 0, 0, 0, 0, 0, 0, 0, 0));
      request(8, 0, u32(id));  // MapWindow
      await this.sync();
      return id;
    },
    // Moves a window into another (any client's), as an embedder takes in a tray icon.
    reparent(window, parent, x = 0, y = 0) {
      const body = u32(window, parent, 0);
      body.writeInt16LE(x, 8);
      body.writeInt16LE(y, 10);
      request(7, 0, body);  // ReparentWindow
      return this.sync();
    },
    // Sets a 32-bit property (type = the property's own atom, as WM_STATE has it).
    async setProperty(window, name, values) {
      const a = await atom(name);
      changeProperty(window, a, a, 32, u32(...values));
      return this.sync();
    },
    // The window owning a selection, 0 for none.
    async selectionOwner(name) {
      const reply = await request(23, 0, u32(await atom(name)), true);  // GetSelectionOwner
      return reply.readUInt32LE(8);
    },
    async ownSelection(name, window) {
      request(22, 0, u32(window, await atom(name), 0));  // SetSelectionOwner at CurrentTime
      return this.sync();
    },
    // Gives a window (the root, say) a plain background colour and repaints it.
    setBackground(window, pixel) {
      request(2, 0, u32(window, 0x2, pixel));  // ChangeWindowAttributes: CWBackPixel
      request(61, 0, u32(window, 0, 0));  // ClearArea, the whole window
      return this.sync();
    },
    focus(window) {
      request(42, 1, u32(window, 0));  // SetInputFocus, revert to PointerRoot
      return this.sync();
    },
    // 'unmapped', 'unviewable' or 'viewable'; null for a window that is gone.
    async mapState(window) {
      const reply = await request(3, 0, u32(window), true);
      return reply ? ['unmapped', 'unviewable', 'viewable'][reply[26]] : null;
    },
    // A round trip: every request sent so far has been handled.
    async sync() {
      await request(43, 0, Buffer.alloc(0), true);  // GetInputFocus
    },
    close() { socket.end(); },
  };
}
