'use strict';
/* The scoring library: rows of one sheet, one category graded over rows,
   and the job's report made of the category results. */
const test = require('node:test');
const assert = require('node:assert/strict');
const { compile, loadResource, runMap } = require('./couchjs');
const { patch, measurement } = require('./fixtures');
const F = require('./report_fixtures');

const LIB = loadResource('REPORT_LIB_SCORING');
const lib = compile('function () { return require("lib/scoring"); }', { lib: { scoring: LIB } }).fn();
const plain = (x) => JSON.parse(JSON.stringify(x));
const score = (category, rows, more = {}) =>
  plain(lib.processScoring(null, F.request(category, F.params(more)), rows));

test('rounding: halves to even at the asked decimal', async (t) => {
  const cases = [
    [0.5, 0, 0], [1.5, 0, 2], [2.5, 0, 2], [-1.5, 0, -2], [-2.5, 0, -2], [62.5, 0, 62], [63.5, 0, 64],
    [1.25, 1, 1.2], [1.35, 1, 1.4], [0.125, 2, 0.12], [1e300, 2, 1e300],
    [0.49999999999999994, 0, 0],
  ];
  for (const [value, decimals, expected] of cases) {
    await t.test(`${value} to ${decimals}`, () => assert.equal(lib.roundHalfEven(value, decimals), expected));
  }
  await t.test('a negative value that rounds to zero keeps its sign', () => {
    assert.ok(Object.is(lib.roundHalfEven(-0.4, 0), -0));
    assert.ok(Object.is(lib.roundHalfEven(-0.5, 0), -0));
    assert.ok(Object.is(lib.roundHalfEven(0.5, 0), 0));
  });
});

test('processScoring refuses incomplete parameters in order, before reading a row', async (t) => {
  const cases = [
    ['scoring', { scoring: undefined, press: undefined }, 'Missing scoring doc'],
    ['press', { press: undefined, status: undefined }, 'Missing press doc'],
    ['status', { status: undefined }, 'Missing status doc'],
    ['inktargets', { inktargets: undefined }, 'Missing inktargets doc'],
  ];
  for (const [name, more, message] of cases) {
    await t.test(name, () => {
      const rows = { length: 1, get 0() { throw new Error('row read'); } };
      assert.deepEqual(plain(lib.processScoring(null, F.request('cmyk_deltae', F.params(more)), rows)),
        { error: message });
    });
  }
  await t.test('a body that is no JSON answers the error text', () => {
    const result = plain(lib.processScoring(null, { query: { score: 'cmyk_deltae' }, body: '{' }, []));
    assert.equal(typeof result.error, 'string');
    assert.notEqual(result.error, '');
  });
});

