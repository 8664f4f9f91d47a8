'use strict';
/* The report page's rendering: what the sheet and production views show
   from the getters' answers, read back as the texts of their tables. */
const test = require('node:test');
const assert = require('node:assert/strict');
const { load, rows } = require('./fakedom');
const { stats } = require('./assertions');

const MODULES = ['view.js', 'reporttable.js', 'charts.js', 'reportdata.js', 'reportsheet.js', 'reportproduction.js'];

/* A two-unit job: black with targets, a spot without; the spot's name is
   markup, which must stay text. */
const SPOT = '<b onclick="x()">Pantone</b>';
function job(status = {}) {
  return {
    unitsFront: [{ number: 1, color_name: 'black' }, { number: 2, color_name: SPOT }],
    inktargets: {
      1: { color_id: 'black', lab_target: [16, 0, 0], deltae: [5, 6], density: { target: 1.7, tolerance: [0.1] },
        dotgain: { targets: [{ point: 50, target: 14, tolerance: [3, 4] }] } },
      2: { color_id: SPOT },
    },
    targetset: { _id: 'targetset_ISO', name: 'ISO', delta_e_formula: 'CIE76' },
    status: { ok_sheet_number_front: 0, production_number_front: 0, ...status },
  };
}
const swatchOf = () => '10,20,30';

/* A score sheet whose solids reached `reached` of `total` points. */
function scoreSheet(reached, total, side = 'Front') {
  return { side, total: Math.round((100 * reached) / total),
    solids: { cmyk: { score: Math.round((100 * reached) / total), score_color: 'success', scoreReached: reached, scoreTotal: total } },
    dotgain: { score: 50, score_color: 'warn',
      types: { quarter: { scoreReached: 1, scoreTotal: 1 }, half: { scoreReached: 0, scoreTotal: 1 } } } };
}

/* The production report: mean scores per category, no points. */
const REPORT_DOC = { total: 70, total_color: 'success', solids: { cmyk: { score: 75, score_color: 'success' } },
  dotgain: { score: 50, score_color: 'warn' } };

function production(window, data, status) {
  const model = window.vel.reportData.production(job(status), data, swatchOf);
  return window.vel.reportProduction.render(model);
}

test('the production\'s points are those of the counted sheets\' score sheets', () => {
  const window = load(MODULES);
  const scoreSheets = { 1: scoreSheet(2, 10), 2: scoreSheet(5, 10), 3: scoreSheet(10, 10), 4: scoreSheet(4, 5, 'Back') };
  const sides = { 1: 'Front', 2: 'Front', 3: 'Front', 4: 'Back' };
  const cases = [
    ['every sheet', {}, ['21 / 35', '4 / 8']],
    ['from the OK sheet on', { ok_sheet_number_front: 2 }, ['19 / 25', '3 / 6']],
    ['from the production start, the back side counted by its own', { production_number_front: 3, production_number_back: 5 },
      ['10 / 10', '1 / 2']],
  ];
  for (const [name, status, points] of cases) {
    const view = production(window, { reportDoc: REPORT_DOC, scoreSheets, sides }, status);
    assert.deepEqual(rows(view, 'tr.category'), [['Solids', points[0], '75'], ['Tone value increase', points[1], '50']], name);
  }
  // Without score sheets the points stay empty, the scores are still shown.
  const bare = production(window, { reportDoc: REPORT_DOC });
  assert.deepEqual(rows(bare, 'tr.category'), [['Solids', '', '75'], ['Tone value increase', '', '50']]);
});

