'use strict';
/* The job design document's libraries "indexes" and "colorbar", loaded as
   the server loads a module of the design document's "lib". */
const test = require('node:test');
const assert = require('node:assert/strict');
const { compile, loadResource } = require('./couchjs');
const { patch, measurement, job } = require('./fixtures');
const { assertNear } = require('./assertions');

/* Calls an exported function of a library module; arguments and result
   travel as JSON, as they do between the server and its scripts. */
function library(resource, name) {
  const { fn, inContext } = compile(
    `function (f, args) { var lib = require("lib/${name}"); return lib[f].apply(null, args); }`,
    { lib: { [name]: loadResource(resource) } });
  return (f, ...args) => JSON.parse(JSON.stringify(fn(f, inContext(args))));
}

const indexes = library('JOB_LIB_INDEXES', 'indexes');
const colorbarLib = library('JOB_LIB_COLORBAR', 'colorbar');
const sheet1 = () => job().find((d) => d._id === 'measurement_1');
const rowsOf = (rows) => rows.map((r) => [r.key, r.value, r.avg]);

test('indexes: per-key rows by unit', async (t) => {
  const cases = [
    ['Density: negated unstable patch, averaged by its measured value; null where nothing was measured',
      () => indexes('parseByUnitAndKey', sheet1(), 'Density'),
      [[[1, 1], [1.4, null, -1.5, null], 1.45], [[1, 2], [null, 0, null, null], 0],
        [[1, 5], [null, 1.2, null, null], 1.2]]],
    ['DeltaE', () => indexes('parseByUnitAndKey', sheet1(), 'DeltaE'),
      [[[1, 1], [2, null, -1, null], 1.5], [[1, 2], [null, 0, null, null], 0], [[1, 5], [null, 3, null, null], 3]]],
    ['DensityBestMatchDiff is best match minus density',
      () => indexes('parseByUnitAndKey', measurement(3, [
        patch({ Key: 2, UnitNumber: 3, PatchType: 'Solid', Density: 1.4, DensityBestMatch: 1.5 }),
        patch({ Key: 1, UnitNumber: 3, PatchType: 'Spot', Density: 1.2, DensityBestMatch: 1.1 }),
      ]), 'DensityBestMatchDiff'),
      [[[3, 3], [-0.1, 0.1, null, null], 0]]],
    ['SccaDensityBestMatchDiff', () => indexes('parseByUnitAndKey', measurement(3, [
      patch({ Key: 4, UnitNumber: 1, PatchType: 'Solid', Density: 1, SccaDensityBestMatch: 1.25 }),
    ]), 'SccaDensityBestMatchDiff'), [[[3, 1], [null, null, null, 0.25], 0.25]]],
    ['units ascending by number', () => indexes('parseByUnitAndKey', measurement(1, [
      patch({ Key: 1, UnitNumber: 10, PatchType: 'Solid', Density: 1 }),
      patch({ Key: 1, UnitNumber: 2, PatchType: 'Solid', Density: 2 }),
      patch({ Key: 1, UnitNumber: 3, PatchType: 'TVI', Density: 3 }),
    ]), 'Density'), [[[1, 2], [2, null, null, null], 2], [[1, 10], [1, null, null, null], 1]]],
  ];
  for (const [name, run, expected] of cases) {
    await t.test(name, () => assertNear(rowsOf(run()), expected, name));
  }
  await t.test('rows carry the document id; targets only for keyed instruments and Density', () => {
    const doc = measurement(2, [patch({ Key: 3, UnitNumber: 1, PatchType: 'Solid', Density: 1.3, TargetDensity: 1.4 })],
      { InstrumentName: 'GICS' });
    const density = indexes('parseByUnitAndKey', doc, 'Density');
    assert.equal(density[0].id, 'measurement_2');
    assert.deepEqual(density[0].targets, [null, null, 1.4, null]);
    assert.deepEqual(indexes('parseByUnitAndKey', doc, 'DeltaE')[0].targets, []);
    assert.deepEqual(indexes('parseByUnitAndKey', { ...doc, InstrumentName: 'IntelliTrax' }, 'Density')[0].targets, []);
  });
  await t.test('a sheet of 40 keys gives arrays of 40 entries; a key outside the sheet is left out', () => {
    const rows = indexes('parseByUnitAndKey', measurement(1, [
      patch({ Key: 40, UnitNumber: 1, PatchType: 'Solid', Density: 1.1 }),
      patch({ Key: 41, UnitNumber: 1, PatchType: 'Solid', Density: 9 }),
    ], { PressKeys: 40 }), 'Density');
    assert.equal(rows[0].value.length, 40);
    assert.equal(rows[0].value[39], 1.1);
    assert.equal(rows[0].avg, 1.1);
  });
});

