'use strict';
/* Shows of the job design document over measurement and press documents. */
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadResource, runShow } = require('./couchjs');
const { patch, measurement, job } = require('./fixtures');
const { parseXml, findAll } = require('./xml_wellformed');

const DDOC = { lib: { indexes: loadResource('JOB_LIB_INDEXES'), colorbar: loadResource('JOB_LIB_COLORBAR') } };
const show = (id, doc, req = {}) => runShow(id, doc, req, DDOC);
const sheet1 = () => job().find((d) => d._id === 'measurement_1');
const LOCAL_TIME = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}$/;

function press(fields = {}) {
  const unit = (color_name, more = {}) => ({ color_name, alias: '', regulation_strength: 0, ...more });
  return {
    _id: 'press', type: 'press', perfector_position: 0,
    unit_nonperfecting: [unit('black', { regulation_strength: 5 }), unit('cyan', { second_run_unit_number: 6 }),
      unit('magenta'), unit('yellow', { second_run_unit_number: 0 })],
    unit_perfecting: [unit('black', { regulation_strength: 2 }), unit('cyan'), unit('black'),
      unit('cyan', { regulation_strength: 7 })],
    inkkeys: { 1: [1, 1, 0], 2: [1, 0, 0] },
    ...fields,
  };
}

test('every show answers 404 for a missing document', () => {
  for (const id of ['JOB_SHOW_MEASUREMENT_INFO', 'JOB_SHOW_MEASUREMENT_DATA', 'JOB_SHOW_MEASUREMENT_AVG',
    'JOB_SHOW_MEASUREMENT_REPORT', 'JOB_SHOW_MEASUREMENT_RGB', 'JOB_SHOW_PATCHES_KEY', 'JOB_SHOW_ONE_PATCH',
    'JOB_SHOW_SCCA_TARGETS', 'JOB_SHOW_SECOND_RUN_UNITS', 'JOB_SHOW_KEYSTATUS_CHANGED',
    'JOB_SHOW_REGULATION_STRENGTH']) {
    const { response, json } = show(id, null);
    assert.equal(response.code, 404, id);
    assert.equal(json.error, 'not_found', id);
  }
});

test('measurement_info', async (t) => {
  const cases = [
    ['without patches and revisions, with identification and the visible keys',
      measurement(4, [patch({ Key: 0 }), patch({ Key: 7 }), patch({ Key: 3 }), patch({ Key: 0 })],
        { _revisions: { start: 1, ids: ['a'] }, WebSpeed: 9000, Side: 'Back' }),
      (json) => {
        assert.equal(json.Patches, undefined);
        assert.equal(json._revisions, undefined);
        assert.equal(json.type, 'processed-measurement');
        assert.deepEqual(json.Identification, { n: 4, ts: '2024-03-01T10:00:00', s: 'Back', ws: 9000 });
        assert.deepEqual(json.VisibleKeys, [7, 3]);
      }],
    ['no patch on a key: 0 and 100', measurement(1, [patch({ Key: 0 })]),
      (json) => assert.deepEqual(json.VisibleKeys, [0, 100])],
    ['a document without patches gives only the identification and visible keys',
      { _id: 'measurement_9', Number: 9, Side: 'Front', Timestamp: 't', WebSpeed: 1, PressKeys: 4 },
      (json) => assert.deepEqual(json, { Identification: { n: 9, ts: 't', s: 'Front', ws: 1 }, VisibleKeys: [0, 100] })],
  ];
  for (const [name, doc, check] of cases) {
    await t.test(name, () => check(show('JOB_SHOW_MEASUREMENT_INFO', doc).json));
  }
});

