'use strict';
// Where the package finds the library, and its declarations against the
// table the build makes from the C header (QUILVO_RECORD_TABLE).
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test } = require('node:test');
const koffi = require('koffi');
const { RECORDS } = require('../lib/records');
const { FUNCTIONS } = require('../lib/library');

const PACKAGE = path.resolve(__dirname, '..');
const LOAD = "const l = require('./lib/library'); console.log(l.library().path)";

function table(kind) {
  return fs.readFileSync(process.env.QUILVO_RECORD_TABLE, 'utf8').split('\n')
    .map((line) => line.split(' ')).filter((words) => words[0] === kind).map((w) => w.slice(1));
}

// The package alone in a folder of its own, koffi beside it, no library.
function packageCopy() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quilvo-node-pkg-'));
  for (const entry of ['package.json', 'index.js', 'lib']) {
    fs.cpSync(path.join(PACKAGE, entry), path.join(folder, entry), { recursive: true });
  }
  fs.symlinkSync(path.join(PACKAGE, 'node_modules'), path.join(folder, 'node_modules'));
  return folder;
}

function load(folder, library) {
  const env = { ...process.env };
  delete env.QUILVO_LIBRARY;
  delete env.LD_LIBRARY_PATH;
  if (library) {
    env.QUILVO_LIBRARY = library;
  }
  return spawnSync(process.execPath, ['-e', LOAD], { cwd: folder, env, encoding: 'utf8', timeout: 60000 });
}

test('where the library is looked for, in order, and what a miss says', async (t) => {
  const folder = packageCopy();
  t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
  const missing = load(folder, path.join(folder, 'nowhere.so'));
  assert.notEqual(missing.status, 0);
  for (const place of ['LibraryNotFoundError', 'QUILVO_LIBRARY', 'nowhere.so', `package folder ${folder}`,
    'system loader']) {
    assert.ok(missing.stderr.includes(place), `${place} not in: ${missing.stderr}`);
  }
  assert.match(load(folder).stderr, /QUILVO_LIBRARY: not set/);
  const beside = path.join(folder, 'libQuilvoRestSDK.so');
  fs.copyFileSync(process.env.QUILVO_LIBRARY, beside);
  const found = load(folder);
  assert.equal(found.stdout.trim(), beside, found.stderr);
  assert.equal(load(folder, process.env.QUILVO_LIBRARY).stdout.trim(), process.env.QUILVO_LIBRARY);
});

function kindOf(type) {
  const info = koffi.introspect(type);
  if (info.primitive === 'Array') {
    return ['text', info.length];
  }
  if (info.primitive === 'Pointer') {
    return ['pointer', 1];
  }
  return [{ Int32: 'int32', Float64: 'double' }[info.primitive] || info.primitive, 1];
}

test('every record: fields, kinds, widths, offsets and size as the header has them', () => {
  const sizes = Object.fromEntries(table('record').map(([name, size]) => [name, Number(size)]));
  assert.deepEqual(Object.keys(RECORDS).sort(), Object.keys(sizes).sort());
  const fields = {};
  for (const [rec, name, kind, width, offset] of table('field')) {
    (fields[rec] = fields[rec] || []).push([name, kind, Number(width), Number(offset)]);
  }
  for (const [name, type] of Object.entries(RECORDS)) {
    const members = Object.values(koffi.introspect(type).members);
    assert.deepEqual(members.map((m) => [m.name, ...kindOf(m.type), m.offset]), fields[name], name);
    assert.equal(koffi.sizeof(type), sizes[name], name);
  }
});

// JavaScript runs on one thread; the library calls a log function on the thread that logs.
const NOT_BOUND = new Set(['setLogCallback']);

test('every export: its result and parameter kinds as the header declares them', () => {
  const exported = table('function');
  const mine = Object.entries(FUNCTIONS).map(([name, kinds]) => [name, ...kinds]);
  assert.deepEqual(mine, exported.filter(([name]) => !NOT_BOUND.has(name)));
});