test('the production shows the program\'s averages per ink, tint, overprint and sheet', () => {
  const window = load(MODULES);
  const view = production(window, {
    deltaE: [{ key: [1, 1], value: stats(2, 4) }, { key: [2, 1], value: stats(5) }, { key: [1, 2], value: stats(7) }],
    density: [{ key: [1, 1], value: stats(1.6, 1.8) }, { key: [2, 1], value: stats(1.9) }],
    printLab: { 1: [16.04, 0.26, -0.94], 2: [50, 60, -10] },
    dotgain: { 50: [{ key: [1, 50, 1], value: stats(12, 13) }, { key: [1, 50, 2], value: stats(20) }] },
    overprints: [{ key: ['cm', 1], value: stats(3, 5) }, { key: ['cm', 2], value: stats(6) }],
    midtone: [{ key: 1, value: stats(2.5) }, { key: 2, value: stats(3.5) }],
    colorimetric: [{ key: [2, 'Front', 't', 0], value: [{ name: 'black', LAB: { L: 16, a: 0, b: 0 }, TargetLAB: [16, 0, 0],
      deltaE: 7.04, score: 0, score_color: 'error' }, { name: SPOT, LAB: [50, 60, -10], TargetLAB: [0, 0, 0], deltaE: 3 }] },
    { key: [1, 'Front', 't', 0], value: [{ name: 'black', LAB: [16, 0, 0], TargetLAB: [16, 0, 0], deltaE: 3, score: 100,
      score_color: 'success' }] }],
  });
  assert.deepEqual(rows(view, 'tr.ink-row'), [
    ['black', '2.0', '3.7\u2713', '5.0', '5.0', '1.60', '1.77', '1.90', '1.70', '16.0', '0.3', '-0.9'],
    [SPOT, 'no target', '', '', '', '', '', '', 'no target', '50.0', '60.0', '-10.0'],
  ]);
  // Tint 50 of black: patches 12, 13 and 20, their mean 15 within 14 +-3.
  assert.deepEqual(rows(view, 'tr.tvi'), [['black', '50 %', '14.0', '12.0', '15.0\u2713', '20.0', '\u00b13.0']]);
  assert.deepEqual(rows(view, 'tr.overprint'), [['Cyan + Magenta', '3.0', '4.7', '6.0']]);
  assert.deepEqual(rows(view, 'tr.midtone'), [['Midtone spread', '2.5', '3.0', '3.5']]);
  assert.deepEqual(view.one('table.production-colorimetric').all('th').map((th) => th.textContent),
    ['Sheet', 'Side', 'black', SPOT]);
  assert.deepEqual(rows(view, 'tr.colorimetric'), [['1', 'Front', '3.0', ''], ['2', 'Front', '7.0\u2717', 'no target']]);
  // The spot's name is text in its cell, never an element.
  assert.equal(view.all('b').length, 0);
});

test('one sheet: tone values from the sheet\'s averages, the paper\'s neutral density, inks without target', () => {
  const window = load(MODULES);
  const score = { side: 'Front',
    solids: { 1: { LAB: { L: 17, a: 0.5, b: -1 }, deltaE: 1.2, density: 1.75, tolerance: [5, 6] } },
    spots: { 2: { LAB: { L: 50, a: 60, b: -10 }, deltaE: 0, density: 1.2 } },
    paper: { paper: { LAB: { L: 95.2, a: 0, b: -2 }, TargetLAB: [95, 0, -2], deltaE: 0.2, tolerance: [3] } } };
  const report = { 1: { dotgain: { 50: 99 } } };
  const cases = [
    ['the sheet\'s averages', { 1: { dotgain: { 50: 16.46 } } }, '16.5'],
    ['the report show without averages', {}, '99.0'],
  ];
  for (const [name, dotgain, shown] of cases) {
    const model = window.vel.reportData.sheet(job(), 3, score, report, swatchOf,
      { dotgain, paperTarget: 0.07, visualDensity: (L) => (L === 95.2 ? 0.08 : 0) });
    const view = window.vel.reportSheet.render(model);
    assert.equal(rows(view, 'tr.tvi')[0][3].replace(/[\u2713\u2717]/, ''), shown, name);
    assert.deepEqual(rows(view, 'tr.paper-density'), [['0.07', '0.08', '+0.01']], name);
    assert.deepEqual(rows(view, 'tr.unit').map((r) => [r[0], r[1], r[7], r[9]]),
      [['black', '16.0', '1.2\u2713', '1.70'], [SPOT, 'no target', 'no target', 'no target']], name);
  }
  // No target set figure and no measured one: no paper density part.
  const model = window.vel.reportData.sheet(job(), 3, score, report, swatchOf, { paperTarget: 0, visualDensity: () => 0 });
  assert.equal(window.vel.reportSheet.render(model).all('tr.paper-density').length, 0);
});

test('the trend page\'s chart is drawn by the report\'s chart module', () => {
  const window = load(['charts.js', 'trendchart.js']);
  const rows = [
    { id: 'B <b>x</b>', key: '2026-03-02T10:00:00', value: 60, doc: { current_scoring_color: 'warn' } },
    { id: 'A', key: '2026-03-01T10:00:00', value: 90, doc: { current_scoring_color: 'success' } },
    { id: 'no time', key: 'soon', value: 50 },
    { id: 'no score', key: '2026-03-03T10:00:00', value: null },
  ];
  const svg = window.vel.trendChart.draw(rows, (key) => `day ${key.slice(8, 10)}`);
  assert.match(svg.className, /\bchart\b/);
  assert.match(svg.className, /\btrend-chart\b/);
  const dots = svg.all('circle.trend-point');
  assert.deepEqual(dots.map((d) => [d.textContent, d.getAttribute('fill')]), [['A: 90', '#2e7d32'], ['B <b>x</b>: 60', '#e0a000']]);
  // Scores upwards on a fixed 0 to 100 scale; the older job to the left.
  assert.ok(Number(dots[0].getAttribute('cy')) < Number(dots[1].getAttribute('cy')));
  assert.ok(Number(dots[0].getAttribute('cx')) < Number(dots[1].getAttribute('cx')));
  assert.deepEqual(svg.all('text.axis').map((t) => t.textContent), ['0', '50', '100', 'day 01', 'day 02']);
  assert.equal(svg.all('b').length, 0);
  // No job: the scale alone.
  assert.equal(window.vel.trendChart.draw([], null).all('circle').length, 0);
});