test('deltaE categories: entries, totals from sums, start sheets and closed keys', async (t) => {
  const rows = [
    F.row(2, 1, 10, F.lab(1.2, 54, -36, -49, 1.40)),
    F.row(2, 2, 10, F.lab(1.3, 56, -38, -51, 1.50)),
    F.row(2, 3, 10, F.lab(9.9)), /* key 3 of unit 2 is closed: skipped */
    F.row(3, 1, 10, F.lab(5.5, 48, 70, -2, 1.30)),
    F.row(2, 1, 11, F.lab(4.0, 52, -30, -40, 1.20)), /* before the OK sheet */
    F.row(5, 1, 12, F.lab(1.0, 60, 50, 70, 1.1)), /* a spot ink */
  ];
  const press = F.press({ inkkeys: { 1: [1, 1, 1, 1], 2: [1, 1, 0, 1], 3: [1, 1, 1, 1] } });
  const status = { ok_sheet_number_front: 10, production_number_front: 50, ok_sheet_number_back: 0,
    production_number_back: 0 };
  const result = score('cmyk_deltae', rows, { press, status: { ...status, ok_sheet_number_front: 12 } });
  const early = score('cmyk_deltae', rows, { press, status });

  await t.test('an entry is made of the active sheets only', () => {
    /* sheet 11 is before the OK sheet 12: sheet 10 and 11 count in the list only */
    assert.deepEqual(result['2'].deltaE, 0);
    assert.equal(result['2'].scoreTotal, 0);
    assert.equal(result['5'].deltaE, 1);
    assert.equal(result['5'].score, 100);
  });
  await t.test('means, rms and CIELAB of an active unit', () => {
    const cyan = early['2'];
    /* (1.2 + 1.3 + 4.0) / 3 = 2.1666 */
    assert.equal(cyan.deltaE, 2.2);
    assert.equal(cyan.density, 1.37);
    assert.equal(cyan.density_rms, 1.37);
    assert.deepEqual(cyan.LAB, { L: 54, a: -34.7, b: -46.7 });
    assert.deepEqual(cyan.TargetLAB, [55, -37, -50]);
    assert.deepEqual(cyan.tolerance, [1.5, 3, 5]);
    assert.equal(cyan.ink, 'cyan');
    /* 2.2 is in band 1 of [1.5, 3, 5]: 3 of 5 */
    assert.deepEqual([cyan.scoreTotal, cyan.scoreReached, cyan.score, cyan.score_color], [5, 3, 60, 'warn']);
    /* magenta 5.5 against [5, 6, 6]: band 1 */
    assert.equal(early['3'].scoreReached, 3);
  });
  await t.test('the category score comes from the summed reached and total points', () => {
    /* cyan 3 of 5, magenta 3 of 5: 60; the spot goes to "spot" */
    assert.deepEqual(early.cmyk, { score: 60, score_color: 'warn', scoreTotal: 10, scoreReached: 6 });
    assert.deepEqual(early.spot, { score: 100, score_color: 'success', scoreTotal: 5, scoreReached: 5 });
  });
  await t.test('the measurements list: every sheet, active points only from the start sheet', () => {
    const m = early.measurements;
    assert.deepEqual(Object.keys(m), ['10', '11', '12']);
    assert.deepEqual(m['10'].values, { 2: 1.2, 3: 5.5 });
    assert.deepEqual([m['10'].scoreTotal, m['10'].scoreReached, m['10'].activeTotal, m['10'].activeReached],
      [10, 8, 10, 8]);
    assert.equal(m['10'].score, 80);
    const late = result.measurements['11'];
    assert.deepEqual([late.scoreTotal, late.scoreReached, late.activeTotal, late.activeReached], [5, 0, 0, 0]);
  });
});

test('closed keys are found by unit number, whatever units the press lists', async (t) => {
  const rows = [
    F.row(2, 1, 10, F.lab(1.2)),
    F.row(2, 3, 10, F.lab(9.9)), /* key 3 of cyan (unit 2) is closed */
    F.row(3, 2, 10, F.lab(5.5)),
    F.row(3, 3, 10, F.lab(4.5)),
  ];
  const status = { ok_sheet_number_front: 10, production_number_front: 50, ok_sheet_number_back: 0,
    production_number_back: 0 };
  const cases = [
    ['every unit listed', { 1: [1, 1, 1], 2: [1, 1, 0], 3: [1, 1, 1] }],
    ['unit 1 left out', { 2: [1, 1, 0], 3: [1, 1, 1] }],
    ['units listed out of order', { 3: [1, 1, 1], 2: [1, 1, 0] }],
  ];
  for (const [name, inkkeys] of cases) {
    await t.test(name, () => {
      const result = score('cmyk_deltae', rows, { press: F.press({ inkkeys }), status });
      assert.equal(result['2'].deltaE, 1.2);
      assert.equal(result['3'].deltaE, 5);
    });
  }
});