test('measurement_data chooses the figures by the query; later selectors win', async (t) => {
  const doc = sheet1();
  const cases = [
    ['key', { key: 'Density' }, (rows) => assert.deepEqual(rows[0].value, [1.4, null, -1.5, null])],
    ['key and overprints', { key: 'Density', overprints: true }, (rows) => assert.deepEqual(rows[0].key, [1, 'cm'])],
    ['paper', { paper: true, overprints: true }, (rows) => assert.deepEqual(rows.delta_e, [1.2, -2.5, null, null])],
    ['dotgain', { dotgain: 'true', paper: true }, (rows) => assert.deepEqual(rows[0].key, [1, 1, 50])],
    ['gray', { gray: true, dotgain: true }, (rows) => assert.deepEqual(rows.map((r) => r.key[1]), [50, 'cmy3'])],
    ['bm', { bm: true, gray: true, key: 'DeltaE' }, (rows) => assert.deepEqual(rows[0], { key: [1, 1], value: null })],
    ['a key sent as a number reaches the library as text', { key: 5 }, (rows) => assert.equal(rows.length, 3)],
  ];
  for (const [name, query, check] of cases) {
    await t.test(name, () => check(show('JOB_SHOW_MEASUREMENT_DATA', doc, { query }).json.rows));
  }
  await t.test('dotgain reads the press from the posted body', () => {
    const body = JSON.stringify({ press: { inkkeys: { 1: [1, 0, 1, 1] } } });
    const rows = show('JOB_SHOW_MEASUREMENT_DATA', doc, { query: { dotgain: true }, body }).json.rows;
    assert.deepEqual([rows[0].avg, rows[0].min], [0, 9999]);
  });
});

test('measurement_avg and measurement_report', () => {
  assert.deepEqual(show('JOB_SHOW_MEASUREMENT_AVG', sheet1()).json, { 1: 1.45, 5: 1.2 });
  assert.deepEqual(show('JOB_SHOW_MEASUREMENT_AVG', sheet1(), { query: { key: 'DeltaE' } }).json, { 1: 1.5, 5: 3 });
  const report = show('JOB_SHOW_MEASUREMENT_REPORT', sheet1()).json;
  assert.deepEqual(Object.keys(report), ['1', '2', '4', '5']);
  assert.deepEqual(report[1].dotgain, { 50: 14.2 });
});

test('measurement_rgb', async (t) => {
  const rgb = (R, G, B) => ({ R, G, B });
  const cases = [
    ['colours in bar order; gaps in the patch numbers are white', [
      patch({ Number: 1, RGB: rgb(10, 20, 30), InkName: 'cyan' }),
      patch({ Number: 4, RGB: rgb(1, 2, 3), InkName: 'cyan' }),
    ], ['10,20,30', '255,255,255', '255,255,255', '1,2,3']],
    ['a colourless paper, unnamed or N/A patch is white; a colourless ink stays black', [
      patch({ Number: 1, InkName: 'paper' }), patch({ Number: 2, InkName: '' }), patch({ Number: 3, InkName: 'N/A' }),
      patch({ Number: 4, InkName: 'black' }),
    ], ['255,255,255', '255,255,255', '255,255,255', '0,0,0']],
    ['no patches', [], []],
  ];
  for (const [name, patches, expected] of cases) {
    await t.test(name, () => assert.deepEqual(show('JOB_SHOW_MEASUREMENT_RGB', measurement(1, patches)).json, expected));
  }
});

test('patches_key and one_patch', async (t) => {
  const doc = measurement(1, [
    patch({ Number: 1, Key: 2, UnitNumber: 1 }), patch({ Number: 2, Key: 3, UnitNumber: 1 }),
    patch({ Number: 3, Key: 2, UnitNumber: 2 }), patch({ Number: 4, Key: 2, UnitNumber: 1 }),
  ]);
  const numbers = (json) => (Array.isArray(json) ? json.map((p) => p.Number) : json.Number);
  const cases = [
    ['patches_key with a number', 'JOB_SHOW_PATCHES_KEY', { key_number: 2 }, [1, 3, 4]],
    ['patches_key with a text', 'JOB_SHOW_PATCHES_KEY', { key_number: '3' }, [2]],
    ['patches_key without a key', 'JOB_SHOW_PATCHES_KEY', {}, []],
    ['one_patch by index', 'JOB_SHOW_ONE_PATCH', { patch_index: 1 }, 2],
    ['one_patch: index past the patches', 'JOB_SHOW_ONE_PATCH', { patch_index: 4 }, undefined],
    ['one_patch: negative index', 'JOB_SHOW_ONE_PATCH', { patch_index: -1 }, undefined],
    ['one_patch: the last patch of a unit and key', 'JOB_SHOW_ONE_PATCH', { patch_unit: 1, patch_key: '2' }, 4],
    ['one_patch: no such unit and key', 'JOB_SHOW_ONE_PATCH', { patch_unit: 3, patch_key: 2 }, undefined],
    ['one_patch: unit without key', 'JOB_SHOW_ONE_PATCH', { patch_unit: 1 }, undefined],
  ];
  for (const [name, id, query, expected] of cases) {
    await t.test(name, () => {
      const { json } = show(id, doc, { query });
      assert.deepEqual(numbers(json), expected);
      if (expected === undefined) assert.deepEqual(json, {});
    });
  }
});