/* The report page with a program that answers for one scored job; the
   page's routing and broadcasts are left out. */
function reportPage(answers) {
  const natives = {};
  for (const name of Object.keys(answers)) {
    natives[name] = (...args) => {
      const answer = typeof answers[name] === 'function' ? answers[name](...args) : answers[name];
      return typeof answer === 'object' ? JSON.stringify(answer) : answer;
    };
  }
  let page = null;
  const window = load(['bridge.js', 'view.js', 'reporttable.js', 'charts.js', 'reportdata.js', 'reportsheet.js',
    'reportproduction.js', 'report.js'], natives, (vel) => {
    vel.router = { register: (p) => { page = p; } };
    vel.broadcasts = { on: () => {}, onPrefix: () => {} };
  });
  const root = window.vel.view.el('div');
  page.mount(root);
  return { root, page };
}

test('the job header shows what the program says about the job', () => {
  const saved = [];
  const { root, page } = reportPage({
    GetCurrentJob: { index: { _id: 'Job 1' }, unitsFront: [{ number: 1, color_name: 'black' }], numbersFront: [1] },
    GetCurrentJobName: 'Job <i>1</i>',
    GetJobIndexDoc: { _id: 'Job 1', customer: 'Northwind', press: 'Press 4', scoring_sheet: 'Standard',
      current_scoring: 81, current_scoring_color: 'success' },
    GetJobTargetset: { _id: 'targetset_ISO', name: 'ISO coated', delta_e_formula: 'CIEDE2000' },
    GetJobScoringDoc: { _id: 'scoring_std', name: 'Standard', color_codes: [68, 58, 0] },
    GetMakeReadyTime: 12, GetProductionTime: -1, GetLastMeasurementTime: '18.12.2026 10:15',
    GetLastScanParams: { Identification: { n: 2, s: 'Front', ts: '2026-12-18T10:15:00', ws: 0 }, VisibleKeys: [3, 28] },
    ProperDateTime: (ts) => `at ${ts.slice(11, 16)}`,
    GetReportsMeasurementTimes: ['1: 18.12.2026 10:00', '2: 10:15'],
    GetAllMeasurements: { 1: '2026-12-18T10:00:00', 2: '2026-12-18T10:15:00' },
    GetMeasurementsScoring: [{ key: '1', data: [1, 70] }, { key: '2', data: [1, 92] }],
    GetAllSides: { 1: 'Front', 2: 'Front' },
    GetScoring: { Standard: { _id: 'scoring_std' } },
    GetAnyConfigDoc: { _id: 'config-report', report_view: 'production' },
    SaveConfigString: (field, value) => { saved.push([field, value]); },
    GetSheetScoring: {}, GetSheetReport: {}, GetDotgainAverages: {}, GetCurrentInktargets: {},
  });
  page.refresh();
  const facts = {};
  const dl = root.one('dl.facts');
  dl.childNodes.forEach((node, i) => { if (node.tagName === 'dt') facts[node.textContent] = dl.childNodes[i + 1].textContent; });
  assert.equal(root.one('h2.job-title').textContent, 'Job 1');
  assert.deepEqual({ ...facts, 'Scoring sheet': undefined }, {
    Customer: 'Northwind', Press: 'Press 4', 'Target set': 'ISO coated (ΔE CIEDE2000)', 'Scoring sheet': undefined,
    'Sheets measured': 'Front 2, Back 0', 'Job score': '81(good from 68, acceptable from 58)',
    'Make-ready': '12 min', Production: 'unknown',
    'Last measurement': '18.12.2026 10:15', 'Newest scan': 'Sheet 2, Front, at 10:15, ink keys 3–28',
    'Last scan in the hot folder': 'Job <i>1</i>' });
  assert.deepEqual(rows(root, 'tr.sheet').map((r) => r.slice(0, 3)), [['1', 'Front', '18.12.2026 10:00'], ['2', 'Front', '10:15']]);
  assert.equal(root.one('p.sheet-time-stamp').textContent, 'measured at 10:15');
  // The remembered view is shown; choosing the other one is remembered.
  assert.equal(root.one('div.production').hidden, false);
  root.one('button.sheet-tab').listeners.click[0]();
  assert.deepEqual(saved, [['report_view', 'sheet']]);
});
