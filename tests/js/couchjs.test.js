'use strict';
/* The query-server stand-in must behave like the server where the scripts'
   tests rely on it: collation, built-in reduces, grouping and compilation. */
const test = require('node:test');
const assert = require('node:assert/strict');
const { collate, compile, queryView, runList, runMap, runShow, runUpdate, BuiltinReduceError } = require('./couchjs');

const emitAll = 'function (doc) { var i; for (i = 0; i < doc.rows.length; i++) { emit(doc.rows[i][0], doc.rows[i][1]); } }';
const docOf = (rows) => [{ _id: 'd', rows }];

test('keys sort in view collation order', () => {
  const ordered = [null, false, true, -1, 0, 2.5, 10, 'a', 'A', 'aa', 'b', 'B', [], [1], [1, 'a'], [2], {}, { a: 1 }];
  const shuffled = [...ordered].reverse();
  assert.deepEqual(shuffled.sort(collate), ordered);
  const rows = runMap(emitAll, docOf([[[2, 'x'], 1], [[1, 'y'], 2], [[1, 'x'], 3]]));
  assert.deepEqual(rows.map((r) => r.key), [[1, 'x'], [1, 'y'], [2, 'x']]);
});

test('built-in reduces, grouping and ranges', async (t) => {
  const rows = [[[1, 1], 2], [[1, 2], 4], [[2, 1], 6], [[2, 1], 1]];
  const cases = [
    ['_sum without grouping', '_sum', {}, [[null, 13]]],
    ['_count by group_level 1', '_count', { group_level: 1 }, [[[1], 2], [[2], 2]]],
    ['_stats grouped', '_stats', { group: true }, [
      [[1, 1], { sum: 2, count: 1, min: 2, max: 2, sumsqr: 4 }],
      [[1, 2], { sum: 4, count: 1, min: 4, max: 4, sumsqr: 16 }],
      [[2, 1], { sum: 7, count: 2, min: 1, max: 6, sumsqr: 37 }]]],
    ['reduce=false gives the rows', '_sum', { reduce: false }, [[[1, 1], 2], [[1, 2], 4], [[2, 1], 6], [[2, 1], 1]]],
    ['startkey and endkey with {} as the highest value', '_sum', { startkey: [2], endkey: [2, {}] }, [[null, 7]]],
    ['exclusive end', '_sum', { startkey: [1, 1], endkey: [2, 1], inclusive_end: false, group: true },
      [[[1, 1], 2], [[1, 2], 4]]],
    ['descending swaps the range', '_sum', { descending: true, startkey: [1, 2], endkey: [1, 1], reduce: false },
      [[[1, 2], 4], [[1, 1], 2]]],
    ['keys in the asked order', '_sum', { keys: [[2, 1], [1, 1]], group: true }, [[[2, 1], 7], [[1, 1], 2]]],
  ];
  for (const [name, reduce, options, expected] of cases) {
    await t.test(name, () => {
      const result = queryView({ map: emitAll, reduce }, docOf(rows), options);
      assert.deepEqual(result.rows.map((r) => [r.key, r.value]), expected);
    });
  }
  await t.test('_sum adds lists element by element', () => {
    const result = queryView({ map: emitAll, reduce: '_sum' }, docOf([['a', [1, 2, 3]], ['b', [1, 1]], ['c', 5]]));
    assert.deepEqual(result.rows[0].value, [7, 3, 3]);
  });
  for (const bad of [null, 'x', { a: 1 }, [1, null]]) {
    await t.test(`_stats and _sum fail on ${JSON.stringify(bad)} as the server does`, () => {
      for (const reduce of ['_stats', '_sum']) {
        assert.throws(() => queryView({ map: emitAll, reduce }, docOf([['a', 1], ['b', bad]])), BuiltinReduceError);
      }
    });
  }
  await t.test('NaN reaches the reduce as null', () => {
    assert.throws(() => queryView({ map: 'function (doc) { emit(1, NaN); }', reduce: '_stats' }, [{ _id: 'x' }]),
      BuiltinReduceError);
  });
});

test('scripts compile as the server compiles them', async (t) => {
  const cases = [
    ['a leading comment line', '/* map */\nfunction (doc) {}', /compilation_error/],
    ['no function', '42', /does not eval to a function/],
    ['a statement', 'var f = 1', /compilation_error/],
    ['a trailing statement', 'function (doc) {} var x', /compilation_error/],
  ];
  for (const [name, source, error] of cases) {
    await t.test(name, () => assert.throws(() => compile(source), error));
  }
  await t.test('a trailing semicolon is allowed', () => {
    assert.equal(typeof compile('function (doc) {};\n').fn, 'function');
  });
  await t.test('undeclared variables fail (strict mode)', () => {
    assert.throws(() => runMap('function (doc) { x = 1; }', [{ _id: 'a' }]), { name: 'ReferenceError' });
  });
  await t.test('a map function cannot change its document', () => {
    assert.throws(() => runMap('function (doc) { doc.n = 1; emit(doc.n, null); }', [{ _id: 'a' }]), { name: 'TypeError' });
  });
});

test('updates, shows and lists with libraries of the design document', async (t) => {
  const ddoc = { lib: { util: 'exports.twice = function (x) { return require("./more").add(x, x); };',
    more: 'exports.add = function (a, b) { return a + b; };' } };
  await t.test('update handler with require', () => {
    const script = 'function (doc, req) { doc.n = require("lib/util").twice(JSON.parse(req.body).n); return [doc, toJSON({ ok: true })]; }';
    const result = runUpdate(script, { _id: 'a', n: 0 }, { body: '{"n": 4}' }, ddoc);
    assert.deepEqual([result.doc.n, result.json], [8, { ok: true }]);
  });
  await t.test('show with provides', () => {
    const script = 'function (doc, req) { provides("json", function () { return toJSON({ id: doc._id, q: req.query.k }); }); }';
    assert.deepEqual(runShow(script, { _id: 'm' }, { query: { k: 'v' } }).json, { id: 'm', q: 'v' });
  });
  await t.test('list reads rows and sends chunks', () => {
    const script = 'function (head, req) { var row; start({ headers: { "Content-Type": "text/plain" } }); ' +
      'while ((row = getRow())) { send(row.key + ";"); } return "end"; }';
    const result = runList(script, [{ key: 'a' }, { key: 'b' }]);
    assert.equal(result.body, 'a;b;end');
    assert.deepEqual(result.start, { headers: { 'Content-Type': 'text/plain' } });
  });
});
