'use strict';
/* The "config" design documents of the central, target-set and spot
   databases and the "ctp" log view, queried with the options of their
   callers. */
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadResource, queryView, runList, runUpdate } = require('./couchjs');
const { parseXml, findAll } = require('./xml_wellformed');

const body = (value) => ({ body: typeof value === 'string' ? value : JSON.stringify(value) });
const inktarget = (targetset, colorId, fields = {}) => ({
  _id: `inktarget_${targetset}_${colorId}`, _rev: '1-a', type: 'inktarget', targetset_id: targetset,
  color: colorId, color_id: colorId, lab: { target: [50, 0, 0] }, ...fields,
});

/* velmora-central before the target-set move: stand-alone ink targets. */
function central() {
  return [
    { _id: 'press_P1', _rev: '1-p', type: 'press', name: 'P1' },
    { _id: 'press_P2', type: 'press', name: 'P2' },
    { _id: 'press_noname', type: 'press' },
    { _id: 'targetset_Coated', type: 'targetset', name: 'Coated' },
    { _id: 'targetset_Uncoated', type: 'targetset', name: 'Uncoated' },
    inktarget('targetset_Coated', 'cyan'),
    inktarget('targetset_Coated', 'black'),
    inktarget('targetset_Uncoated', 'cyan'),
    { _id: 'scoring_S1', type: 'scoring-sheet', name: 'S1' },
    { _id: 'automatch_A', type: 'automatch', name: 'A', press: 'press_P1' },
    { _id: 'config-report', type: 'config' },
    { _id: 'tvi_curves_2004', A: {} },
  ];
}

/* velmora-targetsets after the move: inks held by the target set, and one
   ink target saved as its own document. */
function targetsets() {
  return [
    { _id: 'targetset_Coated', _rev: '3-t', type: 'targetset', name: 'Coated',
      inks: { cyan: { _id: 'cyan', color_id: 'cyan', type: 'inktarget', lab: { target: [55, -37, -50] } },
        paper: { _id: 'paper', color_id: 'paper', type: 'inktarget', ndpc_100: 0.1 } } },
    { _id: 'targetset_G7', type: 'targetset', name: 'G7' },
    inktarget('targetset_G7', 'black', { _rev: '2-k' }),
    inktarget('targetset_G7', 'cmy'),
  ];
}

function spots() {
  return [
    { _id: 'targetset_Gold', type: 'spot-targetset', name: 'Gold', spot_targetset: true },
    inktarget('targetset_Gold', 'Pantone 871', { color_type: 'Spot',
      spectrum: { start: 400, step: 10, colorimetric: [0.1, 0.2, 0.35] }, lab: { target: [60.5, 5, 30] } }),
    inktarget('targetset_Gold', 'Default', { color_type: 'Spot', delta_e: { tolerance: [2, 4] } }),
    inktarget('targetset_Other', 'pantone 871', { color_type: 'Spot' }),
    inktarget('targetset_Gold', 'Rot & <Gelb>', { color_type: 'Spot', lab: { target: [50, 60, 40] } }),
  ];
}

const view = (id, docs, options) => queryView({ map: id }, docs, options).rows;
/* The object of view key -> document that the object loading builds. */
const byKey = (rows) => Object.fromEntries(rows.filter((r) => r.key !== '' && r.key !== null).map((r) => [r.key, r.doc]));

