'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { queryView, runMap } = require('./couchjs');
const { patch, measurement, inktarget, job } = require('./fixtures');
const { assertNear, stats } = require('./assertions');

const STATS_VIEWS = [
  'JOB_VIEW_DENSITY_AVG', 'JOB_VIEW_DELTAE_AVG', 'JOB_VIEW_DELTAE_AVG_SCCA', 'JOB_VIEW_DOTGAIN_AVG',
  'JOB_VIEW_OVERPRINTS_AVG', 'JOB_VIEW_PAPER_DELTAE_AVG', 'JOB_VIEW_PAPER_DELTAAB_AVG',
  'JOB_VIEW_GRAY_AVG', 'JOB_VIEW_GRAY_AVG_REPORT', 'JOB_VIEW_MIDTONE_AVG', 'JOB_VIEW_DOTGAIN_AVG_REPORT',
];

/* The job fixture with its back sheet 2 not deleted, so that both sides add up. */
function liveJob() {
  return job().map((d) => (d._id === 'measurement_2' ? { ...d, IsDeleted: false } : d));
}

test('reduced job views over the job fixture, against hand sums', async (t) => {
  const docs = liveJob();
  const cases = [
    ['density_avg per sheet and unit; unmeasured, null and inline values left out',
      'JOB_VIEW_DENSITY_AVG', '_stats', { group_level: 2 },
      [[[1, 1], stats(1.4, 1.5)], [[1, 5], stats(1.2)], [[2, 1], stats(1.3)]]],
    ['deltae_avg per sheet', 'JOB_VIEW_DELTAE_AVG', '_stats', { group_level: 1 },
      [[[1], stats(2, 3, 1)], [[2], stats(4)]]],
    ['deltae_avg_scca skips a zero SccaDeltaE', 'JOB_VIEW_DELTAE_AVG_SCCA', '_stats', { group: true },
      [[[1, 1], stats(1.5)], [[1, 5], stats(2.5)]]],
    ['dotgain_avg per unit and tint over all sheets', 'JOB_VIEW_DOTGAIN_AVG', '_stats', { group_level: 2 },
      [[[1, 50], stats(14.2, 15.8)], [[4, 50], stats(16)]]],
    ['dotgain_avg_report rows', 'JOB_VIEW_DOTGAIN_AVG_REPORT', '_stats', { reduce: false },
      [[[1, 1, 50], 14.2], [[1, 4, 50], 16], [[2, 1, 50], 15.8]]],
    ['overprints_avg', 'JOB_VIEW_OVERPRINTS_AVG', '_stats', { group: true }, [[['cm', 1], stats(4)]]],
    ['print_lab rows: L, a, b sums and count per unit', 'JOB_VIEW_PRINT_LAB', '_sum', { reduce: false },
      [[[1, 1], [112, -72, -98, 2]], [[1, 2], [56, -36, -49, 1]], [[5, 1], [60, 50, 70, 1]]]],
    ['print_lab summed per unit', 'JOB_VIEW_PRINT_LAB', '_sum', { group_level: 1 },
      [[[1], [168, -108, -147, 3]], [[5], [60, 50, 70, 1]]]],
    ['paper_deltae_avg: valid paper patches only', 'JOB_VIEW_PAPER_DELTAE_AVG', '_stats', {},
      [[null, stats(1.2, 0.8)]]],
    ['paper_deltaab_avg: paper with L* only', 'JOB_VIEW_PAPER_DELTAAB_AVG', '_stats', { reduce: false },
      [[1, 5], [2, 3]]],
    ['gray_avg by ink and grey code', 'JOB_VIEW_GRAY_AVG', '_stats', { reduce: false },
      [[['cmy', '50', 1], 0.8], [['cmy', 'cmy3', 1], 1.1]]],
    ['gray_avg_report by sheet', 'JOB_VIEW_GRAY_AVG_REPORT', '_stats', { group_level: 1 },
      [[[1], stats(0.8, 1.1)]]],
    ['midtone_avg', 'JOB_VIEW_MIDTONE_AVG', '_stats', { reduce: false }, [[1, 2.5]]],
    ['density_avg of one sheet by key range', 'JOB_VIEW_DENSITY_AVG', '_stats',
      { startkey: [1], endkey: [1, {}], group_level: 1 }, [[[1], stats(1.4, 1.5, 1.2)]]],
    ['density_avg of chosen keys', 'JOB_VIEW_DENSITY_AVG', '_stats',
      { keys: [[2, 1], [1, 5]], reduce: false }, [[[2, 1], 1.3], [[1, 5], 1.2]]],
  ];
  for (const [name, map, reduce, options, expected] of cases) {
    await t.test(name, () => {
      const { rows } = queryView({ map, reduce }, docs, options);
      assertNear(rows.map((r) => [r.key, r.value]), expected, name);
    });
  }
});

