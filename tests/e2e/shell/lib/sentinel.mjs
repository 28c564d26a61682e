// A loopback HTTP server that counts what reaches it. The journeys aim page
// requests and navigations at it: it would answer them, so a count of zero
// shows that the shell stopped them before they left the process.
import { createServer } from "node:http";

export async function startSentinel() {
  const hits = [];
  const server = createServer((request, response) => {
    hits.push(`${request.method} ${request.url}`);
    response.writeHead(200, { "content-type": "text/plain", "access-control-allow-origin": "*" });
    response.end("reached");
  });
  await new Promise((resolve, reject) => server.listen(0, "127.0.0.1", resolve).on("error", reject));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    hits,
    stop: () => new Promise((resolve) => server.close(resolve)),
  };
}
