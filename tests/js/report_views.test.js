'use strict';
/* Views, lists and the update of the reports design document, and the
   object-sum reduce. */
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadResource, queryView, runList, runMap, runReduce, runShow, runUpdate, ReduceOverflowError } =
  require('./couchjs');
const { patch, measurement } = require('./fixtures');
const F = require('./report_fixtures');

const DDOC = { lib: { scoring: loadResource('REPORT_LIB_SCORING') } };
const OBJECT_SUM = 'REPORT_REDUCE_OBJECT_SUM';
const rowsOf = (map, docs) => runMap(map, docs).map((r) => [r.key, r.value]);

const PATCH_VIEWS = ['REPORT_VIEW_SOLIDS', 'REPORT_VIEW_SPOTS', 'REPORT_VIEW_OVERPRINTS', 'REPORT_VIEW_GRAYS',
  'REPORT_VIEW_PAPER', 'REPORT_VIEW_SHEET_CONSISTENCY', 'REPORT_VIEW_MIDTONE', 'REPORT_VIEW_TVIS'];
const SHEET_VIEWS = ['REPORT_VIEW_RESULT', 'REPORT_VIEW_INK_AVERAGES', 'REPORT_VIEW_INK_AVERAGES_BY_INK',
  'REPORT_VIEW_INK_NAMES', 'REPORT_VIEW_DOTGAIN_RESULT', 'REPORT_VIEW_PAPER_RESULT', 'REPORT_VIEW_G7_RESULT',
  'REPORT_VIEW_G7_VALUES', 'REPORT_VIEW_OVERPRINTS_RESULT', 'REPORT_VIEW_SCORINGS_TIME', 'REPORT_VIEW_NUMBERS_INFO',
  'REPORT_VIEW_COLORIMETRIC_REPORT'];

function sheet(number, side = 'Front', more = {}) {
  return measurement(number, [
    patch({ Key: 1, UnitNumber: 2, InkName: 'cyan', PatchType: 'Solid', Density: 1.4, TargetDensity: 1.45,
      DeltaE: 2, LAB: { L: 55, a: -37, b: -50 } }),
    patch({ Key: 2, UnitNumber: 2, InkName: 'cyan', PatchType: 'Solid', Density: 1.5, DeltaE: 0 }),
    patch({ Key: 2, UnitNumber: 5, InkName: 'Orange', PatchType: 'Spot', Density: 1.2, DeltaE: 3 }),
    patch({ Key: 3, InkName: 'cm', PatchType: 'CM', DeltaE: 4 }),
    patch({ Key: 2, InkName: 'cmy3', PatchType: 'Gray', GrayCode: '50', DeltaE: 1.1 }),
    patch({ Key: 1, InkName: 'paper', PatchType: 'Paper', DeltaE: 1.2, LAB: { L: 95, a: 3, b: -4 },
      TargetLAB: { L: 95, a: 0, b: -2 } }),
    patch({ Key: 2, UnitNumber: 3, InkName: 'magenta', PatchType: 'TVI', TVIPosition: 50, TVICalculatedValue: 14 }),
    patch({ Key: 2, UnitNumber: 3, InkName: 'magenta', PatchType: 'TVI', TVIPosition: 5, TVICalculatedValue: 2 }),
    patch({ Key: 2, UnitNumber: 3, InkName: 'magenta', PatchType: 'TVI', TVIPosition: 50, TVICalculatedValue: 1 }),
  ], { Side: side, ...more });
}

