'use strict';
/* The job design document's scoring shows and the soft delete of a sheet's
   score sheet. */
const test = require('node:test');
const assert = require('node:assert/strict');
const { compile, loadResource, runShow, runUpdate } = require('./couchjs');
const { patch, measurement } = require('./fixtures');
const F = require('./report_fixtures');

const DDOC = { lib: { scoring: loadResource('REPORT_LIB_SCORING') } };
const lib = compile('function () { return require("lib/scoring"); }', DDOC).fn();
const plain = (x) => JSON.parse(JSON.stringify(x));

const sheet = measurement(7, [
  patch({ Key: 1, UnitNumber: 2, InkName: 'cyan', PatchType: 'Solid', Density: 1.4, DeltaE: 1.2,
    LAB: { L: 55, a: -37, b: -50 } }),
  patch({ Key: 2, UnitNumber: 2, InkName: 'cyan', PatchType: 'Solid', Density: 1.5, DeltaE: 1.3,
    LAB: { L: 56, a: -36, b: -49 } }),
  patch({ Key: 1, UnitNumber: 2, InkName: 'cyan', PatchType: 'TVI', TVIPosition: 50, TVICalculatedValue: 14.3 }),
]);

test('the scoring shows grade the sheet\'s own rows', async (t) => {
  for (const show of ['JOB_SHOW_SCORING', 'JOB_SHOW_MEASUREMENT_SCORING']) {
    await t.test(show, () => {
      for (const category of ['cmyk_deltae', 'dotgain']) {
        const req = F.request(category, F.params());
        const { json } = runShow(show, sheet, req, DDOC);
        assert.deepEqual(json, plain(lib.processScoring(null, req, lib.loadSheetRows(sheet, req))));
      }
      const cyan = runShow(show, sheet, F.request('cmyk_deltae', F.params()), DDOC).json['2'];
      assert.deepEqual([cyan.deltaE, cyan.scoreReached], [1.2, 5]);
      assert.equal(runShow(show, sheet, F.request('dotgain', F.params()), DDOC).json['2']['50'].scoreReached, 3);
      assert.deepEqual(runShow(show, sheet, F.request('cmyk_deltae', F.params({ press: null })), DDOC).json,
        { error: 'Missing press doc' });
      assert.equal(runShow(show, null, F.request('cmyk_deltae', F.params()), DDOC).response.code, 404);
    });
  }
});

test('scoring_result answers the report or the refusal text', () => {
  const ok = runShow('JOB_SHOW_SCORING_RESULT', null, { body: JSON.stringify({ scoring: { color_codes: [68, 58] } }) }, DDOC);
  assert.equal(ok.json._id, 'report');
  assert.equal(ok.json.total, 0);
  const refused = runShow('JOB_SHOW_SCORING_RESULT', null, { body: '{}' }, DDOC);
  assert.deepEqual(refused.json, { error: 'Missing scoring document' });
});

test('delete-measurement also marks the score sheet of a sheet', async (t) => {
  const cases = [
    ['a score sheet', { _id: 'scoring_7', total: 80 }, { status: 'Updated' }, true],
    ['a measurement', measurement(7, []), { status: 'Updated' }, true],
    ['the report', { _id: 'report', type: 'production-report' }, { status: 'No change' }, false],
  ];
  for (const [name, doc, answer, stored] of cases) {
    await t.test(name, () => {
      const result = runUpdate('JOB_UPDATE_DELETE_MEASUREMENT', doc);
      assert.deepEqual(result.json, answer);
      assert.equal(result.doc ? result.doc.IsDeleted : false, stored);
    });
  }
});