test('central objects by name, with their documents', async (t) => {
  const cases = [
    ['presses', 'CONFIG_VIEW_PRESSES', ['P1', 'P2'], 'press_P1'],
    ['targetsets', 'CONFIG_VIEW_TARGETSETS', ['Coated', 'Uncoated'], 'targetset_Coated'],
    ['scoring', 'CONFIG_VIEW_SCORING', ['S1'], 'scoring_S1'],
    ['automatch', 'CONFIG_VIEW_AUTOMATCH', ['A'], 'automatch_A'],
  ];
  for (const [name, id, keys, firstId] of cases) {
    await t.test(name, () => {
      const objects = byKey(view(id, central(), { include_docs: true }));
      assert.deepEqual(Object.keys(objects), keys);
      assert.equal(objects[keys[0]]._id, firstId);
    });
  }
  await t.test('a target set and a scoring sheet found by their name as a JSON string key', () => {
    assert.deepEqual(view('CONFIG_VIEW_TARGETSETS', central(), { key: 'Uncoated' }).map((r) => r.id),
      ['targetset_Uncoated']);
    assert.equal(view('CONFIG_VIEW_SCORING', central(), { key: 'S1', include_docs: true })[0].doc.name, 'S1');
    assert.deepEqual(view('CONFIG_VIEW_TARGETSETS', central(), { keys: ['Coated'], include_docs: true })
      .map((r) => r.doc._id), ['targetset_Coated']);
    assert.deepEqual(view('CONFIG_VIEW_SCORING', central(), { key: 'S2' }), []);
  });
  await t.test('spot target sets are listed by name too', () => {
    assert.deepEqual(Object.keys(byKey(view('CONFIG_VIEW_TARGETSETS', spots(), { include_docs: true }))), ['Gold']);
  });
});

test('ink targets of a target set by [target-set id, colour id]', async (t) => {
  await t.test('stand-alone documents: the range of one target set, each row its own document', () => {
    const rows = view('CONFIG_VIEW_INKTARGETS', central(),
      { startkey: ['targetset_Coated'], endkey: ['targetset_Coated', {}], include_docs: true });
    assert.deepEqual(rows.map((r) => r.key), [['targetset_Coated', 'black'], ['targetset_Coated', 'cyan']]);
    for (const row of rows) {
      assert.equal(row.value._id, row.id);
      assert.equal(row.value._rev, '1-a');
      assert.deepEqual(row.doc, row.value);
      assert.equal(row.doc.type, 'inktarget');
    }
  });
  await t.test('inks held by the target set: the value names no document, the ink is in the doc\'s inks', () => {
    const [row] = view('CONFIG_VIEW_INKTARGETS', targetsets(), { key: ['targetset_Coated', 'cyan'], include_docs: true });
    assert.equal(row.value._id, undefined);
    assert.equal(row.value._rev, undefined);
    assert.deepEqual(row.value.lab, { target: [55, -37, -50] });
    assert.equal(row.doc._id, 'targetset_Coated');
    assert.deepEqual(row.doc.inks.cyan.lab, row.value.lab);
  });
  await t.test('both layouts in one range', () => {
    const docs = targetsets();
    docs.push(inktarget('targetset_Coated', 'magenta'));
    const rows = view('CONFIG_VIEW_INKTARGETS', docs, { startkey: ['targetset_Coated'], endkey: ['targetset_Coated', {}] });
    assert.deepEqual(rows.map((r) => [r.key[1], r.id, !!r.value._id]),
      [['cyan', 'targetset_Coated', false], ['magenta', 'inktarget_targetset_Coated_magenta', true],
        ['paper', 'targetset_Coated', false]]);
  });
  await t.test('once a target set is deleted only stand-alone rows remain, each with id and revision', () => {
    const docs = targetsets().filter((d) => d._id !== 'targetset_Coated');
    docs.push(inktarget('targetset_Coated', 'magenta', { _rev: '4-m' }));
    const rows = view('CONFIG_VIEW_INKTARGETS', docs, { startkey: ['targetset_Coated'], endkey: ['targetset_Coated', {}] });
    assert.deepEqual(rows.map((r) => [r.value._id, r.value._rev]), [['inktarget_targetset_Coated_magenta', '4-m']]);
  });
  await t.test('the tolerance row of a spot set ("Default")', () => {
    const rows = view('CONFIG_VIEW_INKTARGETS', spots(), { key: ['targetset_Gold', 'Default'], include_docs: true });
    assert.deepEqual(rows.map((r) => r.doc.delta_e.tolerance), [[2, 4]]);
  });
  await t.test('one spot by name: the row value is the ink target', () => {
    const rows = view('CONFIG_VIEW_INKTARGETS', spots(), { key: ['targetset_Gold', 'Pantone 871'] });
    assert.equal(rows.length, 1);
    assert.equal(rows[0].value.color, 'Pantone 871');
  });
});