/* A score sheet shaped as the program writes it (trimmed to what the views read). */
function scoreSheet(number, side, more = {}) {
  const r = (score) => ({ scoreTotal: 5, scoreReached: score / 20, score, score_color: 'success' });
  return {
    _id: `scoring_${number}`, side, timestamp: `2024-03-01T10:00:0${number % 10}`, SheetCounter: 100 + number,
    solids: { 2: { ink: 'cyan', ...r(100) }, cmyk: r(80) },
    spots: { 5: { ink: 'Orange', ...r(60) }, spot: r(60) },
    inkAverage: {
      cyan: { count: 1, score: 100, deltaE: 1.2, density: 1.4, LAB: { L: 55, a: -37, b: -50 }, TargetLAB: [55, -37, -50],
        score_consistency: 50, score_color: 'success' },
      Orange: { count: 1, score: 60, deltaE: 3, density: 1.2, LAB: { L: 60, a: 50, b: 70 }, score_consistency: 0,
        score_color: 'warn' },
    },
    sheetConsistency: { cmyk: r(40) },
    overprints: { cm: { deltaE: 4, density: 0.9, LAB: { L: 24, a: 22, b: -46 }, ...r(20) }, spot: r(20) },
    dotgain: {
      2: { 50: { value: 14.2 } }, overall: { 2: r(40) }, score: 40,
      named: { cyan: { chart: { 50: 14.2, 75: 12 }, score: 40 } },
    },
    midtoneSpread: { midtoneSpread: { ...r(0), value: 5 } },
    paper: { paper: { deltaE: 1.2, density: 0.05, LAB: { L: 95, a: 3, b: -4 }, ...r(100) } },
    grays: { cmy3: { deltaE: 1.1, LAB: { L: 58, a: 0, b: -1 }, tolerance: [1.5, 3, 3], ...r(100) }, spot: r(100) },
    ndpc_k: [0.2, 0.5], wdl_k: 1.5, wdch_list: [1, 2],
    g7: { g7: { wdl_k: r(100), wdch: r(40), overall: r(70) } },
    total: 75, total_color: 'success',
    ...more,
  };
}

test('patch views: F and B sheet numbers, truthy conditions', async (t) => {
  const cases = [
    ['a front sheet 12 gives F 12, B 0', 'REPORT_VIEW_SOLIDS', sheet(12), [[[2, 1, 12, 0], [1.4, 2, 55, -37, -50]]]],
    ['a back sheet 12 gives F 0, B 12; DeltaE 0 is not emitted', 'REPORT_VIEW_SOLIDS', sheet(12, 'Back'),
      [[[2, 1, 0, 12], [1.4, 2, 55, -37, -50]]]],
    ['spots', 'REPORT_VIEW_SPOTS', sheet(1), [[[5, 2, 1, 0], [1.2, 3, 0, 0, 0]]]],
    ['overprints', 'REPORT_VIEW_OVERPRINTS', sheet(1), [[['cm', 3, 1, 0], [0, 4, 0, 0, 0]]]],
    ['greys with the integer grey code', 'REPORT_VIEW_GRAYS', sheet(1), [[['cmy3', 2, 1, 0], [50, 1.1, 0, 0, 0]]]],
    ['paper with the a*b* distance to 1 decimal', 'REPORT_VIEW_PAPER', sheet(1),
      [[['paper', 1, 1, 0], [0, 1.2, 95, 3, -4, 3.6]]]],
    ['sheet consistency: density minus aim of solids', 'REPORT_VIEW_SHEET_CONSISTENCY', sheet(1),
      [[[2, 1, 1, 0], [1.4 - 1.45]], [[2, 2, 1, 0], [1.5]]]],
    ['midtone tints of cyan, magenta, yellow at 40 and 50', 'REPORT_VIEW_MIDTONE', sheet(3),
      [[[3, 2, 3, 0, 50, 3], 14], [[3, 2, 3, 0, 50, 3], 1]]],
  ];
  for (const [name, view, doc, expected] of cases) {
    await t.test(name, () => assert.deepEqual(rowsOf(view, [doc]), expected));
  }
  await t.test('tvis: 50 % at entry 9 and 5 % at entry 0, summed per unit and key', () => {
    const [[key, value]] = rowsOf('REPORT_VIEW_TVIS', [sheet(4)]);
    assert.deepEqual(key, [3, 2, 4, 0]);
    assert.equal(value.length, 19);
    assert.deepEqual([value[0], value[9]], [2, 15]);
    assert.equal(value.reduce((s, x) => s + x, 0), 17);
  });
  await t.test('a deleted sheet is left out of every patch view', () => {
    for (const view of PATCH_VIEWS) {
      assert.notDeepEqual(runMap(view, [sheet(1)]), [], view);
      assert.deepEqual(runMap(view, [sheet(1, 'Front', { IsDeleted: true })]), [], view);
    }
  });
});

