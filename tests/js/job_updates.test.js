'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { runUpdate, runValidate } = require('./couchjs');
const { inktarget, measurement } = require('./fixtures');

const body = (value) => ({ body: typeof value === 'string' ? value : JSON.stringify(value) });

function press(perfectorPosition) {
  const unit = (name) => ({ color_name: name, alias: '', regulation_strength: 0, xray_mode: false });
  return {
    _id: 'press', _rev: '3-a', type: 'press', perfector_position: perfectorPosition,
    unit_nonperfecting: [unit('black'), unit('cyan'), unit('magenta'), unit('yellow')],
    unit_perfecting: [unit('black'), unit('cyan'), unit('black'), unit('cyan')],
  };
}

/* Each case: [name, script, doc, request, expected answer, check of the saved
   document (null: nothing is saved)]. */
const CASES = [
  ['save-target: a manual change clears the best-match memory', 'JOB_UPDATE_SAVE_TARGET',
    inktarget({ color_id: 'cyan', density: { target: 1.4, target_before_bm: 1.3 } }),
    body({ field: 'target', new_target: '1.52', isBM: false }), { success: true },
    (d) => assert.deepEqual([d.density.target, d.density.target_before_bm], [1.52, 0])],
  ['save-target: a best-match change keeps the old back target', 'JOB_UPDATE_SAVE_TARGET',
    inktarget({ color_id: 'cyan', density: { target: 1.4, target_back: 1.35 } }),
    body({ field: 'target_back', new_target: 1.5, isBM: true }), { success: true },
    (d) => assert.deepEqual([d.density.target_back, d.density.target_back_before_bm, d.density.target],
      [1.5, 1.35, 1.4])],
  ['save-target: missing new_target', 'JOB_UPDATE_SAVE_TARGET', inktarget({ color_id: 'cyan' }),
    body({ field: 'target' }), { error: 'Invalid update parameters' }, null],
  ['save-target: a target that is no number is not stored', 'JOB_UPDATE_SAVE_TARGET',
    inktarget({ color_id: 'cyan' }), body({ field: 'target', new_target: 'abc' }),
    { error: 'Invalid update parameters' }, null],
  ['save-target: a field other than a density target is refused', 'JOB_UPDATE_SAVE_TARGET',
    inktarget({ color_id: 'cyan' }), body({ field: 'tolerance', new_target: 2 }),
    { error: 'Invalid update parameters' }, null],
  ['save-target: body not JSON', 'JOB_UPDATE_SAVE_TARGET', inktarget({ color_id: 'cyan' }),
    body('field=target'), { error: 'Invalid json payload' }, null],
  ['save-target: not an ink target', 'JOB_UPDATE_SAVE_TARGET', press(0),
    body({ field: 'target', new_target: 1 }), { error: 'No available inktarget' }, null],
  ['save-target: no document', 'JOB_UPDATE_SAVE_TARGET', null,
    body({ field: 'target', new_target: 1 }), { error: 'No available inktarget' }, null],

  ['save-unit-strength: unit of the non-perfecting list', 'JOB_UPDATE_UNIT_STRENGTH', press(0),
    body({ unitIndex: 2, value: 7, xray: true }), { status: 'Updated' },
    (d) => {
      assert.deepEqual([d.unit_nonperfecting[2].regulation_strength, d.unit_nonperfecting[2].xray_mode], [7, true]);
      assert.equal(d.unit_perfecting[2].regulation_strength, 0);
      assert.equal(d._rev, '3-a');
    }],
  ['save-unit-strength: perfecting press uses the perfecting list', 'JOB_UPDATE_UNIT_STRENGTH', press(2),
    body({ unitIndex: '3', value: '4', xray: false }), { status: 'Updated' },
    (d) => {
      assert.equal(d.unit_perfecting[3].regulation_strength, 4);
      assert.equal(d.unit_nonperfecting[3].regulation_strength, 0);
    }],
  ['save-unit-strength: unitIndex -1', 'JOB_UPDATE_UNIT_STRENGTH', press(0),
    body({ unitIndex: -1, value: 7 }), { status: 'No change' }, null],
  ['save-unit-strength: index past the units', 'JOB_UPDATE_UNIT_STRENGTH', press(0),
    body({ unitIndex: 4, value: 7 }), { error: 'No unit at index 4' }, null],
  ['save-unit-strength: strength is no number', 'JOB_UPDATE_UNIT_STRENGTH', press(0),
    body({ unitIndex: 1, value: 'high' }), { error: 'Invalid update parameters' }, null],
  ['save-unit-strength: body not JSON', 'JOB_UPDATE_UNIT_STRENGTH', press(0), body(''),
    { error: 'Invalid json payload' }, null],
  ['save-unit-strength: no press', 'JOB_UPDATE_UNIT_STRENGTH', null, body({ unitIndex: 0, value: 1 }),
    { error: 'No available press' }, null],

  ['delete-measurement marks the measurement', 'JOB_UPDATE_DELETE_MEASUREMENT',
    measurement(4, []), {}, { status: 'Updated' }, (d) => assert.equal(d.IsDeleted, true)],
  ['delete-measurement leaves other documents', 'JOB_UPDATE_DELETE_MEASUREMENT', press(0), {},
    { status: 'No change' }, null],
  ['delete-measurement without a document', 'JOB_UPDATE_DELETE_MEASUREMENT', null, {},
    { status: 'No change' }, null],

  ['save-ok-sheet replaces the document, keeping id and revision', 'JOB_UPDATE_SAVE_OK_SHEET',
    { _id: 'oksheet', _rev: '2-b', density: { 1: [1] }, old: true },
    body({ _id: 'other', _rev: '9-z', density: { 1: [1.2, 1.3] } }), null,
    (d) => assert.deepEqual(d, { _id: 'oksheet', _rev: '2-b', density: { 1: [1.2, 1.3] } })],
  ['save-ok-sheet creates a missing OK sheet', 'JOB_UPDATE_SAVE_OK_SHEET', null,
    { id: 'oksheet', ...body({ _rev: '1-x', number: 12 }) }, null,
    (d) => assert.deepEqual(d, { number: 12, _id: 'oksheet' })],
  ['save-ok-sheet: body not JSON', 'JOB_UPDATE_SAVE_OK_SHEET', { _id: 'oksheet', _rev: '1-a' },
    body('{"a":'), { error: 'Invalid json payload' }, null],
  ['save-ok-sheet: body not an object', 'JOB_UPDATE_SAVE_OK_SHEET', { _id: 'oksheet', _rev: '1-a' },
    body('[1, 2]'), { error: 'Invalid json payload' }, null],
  ['save-ok-sheet on another document answers an error', 'JOB_UPDATE_SAVE_OK_SHEET', press(0),
    body({ a: 1 }), { error: 'No available oksheet' }, null],

  ['revert-inktarget-lab restores the standard', 'JOB_UPDATE_REVERT_LAB',
    inktarget({ color_id: 'cyan', lab: { target: [50, -30, -40] }, lab_standard: { target: [55, -37, -50] } }),
    {}, { status: 'Updated' },
    (d) => {
      assert.deepEqual(d.lab, { target: [55, -37, -50] });
      assert.ok(!('lab_standard' in d));
    }],
  ['revert-inktarget-lab with an empty standard', 'JOB_UPDATE_REVERT_LAB',
    inktarget({ color_id: 'cyan', lab_standard: { target: [] } }), {}, { status: 'No change' }, null],
  ['revert-inktarget-lab without a standard', 'JOB_UPDATE_REVERT_LAB',
    { _id: 'i', type: 'inktarget', lab: { target: [1, 2, 3] } }, {}, { status: 'No change' }, null],
];

