// Child processes of the journeys. Each one runs in its own process group, so
// that ending it also ends what it started (WebKitWebDriver → the shell → its
// web and network processes). Whatever is still running when node exits,
// journeys passed or not, is killed.
import { spawn } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { createServer } from "node:net";
import { setTimeout as sleep } from "node:timers/promises";

export const POLL_INTERVAL_MS = 100;
const STOP_GRACE_MS = 3_000;

const running = new Set();

function killGroup(child, signal) {
  try {
    process.kill(-child.pid, signal);
  } catch {
    // already gone
  }
}

process.on("exit", () => {
  for (const child of running) killGroup(child, "SIGKILL");
});
for (const signal of ["SIGINT", "SIGTERM", "SIGHUP"]) {
  process.on(signal, () => process.exit(130));
}

// Starts a program; its output is kept (the last part of it) for failure messages.
export function start(program, args, { env, stdio = ["ignore", "pipe", "pipe"] } = {}) {
  const child = spawn(program, args, { env, stdio, detached: true });
  const output = [];
  const keep = (chunk) => {
    output.push(chunk.toString());
    if (output.length > 200) output.shift();
  };
  child.stdout?.on("data", keep);
  child.stderr?.on("data", keep);
  running.add(child);
  const exited = new Promise((resolve) => {
    child.on("exit", (code, signal) => {
      running.delete(child);
      resolve({ code, signal });
    });
    child.on("error", (error) => {
      running.delete(child);
      resolve({ code: null, signal: null, error });
    });
  });
  return { child, exited, output: () => output.join("") };
}

// Asks the group to end, then kills it when it does not.
export async function stop(handle) {
  if (!running.has(handle.child)) return handle.exited;
  killGroup(handle.child, "SIGTERM");
  const ended = await Promise.race([handle.exited, sleep(STOP_GRACE_MS).then(() => null)]);
  if (ended) return ended;
  killGroup(handle.child, "SIGKILL");
  return handle.exited;
}

export async function freePort() {
  const server = createServer();
  await new Promise((resolve, reject) => server.listen(0, "127.0.0.1", resolve).on("error", reject));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// Polls `probe` until it returns something truthy; fails with `what` after timeoutMs.
export async function waitFor(what, probe, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  while (Date.now() < deadline) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (error) {
      lastError = error;
    }
    await sleep(POLL_INTERVAL_MS);
  }
  throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}${lastError ? `: ${lastError.message}` : ""}`);
}

// `promise`, or a failure naming `what` once timeoutMs have passed.
export async function within(what, promise, timeoutMs) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out after ${timeoutMs} ms waiting for ${what}`)), timeoutMs);
  });
  try {
    return await Promise.race([promise, late]);
  } finally {
    clearTimeout(timer);
  }
}

// The processes of a started program's group other than the program itself:
// what it started and that is still running.
export function descendantsInGroup(handle) {
  const group = handle.child.pid;
  const members = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry) || Number(entry) === group) continue;
    try {
      // pid (comm) state ppid pgrp ...; comm may hold spaces and parentheses.
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      if (Number(fields[2]) === group) members.push(Number(entry));
    } catch {
      // ended meanwhile
    }
  }
  return members;
}
