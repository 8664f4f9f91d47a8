'use strict';
/* Every native function of the program's table is called by some page, and
   every broadcast id the program sends is listened for by some page, unless
   it is listed below with the reason why no page needs it. */
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const ROOT = path.join(__dirname, '..', '..');

/* Natives no page calls, and why. */
const NATIVES_NOT_CALLED = new Map([
  ['GetActivePress', 'has no command: the call answers undefined'],
  ['GetInkCalibrationCurve', 'has no command: the call answers undefined'],
  ['RaiseError', 'the pages show their own errors; the program raises its errors itself'],
  ['TestAnything', 'does nothing'],
  ['SetWidth', 'the window is sized by the program (full screen on the chosen monitor)'],
  ['GetHostIP', 'read by the extension source itself to reach the database'],
  ['GetLocalIP', 'a diagnostic for the service staff; no page shows addresses'],
  ['GetTimeFormat', 'the program formats dates itself (ProperDate, ProperDateTime)'],
  ['GetDateFormat', 'the program formats dates itself (ProperDate, ProperDateTime)'],
  ['ReadRemoteAppTypeFromINI', 'read by the program at start-up'],
  ['GetRemoteNumberOfDocsExpected', 'remote job loading: the program follows it itself'],
  ['GetNumberOfDocsInDB', 'remote job loading: the program follows it itself'],
  ['CancelRemoteJobLoading', 'remote job loading: the program follows it itself'],
  ['RecheckJobSyncStatus', 'remote mode: run by the program\'s own timer'],
  ['StartCentralSync', 'remote mode: started by the program at start-up'],
  ['GetPermissionForAdmin', 'remote mode: asked by the program at start-up'],
  ['GetOKSheetDensity', 'always answers {}: there is nothing to show'],
  ['GetReportsWithScoringSheet', 'reads the scoring database, which nothing in the program fills: it fails or answers []'],
  ['GetReportsRaw', 'no job load fills this part of the job storage: it always answers []'],
  ['GetReportsScoring', 'no job load fills this part of the job storage: it always answers []'],
  ['GetReportsOverall', 'no job load fills this part of the job storage: it always answers {}'],
  ['GetAverages', 'nothing in the program fills the unit averages: it always answers {}'],
]);

/* Broadcasts no page listens for, and why. */
const BROADCASTS_NOT_HEARD = new Map([
]);

function read(file) {
  return fs.readFileSync(path.join(ROOT, file), 'utf8');
}

function pagesText() {
  const folder = path.join(ROOT, 'resources', 'ui');
  return fs.readdirSync(folder).filter((f) => /\.(js|html)$/.test(f))
    .map((f) => fs.readFileSync(path.join(folder, f), 'utf8')).join('\n');
}

/* The quoted texts of the pages: the names they call and the ids they
   listen for. */
function pageLiterals() {
  const literals = new Set();
  for (const m of pagesText().matchAll(/"([^"\\\n]*)"|'([^'\\\n]*)'/g)) literals.add(m[1] !== undefined ? m[1] : m[2]);
  return literals;
}

function nativeNames() {
  const table = read('shell/commands/NativeTable.cpp');
  return Array.from(table.matchAll(/^\s*\{"(\w+)", "[^"]*", "\w*", TResultKind::/gm), (m) => m[1]);
}

function walk(folder) {
  return fs.readdirSync(folder, { withFileTypes: true }).flatMap((e) => {
    const full = path.join(folder, e.name);
    return e.isDirectory() ? walk(full) : /\.(cpp|h)$/.test(e.name) ? [full] : [];
  });
}

/* The ids the program sends: the named ids and id makers of the broadcast
   list, and the texts handed to a broadcast call directly. An id with a
   variable part is its fixed start ("upgrade:task:"). */
function sentIds() {
  const ids = new Set();
  const list = read('shell/service/BroadcastIds.h');
  for (const m of list.matchAll(/std::string_view k\w+ = "([^"]+)"/g)) ids.add(m[1]);
  for (const m of list.matchAll(/return (?:fmt::format\()?"([a-z:_]+?)(?:\{\}.*)?"/g)) ids.add(m[1]);
  for (const file of walk(path.join(ROOT, 'shell'))) {
    const text = fs.readFileSync(file, 'utf8');
    for (const m of text.matchAll(/[Bb]roadcast\(\s*(?:fmt::format\()?"([^"{]+)/g)) ids.add(m[1]);
  }
  return ids;
}

/* Heard: the page listens for the id, or for a start of it ("upgrade:"
   hears "upgrade:done"); an id sent with a variable part ("loaded:" + a
   family) is heard when the page listens for one of its ids. */
function heard(id, literals) {
  if (literals.has(id)) return true;
  return Array.from(literals).some((l) => l.length > 1 &&
    ((l.endsWith(':') && id.startsWith(l)) || (id.endsWith(':') && l.startsWith(id) && l !== id)));
}

test('every native is called by a page', () => {
  const names = nativeNames();
  assert.ok(names.length > 100, 'the native table was not read');
  const literals = pageLiterals();
  const missing = names.filter((n) => !literals.has(n) && !NATIVES_NOT_CALLED.has(n));
  assert.deepEqual(missing, []);
});

test('every broadcast the program sends is heard by a page', () => {
  const ids = sentIds();
  for (const id of ['upgrade:task:', 'setup:upgrade:', 'newjobscore:', 'trenddata:refresh', 'import:cgats:']) {
    assert.ok(ids.has(id), `${id} was not found among the sent ids`);
  }
  const literals = pageLiterals();
  const missing = Array.from(ids).filter((id) => !heard(id, literals) && !BROADCASTS_NOT_HEARD.has(id)).sort();
  assert.deepEqual(missing, []);
});

/* The lists stay true: an entry that a page now reaches, or that the
   program no longer has, is taken out. */
test('the lists of exceptions name only what no page reaches', () => {
  const names = new Set(nativeNames());
  const ids = sentIds();
  const literals = pageLiterals();
  for (const name of NATIVES_NOT_CALLED.keys()) {
    assert.ok(names.has(name), `${name} is no native`);
    assert.ok(!literals.has(name), `${name} is called by a page`);
  }
  for (const id of BROADCASTS_NOT_HEARD.keys()) {
    assert.ok(ids.has(id), `${id} is not sent`);
    assert.ok(!heard(id, literals), `${id} is heard by a page`);
  }
});