test('job update handlers answer JSON and never fail the request', async (t) => {
  for (const [name, script, doc, req, answer, check] of CASES) {
    await t.test(name, () => {
      const result = runUpdate(script, doc, req);
      assert.equal(result.response.code, 200);
      assert.ok(result.json !== undefined, `answer is no JSON: ${result.response.body}`);
      if (answer) assert.deepEqual(result.json, answer);
      if (check) {
        assert.ok(result.doc, 'document not saved');
        check(result.doc);
      } else {
        assert.equal(result.doc, null);
      }
    });
  }
});

test('save-ok-sheet answers the stored document as debug text', () => {
  const result = runUpdate('JOB_UPDATE_SAVE_OK_SHEET', { _id: 'oksheet', _rev: '2-b' }, body({ n: 1 }));
  assert.equal(result.json.success, true);
  assert.deepEqual(JSON.parse(result.json.debug), result.doc);
});

test('validate_doc_update of the job design', async (t) => {
  const forbidden = (reason) => ({ forbidden: reason });
  const SIDE = 'Measurement side must be either Front or Back';
  const TIME = 'Invalid datetime value. Use ISO 8601 format.';
  const processed = (fields) => ({ ...measurement(1, []), ...fields });
  const cases = [
    ['processed measurement', processed({}), { ok: true }],
    ['raw measurement of the back', { _id: 'raw_1', type: 'raw-measurement', Side: 'Back', Timestamp: 'x' }, { ok: true }],
    ['side in lower case', processed({ Side: 'front' }), forbidden(SIDE)],
    ['raw measurement without side', { _id: 'raw_1', type: 'raw-measurement' }, forbidden(SIDE)],
    ['other documents are not checked', { _id: 'press', type: 'press', Side: 'x' }, { ok: true }],
    ['a deletion is allowed', { _id: 'measurement_1', _rev: '1-a', _deleted: true, type: 'processed-measurement' }, { ok: true }],
  ];
  const timestamps = [
    ['2024-03-01T10:00:00', true], ['2024-03-01', true], ['20240301T1000', true],
    ['2024-03-01T10:00:00.123', true], ['2024-03-01 23:59:59', true],
    ['2024-03-01T10:00:00Z', true], ['2024-03-01T10:00:00+02:00', true],
    ['2024-13-01T10:00:00', false], ['2024-03-32', false], ['2024-03-01T24:00:00', false],
    ['2024-03-01T10:60:00', false], ['2024-03-01T10:00:00.12', false], ['03/01/2024 10:00', false],
    ['', false], [null, false], ['2024-03-01T10:00:00 trailing', false],
  ];
  for (const [text, ok] of timestamps) {
    cases.push([`Timestamp ${JSON.stringify(text)}`, processed({ Timestamp: text }), ok ? { ok: true } : forbidden(TIME)]);
  }
  for (const [name, doc, expected] of cases) {
    await t.test(name, () => assert.deepEqual(runValidate('JOB_VALIDATE_DOC_UPDATE', doc), expected));
  }
});