test('score-sheet views', async (t) => {
  const doc = scoreSheet(5, 'Back');
  const cases = [
    ['result: 1, total, categories, G7 overall and six G7 scores in fixed places', 'REPORT_VIEW_RESULT',
      [['Back_0000005', [1, 75, 80, 60, 40, 0, 20, 100, 100, 0, 40, 70, 100, 0, 0, 0, 40, 0]]]],
    ['ink averages by position', 'REPORT_VIEW_INK_AVERAGES',
      [['Back_0000005', [1, 100, 1.2, 1.4, 55, -37, -50, 50, 1, 60, 3, 1.2, 60, 50, 70, 0]]]],
    ['ink averages by ink', 'REPORT_VIEW_INK_AVERAGES_BY_INK', [['Back_0000005', {
      cyan: [1, 100, 1.2, 1.4, 55, -37, -50, 50], Orange: [1, 60, 3, 1.2, 60, 50, 70, 0] }]]],
    ['ink names', 'REPORT_VIEW_INK_NAMES', [['Back_0000005', ['cyan', 'Orange']]]],
    ['dotgain from the named charts', 'REPORT_VIEW_DOTGAIN_RESULT', [['Back_0000005',
      { cyan: { 50: { value: 14.2, score: 40, count: 1 }, 75: { value: 12, score: 40, count: 1 } } }]]],
    ['paper', 'REPORT_VIEW_PAPER_RESULT', [['Back_0000005', [1, 100, 1.2, 0.05, 0, 95, 3, -4]]]],
    ['greys cmy1 to cmy5, eight zeros for the missing ones', 'REPORT_VIEW_G7_RESULT', [['Back_0000005',
      [...new Array(16).fill(0), 1, 100, 1.1, 58, 0, -1, 1.5, 3, ...new Array(16).fill(0)]]]],
    ['G7 values', 'REPORT_VIEW_G7_VALUES', [['Back_0000005', { count: 1, ndpc_k: [0.2, 0.5], wdch_list: [1, 2],
      wdl_k: 1.5 }]]],
    ['overprints my, cy, cm', 'REPORT_VIEW_OVERPRINTS_RESULT', [['Back_0000005',
      [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 20, 4, 0.9, 0, 24, 22, -46]]]],
    ['scorings by time', 'REPORT_VIEW_SCORINGS_TIME', [['2024-03-01T10:00:05', null]]],
    ['numbers info of a new sheet', 'REPORT_VIEW_NUMBERS_INFO', [[5, { ts: '2024-03-01T10:00:05', sc: 105 }]]],
    ['colorimetric report', 'REPORT_VIEW_COLORIMETRIC_REPORT', [[[5, 'Back', '2024-03-01T10:00:05', 105], [
      { name: 'cyan', LAB: { L: 55, a: -37, b: -50 }, TargetLAB: [55, -37, -50], deltaE: 1.2, score: 100,
        score_color: 'success' },
      { name: 'Orange', LAB: { L: 60, a: 50, b: 70 }, TargetLAB: [0, 0, 0], deltaE: 3, score: 60, score_color: 'warn' },
    ]]]],
  ];
  for (const [name, view, expected] of cases) {
    await t.test(name, () => assert.deepEqual(rowsOf(view, [doc]), expected));
  }
  await t.test('sheet keys: side from the document, its measurements, or Front', () => {
    const keys = (d) => rowsOf('REPORT_VIEW_SCORINGS_TIME', [d]).length && runMap('REPORT_VIEW_RESULT', [d])[0].key;
    assert.equal(keys({ _id: 'scoring_5', timestamp: 't' }), 'Front_0000005');
    assert.equal(keys({ _id: 'scoring_12', measurements: { 12: { doc: { s: 'Back' } } } }), 'Back_0000012');
  });
  await t.test('an old score sheet: numbers from its first measurement', () => {
    const old = { _id: 'scoring_7', measurements: { 7: { doc: { n: 7, s: 'Front', t: 'x', ts: '2019' } } } };
    assert.deepEqual(rowsOf('REPORT_VIEW_NUMBERS_INFO', [old]), [[7, { s: 'Front', t: 'x', ts: '2019' }]]);
  });
  await t.test('dotgain of a sheet without named charts: units with their solid or spot ink', () => {
    const d = scoreSheet(2, 'Front', { dotgain: { 2: { 50: { value: 14 } }, 5: { 25: { value: 9 } },
      overall: { 2: { score: 40 }, 5: { score: 80 } } } });
    assert.deepEqual(rowsOf('REPORT_VIEW_DOTGAIN_RESULT', [d])[0][1],
      { cyan: { 50: { value: 14, score: 40, count: 1 } }, Orange: { 25: { value: 9, score: 80, count: 1 } } });
  });
  await t.test('other documents and deleted score sheets are left out', () => {
    for (const view of SHEET_VIEWS) {
      assert.notDeepEqual(runMap(view, [doc]), [], view);
      assert.deepEqual(runMap(view, [{ ...doc, IsDeleted: true }, { ...doc, _id: 'report' }, sheet(1)]), [], view);
    }
  });
});