test('target-set ink documents for the job-template import', () => {
  const rows = view('CONFIG_VIEW_TARGETSETS_INKS', targetsets(), { key: [1, 'targetset_G7'] });
  assert.deepEqual(rows.map((r) => [r.value._id, r.value._rev, r.value.color_id]),
    [['inktarget_targetset_G7_black', '2-k', 'black'], ['inktarget_targetset_G7_cmy', '1-a', 'cmy']]);
});

test('spot ink targets by the name a scan gives', async (t) => {
  await t.test('by spot set and name without blanks, upper-cased', () => {
    const rows = view('CONFIG_VIEW_INKTARGETS_REPORTS', spots(), { key: ['targetset_Gold', 'PANTONE871'], include_docs: true });
    assert.deepEqual(rows.map((r) => r.doc._id), ['inktarget_targetset_Gold_Pantone 871']);
    assert.deepEqual(view('CONFIG_VIEW_INKTARGETS_REPORTS', spots(), { key: ['targetset_Gold', 'Pantone 871'] }), []);
  });
  await t.test('by name over every spot set', () => {
    const rows = view('CONFIG_VIEW_INKTARGETS_BY_NAME', spots(), { key: 'PANTONE871', include_docs: true });
    assert.deepEqual(rows.map((r) => r.doc.targetset_id), ['targetset_Gold', 'targetset_Other']);
  });
});

test('CTP export log by [press, target set, time]', async (t) => {
  const log = (id, press, targetset, timestamp) => ({ _id: id, type: 'log', press, targetset, timestamp, inks: {} });
  const docs = [
    log('l1', 'P1', 'Coated', '2024-03-01T10:00:00'), log('l2', 'P1', 'Coated', '2024-03-10T08:30:00'),
    log('l3', 'P1', 'Uncoated', '2024-03-11T08:30:00'), log('l4', 'P2', 'Coated', '2024-03-12T08:30:00'),
    { _id: 'results', type: 'results' },
  ];
  await t.test('exports of a press and target set inside a window', () => {
    const rows = view('CTP_VIEW_LOG', docs, { startkey: ['P1', 'Coated', '2024-03-05T00:00:00'], endkey: ['P1', 'Coated', {}] });
    assert.deepEqual(rows.map((r) => r.id), ['l2']);
    assert.deepEqual(rows[0].key, ['P1', 'Coated', '2024-03-10T08:30:00']);
  });
  await t.test('the newest export at or before the window start', () => {
    const rows = view('CTP_VIEW_LOG', docs, { startkey: ['P1', 'Coated', '2024-03-05T00:00:00'], endkey: ['P1', 'Coated'],
      descending: true });
    assert.deepEqual(rows.map((r) => r.id), ['l1']);
  });
  await t.test('all logs newest first with their documents', () => {
    const rows = view('CTP_VIEW_LOG', docs, { descending: true, include_docs: true });
    assert.deepEqual(rows.map((r) => r.doc._id), ['l4', 'l3', 'l2', 'l1']);
  });
});

