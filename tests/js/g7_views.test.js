'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { queryView, runMap } = require('./couchjs');
const { patch, measurement, job } = require('./fixtures');
const { assertNear, stats } = require('./assertions');

const G7_VIEWS = ['G7_VIEW_CMY_DENSITY', 'G7_VIEW_K_DENSITY', 'G7_VIEW_CMY_L', 'G7_VIEW_CMY_A',
  'G7_VIEW_CMY_B', 'G7_VIEW_K_L', 'G7_VIEW_K_A', 'G7_VIEW_K_B', 'G7_VIEW_PAPER_A', 'G7_VIEW_PAPER_B'];

const gray = (code, fields) => patch({ Key: 2, InkName: 'cmy', PatchType: 'Gray', GrayCode: code,
  CMYK: { C: 0, M: 0, Y: 0, K: 0.3 }, LAB: { L: 70, a: 1, b: -2 }, ...fields });
const black = (tint, fields) => patch({ Key: 3, UnitNumber: 1, InkName: 'black', PatchType: 'TVI',
  TVIPosition: tint, CMYK: { C: 0, M: 0, Y: 0, K: 0.4 }, LAB: { L: 65, a: 0.5, b: 1.5 }, ...fields });

function g7Job() {
  return [
    measurement(1, [
      gray('25', { CMYK: { K: 0.25 }, LAB: { L: 80, a: 0.5, b: -1 } }),
      gray('50'),
      gray('100', { CMYK: { K: 1.4 }, LAB: { L: 25, a: 1, b: 0 } }),
      gray('cmy3'),
      gray('75', { Key: 0 }),
      gray('75', { InkName: '' }),
      black(50),
      black(75, { InkName: 'cyan' }),
      black(100, { PatchType: 'Solid' }),
      patch({ Key: 0, PatchType: 'Paper', LAB: { L: 95, a: 0.5, b: -3 } }),
      patch({ Key: 1, PatchType: 'Paper', LAB: { L: 0, a: 9, b: 9 } }),
    ]),
    measurement(2, [gray('50', { CMYK: { K: 0.34 }, LAB: { L: 68, a: 2, b: -1 } }), black(50, { CMYK: { K: 0.44 } })]),
    { ...measurement(3, [gray('50')]), type: 'inline-measurement' },
  ];
}

test('g7 views select the grey, black and paper patches', async (t) => {
  const docs = g7Job();
  const cases = [
    ['cmy_density: tints 25 to 75 only', 'G7_VIEW_CMY_DENSITY', [[[25, 1], 0.25], [[50, 1], 0.3], [[50, 2], 0.34]]],
    ['cmy_l includes 100', 'G7_VIEW_CMY_L', [[[25, 1], 80], [[50, 1], 70], [[50, 2], 68], [[100, 1], 25]]],
    ['cmy_a', 'G7_VIEW_CMY_A', [[[25, 1], 0.5], [[50, 1], 1], [[50, 2], 2], [[100, 1], 1]]],
    ['cmy_b', 'G7_VIEW_CMY_B', [[[25, 1], -1], [[50, 1], -2], [[50, 2], -1], [[100, 1], 0]]],
    ['k_density: black tone value patches', 'G7_VIEW_K_DENSITY', [[[50, 1], 0.4], [[50, 2], 0.44]]],
    ['k_l', 'G7_VIEW_K_L', [[[50, 1], 65], [[50, 2], 65]]],
    ['k_a', 'G7_VIEW_K_A', [[[50, 1], 0.5], [[50, 2], 0.5]]],
    ['k_b', 'G7_VIEW_K_B', [[[50, 1], 1.5], [[50, 2], 1.5]]],
    ['paper_a: no key test, measured paper only', 'G7_VIEW_PAPER_A', [[1, 0.5]]],
    ['paper_b', 'G7_VIEW_PAPER_B', [[1, -3]]],
  ];
  for (const [name, map, expected] of cases) {
    await t.test(name, () => assert.deepEqual(runMap(map, docs).map((r) => [r.key, r.value]), expected));
  }
  await t.test('cmy_l averaged per tint over the sheets', () => {
    const { rows } = queryView({ map: 'G7_VIEW_CMY_L', reduce: '_stats' }, docs, { group_level: 1 });
    assertNear(rows.map((r) => [r.key, r.value]),
      [[[25], stats(80)], [[50], stats(70, 68)], [[100], stats(25)]]);
  });
});

test('g7 views reduce a job with missing values and the job fixture without failing', () => {
  const docs = job().concat(g7Job(), [measurement(5, [
    gray('50', { CMYK: { K: null }, LAB: { L: NaN, a: null, b: 'x' } }),
    black(50, { CMYK: null, LAB: null }),
    patch({ PatchType: 'Paper', LAB: { L: 90, a: null, b: NaN } }),
  ])]);
  for (const map of G7_VIEWS) {
    const { rows } = queryView({ map, reduce: '_stats' }, docs, { group: true });
    assert.ok(rows.length > 0, map);
    for (const row of rows) assert.equal(typeof row.value.sum, 'number', map);
  }
});

test('g7 views leave a deleted sheet out', () => {
  const sheet = g7Job()[0];
  for (const map of G7_VIEWS) {
    assert.notDeepEqual(runMap(map, [sheet]), [], map);
    assert.deepEqual(runMap(map, [{ ...sheet, IsDeleted: true }]), [], map);
  }
});