test('three-tier grading', async (t) => {
  const cases = [
    ['two tolerances [1, 3]: 2.5 reaches band 1', [1, 3], 2.5, 3],
    ['two tolerances [1, 3]: 3.2 reaches no band', [1, 3], 3.2, 0],
    ['the bound is inside', [1.5, 3, 5], 1.5, 5],
    ['equal up to rounding noise', [0.3, 3, 5], 0.1 + 0.2, 5],
    ['one tolerance: a missing tier reads 0', [1], 2, 0],
  ];
  for (const [name, tolerance, deltaE, reached] of cases) {
    await t.test(name, () => {
      const result = score('cmyk_deltae', [F.row(2, 1, 1, F.lab(deltaE))],
        { inktargets: F.inktargets({ 2: { color_id: 'cyan', deltae: tolerance } }) });
      assert.equal(result['2'].scoreReached, reached);
    });
  }
  await t.test('a mean of 1.25 shows and grades as 1.2', () => {
    const result = score('cmyk_deltae', [F.row(2, 1, 1, F.lab(1.2)), F.row(2, 2, 1, F.lab(1.3))],
      { inktargets: F.inktargets({ 2: { color_id: 'cyan', deltae: [1.2, 3] } }) });
    assert.equal(result['2'].deltaE, 1.2);
    assert.equal(result['2'].scoreReached, 5);
  });
  await t.test('a section whose first value is 0 scores 0, not NaN', () => {
    const result = score('cmyk_deltae', [F.row(2, 1, 1, F.lab(1))],
      { scoring: F.scoring({ cmyk_deltae: F.section([0, 0, 0]) }) });
    assert.deepEqual([result['2'].score, result.cmyk.score, result.measurements['1'].score], [0, 0, 0]);
  });
  await t.test('a missing section grades with the default values [3, 2, 1]', () => {
    const rules = F.scoring();
    delete rules.rgb_deltae;
    const result = score('rgb_deltae', [F.row('cm', 1, 1, F.lab(5))], { scoring: rules });
    assert.deepEqual([result.cm.scoreTotal, result.cm.scoreReached], [3, 2]);
  });
});

test('overprints and greys need both or all three inks on the side', async (t) => {
  const perfecting = F.press({
    perfector_position: 4,
    unit_perfecting: ['black', 'cyan', 'magenta', 'yellow', 'black', 'cyan', 'magenta', 'Orange']
      .map((color_name) => ({ color_name })),
    inkkeys: { 1: [1, 1], 2: [1, 1], 3: [1, 1], 4: [1, 1], 5: [1, 1], 6: [1, 0], 7: [1, 1], 8: [1, 1] },
  });
  const targets = F.inktargets({ 6: { color_id: 'cyan', deltae: [5, 6] }, 7: { color_id: 'magenta', deltae: [5, 6] },
    8: { color_id: 'Orange', deltae: [2, 4] } });
  const cases = [
    ['non-perfecting press: every unit prints the front', 'rgb_deltae', {}, [F.row('cy', 1, 1, F.lab(2))], ['cy']],
    ['greys on a non-perfecting press', 'gray', {}, [F.row('cmy3', 1, 1, [50, 1, 58, 0, -1])], ['cmy3']],
    ['the back of a non-perfecting press has all its units too', 'gray', {},
      [F.row('cmy3', 1, 1, [50, 1, 58, 0, -1], true)], ['cmy3']],
    ['front of a perfecting press: cyan and magenta on units 2 and 3', 'rgb_deltae',
      { press: perfecting, inktargets: targets }, [F.row('cm', 1, 1, F.lab(2))], ['cm']],
    ['back of a perfecting press: the third and fourth unit of the code, key 2 of unit 6 closed', 'rgb_deltae',
      { press: perfecting, inktargets: targets },
      [F.row('cm', 1, 2, F.lab(2), true), F.row('cm', 2, 2, F.lab(9), true)], ['cm']],
    ['back without yellow: no overprint cy, no grey', 'rgb_deltae', { press: perfecting, inktargets: targets },
      [F.row('cy', 1, 2, F.lab(2), true)], []],
    ['back greys need yellow', 'gray', { press: perfecting, inktargets: targets },
      [F.row('cmy3', 1, 2, [50, 1, 58, 0, -1], true)], []],
  ];
  for (const [name, category, more, rows, units] of cases) {
    await t.test(name, () => {
      const result = score(category, rows, more);
      assert.deepEqual(Object.keys(result).filter((k) => !['cmyk', 'spot', 'measurements'].includes(k)), units);
      if (units.length) assert.equal(result[units[0]].deltaE, rows[0].value[1]);
    });
  }
});

