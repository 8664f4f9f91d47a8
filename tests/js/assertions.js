'use strict';
const assert = require('node:assert/strict');

/* Deep equality that compares numbers to 1e-9, for sums of reals. */
function assertNear(actual, expected, where = '') {
  if (typeof expected === 'number' && typeof actual === 'number') {
    assert.ok(Math.abs(actual - expected) < 1e-9, `${where}: ${actual} != ${expected}`);
    return;
  }
  if (expected && typeof expected === 'object') {
    assert.ok(actual && typeof actual === 'object', `${where}: ${JSON.stringify(actual)} is no object`);
    assert.deepEqual(Object.keys(actual).sort(), Object.keys(expected).sort(), `${where}: members`);
    for (const key of Object.keys(expected)) assertNear(actual[key], expected[key], `${where}.${key}`);
    return;
  }
  assert.deepEqual(actual, expected, where);
}

/* {sum, count, min, max, sumsqr} of a list, as "_stats" gives it. */
function stats(...values) {
  return {
    sum: values.reduce((s, x) => s + x, 0),
    count: values.length,
    min: Math.min(...values),
    max: Math.max(...values),
    sumsqr: values.reduce((s, x) => s + x * x, 0),
  };
}

module.exports = { assertNear, stats };