test('object-sum reduce', async (t) => {
  const values = [
    { count: 1, ndpc_k: [0.1, 0.2], wdl_k: 1, cyan: { 50: { value: 14, score: 40, count: 1 } } },
    { count: 1, ndpc_k: [0.3, 0.4, 0.5], wdl_k: 2, cyan: { 50: { value: 16, score: 60, count: 1 } },
      Orange: { 25: { value: 9, score: 80, count: 1 } } },
    { count: 1, wdl_k: 3 },
  ];
  const expected = { count: 3, ndpc_k: [0.1 + 0.3, 0.2 + 0.4, 0.5], wdl_k: 6,
    cyan: { 50: { value: 30, score: 100, count: 2 } }, Orange: { 25: { value: 9, score: 80, count: 1 } } };
  await t.test('numbers add, arrays by position, objects by member', () => {
    assert.deepEqual(runReduce(OBJECT_SUM, values.map((v, i) => [null, `s${i}`]), values), expected);
  });
  await t.test('a rereduce of partial sums gives the same', () => {
    const a = runReduce(OBJECT_SUM, [[null, 'a']], values.slice(0, 1));
    const b = runReduce(OBJECT_SUM, [[null, 'b'], [null, 'c']], values.slice(1));
    assert.deepEqual(runReduce(OBJECT_SUM, null, [a, b], true), expected);
  });
  await t.test('ink averages of sheets with different inks add per ink', () => {
    const docs = [scoreSheet(1, 'Front'), scoreSheet(2, 'Front', { inkAverage: { yellow: { count: 1, score: 90 } } })];
    const { rows } = queryView({ map: 'REPORT_VIEW_INK_AVERAGES_BY_INK', reduce: OBJECT_SUM }, docs);
    assert.deepEqual(rows[0].value, { cyan: [1, 100, 1.2, 1.4, 55, -37, -50, 50], Orange: [1, 60, 3, 1.2, 60, 50, 70, 0],
      yellow: [1, 90, 0, 0, 0, 0, 0, 0] });
  });
  await t.test('a reduce that grows past the production limit fails', () => {
    const grow = 'function (keys, values) { var s = ""; while (s.length < 5000) { s += "x"; } return s; }';
    assert.throws(() => runReduce(grow, [[1, 'a']], [1]), ReduceOverflowError);
    /* 300 sheets of G7 values reduce within the limit */
    const many = Array.from({ length: 300 }, (_, i) => scoreSheet(i + 1, 'Front', { ndpc_k: new Array(4).fill(0.1) }));
    const { rows } = queryView({ map: 'REPORT_VIEW_G7_VALUES', reduce: OBJECT_SUM }, many);
    assert.equal(rows[0].value.count, 300);
  });
});

test('side ranges of the summed result view', () => {
  const docs = [scoreSheet(1, 'Front'), scoreSheet(2, 'Front', { total: 25 }), scoreSheet(3, 'Back', { total: 10 }),
    scoreSheet(4, 'Front', { IsDeleted: true, total: 99 })];
  const side = (name, start) => queryView({ map: 'REPORT_VIEW_RESULT', reduce: '_sum' }, docs,
    { startkey: `${name}_${String(start).padStart(7, '0')}`, endkey: `${name}_\uFFFF` }).rows[0].value;
  assert.deepEqual(side('Front', 1).slice(0, 3), [2, 100, 160]);
  assert.deepEqual(side('Front', 2).slice(0, 2), [1, 25]);
  assert.deepEqual(side('Back', 0).slice(0, 2), [1, 10]);
});

