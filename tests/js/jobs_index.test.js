'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { queryView, runUpdate } = require('./couchjs');

function indexDoc(id, fields) {
  return {
    _id: id, db_name: `job_${id}`, customer: '', press: 'Press 1', targetset: 'ISO Coated',
    timestamp: '2024-03-01T10:00:00', current_scoring: 0, current_scoring_color: '', ...fields,
  };
}

/* Four jobs of two presses, an index document without database (left out
   everywhere) and a design document. */
function jobsIndex() {
  return [
    indexDoc('A', { customer: 'Acme', timestamp: '2024-03-01T10:00:00.250', current_scoring: 81.5 }),
    indexDoc('B', { customer: 'Acme', press: 'Press 2', timestamp: '2024-03-05T08:30:00Z', current_scoring: 92 }),
    indexDoc('C', { customer: 'Beta', timestamp: '2024-03-09T16:45:10', current_scoring: 'n/a' }),
    indexDoc('D', { targetset: 'PSO Uncoated', timestamp: '2024-02-20T07:00:00', current_scoring: 70 }),
    { _id: 'E', customer: 'Acme', press: 'Press 1', timestamp: '2024-03-02T00:00:00' },
    { _id: '_design/jobs', views: {} },
  ];
}

test('jobs index views over a small index', async (t) => {
  const docs = jobsIndex();
  const cases = [
    ['ctp: jobs of a press and target set from a window start, milliseconds and zone cut off',
      'JOBS_VIEW_CTP', undefined,
      { startkey: ['Press 1', 'ISO Coated', '2024-03-01T10:00:00'], endkey: ['Press 1', 'ISO Coated', {}] },
      [[['Press 1', 'ISO Coated', '2024-03-01T10:00:00'], 'job_A'],
        [['Press 1', 'ISO Coated', '2024-03-09T16:45:10'], 'job_C']]],
    ['ctp: a window start after the last job selects nothing', 'JOBS_VIEW_CTP', undefined,
      { startkey: ['Press 1', 'ISO Coated', '2024-03-09T16:45:11'], endkey: ['Press 1', 'ISO Coated', {}] },
      []],
    ['ctp: the zone-marked time of another press', 'JOBS_VIEW_CTP', undefined,
      { startkey: ['Press 2'], endkey: ['Press 2', {}] },
      [[['Press 2', 'ISO Coated', '2024-03-05T08:30:00'], 'job_B']]],
    ['customer: job count per customer, an empty customer counted too', 'JOBS_VIEW_CUSTOMER', '_sum',
      { group: true }, [['', 1], ['Acme', 2], ['Beta', 1]]],
    ['press: job count per press', 'JOBS_VIEW_PRESS', '_sum', { group: true },
      [['Press 1', 3], ['Press 2', 1]]],
    ['targetset: job count per target set', 'JOBS_VIEW_TARGETSET', '_sum', { group: true },
      [['ISO Coated', 3], ['PSO Uncoated', 1]]],
    ['targetset: total without grouping', 'JOBS_VIEW_TARGETSET', '_sum', {}, [[null, 4]]],
    ['timestamp: jobs in time order', 'JOBS_VIEW_TIMESTAMP', undefined, {},
      [['2024-02-20T07:00:00', 'job_D'], ['2024-03-01T10:00:00.250', 'job_A'],
        ['2024-03-05T08:30:00Z', 'job_B'], ['2024-03-09T16:45:10', 'job_C']]],
    ['trend: newest first; a score that is no number is null', 'JOBS_VIEW_TREND', undefined,
      { descending: true }, [['2024-03-09T16:45:10', null], ['2024-03-05T08:30:00Z', 92],
        ['2024-03-01T10:00:00.250', 81.5], ['2024-02-20T07:00:00', 70]]],
  ];
  for (const [name, map, reduce, options, expected] of cases) {
    await t.test(name, () => {
      const { rows } = queryView({ map, reduce }, docs, options);
      assert.deepEqual(rows.map((r) => [r.key, r.value]), expected);
    });
  }
  await t.test('trend rows carry their index documents', () => {
    const { rows } = queryView({ map: 'JOBS_VIEW_TREND' }, docs, { descending: true, include_docs: true });
    assert.deepEqual(rows.map((r) => r.doc._id), ['C', 'B', 'A', 'D']);
  });
});

const body = (value) => ({ body: typeof value === 'string' ? value : JSON.stringify(value) });

test('saveScore stores a score report in the index document', async (t) => {
  const report = {
    name: 'A', total: 87.25, total_color: 'success', solids: 90,
    scoring: { name: 'Standard', color_codes: { success: 80, warn: 60 } },
  };
  const cases = [
    ['a report: score, colour and report with thresholds, without the sheet', indexDoc('A'), body(report),
      { success: true },
      (d) => {
        assert.equal(d.current_scoring, 87.25);
        assert.equal(d.current_scoring_color, 'success');
        assert.deepEqual(d.report, { name: 'A', total: 87.25, total_color: 'success', solids: 90,
          thresholds: { success: 80, warn: 60 } });
        assert.equal(d.db_name, 'job_A');
      }],
    ['a report without scoring sheet keeps null thresholds', indexDoc('A'),
      body({ total: 50, total_color: 'error' }), { success: true },
      (d) => assert.deepEqual([d.current_scoring, d.report.thresholds], [50, null])],
    ['a total that is no number is refused', indexDoc('A'), body({ total: '87' }),
      { error: 'Invalid update parameters' }, null],
    ['an array body is refused', indexDoc('A'), body([1]), { error: 'Invalid update parameters' }, null],
    ['body not JSON', indexDoc('A'), body('total=5'), { error: 'Invalid json payload' }, null],
    ['no such job', null, body(report), { error: 'No available job' }, null],
    ['a document that is no job index entry', { _id: 'x', type: 'other' }, body(report),
      { error: 'No available job' }, null],
  ];
  for (const [name, doc, request, answer, check] of cases) {
    await t.test(name, () => {
      const result = runUpdate('JOBS_UPDATE_SAVE_SCORE', doc, request);
      assert.deepEqual(result.json, answer);
      if (check) check(result.doc);
      else assert.equal(result.doc, null);
    });
  }
});
