// Asks an X window to close the way a window manager does: a WM_DELETE_WINDOW
// client message. The xdotool of Debian 12 can only destroy a window, which a
// GTK program takes as a fatal X error rather than as the user closing it,
// and there is no window manager under Xvfb. The X protocol needed for this
// one message is small enough to speak directly over the display's socket.
import { connect } from "node:net";

const REPLY_TIMEOUT_MS = 5_000;
const X_PROTOCOL_MAJOR = 11;
const OPCODE_INTERN_ATOM = 16;
const OPCODE_SEND_EVENT = 25;
const OPCODE_GET_INPUT_FOCUS = 43;
const EVENT_CLIENT_MESSAGE = 33;

const padded = (length) => (length + 3) & ~3;

class XConnection {
  constructor(socket) {
    this.socket = socket;
    this.buffer = Buffer.alloc(0);
    this.waiting = null;
    socket.on("data", (chunk) => {
      this.buffer = Buffer.concat([this.buffer, chunk]);
      this.waiting?.();
    });
  }

  // The next `size` bytes from the server (size may depend on what arrived).
  read(sizeOf) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error("the X server did not answer")), REPLY_TIMEOUT_MS);
      this.waiting = () => {
        const size = sizeOf(this.buffer);
        if (size === null || this.buffer.length < size) return;
        clearTimeout(timer);
        this.waiting = null;
        const message = this.buffer.subarray(0, size);
        this.buffer = this.buffer.subarray(size);
        resolve(message);
      };
      this.waiting();
    });
  }

  async reply(request) {
    this.socket.write(request);
    const message = await this.read((b) => (b.length < 32 ? null : b[0] === 1 ? 32 + b.readUInt32LE(4) * 4 : 32));
    if (message[0] !== 1) throw new Error(`X error ${message[1]} for request ${request[0]}`);
    return message;
  }

  async setUp() {
    const setup = Buffer.alloc(12);
    setup.write("l", 0); // little-endian
    setup.writeUInt16LE(X_PROTOCOL_MAJOR, 2);
    this.socket.write(setup);
    const answer = await this.read((b) => (b.length < 8 ? null : 8 + b.readUInt16LE(6) * 4));
    if (answer[0] !== 1) throw new Error("the X server refused the connection");
  }

  async atom(name) {
    const request = Buffer.alloc(8 + padded(name.length));
    request[0] = OPCODE_INTERN_ATOM;
    request.writeUInt16LE(request.length / 4, 2);
    request.writeUInt16LE(name.length, 4);
    request.write(name, 8, "latin1");
    return (await this.reply(request)).readUInt32LE(8);
  }

  // With an empty event mask the event goes to the client that created the window.
  sendClientMessage(window, type, data) {
    const request = Buffer.alloc(44);
    request[0] = OPCODE_SEND_EVENT;
    request.writeUInt16LE(11, 2);
    request.writeUInt32LE(window, 4);
    request.writeUInt32LE(0, 8);
    const event = request.subarray(12);
    event[0] = EVENT_CLIENT_MESSAGE;
    event[1] = 32; // format: data as 32-bit values
    event.writeUInt32LE(window, 4);
    event.writeUInt32LE(type, 8);
    data.forEach((value, index) => event.writeUInt32LE(value, 12 + index * 4));
    this.socket.write(request);
  }

  // A round trip: everything sent before it has been handled.
  async sync() {
    const request = Buffer.alloc(4);
    request[0] = OPCODE_GET_INPUT_FOCUS;
    request.writeUInt16LE(1, 2);
    await this.reply(request);
  }
}

// display: ":N" of a local server that takes connections without authorization (Xvfb's default).
export async function requestClose(display, windowId) {
  const number = /^:(\d+)/.exec(display)?.[1];
  if (number === undefined) throw new Error(`not a local display: ${display}`);
  const socket = connect(`/tmp/.X11-unix/X${number}`);
  await new Promise((resolve, reject) => socket.once("connect", resolve).once("error", reject));
  try {
    const x = new XConnection(socket);
    await x.setUp();
    const protocols = await x.atom("WM_PROTOCOLS");
    const deleteWindow = await x.atom("WM_DELETE_WINDOW");
    x.sendClientMessage(Number(windowId), protocols, [deleteWindow, 0, 0, 0, 0]);
    await x.sync();
  } finally {
    socket.destroy();
  }
}
