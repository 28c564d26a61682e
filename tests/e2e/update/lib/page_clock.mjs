// A clock the journey controls, put under the page's long timers: setTimeout and clearTimeout
// keep working on real time, and advance(ms) moves the page's time forward by ms for every
// timer of a minute or more, running at once those that have come due. Shorter timers keep
// real time: WebKitWebDriver's own script deadline is one of them. The page's code is
// unchanged; only the long waits it sets pass faster.
export const INSTALL_PAGE_CLOCK = `
  if (typeof window.__cvBridgeAtStart !== "string") return false;  // not the page's own document yet
  if (window.__journeyClock) return true;
  const LONG_TIMER_MS = 60000;
  const real_set = window.setTimeout;
  const real_clear = window.clearTimeout;
  const pending = new Map();
  let offset = 0;
  const now = () => performance.now() + offset;
  window.setTimeout = function (handler, ms, ...args) {
    const delay = Number(ms) || 0;
    if (delay < LONG_TIMER_MS) return real_set.call(window, handler, ms, ...args);
    const run = () => {
      pending.delete(id);
      if (typeof handler === "function") handler(...args);
    };
    const id = real_set.call(window, run, delay);
    pending.set(id, { due: now() + delay, run });
    return id;
  };
  window.clearTimeout = function (id) {
    pending.delete(id);
    return real_clear.call(window, id);
  };
  window.__journeyClock = {
    // The time until the furthest long timer still waiting, in ms (0 when none).
    furthest() {
      let furthest = 0;
      for (const timer of pending.values()) furthest = Math.max(furthest, timer.due - now());
      return furthest;
    },
    advance(ms) {
      offset += ms;
      const at = now();
      for (const [id, timer] of [...pending]) {
        if (timer.due <= at) {
          real_clear.call(window, id);
          timer.run();
        }
      }
    },
  };
  return true;`;
