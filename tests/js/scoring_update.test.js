'use strict';
/* The scoring database's update "save": a sheet's scoring result stored
   whole under the requested id. */
const test = require('node:test');
const assert = require('node:assert/strict');
const { runUpdate } = require('./couchjs');

const SAVE = 'SCORING_UPDATE_SAVE';
const ID = 'job_2024-03-01-10-00-00_7_scoring_iso';
const body = (value) => ({ body: typeof value === 'string' ? value : JSON.stringify(value) });
const refused = (reason) => ({ error: 'bad_request', reason });

/* Each case: [name, stored document, request, expected code, expected
   answer, expected saved document (null: nothing is saved)]. */
const CASES = [
  ['a new sheet score is created under the requested id', null,
    { id: ID, ...body({ total: 81, side: 'Front', number: 7 }) }, 200, { ok: true, id: ID },
    { _id: ID, total: 81, side: 'Front', number: 7 }],
  ['a stored score is replaced whole, keeping id and revision',
    { _id: ID, _rev: '2-b', total: 40, old: true },
    body({ _id: 'other', _rev: '9-z', total: 90, measurements: { 7: { score: 90 } } }), 200, { ok: true, id: ID },
    { _id: ID, _rev: '2-b', total: 90, measurements: { 7: { score: 90 } } }],
  ['a body that is no JSON is refused', { _id: ID, _rev: '1-a' }, body('{"total":'), 400,
    refused('Invalid json payload'), null],
  ['an array is refused', { _id: ID, _rev: '1-a' }, body([1, 2]), 400, refused('Invalid json payload'), null],
  ['a text is refused', null, { id: ID, ...body('"total"') }, 400, refused('Invalid json payload'), null],
  ['null is refused', null, { id: ID, ...body('null') }, 400, refused('Invalid json payload'), null],
  ['a request without a document id is refused', null, body({ total: 1 }), 400,
    refused('Document id missing'), null],
];

test('scoring update save', async (t) => {
  for (const [name, doc, req, code, answer, saved] of CASES) {
    await t.test(name, () => {
      const result = runUpdate(SAVE, doc, req);
      assert.equal(result.response.code, code);
      assert.deepEqual(result.json, answer);
      assert.deepEqual(result.doc, saved);
    });
  }
});