test('lists: production report over view rows, values by sheet code', async (t) => {
  await t.test('productionReport grades the rows it is given', () => {
    const rows = runMap('REPORT_VIEW_SOLIDS', [sheet(1), sheet(2)]);
    const { json } = runList('REPORT_LIST_PRODUCTION', rows, F.request('cmyk_deltae', F.params()), DDOC);
    assert.equal(json['2'].deltaE, 2);
    assert.deepEqual(Object.keys(json.measurements), ['1', '2']);
    assert.deepEqual(json.cmyk, { score: 60, score_color: 'warn', scoreTotal: 5, scoreReached: 3 });
  });
  await t.test('productionReport answers a missing document', () => {
    const { json } = runList('REPORT_LIST_PRODUCTION', [], F.request('cmyk_deltae', F.params({ status: null })), DDOC);
    assert.deepEqual(json, { error: 'Missing status doc' });
  });
  await t.test('bySheetCode', () => {
    const rows = [{ key: 'Front_0000005', value: [1, 2] }, { key: 'Back_0000012', value: { a: 1 } }];
    assert.deepEqual(runList('REPORT_LIST_BY_SHEET_CODE', rows).json, { 5: [1, 2], 12: { a: 1 } });
  });
});

test('a show has no row stream', () => {
  const show = 'function (doc, req) { var s = require("lib/scoring"); return { json: s.processScoring(null, req) }; }';
  const { json } = runShow(show, null, F.request('cmyk_deltae', F.params()), DDOC);
  assert.match(json.error, /getRow/);
});

/* The category results of a two-sheet job as the page posts them. */
function aggregateBody(more = {}) {
  const cat = (total, reached) => ({ scoreTotal: total, scoreReached: reached });
  const sheetsOf = (a, b) => ({ 1: { activeTotal: a[0], activeReached: a[1] }, 2: { activeTotal: b[0], activeReached: b[1] } });
  return {
    scoring: F.scoring(),
    solids: {
      2: { ink: 'cyan', score: 100, deltaE: 1.2, density: 1.4, LAB: { L: 55, a: -37, b: -50 }, TargetLAB: [55, -37, -50] },
      3: { ink: 'magenta', score: 60, deltaE: 2.2, density: 1.3, LAB: { L: 48, a: 70, b: -2 } },
      cmyk: cat(10, 8), measurements: sheetsOf([10, 8], [10, 4]),
    },
    spots: { spot: cat(0, 0), measurements: {} },
    sheetConsistency: { 2: { ink: 'cyan', score: 50 }, 3: { ink: 'magenta', score: 100 }, cmyk: cat(4, 3),
      measurements: sheetsOf([4, 3], [0, 0]) },
    dotgain: { types: { quarter: cat(2, 2), half: cat(0, 0), triquarter: cat(2, 1) }, measurements: sheetsOf([4, 3], [2, 2]) },
    grays: { cmy3: cat(4, 2), measurements: sheetsOf([4, 2], [0, 0]) },
    g7: { g7: { wdl_k: cat(4, 4), wdl_k_max: cat(4, 3) } },
    overprints: { spot: cat(3, 3), measurements: sheetsOf([3, 3], [3, 1]) },
    paper: { spot: cat(2, 1), measurements: sheetsOf([2, 1], [0, 0]) },
    paperAB: { spot: cat(2, 2), measurements: sheetsOf([2, 2], [2, 0]) },
    midtoneSpread: { midtoneSpread: cat(3, 2), measurements: sheetsOf([3, 2], [0, 0]) },
    measurementsList: { 1: { n: 1, s: 'Front' } },
    ...more,
  };
}

