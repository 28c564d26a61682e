// Reading and driving X windows with the standard X tools: what the window
// manager and the user would see, independent of the web view.
import { execFile } from "node:child_process";
import { promisify } from "node:util";

import { requestClose } from "./close_request.mjs";
import { waitFor } from "./processes.mjs";

const run = promisify(execFile);
const TOOL_TIMEOUT_MS = 10_000;
export const WINDOW_TIMEOUT_MS = 20_000;
// Typing goes through the X server one key at a time; GTK needs a moment per key.
const TYPE_DELAY_MS = 30;

export function x11(display) {
  const tool = async (program, args) => {
    const { stdout } = await run(program, args, {
      env: { ...process.env, DISPLAY: display },
      timeout: TOOL_TIMEOUT_MS,
    });
    return stdout;
  };
  const xdotool = (...args) => tool("xdotool", args);

  const api = {
    // Visible top-level windows whose title matches the regular expression.
    async windowsNamed(pattern) {
      try {
        return (await xdotool("search", "--onlyvisible", "--name", pattern)).split(/\s+/).filter(Boolean);
      } catch {
        return []; // xdotool exits 1 when nothing matches
      }
    },
    async windowsOfClass(name) {
      try {
        return (await xdotool("search", "--onlyvisible", "--class", name)).split(/\s+/).filter(Boolean);
      } catch {
        return [];
      }
    },
    async waitForWindowNamed(pattern, timeoutMs = WINDOW_TIMEOUT_MS) {
      return waitFor(`a window named ${pattern}`, async () => (await api.windowsNamed(pattern))[0], timeoutMs);
    },
    async name(id) {
      return (await xdotool("getwindowname", id)).trim();
    },
    // {x, y, width, height} of the window on the screen.
    async geometry(id) {
      const info = await tool("xwininfo", ["-id", id]);
      const field = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
      return {
        x: field("Absolute upper-left X"),
        y: field("Absolute upper-left Y"),
        width: field("Width"),
        height: field("Height"),
      };
    },
    property(id, name) {
      return tool("xprop", ["-id", id, name]);
    },
    async resize(id, width, height) {
      await xdotool("windowsize", id, String(width), String(height));
    },
    async focus(id) {
      await xdotool("windowfocus", "--sync", id);
    },
    async key(...keys) {
      await xdotool("key", "--clearmodifiers", ...keys);
    },
    async type(text) {
      await xdotool("type", "--delay", String(TYPE_DELAY_MS), text);
    },
    // As the window manager would when the user clicks the close button.
    async close(id) {
      await requestClose(display, id);
    },
  };
  return api;
}