test('greys: each entry takes the section of its own grey', () => {
  /* cmy2 (Quarter, values [2, 1, 0]) read first, cmy3 (Half, [4, 2, 0]) last */
  const result = score('gray', [F.row('cmy2', 1, 1, [25, 0.5, 75, 0, -2]), F.row('cmy3', 1, 1, [50, 1, 58, 0, -1])]);
  assert.deepEqual([result.cmy2.scoreTotal, result.cmy2.scoreReached], [2, 2]);
  assert.deepEqual([result.cmy3.scoreTotal, result.cmy3.scoreReached], [4, 4]);
  assert.deepEqual(result.measurements['1'].values, { cmy2: 0.5, cmy3: 1 });
  assert.deepEqual([result.measurements['1'].scoreTotal, result.measurements['1'].scoreReached], [6, 6]);
});

test('paper, paper a*b* and sheet consistency', async (t) => {
  await t.test('paper deltaE', () => {
    const result = score('paper_deltae', [F.row('paper', 1, 1, [0.1, 2.5, 95, 0.5, -1, 1.1])]);
    assert.deepEqual([result.paper.deltaE, result.paper.scoreReached, result.spot.scoreTotal], [2.5, 2, 2]);
  });
  await t.test('paper a*b* grades the distance', () => {
    const result = score('paper_ab', [F.row('paper', 1, 1, [0.1, 0.5, 95, 0.5, -1, 3.5]),
      F.row('paper', 2, 1, [0.1, 0.5, 95, 0.5, -1, 4.5])], { scoring: F.scoring({ paper_ab: F.section([2, 1, 0]) }) });
    /* mean distance 4.0 against [3, 4, 4]: band 1 */
    assert.deepEqual([result.paper.deltaE, result.paper.scoreReached], [4, 1]);
  });
  await t.test('sheet consistency grades the rms of the density differences', () => {
    const result = score('sheet_consistency', [F.row(2, 1, 1, [0.06]), F.row(2, 2, 1, [-0.08])]);
    /* rms 0.0707 -> 0.07: band 1 of [0.05, 0.1] */
    assert.deepEqual([result['2'].density_rms, result['2'].tolerance, result['2'].scoreReached], [0.07, [0.05, 0.1, 0.1], 1]);
    /* per sheet: |mean - rms| = |-0.01 - 0.07| */
    assert.deepEqual(result.measurements['1'].values, { 2: 0.08 });
  });
});