test('saveResults: the job report from the category results', async (t) => {
  const save = (doc, body, raw) => runUpdate('REPORT_UPDATE_SAVE', doc, { body: raw || JSON.stringify(body) }, DDOC);
  const { doc, json } = save(null, aggregateBody());
  await t.test('totals of the counted categories', () => {
    /* solids 8/10, sheet consistency 3/4, dotgain quarter 2/2 + triquarter 1/2, grey half 2/4,
       overprints 3/3, paper 1/2, midtone 2/3; paper a*b* is disabled; G7 defaults are informative */
    assert.deepEqual([doc.scoreTotal, doc.scoreReached], [10 + 4 + 4 + 4 + 3 + 2 + 3, 8 + 3 + 3 + 2 + 3 + 1 + 2]);
    assert.equal(doc.total, 73);
    assert.equal(doc.total_color, 'success');
    assert.equal(doc._id, 'report');
    assert.equal(json.success, true);
    assert.equal(doc.success, undefined);
  });
  await t.test('sheets from their active points', () => {
    assert.deepEqual(doc.measurements['1'], { score: 73, score_color: 'success', doc: { n: 1, s: 'Front' } });
    /* solids 4/10, dotgain 2/2, overprints 1/3 */
    assert.deepEqual(doc.measurements['2'], { score: 47, score_color: 'error', doc: { n: 2 } });
    assert.equal(doc.measurementsList, undefined);
  });
  await t.test('ink averages with consistency', () => {
    assert.deepEqual(doc.inkAverage.cyan, { density: 1.4, deltaE: 1.2, LAB: { L: 55, a: -37, b: -50 },
      TargetLAB: [55, -37, -50], score: 100, score_consistency: 50, score_color: 'success',
      score_consistency_color: 'error' });
  });
  await t.test('paper a*b* joins the paper score', () => {
    assert.deepEqual(doc.paper.spot, { score: 75, score_color: 'success', scoreTotal: 4, scoreReached: 3 });
    assert.deepEqual(doc.paper.paper, doc.paper.spot);
    assert.equal(doc.paperAB, undefined);
  });
  await t.test('paper a*b* enabled adds its totals to the job', () => {
    const rules = F.scoring({ paper_ab: F.section([2, 1, 0]) });
    const counted = save(null, aggregateBody({ scoring: rules })).doc;
    assert.deepEqual([counted.scoreTotal - doc.scoreTotal, counted.scoreReached - doc.scoreReached], [2, 2]);
  });
  await t.test('G7 sections count when enabled and not informative; overall from the sums', () => {
    const rules = F.scoring({ wdl_k: F.section([4, 3, 0]), wdl_k_max: F.section([4, 3, 0]) });
    const g7 = save(null, aggregateBody({ scoring: rules })).doc;
    assert.equal(g7.scoreTotal - doc.scoreTotal, 8);
    assert.deepEqual(g7.g7.overall, { score: 88, score_color: 'success', scoreTotal: 8, scoreReached: 7 });
    assert.deepEqual(doc.g7.overall, { score: 0, score_color: 'error', scoreTotal: 0, scoreReached: 0 });
    assert.equal(g7.visible.g7, true);
    assert.equal(doc.visible.g7, false);
  });
  await t.test('visibility', () => {
    assert.deepEqual(doc.visible, { cmyk_deltae: true, spot_deltae: false, dotgain: true, grays: true, g7: false,
      overprints: true, midtoneSpread: true, paper: true, sheet_consistency: true, total: 7 });
    assert.match(doc.timestamp, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d$/);
  });
  await t.test('the stored report keeps its id, revision and type', () => {
    const stored = { _id: 'report', _rev: '3-abc', type: 'job-report' };
    const saved = save(stored, aggregateBody({ _id: 'other', _rev: '9-x', type: 'production-report' })).doc;
    assert.deepEqual([saved._id, saved._rev, saved.type], ['report', '3-abc', 'job-report']);
  });
  await t.test('refusals', () => {
    const cases = [
      [null, null, '{', { error: 'Invalid request body' }],
      [null, aggregateBody({ scoring: null }), null, { error: 'Missing scoring document' }],
      [{ _id: 'report', type: 'production-report' }, aggregateBody(), null,
        { error: 'Report document is a production report' }],
    ];
    for (const [stored, body, raw, answer] of cases) {
      const result = save(stored, body, raw);
      assert.equal(result.doc, null);
      assert.deepEqual(result.json, answer);
    }
  });
  await t.test('a missing category member fails the request', () => {
    const body = aggregateBody();
    delete body.overprints;
    assert.throws(() => save(null, body));
  });
});