test('scca_targets: units ascending (last patch wins), then the overprints cm, my, cy', () => {
  const lab = (L) => ({ L, a: 0, b: 0 });
  const doc = measurement(1, [
    patch({ UnitNumber: 5, PatchType: 'Spot', SccaTargetLAB: lab(60) }),
    patch({ UnitNumber: 1, PatchType: 'Solid', SccaTargetLAB: lab(55) }),
    patch({ UnitNumber: 1, PatchType: 'Solid', SccaTargetLAB: lab(56) }),
    patch({ UnitNumber: 1, PatchType: 'TVI', SccaTargetLAB: lab(99) }),
    patch({ InkName: 'cy', PatchType: 'CY', SccaTargetLAB: lab(40) }),
    patch({ InkName: 'cm', PatchType: 'CM', SccaTargetLAB: lab(30) }),
  ]);
  assert.deepEqual(show('JOB_SHOW_SCCA_TARGETS', doc).json, [
    { UnitNumber: '1', SCCATarget: lab(56) },
    { UnitNumber: '5', SCCATarget: lab(60) },
    { UnitNumber: '0', Ink: 'cm', SCCATarget: lab(30) },
    { UnitNumber: '0', Ink: 'cy', SCCATarget: lab(40) },
  ]);
});

test('second_run_units: units whose second run unit is set', () => {
  assert.deepEqual(show('JOB_SHOW_SECOND_RUN_UNITS', press()).json, { 2: 6 });
  assert.deepEqual(show('JOB_SHOW_SECOND_RUN_UNITS', { _id: 'press' }).json, {});
});

test('keystatus_changed and regulation_strength are console commands', async (t) => {
  const commandOf = (body) => {
    const root = parseXml(body);
    assert.equal(root.name, 'JMF');
    assert.deepEqual(root.attrs, {
      xmlns: 'http://www.CIP4.org/JDFSchema_1_1', 'xmlns:zq': 'http://www.zq-velmora.com/schema/velmora',
      SenderID: 'Color Measurement System', Version: '1.3',
    });
    const [command] = findAll(root, 'Command');
    assert.deepEqual([command.attrs.ID, command.attrs.Type], ['cmd.1', 'Resource']);
    assert.match(command.attrs.Time, LOCAL_TIME);
    const [zq] = findAll(command, 'zq:command');
    return zq;
  };
  await t.test('keystatus_changed: one element per unit of the key table', () => {
    const { response } = show('JOB_SHOW_KEYSTATUS_CHANGED', press({ inkkeys: { 1: [1, 1, 0], 2: [1, 0, 0], 'x"y': [1] } }));
    assert.equal(response.headers['Content-Type'], 'application/xml');
    const zq = commandOf(response.body);
    assert.deepEqual(zq.attrs, { QDP: 'KeyStatusChanged', JobManage_Upper: '', JobManage_Lower: '', JobName: '',
      ArchiveName: '' });
    assert.deepEqual(zq.children.map((c) => [c.name, c.attrs.KeyStatus]), [['unit1', '1 1 0'], ['unit2', '1 0 0']]);
  });
  await t.test('regulation_strength of the non-perfecting units', () => {
    const zq = commandOf(show('JOB_SHOW_REGULATION_STRENGTH', press()).response.body);
    assert.equal(zq.attrs.QDP, 'BMode');
    assert.deepEqual(zq.children.map((c) => [c.name, c.text, c.attrs.ColorControl_Adjustment]),
      [['unit1', 'FALSE', '5'], ['unit2', 'FALSE', '0'], ['unit3', 'FALSE', '0'], ['unit4', 'FALSE', '0']]);
  });
  await t.test('regulation_strength of a perfecting press uses the perfecting units', () => {
    const zq = commandOf(show('JOB_SHOW_REGULATION_STRENGTH', press({ perfector_position: 2 })).response.body);
    assert.deepEqual(zq.children.map((c) => c.attrs.ColorControl_Adjustment), ['2', '0', '0', '7']);
  });
});