test('dotgain: per tint, unit and type, graded within target -/+ tolerance', async (t) => {
  const tvi = (values) => { const v = new Array(19).fill(0); for (const [p, x] of values) v[p / 5 - 1] = x; return v; };
  const rows = [
    F.row(2, 1, 1, tvi([[25, 12], [50, 14.3]])),
    F.row(2, 2, 1, tvi([[50, 14.3]])),
    F.row(3, 1, 1, tvi([[50, 20], [75, 11]])),
    F.row(3, 2, 2, tvi([[50, 30]]), true), /* back sheet 2 */
  ];
  const result = score('dotgain', rows, { status: { ok_sheet_number_back: 3 } });
  await t.test('14.3 against 12.1 -/+ 2.2 meets the first tier (bounds inclusive)', () => {
    assert.deepEqual(result['2']['50'], { type: 'half', value: 14.3, scoreTotal: 3, scoreReached: 3, score: 100,
      score_color: 'success' });
  });
  await t.test('point types come from the colour bar raster', () => {
    assert.equal(result['2']['25'].type, 'quarter');
    assert.equal(result['3']['75'].type, 'triquarter');
  });
  await t.test('unit, category and type totals are sums of points', () => {
    /* cyan 25: 12 vs 12 -> 2 of 2; 50: 3 of 3. magenta 50: 20 vs 14 -> none of 3; 75: 2 of 2 */
    assert.deepEqual(result['2'].overall, { score: 100, score_color: 'success', scoreTotal: 5, scoreReached: 5 });
    assert.deepEqual(result['3'].overall, { score: 40, score_color: 'error', scoreTotal: 5, scoreReached: 2 });
    assert.deepEqual([result.score, result.score_color], [70, 'success']);
    assert.deepEqual(result.types, { quarter: { scoreTotal: 2, scoreReached: 2 }, half: { scoreTotal: 6, scoreReached: 3 },
      triquarter: { scoreTotal: 2, scoreReached: 2 } });
  });
  await t.test('sheets before the start sheet are listed with no active points', () => {
    assert.deepEqual(result.measurements['2'], { scoreReached: 0, scoreTotal: 3, activeReached: 0, activeTotal: 0,
      score: 0, score_color: 'error' });
    assert.equal(result.measurements['1'].activeTotal, 10);
  });
  await t.test('without tints the score is 0, "error"', () => {
    const empty = score('dotgain', []);
    assert.deepEqual([empty.score, empty.score_color], [0, 'error']);
  });
});

test('midtone spread over sheets', async (t) => {
  /* one row per unit and sheet; units 2 and 3 at 50 % */
  const sheet = (n, cyan, magenta, more = {}) => [
    { id: `m${n}`, key: [n, 1, n, 0, 50, 2], value: cyan },
    { id: `m${n}`, key: [n, 1, n, 0, 50, 3], value: magenta }, ...(more.rows || [])];
  const cases = [
    ['values 2, 4 and 6, all active, give 4', [...sheet(1, 14, 16), ...sheet(2, 14, 18), ...sheet(3, 14, 20)], {}, 4],
    ['a sheet whose unit means are 0 and 5 has the value 0', sheet(1, 0, 5), {}, 0],
    ['inactive sheets are left out of the value', [...sheet(1, 14, 24), ...sheet(2, 14, 16)],
      { status: { ok_sheet_number_front: 2 } }, 2],
    ['40 % values stand in for a unit without 50 %',
      [{ id: 'm1', key: [1, 1, 1, 0, 40, 2], value: 10 }, { id: 'm1', key: [1, 1, 1, 0, 50, 3], value: 13 }], {}, 3],
  ];
  for (const [name, rows, more, value] of cases) {
    await t.test(name, () => {
      const result = score('midtone_spread', rows, more);
      const expected = F.section([3, 2, 0]);
      const reached = value <= 2 ? 3 : value <= 4 ? 2 : 0;
      assert.equal(result.midtoneSpread.scoreTotal, expected.values[0]);
      assert.equal(result.midtoneSpread.scoreReached, reached);
    });
  }
  await t.test('per sheet: value to 1 decimal, active points only when active', () => {
    const result = score('midtone_spread', [...sheet(1, 14, 24.25), ...sheet(2, 14, 16)],
      { status: { ok_sheet_number_front: 2 } });
    assert.deepEqual(result.measurements['1'], { score: 0, score_color: 'error', scoreTotal: 3, scoreReached: 0,
      activeTotal: 0, activeReached: 0, value: 10.2 });
    assert.equal(result.measurements['2'].activeReached, 3);
  });
  await t.test('no midtone row: zeros without a colour', () => {
    assert.deepEqual(score('midtone_spread', []).midtoneSpread, { scoreTotal: 0, scoreReached: 0, score: 0 });
  });
});