test('aggregate views leave a deleted sheet out', async (t) => {
  const sheet = job().find((d) => d._id === 'measurement_1');
  for (const map of [...STATS_VIEWS, 'JOB_VIEW_PRINT_LAB']) {
    await t.test(map, () => {
      assert.notDeepEqual(runMap(map, [sheet]), []);
      assert.deepEqual(runMap(map, [{ ...sheet, IsDeleted: true }]), []);
    });
  }
});

test('every reduced view reduces a job with null and NaN values without failing', async (t) => {
  const docs = job();
  docs.push(measurement(4, [
    patch({ Key: 1, UnitNumber: 1, PatchType: 'Solid', InkName: 'cm', GrayCode: '50', Density: NaN,
      DeltaE: 'n/a', SccaDeltaE: NaN, TVICalculatedValue: null, TVIPosition: 50,
      LAB: { L: NaN, a: null, b: 2 } }),
    patch({ Key: 2, PatchType: 'Paper', IsValid: true, DeltaE: null, LAB: { L: 90, a: null, b: 1 } }),
  ], { MidtoneSpread: null }));
  for (const map of STATS_VIEWS) {
    await t.test(map, () => {
      for (const options of [{}, { group: true }, { group_level: 1 }]) {
        const { rows } = queryView({ map, reduce: '_stats' }, docs, options);
        for (const row of rows) assert.equal(typeof row.value.sum, 'number');
      }
    });
  }
  await t.test('JOB_VIEW_PRINT_LAB', () => {
    const { rows } = queryView({ map: 'JOB_VIEW_PRINT_LAB', reduce: '_sum' }, docs, { group: true });
    assert.ok(rows.every((r) => r.value.every((x) => typeof x === 'number')));
  });
});

test('paper_deltaab_avg rounds the chroma to two decimals', () => {
  const rows = runMap('JOB_VIEW_PAPER_DELTAAB_AVG', [measurement(7, [
    patch({ PatchType: 'Paper', LAB: { L: 93, a: 1, b: 1 } }),
    patch({ PatchType: 'Paper', LAB: { L: 93, a: -2.004, b: 0 } }),
  ])]);
  assert.deepEqual(rows.map((r) => r.value).sort(), [1.41, 2]);
});

test('measurement lists', async (t) => {
  const docs = job();
  const cases = [
    ['measurements: processed only, a deleted sheet with web speed -1', 'JOB_VIEW_MEASUREMENTS', [
      [1, { n: 1, ts: '2024-03-01T10:00:00', s: 'Front', ws: 9000 }],
      [2, { n: 2, ts: '2024-03-01T10:00:00', s: 'Back', ws: -1 }]]],
    ['measurements_plus_inline marks the inline one', 'JOB_VIEW_MEASUREMENTS_PLUS_INLINE', [
      [1, { n: 1, ts: '2024-03-01T10:00:00', s: 'Front', ws: 9000, i: 0 }],
      [2, { n: 2, ts: '2024-03-01T10:00:00', s: 'Back', ws: -1, i: 0 }],
      [3, { n: 3, ts: '2024-03-01T10:00:00', s: 'Front', ws: 0, i: 1 }]]],
    ['measurements_side', 'JOB_VIEW_MEASUREMENTS_SIDE', [[['Back', 2], null], [['Front', 1], null]]],
    ['density: by key position, unstable negated, null where unmeasured', 'JOB_VIEW_DENSITY', [
      [[1, 1], [1.4, null, -1.5, null]],
      [[1, 2], [null, 0, null, null]],
      [[1, 5], [null, 1.2, null, null]],
      [[2, 1], [1.3, null, null, null]],
      [[3, 1], [null, 1.1, null, null]]]],
  ];
  for (const [name, map, expected] of cases) {
    await t.test(name, () => {
      assert.deepEqual(runMap(map, docs).map((r) => [r.key, r.value]), expected);
    });
  }
  await t.test('density of a 40-key sheet has 40 entries; keys outside the press are ignored', () => {
    const rows = runMap('JOB_VIEW_DENSITY', [measurement(9, [
      patch({ Key: 40, UnitNumber: 3, PatchType: 'Spot', Density: 0.9 }),
      patch({ Key: 41, UnitNumber: 3, PatchType: 'Spot', Density: 0.8 }),
      patch({ Key: 0, UnitNumber: 3, PatchType: 'Spot', Density: 0.7 }),
    ], { PressKeys: 40 })]);
    assert.equal(rows.length, 1);
    assert.equal(rows[0].value.length, 40);
    assert.equal(rows[0].value[39], 0.9);
    assert.equal(rows[0].value.filter((v) => v !== null).length, 1);
  });
});

