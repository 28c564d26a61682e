// The backend's module layers, as docs/layout-backend.md draws them, held
// against every #include: arrows run only down, never sideways or back, and
// nothing of the shell is included.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, readdir } from 'node:fs/promises';
import { join } from 'node:path';

const ROOT = new URL('../../', import.meta.url).pathname;

// "layer 3   storage/   functions/   registry/" → {storage: 3, functions: 3, registry: 3}
async function layers() {
  const doc = await readFile(join(ROOT, 'docs/layout-backend.md'), 'utf8');
  const place = new Map();
  for (const line of doc.split('\n')) {
    const found = /^layer (\d+)\s+(.*)$/.exec(line);
    if (!found) continue;
    const names = [...found[2].matchAll(/([a-z_]+)\//g)].map((m) => m[1]);
    for (const name of names) place.set(name, Number(found[1]));
  }
  return place;
}

async function sources() {
  const files = [];
  for (const module of await readdir(join(ROOT, 'backend'), { withFileTypes: true })) {
    if (!module.isDirectory()) continue;
    for (const file of await readdir(join(ROOT, 'backend', module.name))) {
      if (/\.(h|cpp)$/.test(file)) files.push([module.name, `backend/${module.name}/${file}`]);
    }
  }
  return files;
}

test('every backend module has its layer and every include runs downwards', async () => {
  const place = await layers();
  const wrong = [];
  for (const [module, path] of await sources()) {
    assert.ok(place.has(module), `${module}/ is missing from docs/layout-backend.md`);
    const text = await readFile(join(ROOT, path), 'utf8');
    for (const [, target] of text.matchAll(/^#include "([^"]+)"/gm)) {
      if (target.startsWith('shell/')) wrong.push(`${path} includes ${target}`);
      const used = /^backend\/([a-z_]+)\//.exec(target)?.[1];
      if (!used || used === module) continue;
      const from_layer = place.get(module);
      const to_layer = place.get(used) ?? Infinity;
      if (to_layer >= from_layer) wrong.push(`${path} (${module}/, layer ${from_layer}) includes ${target} (layer ${to_layer})`);
    }
  }
  assert.deepEqual(wrong, []);
});