test('G7 grades the measured values of each section', async (t) => {
  const g7 = { wdl_k: 1.2, wdl_k_max: 3.5, wdl_cmy: 2.5, wdl_cmy_max: 1, wdch: 2.8, wdch_max: 9 };
  const sections = { wdl_k: F.section([4, 3, 0]), wdl_k_max: F.section([4, 3, 0]), wdl_cmy: F.section([4, 3, 0]),
    wdl_cmy_max: F.section([4, 3, 0]), wdch: F.section([4, 3, 0]), wdch_max: F.section([4, 3, 0]) };
  const result = score('g7', undefined, { g7, scoring: F.scoring(sections) });
  assert.deepEqual(Object.fromEntries(Object.entries(result.g7).map(([k, v]) => [k, v.scoreReached])),
    { wdl_cmy: 0, wdl_k: 4, wdl_cmy_max: 4, wdl_k_max: 3, wdch: 3, wdch_max: 0 });
  await t.test('without sections the informative default grades and nothing is counted', () => {
    const informative = score('g7', undefined, { g7 });
    assert.deepEqual(informative.g7.wdl_k, { scoreTotal: 4, scoreReached: 4, score: 100, score_color: 'success' });
  });
});

test('loadSheetRows gives the rows the report views emit for the sheet', async (t) => {
  const sheet = measurement(12, [
    patch({ Key: 1, UnitNumber: 2, InkName: 'cyan', PatchType: 'Solid', Density: 1.4, TargetDensity: 1.45, DeltaE: 2,
      LAB: { L: 55, a: -37, b: -50 } }),
    patch({ Key: 2, UnitNumber: 5, InkName: 'Orange', PatchType: 'Spot', Density: 1.2, DeltaE: 3 }),
    patch({ Key: 0, UnitNumber: 2, InkName: 'cyan', PatchType: 'Solid', DeltaE: 9 }),
    patch({ Key: 3, InkName: 'cm', PatchType: 'CM', DeltaE: 4, LAB: { L: 24, a: 22, b: -46 } }),
    patch({ Key: 2, InkName: 'cmy3', PatchType: 'Gray', GrayCode: '50', DeltaE: 1.1 }),
    patch({ Key: 1, InkName: 'paper', PatchType: 'Paper', DeltaE: 1.2, LAB: { L: 95, a: 3, b: -4 },
      TargetLAB: { L: 95, a: 0, b: -2 } }),
    patch({ Key: 2, UnitNumber: 2, InkName: 'cyan', PatchType: 'TVI', TVIPosition: 50, TVICalculatedValue: 14.2 }),
    patch({ Key: 2, UnitNumber: 2, InkName: 'cyan', PatchType: 'TVI', TVIPosition: 5, TVICalculatedValue: 2 }),
    patch({ Key: 1, UnitNumber: 3, InkName: 'magenta', PatchType: 'TVI', TVIPosition: 40, TVICalculatedValue: 12 }),
  ], { Side: 'Back' });
  const cases = [
    ['cmyk_deltae', 'REPORT_VIEW_SOLIDS'], ['spot_deltae', 'REPORT_VIEW_SPOTS'],
    ['rgb_deltae', 'REPORT_VIEW_OVERPRINTS'], ['gray', 'REPORT_VIEW_GRAYS'], ['paper_deltae', 'REPORT_VIEW_PAPER'],
    ['midtone_spread', 'REPORT_VIEW_MIDTONE'], ['dotgain', 'REPORT_VIEW_TVIS'],
  ];
  const sort = (rows) => rows.map((r) => JSON.stringify(r)).sort();
  for (const [category, view] of cases) {
    await t.test(category, () => {
      const rows = plain(lib.loadSheetRows(sheet, { query: { score: category } }));
      assert.ok(rows.length > 0);
      assert.deepEqual(sort(rows), sort(runMap(view, [sheet])));
    });
  }
  await t.test('sheet consistency takes solids and spots', () => {
    const rows = plain(lib.loadSheetRows(sheet, { query: { score: 'sheet_consistency' } }));
    assert.deepEqual(rows.map((r) => r.key), [[2, 1, 0, 12], [5, 2, 0, 12]]);
    assert.equal(rows[0].value[0].toFixed(2), '-0.05');
  });
});
