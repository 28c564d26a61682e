// The shell's fixed backend address in front of the real backend: every request passes
// through unchanged, except that
//   - the manifest's answer can be held back until the journey lets it go (at most `hold_ms`),
//   - the named installer's body stops after `stall_after` bytes and then never ends; the proxy
//     notes when the page gives up and closes the connection.
import { request as http_request, createServer } from "node:http";

export async function start_stalling_proxy({ port, target, manifest_path, installer_path, stall_after, hold_ms }) {
  const upstream = new URL(target);
  let release_manifest;
  const manifest_released = new Promise((resolve) => { release_manifest = resolve; });
  const seen = { manifest_asked: false, manifest_answered: false, installer_asked: false, installer_bytes_sent: 0, installer_closed_at: null };
  const open = new Set();

  const forward = (incoming, outgoing, on_answer) => {
    const passed = http_request({
      host: upstream.hostname,
      port: upstream.port,
      method: incoming.method,
      path: incoming.url,
      headers: { ...incoming.headers, host: upstream.host },
    }, on_answer);
    passed.on("error", () => outgoing.destroy());
    incoming.pipe(passed);
  };

  const server = createServer((incoming, outgoing) => {
    const path = incoming.url.split("?")[0];
    if (incoming.method === "GET" && path === installer_path) {
      seen.installer_asked = true;
      forward(incoming, outgoing, (answer) => {
        outgoing.writeHead(answer.statusCode, answer.headers);
        answer.on("data", (chunk) => {
          const room = stall_after - seen.installer_bytes_sent;
          if (room > 0) {
            const part = chunk.subarray(0, room);
            outgoing.write(part);
            seen.installer_bytes_sent += part.length;
          }
          if (seen.installer_bytes_sent >= stall_after) answer.destroy();  // the rest never comes
        });
      });
      outgoing.on("close", () => { seen.installer_closed_at = Date.now(); });
      return;
    }
    const go = () => forward(incoming, outgoing, (answer) => {
      outgoing.writeHead(answer.statusCode, answer.headers);
      answer.pipe(outgoing);
    });
    if (incoming.method === "GET" && path === manifest_path) {
      seen.manifest_asked = true;
      Promise.race([manifest_released, new Promise((resolve) => setTimeout(resolve, hold_ms))]).then(() => {
        seen.manifest_answered = true;
        go();
      });
      return;
    }
    go();
  });
  server.on("connection", (socket) => {
    open.add(socket);
    socket.on("close", () => open.delete(socket));
  });
  await new Promise((resolve, reject) => server.listen(port, "127.0.0.1", resolve).on("error", reject));
  return {
    seen,
    release_manifest: () => release_manifest(),
    async stop() {
      for (const socket of open) socket.destroy();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}
