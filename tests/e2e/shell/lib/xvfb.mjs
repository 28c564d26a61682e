// A virtual X display of its own for the journeys. Xvfb picks a free display
// number itself (-displayfd), so parallel runs never collide.
import { start, stop } from "./processes.mjs";

const DISPLAY_START_TIMEOUT_MS = 15_000;

export async function startDisplay(width, height) {
  const handle = start("Xvfb", ["-displayfd", "3", "-screen", "0", `${width}x${height}x24`, "-nolisten", "tcp"],
    { stdio: ["ignore", "ignore", "pipe", "pipe"] });
  const number = await new Promise((resolve, reject) => {
    let text = "";
    const timer = setTimeout(() => reject(new Error(`Xvfb gave no display in ${DISPLAY_START_TIMEOUT_MS} ms: ${handle.output()}`)),
      DISPLAY_START_TIMEOUT_MS);
    handle.child.stdio[3].on("data", (chunk) => {
      text += chunk.toString();
      if (text.includes("\n")) {
        clearTimeout(timer);
        resolve(text.trim());
      }
    });
    handle.exited.then(() => reject(new Error(`Xvfb ended: ${handle.output()}`)));
  });
  return { display: `:${number}`, width, height, stop: () => stop(handle) };
}
