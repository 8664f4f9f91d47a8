'use strict';
/* The view scripts and tone value curve tables the program carries without
   installing them in a design document. */
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadResource, runMap } = require('./couchjs');
const { patch, measurement } = require('./fixtures');

test('carried views', async (t) => {
  const sheet = measurement(6, [
    patch({ Number: 3, Key: 1, UnitNumber: 2, PatchType: 'Solid', Density: 1.47, TargetDensity: 1.4,
      RGB: { R: 0, G: 160, B: 227 } }),
    patch({ Number: 4, Key: 2, UnitNumber: 2, PatchType: 'TVI', TVIPosition: 40, TVICalculatedValue: 12.5,
      RGB: { R: 120, G: 200, B: 240 } }),
    patch({ Number: 7, Key: 3, UnitNumber: 2, PatchType: 'Solid', Density: 1.3, TargetDensity: 1.4 }),
    patch({ Number: 8, Key: 3, UnitNumber: 2, PatchType: 'TVI', TVIPosition: 80, TVICalculatedValue: 10 }),
    patch({ Number: 9, Key: 4, InkName: 'cmy', PatchType: 'Gray', GrayCode: '50', DeltaE: 1.5,
      CMYK: { C: 0.3, M: 0.3, Y: 0.3, K: 0.45 }, RGB: { R: 128, G: 128, B: 128 } }),
    patch({ Number: 10, Key: 2, UnitNumber: 5, PatchType: 'Spot', Density: 1.09, TargetDensity: 1.1 }),
  ], { Side: 'Back', FirstPatch: 3 });
  const cases = [
    ['dotgain by key per unit and tint', 'JOB_VIEW_DOTGAIN', [
      [[6, 2, 40], [null, 12.5, null, null]], [[6, 2, 80], [null, null, 10, null]]]],
    ['first and last key', 'JOB_VIEW_FIRST_LAST_KEY', [[6, [1, 2]]]],
    ['first patch', 'JOB_VIEW_FIRST_PATCH', [[6, 3]]],
    ['grey colour differences by key', 'JOB_VIEW_GRAY_DELTAE', [[[6, 50, 'cmy'], [null, null, null, 1.5]]]],
    ['grey densities by key', 'JOB_VIEW_GRAY_DENSITY',
      [[[6, 50, 'cmy'], [null, null, null, { C: 0.3, M: 0.3, Y: 0.3, K: 0.45 }]]]],
    ['colours with white gaps for missing patch numbers and uncoloured patches', 'JOB_VIEW_RGB', [[6, [
      '0,160,227', '120,200,240', '255,255,255', '255,255,255', '255,255,255', '255,255,255',
      '128,128,128', '255,255,255']]]],
    ['trend: deviations by key, entry 0 counts the sheet', 'JOB_VIEW_TREND', [
      [['Back', 2, 6], [1, 0.07, 0, -0.1, 0]], [['Back', 5, 6], [1, 0, -0.01, 0, 0]]]],
  ];
  for (const [name, map, expected] of cases) {
    await t.test(name, () => assert.deepEqual(runMap(map, [sheet]).map((r) => [r.key, r.value]), expected));
  }
  await t.test('grey codes that are no numbers stay text', () => {
    const rows = runMap('JOB_VIEW_GRAY_DELTAE', [measurement(1, [patch({ Key: 1, GrayCode: 'cmy2', InkName: 'cmy', DeltaE: 2 })])]);
    assert.deepEqual(rows[0].key, [1, 'cmy2', 'cmy']);
  });
});

test('tone value curve documents', async (t) => {
  const POINTS = ['5', '10', '15', '20', '25', '30', '35', '40', '45', '50', '55', '60', '65', '70', '75', '80', '85', '90', '95'];
  const cases = [
    ['TVI_CURVES_2004', 'tvi_curves_2004', ['A', 'B', 'C', 'D', 'E', 'F', 'Linear'], ['A', '50', 14.3], ['F', '40', 28]],
    ['TVI_CURVES_2013', 'tvi_curves_2013', ['A', 'B', 'C', 'D', 'E', 'Linear'], ['A', '50', 16.01], ['E', '95', 3.91]],
    ['TVI_CURVES_JAPAN_2011', 'tvi_curves_japan_2011', ['A'], ['A', '50', 14], ['A', '5', 2.47]],
    ['TVI_CURVES_G7_2006', 'tvi_curves_g7_2006', ['G'], ['G', '35', 12.83], ['G', '95', 2.47]],
  ];
  for (const [resource, id, curves, ...samples] of cases) {
    await t.test(resource, () => {
      const doc = JSON.parse(loadResource(resource));
      assert.equal(doc._id, id);
      assert.deepEqual(Object.keys(doc).filter((k) => k !== '_id'), curves);
      for (const letter of curves) {
        assert.deepEqual(Object.keys(doc[letter]), POINTS, letter);
        assert.ok(Object.values(doc[letter]).every((v) => typeof v === 'number'), letter);
      }
      if (doc.Linear) assert.deepEqual(Object.values(doc.Linear), POINTS.map(Number));
      for (const [letter, point, value] of samples) assert.equal(doc[letter][point], value);
    });
  }
});