test('indexes: overprints, paper, greys and best match', async (t) => {
  await t.test('overprints in the order my, cy, cm, only those present', () => {
    const rows = indexes('parseOverprintsByUnit', measurement(5, [
      patch({ Key: 1, InkName: 'cm', PatchType: 'CM', DeltaE: 4, SccaDeltaE: 3 }),
      patch({ Key: 2, InkName: 'my', PatchType: 'MY', DeltaE: 2, SccaDeltaE: 1 }),
      patch({ Key: 3, InkName: 'my', PatchType: 'MY', DeltaE: 3.005, SccaDeltaE: null }),
    ]));
    assertNear(rows.map((r) => [r.id, r.key, r.value, r.value_scca, r.avg, r.avg_scca]), [
      ['measurement_5', [5, 'my'], [null, 2, 3.005, null], [null, 1, null, null], 2.5, 1],
      ['measurement_5', [5, 'cm'], [4, null, null, null], [3, null, null, null], 4, 3],
    ]);
  });
  await t.test('paper: an invalid patch shows its DeltaE negated and stays out of the average', () => {
    const result = indexes('parsePaper', measurement(1, [
      patch({ Key: 1, PatchType: 'Paper', DeltaE: 1.2, LAB: { L: 95, a: 3, b: -4 }, TargetLAB: { L: 95, a: 0, b: 0 } }),
      patch({ Key: 2, PatchType: 'Paper', IsValid: false, DeltaE: 2.5, LAB: { L: 93, a: 1, b: 1 },
        TargetLAB: { L: 95, a: 1, b: 0.5 } }),
      patch({ Key: 3, PatchType: 'Solid', DeltaE: 9, LAB: { L: 50, a: 0, b: 0 } }),
    ]));
    assertNear(result, {
      delta_e: [1.2, -2.5, null, null], delta_ab: [5, 0.5, null, null], L: [95, 93, null, null],
      delta_e_avg: 1.2, delta_ab_avg: 2.75, L_avg: 94, delta_e_count: 1, delta_ab_count: 2, L_count: 2,
    });
  });
  await t.test('paper of a sheet without paper patches: zero averages', () => {
    const result = indexes('parsePaper', measurement(1, []));
    assert.deepEqual([result.delta_e_avg, result.delta_ab_avg, result.L_avg, result.L_count], [0, 0, 0, 0]);
  });
  await t.test('greys by grey code, numbers first and ascending', () => {
    const rows = indexes('parseGrays', measurement(2, [
      patch({ Key: 1, InkName: 'cmy', PatchType: 'Gray', GrayCode: 'cmy3', DeltaE: 1.1, CMYK: { C: 1, M: 1, Y: 1, K: 1 } }),
      patch({ Key: 2, InkName: 'cmy', PatchType: 'Gray', GrayCode: '75', DeltaE: 0.5 }),
      patch({ Key: 3, InkName: 'cmy', PatchType: 'Gray', GrayCode: '25', DeltaE: 0.8 }),
      patch({ Key: 4, InkName: 'cmy', PatchType: 'Gray', GrayCode: '25', DeltaE: 0.9 }),
    ]));
    assert.deepEqual(rows.map((r) => [r.key, r.delta_e]), [
      [[2, 25, 'cmy'], [null, null, 0.8, 0.9]],
      [[2, 75, 'cmy'], [null, 0.5, null, null]],
      [[2, 'cmy3', 'cmy'], [1.1, null, null, null]],
    ]);
    assert.deepEqual(rows[2].density, [{ C: 1, M: 1, Y: 1, K: 1 }, null, null, null]);
  });
  await t.test('best match: the patch with the smallest DeltaE, the first of equal ones', () => {
    const rows = indexes('parseBestMatch', measurement(4, [
      patch({ Key: 1, UnitNumber: 2, PatchType: 'Solid', DeltaE: 2, DensityBestMatch: 1.3 }),
      patch({ Key: 2, UnitNumber: 2, PatchType: 'Solid', DeltaE: 1, DensityBestMatch: 1.45 }),
      patch({ Key: 3, UnitNumber: 2, PatchType: 'Solid', DeltaE: 1, DensityBestMatch: 1.6 }),
      patch({ Key: 1, UnitNumber: 1, PatchType: 'Spot', DeltaE: null, DensityBestMatch: 1.1 }),
    ]));
    assert.deepEqual(rows.map((r) => [r.key, r.value]), [[[4, 1], null], [[4, 2], 1.45]]);
  });
});