test('update-any-doc', async (t) => {
  const cases = [
    ['creates a missing document under the addressed id', null, { id: 'automatch_B', ...body({ _id: 'automatch_B', _rev: '', name: 'B' }) },
      { _id: 'automatch_B', name: 'B' }],
    ['a body member replaces the stored one; the stored revision and other members stay',
      { _id: 'automatch_A', _rev: '3-x', name: 'A', press: 'press_P1', raster: { Half: 40 } },
      { id: 'automatch_A', ...body({ _id: 'automatch_A', _rev: '1-stale', name: 'A', press: 'press_P2' }) },
      { _id: 'automatch_A', _rev: '3-x', name: 'A', press: 'press_P2', raster: { Half: 40 } }],
    ['without an addressed id the body\'s id is taken', null, { id: null, ...body({ _id: 'automatch_C', name: 'C' }) },
      { _id: 'automatch_C', name: 'C' }],
    ['an id the server cut at "/" is taken whole from the body', null,
      { id: 'automatch_Line 2', ...body({ _id: 'automatch_Line 2/front', name: 'Line 2/front' }) },
      { _id: 'automatch_Line 2/front', name: 'Line 2/front' }],
    ['a body id that does not continue the addressed one is not taken', null,
      { id: 'automatch_Line 2', ...body({ _id: 'automatch_Line 20', name: 'Line 20' }) },
      { _id: 'automatch_Line 2', name: 'Line 20' }],
  ];
  for (const [name, doc, req, saved] of cases) {
    await t.test(name, () => {
      const out = runUpdate('CONFIG_UPDATE_ANY_DOC', doc, req);
      assert.deepEqual(out.doc, saved);
      assert.deepEqual(out.json, { ok: true, id: saved._id });
      assert.equal(out.response.code, 200);
    });
  }
  const failures = [
    ['body not JSON', { _id: 'automatch_A', _rev: '1-a' }, { id: 'automatch_A', body: 'name=A' }, 'Invalid json payload'],
    ['body an array', null, { id: 'x', ...body([1]) }, 'Invalid json payload'],
    ['no id at all', null, { id: null, ...body({ name: 'x' }) }, 'Document id missing'],
  ];
  for (const [name, doc, req, reason] of failures) {
    await t.test(`${name}: nothing is saved and the request fails`, () => {
      const out = runUpdate('CONFIG_UPDATE_ANY_DOC', doc, req);
      assert.equal(out.doc, null);
      assert.equal(out.response.code, 400);
      assert.deepEqual(out.json, { error: 'bad_request', reason });
    });
  }
});

test('report_sources keeps the latest import of each hot folder', async (t) => {
  const payload = (fields) => body({ job_name: 'J1', source_folder: '/scans/a', job_score: -1, sheet_score: 80,
    color: 'success', number: 3, ...fields });
  const current = (sources) => ({ _id: 'current-report', _rev: '5-c', jobs_list_sort_field: '_id', sources_status: sources });
  const cases = [
    ['a sheet score into a missing document', null, payload(), {
      _id: 'current-report', sources_status: { '/scans/a': { job_name: 'J1', source_folder: '/scans/a', color: 'success',
        number: 3, sheet_score: 80 } } }],
    ['a job score keeps the sheet score (-1 leaves it)', current({ '/scans/a': { job_name: 'J1', sheet_score: 80, number: 3 } }),
      payload({ job_score: 75, sheet_score: -1, color: 'warn', number: 0 }), {
        _id: 'current-report', _rev: '5-c', jobs_list_sort_field: '_id', sources_status: { '/scans/a': {
          job_name: 'J1', sheet_score: 80, number: 0, source_folder: '/scans/a', color: 'warn', job_score: 75 } } }],
    ['another folder gets its own entry; a document without sources gets the object', { _id: 'current-report', _rev: '1-c' },
      payload({ source_folder: '/scans/b' }), { _id: 'current-report', _rev: '1-c', sources_status: { '/scans/b': {
        job_name: 'J1', source_folder: '/scans/b', color: 'success', number: 3, sheet_score: 80 } } }],
  ];
  for (const [name, doc, request, saved] of cases) {
    await t.test(name, () => {
      const out = runUpdate('CONFIG_UPDATE_REPORT_SOURCES', doc, { id: 'current-report', ...request });
      assert.deepEqual(out.doc, saved);
      assert.deepEqual(out.json, { ok: true });
    });
  }
  for (const [name, request] of [['body not JSON', { body: 'x' }], ['no source folder', payload({ source_folder: '' })]]) {
    await t.test(`${name}: nothing is saved and the request fails`, () => {
      const out = runUpdate('CONFIG_UPDATE_REPORT_SOURCES', current({}), { id: 'current-report', ...request });
      assert.equal(out.doc, null);
      assert.equal(out.response.code, 400);
    });
  }
});