test('ink-target views', async (t) => {
  const docs = job();
  await t.test('inktargets keys by unit, else by colour id, and fills missing tolerances', () => {
    const rows = runMap('JOB_VIEW_INKTARGETS', docs);
    assert.deepEqual(rows.map((r) => [r.key, r.id]),
      [['1', 'inktarget_1'], ['cyan', 'inktarget_cyan'], ['paper', 'inktarget_paper']]);
    const d = docs.find((x) => x._id === 'inktarget_1');
    assert.deepEqual(rows[0].value, {
      name: 'Cyan', color_id: 'cyan', density: d.density, channel: 'C', hex: '', hex_text: '',
      lab_target: [55, -37, -50], dotgain: d.dotgain, delta_e_formula: 'dE2000',
      tvi_formula: 'Murray-Davies', deltae: [3, 5], deltah: [], wdl: [], wdl_max: [], wdch: [],
      wdch_max: [], lab_g7: {}, ndpc_100: 0,
    });
    const bare = runMap('JOB_VIEW_INKTARGETS', [{ _id: 'x', type: 'inktarget', unit_number: 3,
      color_id: 'yellow', ndpc_100: 1.6, lab_g7: { HC: {} } }])[0];
    assert.equal(bare.key, '3');
    assert.deepEqual([bare.value.deltae, bare.value.deltah, bare.value.wdl, bare.value.wdch_max,
      bare.value.lab_target, bare.value.lab_g7, bare.value.ndpc_100],
    [[], [], [0, 0], [0, 0], null, { HC: {} }, 1.6]);
  });
  await t.test('inktargets_reports: unit inks and shared targets by colour id', () => {
    const extra = [
      inktarget({ _id: 'i_cmy4', color_id: 'cmy4' }),
      inktarget({ _id: 'i_orange', color_id: 'orange' }),
      inktarget({ _id: 'i_3', unit_number: 3, color_id: 'yellow' }),
    ];
    const rows = runMap('JOB_VIEW_INKTARGETS_REPORTS', docs.concat(extra));
    assert.deepEqual(rows.map((r) => [r.key, r.id]),
      [['cmy4', 'i_cmy4'], ['cyan', 'inktarget_1'], ['paper', 'inktarget_paper'], ['yellow', 'i_3']]);
    for (const member of ['tvi_formula', 'deltah', 'ndpc_100']) {
      assert.ok(!(member in rows[0].value), member);
    }
  });
});

test('document views', async (t) => {
  const docs = job();
  const cases = [
    ['scored_tvis per side; missing raster values are 0', 'JOB_VIEW_SCORED_TVIS',
      [['Back', [0, 40, 0]], ['Front', [25, 50, 75]]]],
    ['status', 'JOB_VIEW_STATUS', [['press', null], ['status', null], ['targetset', null]]],
    ['colorbar per side', 'JOB_VIEW_COLORBAR', [
      ['Back', 'colorbar'], ['Back', { ink: 'cyan', density: 'C' }], ['Back', 'press'], ['Back', 'status'],
      ['Front', 'colorbar'], ['Front', { ink: 'cyan', density: 'C' }], ['Front', 'press'], ['Front', 'status']]],
  ];
  for (const [name, map, expected] of cases) {
    await t.test(name, () => {
      assert.deepEqual(runMap(map, docs).map((r) => [r.key, r.value]), expected);
    });
  }
  await t.test('export: one sheet selected by keys with its documents', () => {
    const { rows } = queryView({ map: 'JOB_VIEW_EXPORT' }, docs,
      { keys: ['press', 'oksheet', 'status', 'ink', 'Front', 2], include_docs: true });
    assert.deepEqual(rows.map((r) => [r.key, r.id, r.value]), [
      ['press', 'press', null], ['oksheet', 'oksheet', null], ['status', 'status', null],
      ['ink', 'inktarget_1', null], ['ink', 'inktarget_cyan', null], ['ink', 'inktarget_paper', null],
      ['Front', 'colorbar_front', 'colorbar'], [2, 'measurement_2', null]]);
    assert.equal(rows[7].doc.Side, 'Back');
    assert.deepEqual(runMap('JOB_VIEW_EXPORT', docs).filter((r) => typeof r.key === 'number')
      .map((r) => r.id), ['measurement_1', 'measurement_2', 'inline_3']);
  });
});