test('indexes: tone value increase per unit and tint', async (t) => {
  const doc = measurement(6, [
    patch({ Key: 1, UnitNumber: 2, PatchType: 'TVI', TVIPosition: 50, TVICalculatedValue: 14 }),
    patch({ Key: 2, UnitNumber: 2, PatchType: 'TVI', TVIPosition: 50, TVICalculatedValue: 16.005 }),
    patch({ Key: 3, UnitNumber: 2, PatchType: 'TVI', TVIPosition: 50, TVICalculatedValue: 0 }),
    patch({ Key: 4, UnitNumber: 2, PatchType: 'TVI', TVIPosition: 25, TVICalculatedValue: 9 }),
    patch({ Key: 1, UnitNumber: 10, PatchType: 'TVI', TVIPosition: 50, TVICalculatedValue: 12 }),
  ]);
  const press = (inkkeys) => ({ body: JSON.stringify({ press: { inkkeys } }) });
  const cases = [
    ['no body: every measured key counts; units ascending as text', { body: 'undefined' }, [
      [[6, 10, 50], [12, null, null, null], 12, 12, 12],
      [[6, 2, 25], [null, null, null, 9], 9, 9, 9],
      [[6, 2, 50], [14, 16.005, 0, null], 15, 14, 16.005]]],
    ['a body that is no JSON disables nothing', { body: 'press=1' }, null],
    ['a key switched off on the press is left out of the figures, not the values', press({ 2: [1, 0, 1, 1] }), [
      [[6, 10, 50], [12, null, null, null], 12, 12, 12],
      [[6, 2, 25], [null, null, null, 9], 9, 9, 9],
      [[6, 2, 50], [14, 16.005, 0, null], 14, 14, 14]]],
    ['every key off: no average, the start values for minimum and maximum', press({ 10: [0, 0, 0, 0] }), [
      [[6, 10, 50], [12, null, null, null], 0, 9999, 0]]],
  ];
  const first = cases[0][2];
  for (const [name, req, expected] of cases) {
    await t.test(name, () => {
      const rows = indexes('parseDotgain', doc, req).map((r) => [r.key, r.value, r.avg, r.min, r.max]);
      const want = expected || first;
      assertNear(rows.slice(0, want.length), want, name);
    });
  }
});