test('cxf3 writes the spot colours of a spot set as CxF3', async (t) => {
  const rows = view('CONFIG_VIEW_INKTARGETS', spots(),
    { startkey: ['targetset_Gold'], endkey: ['targetset_Gold', {}], include_docs: true });
  const out = runList('CONFIG_LIST_CXF3', rows, { query: { include_docs: true } });
  const root = parseXml(out.body);
  await t.test('the document root and the colour specification the import reads', () => {
    assert.equal(out.start.headers['Content-Type'], 'application/xml');
    assert.equal(root.name, 'cc:CxF');
    assert.equal(root.attrs['xmlns:cc'], 'http://colorexchangeformat.com/CxF3-core');
    const spec = findAll(root, 'cc:Resources/cc:ColorSpecificationCollection/cc:ColorSpecification/cc:TristimulusSpec')[0];
    assert.deepEqual([findAll(spec, 'cc:Illuminant')[0].text, findAll(spec, 'cc:Observer')[0].text], ['D50', '2_Degree']);
  });
  await t.test('one object per ink target with its spectrum and CIELAB aim; names escaped', () => {
    const objects = findAll(root, 'cc:Resources/cc:ObjectCollection/cc:Object');
    assert.deepEqual(objects.map((o) => o.attrs.Name), ['Default', 'Pantone 871', 'Rot & <Gelb>']);
    assert.equal(new Set(objects.map((o) => o.attrs.Id)).size, 3);
    const [spectrum] = findAll(objects[1], 'cc:ColorValues/cc:ReflectanceSpectrum');
    assert.deepEqual([spectrum.attrs.StartWL, spectrum.text], ['400', '0.1 0.2 0.35']);
    const lab = findAll(objects[1], 'cc:ColorValues/cc:ColorCIELab')[0];
    assert.deepEqual(['cc:L', 'cc:A', 'cc:B'].map((n) => findAll(lab, n)[0].text), ['60.5', '5', '30']);
    assert.deepEqual(findAll(objects[2], 'cc:ColorValues/cc:ReflectanceSpectrum'), []);
  });
  await t.test('an ink held by its target set is written too', () => {
    const inTargetset = view('CONFIG_VIEW_INKTARGETS', targetsets(),
      { startkey: ['targetset_Coated'], endkey: ['targetset_Coated', {}], include_docs: true });
    const objects = findAll(parseXml(runList('CONFIG_LIST_CXF3', inTargetset).body), 'cc:Resources/cc:ObjectCollection/cc:Object');
    assert.deepEqual(objects.map((o) => o.attrs.Name), ['cyan', 'paper']);
  });
  await t.test('no rows: an empty collection', () => {
    assert.deepEqual(findAll(parseXml(runList('CONFIG_LIST_CXF3', []).body), 'cc:Resources/cc:ObjectCollection/cc:Object'), []);
  });
});

test('the manifest names existing scripts under the names the callers use', () => {
  const manifest = JSON.parse(loadResource('CONFIG_DESIGNS'));
  const byDatabase = Object.fromEntries(manifest.designs.map((d) => [d.database, d]));
  const names = (d, member) => Object.keys(d[member] || {}).sort();
  assert.deepEqual(names(byDatabase['velmora-central'], 'views'), ['automatch', 'inktargets', 'presses', 'scoring', 'targetsets']);
  assert.deepEqual(names(byDatabase['velmora-central'], 'updates'), ['report_sources', 'update-any-doc']);
  assert.deepEqual(names(byDatabase['velmora-targetsets'], 'views'), ['inktargets', 'targetsets', 'targetsets_inks']);
  assert.deepEqual(names(byDatabase['velmora-spots'], 'views'),
    ['inktargets', 'inktargets_by_name', 'inktargets_reports', 'targetsets']);
  assert.deepEqual(names(byDatabase['velmora-spots'], 'lists'), ['cxf3']);
  assert.deepEqual(names(byDatabase['velmora-preinstalled-targetsets'], 'views'), ['inktargets', 'targetsets']);
  assert.deepEqual([byDatabase['velmora-ctp-export']._id, names(byDatabase['velmora-ctp-export'], 'views')], ['_design/ctp', ['log']]);
  for (const design of manifest.designs) {
    assert.ok(Number.isInteger(design.version) && design.version >= 1, design.database);
    if (design.database !== 'velmora-ctp-export') assert.equal(design._id, '_design/config');
    const scripts = [...Object.values(design.views || {}).map((v) => v.map),
      ...Object.values(design.lists || {}), ...Object.values(design.updates || {})];
    for (const id of scripts) assert.match(loadResource(id), /^function \(/, id);
  }
});
