'use strict';
/* The scoring database's view of per-sheet scores by job, scoring sheet,
   side and sheet number, reduced with the built-in _sum. */
const test = require('node:test');
const assert = require('node:assert/strict');
const { queryView, runMap } = require('./couchjs');

const VIEW = { map: 'SCORING_VIEW_BY_SCORING_JOB_SIDED', reduce: '_sum' };

function sheet(job, number, side, fields) {
  return { _id: `${job}_${number}_scoring_iso`, job, number, side, scoring_sheet: 'scoring_iso',
    name: 'ISO', job_name: job, timestamp: '2024-03-01T10:00:00', ...fields };
}

test('by_scoring_job_sided emits [1, percent] per usable sheet', async (t) => {
  const cases = [
    ['total', sheet('job_a', 3, 'Front', { total: 81 }), [[['job_a', 'scoring_iso', 'Front', 3], [1, 81]]]],
    ['number as text', sheet('job_a', '12', 'Back', { total: 70 }), [[['job_a', 'scoring_iso', 'Back', 12], [1, 70]]]],
    ['reached of total without a total', sheet('job_a', 4, 'Front', { scoreReached: 13, scoreTotal: 20 }),
      [[['job_a', 'scoring_iso', 'Front', 4], [1, 65]]]],
    ['no score', sheet('job_a', 5, 'Front', { scoreTotal: 0, scoreReached: 0 }), []],
    ['no job', sheet('', 5, 'Front', { total: 50 }), []],
    ['no side', sheet('job_a', 5, '', { total: 50 }), []],
    ['no sheet number', sheet('job_a', 'x', 'Front', { total: 50 }), []],
  ];
  for (const [name, doc, expected] of cases) {
    await t.test(name, () => assert.deepEqual(runMap(VIEW.map, [doc]).map((r) => [r.key, r.value]), expected));
  }
});

test('by_scoring_job_sided sums one side of a job from a sheet on', () => {
  const docs = [
    sheet('job_a', 1, 'Front', { total: 10 }),
    sheet('job_a', 2, 'Front', { total: 70 }),
    sheet('job_a', 10, 'Front', { total: 80 }),
    sheet('job_a', 3, 'Back', { total: 90 }),
    sheet('job_b', 4, 'Front', { total: 5 }),
    { ...sheet('job_a', 5, 'Front', { total: 5 }), scoring_sheet: 'scoring_other' },
  ];
  const side = (name, first) => queryView(VIEW, docs, {
    reduce: true, group_level: 1,
    startkey: ['job_a', 'scoring_iso', name, first], endkey: ['job_a', 'scoring_iso', name, {}],
  }).rows;
  assert.deepEqual(side('Front', 2), [{ key: ['job_a'], value: [2, 150] }]);
  assert.deepEqual(side('Back', 2), [{ key: ['job_a'], value: [1, 90] }]);
  assert.deepEqual(side('Back', 4), []);
});