test('indexes: averages by unit and the measurement report', async (t) => {
  await t.test('averages of a field over solids on units, zeros left out', () => {
    assert.deepEqual(indexes('parseAverage', sheet1(), 'Density'), { 1: 1.45, 5: 1.2 });
    assert.deepEqual(indexes('parseAverage', sheet1(), 'DeltaE'), { 1: 1.5, 5: 3 });
    assert.deepEqual(indexes('parseAverage', measurement(1, [
      patch({ Key: 1, UnitNumber: 0, PatchType: 'Solid', Density: 1 }),
      patch({ Key: 2, UnitNumber: 3, PatchType: 'Solid', Density: 1.234 }),
      patch({ Key: 3, UnitNumber: 3, PatchType: 'Solid', Density: 1.111 }),
    ]), 'Density'), { 3: 1.17 });
  });
  await t.test('report per unit: last aim, averages, share within tolerance, tone values per tint', () => {
    const report = indexes('parseMeasurementReport', measurement(1, [
      patch({ Key: 1, UnitNumber: 1, PatchType: 'Solid', DeltaE: 2, TargetDeltaE: 3, LAB: { L: 54, a: -36, b: -50 },
        TargetLAB: { L: 55, a: -37, b: -50 } }),
      patch({ Key: 2, UnitNumber: 1, PatchType: 'Solid', DeltaE: 4, TargetDeltaE: 3, LAB: { L: 57, a: -38, b: -49 },
        TargetLAB: { L: 56, a: -37, b: -50 } }),
      patch({ Key: 3, UnitNumber: 1, PatchType: 'TVI', TVIPosition: 50, TVICalculatedValue: 14 }),
      patch({ Key: 4, UnitNumber: 1, PatchType: 'TVI', TVIPosition: 50, TVICalculatedValue: 0 }),
      patch({ Key: 1, UnitNumber: 1, PatchType: 'TVI', TVIPosition: 25, TVICalculatedValue: 8.333 }),
      patch({ Key: 2, UnitNumber: 0, PatchType: 'Solid', DeltaE: 9 }),
      patch({ Key: 2, UnitNumber: 2, PatchType: 'TVI', TVIPosition: 50, TVICalculatedValue: 12 }),
    ]));
    assert.deepEqual(Object.keys(report), ['1', '2']);
    assertNear(report[1], { targetLAB: [56, -37, -50], L: 55.5, a: -37, b: -49.5, deltaE: 3, deltaEPercent: 50,
      dotgain: { 25: 8.33, 50: 14 } });
    assertNear(report[2], { targetLAB: null, L: 0, a: 0, b: 0, deltaE: 0, deltaEPercent: 0, dotgain: { 50: 12 } });
  });
});

test('colorbar: defaults and the CBF header', async (t) => {
  await t.test('EnsureValid gives a bar without grey aims six zero triples and keeps existing ones', () => {
    const zero = [0, 0, 0];
    assert.deepEqual(colorbarLib('EnsureValid', { name: 'x' }).grays,
      { HighLight: zero, Quarter: zero, Half: zero, TriQuarter: zero, Shadow: zero, Solid: zero });
    assert.deepEqual(colorbarLib('EnsureValid', { grays: { Half: [50, 40, 40] } }).grays, { Half: [50, 40, 40] });
  });
  await t.test('SetDefaultAssignments: process inks by name, spots by code', () => {
    const bar = colorbarLib('SetDefaultAssignments', { inks: 6 });
    assert.deepEqual(bar.spot_order, ['S1', 'S2']);
    assert.deepEqual(bar.spot_assignment, [
      { patch: 'K', spot: 'black' }, { patch: 'C', spot: 'cyan' }, { patch: 'M', spot: 'magenta' },
      { patch: 'Y', spot: 'yellow' }, { patch: 'S1', spot: 'S1' }, { patch: 'S2', spot: 'S2' }]);
    const plain = colorbarLib('SetDefaultAssignments', { inks: 0 });
    assert.deepEqual([plain.spot_order, plain.spot_assignment.length], [[], 4]);
  });
  await t.test('CBF header lines', () => {
    const bar = {
      name: 'Sheetfed 52', patch_width_mm: 5.2, height_mm: 4, length: 1040, first_patch: 3,
      raster: { HighLight: 0, Quarter: 25, Half: 50, TriQuarter: 75, Shadow: 0 },
      grays: { HighLight: [5, 4, 4], Quarter: [25, 19, 19], Half: [50, 40, 40], TriQuarter: [75, 66, 66],
        Shadow: [0, 0, 0], Solid: [100, 100, 100] },
    };
    assert.deepEqual(colorbarLib('CBF_generateHeader', bar), [
      '%$Colorbar File', 'Name = Sheetfed 52', 'Version = 1', 'Default Width = 5.2', 'Patch Height = 4',
      'Colorbar Length = 1040', 'HighLight Raster = 0', 'Quarter Raster = 25', 'Half Raster = 50',
      'TriQuarter Raster = 75', 'Shadow Raster = 0', 'HighLight Gray = 5 4 4', 'Quarter Gray = 25 19 19',
      'Half Gray = 50 40 40', 'TriQuarter Gray = 75 66 66', 'Shadow Gray = 0 0 0', 'Solid Gray = 100 100 100',
      'First Patch = 2', 'Strip Start']);
    const lines = colorbarLib('CBF_generateHeader', { name: 'x', first_patch: 0 });
    assert.equal(lines[17], 'First Patch = 0');
    assert.equal(lines[6], 'HighLight Raster = 0');
  });
});

