// A stand-in for the system's browser: a program that records, for each
// start, how many arguments it got and each argument byte for byte.
import { chmodSync, existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

export function createRecordingLauncher(folder) {
  const program = join(folder, "record-launch.sh");
  const log = join(folder, "launches.log");
  // NUL separates the fields: it is the one byte a link cannot contain.
  writeFileSync(program, `#!/bin/sh\nprintf 'argc=%s\\0' "$#" >> '${log}'\nprintf '%s\\0' "$@" >> '${log}'\n`);
  chmodSync(program, 0o755);
  return {
    program,
    // [[arg, ...], ...]: one entry per start of the program.
    launches() {
      if (!existsSync(log)) return [];
      const fields = readFileSync(log).toString("utf8").split("\0").slice(0, -1);
      const launches = [];
      for (let at = 0; at < fields.length;) {
        const count = Number(/^argc=(\d+)$/.exec(fields[at])[1]);
        launches.push(fields.slice(at + 1, at + 1 + count));
        at += 1 + count;
      }
      return launches;
    },
  };
}