test('colorbar: CBF codes per patch', async (t) => {
  const p = (patch_type, ink, definition = '') => ({ patch_type, ink, definition });
  const assign = (...pairs) => pairs.map(([patch, spot]) => ({ patch, spot }));
  const sequence = [
    p('Solid', 1), p('Spot', 4), p('TVI', 0, 'Half'), p('TVI', 5, 'Quarter'), p('CM'), p('CY'), p('MY'),
    p('Gray', -1, 'Half'), p('Slur0', 2), p('Slur90', 2), p('Paper', -1), p('NU', -1), p('Trig', -1),
    p('TVI', 6, 'Shadow'),
  ];
  const cases = [
    ['without assignments: default codes', { sequence }, {},
      'SC|S1|HK|Q2|SCM|SCY|SMY|HCMY|SVM|SHM|PW|NU|Trigger|D3'],
    ['a spot on the cyan position: spots sit in CMY, the spot counts as a channel',
      { sequence, spot_assignment: assign(['K', 'black'], ['C', 'Gold'], ['M', 'magenta'], ['Y', 'yellow']) }, {},
      'S1|NU|HK|NU|SCM|SCY|SMY|HCMY|SM|SM|PW|NU|Trigger|NU'],
    ['inks marked N/A are not used; one process channel left',
      { sequence, spot_assignment: assign(['K', 'black'], ['C', 'cyan'], ['M', 'N/A'], ['Y', 'N/A']) }, {},
      'SC|NU|HK|NU|PW|PW|PW|HC|PW|PW|PW|NU|Trigger|NU'],
    ['EasyTrax reads unused patches as paper', { sequence, spot_assignment: assign(['K', 'black'], ['C', 'cyan']) },
      { last_instrument_used: 'EasyTrax' }, 'SC|PW|HK|PW|PW|PW|PW|HC|PW|PW|PW|PW|Trigger|PW'],
    ['IntelliTrax slur patches', { sequence: [p('Slur0', 0), p('Slur90', 3), p('Slur0', 9)] },
      { last_instrument_used: 'IntelliTrax' }, 'HK|HY|H6'],
    ['the spot order decides spot numbers; a name suffix after ___! is ignored',
      { sequence: [p('Spot', 4), p('Spot', 5), p('TVI', 5, 'HighLight')], spot_order: ['Silver', 'Gold'],
        spot_assignment: assign(['K', 'black'], ['S1', 'Gold___!2'], ['S2', 'Silver']) }, {}, 'S2|S1|L1'],
    ['without a spot order, spots are numbered as they appear',
      { sequence: [p('Spot', 4), p('Spot', 5)], spot_assignment: assign(['S2', 'Silver'], ['S1', 'Gold']) }, {},
      'S2|S1'],
    ['a TVI patch of an unassigned ink', { sequence: [p('TVI', 4, 'Half')], spot_assignment: assign(['K', 'black']) },
      {}, 'NU'],
    ['an empty sequence', { sequence: [] }, null, ''],
  ];
  for (const [name, bar, status, codes] of cases) {
    await t.test(name, () => {
      assert.deepEqual(colorbarLib('CBF_build', bar, status), [codes, 'Strip End\n']);
    });
  }
});
