'use strict';
/* The CGATS export of one sheet: the list "export-cgats" over the rows of
   the view "export". */
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadResource, runList } = require('./couchjs');
const { patch, measurement } = require('./fixtures');
const { exportRows, press, status, oksheet } = require('./job_export_fixtures');

const DDOC = { lib: { exports: loadResource('JOB_LIB_EXPORTS'), colorbar: loadResource('JOB_LIB_COLORBAR') } };
const REMISSION = Array.from({ length: 31 }, (_, i) => Math.round((0.1 + i / 100) * 1000) / 1000);

/* Front units: black, cyan, magenta, yellow and a spot on unit 5. */
function cmykPress(fields = {}) {
  const base = press(fields);
  if (!fields.unit_nonperfecting) {
    base.unit_nonperfecting = [{ color_name: 'black' }, { color_name: 'cyan' }, { color_name: 'magenta' },
      { color_name: 'yellow' }, { color_name: 'Gold & "Silver"' }];
  }
  return base;
}

function cgats(docs, query = {}) {
  const out = runList('JOB_LIST_EXPORT_CGATS', exportRows(docs), { query }, DDOC);
  assert.equal(out.start.headers['Content-Type'], 'text/plain');
  return out.body.split('\n');
}

/* The data lines by sample id, and the header values by keyword. */
function table(lines) {
  const begin = lines.indexOf('BEGIN_DATA');
  const end = lines.indexOf('END_DATA');
  assert.ok(begin > 0 && end > begin, lines.join('\n'));
  const format = lines[lines.indexOf('BEGIN_DATA_FORMAT') + 1].split('\t');
  const keyword = (name) => lines.find((l) => l.startsWith(`${name}\t`)).split('\t')[1];
  const rows = lines.slice(begin + 1, end).map((l) => l.split('\t'));
  for (const row of rows) assert.equal(row.length, format.length);
  return { format, rows: Object.fromEntries(rows.map((r) => [r[0], r.slice(1)])), count: rows.length,
    fields: Number(keyword('NUMBER_OF_FIELDS')), sets: Number(keyword('NUMBER_OF_SETS')) };
}

/* Front sheet 4: which patches the table holds. */
function sheet(fields = {}) {
  const lab = { L: 55, a: -37, b: -50 };
  return measurement(4, [
    patch({ Number: 1, Key: 2, UnitNumber: 2, InkName: 'cyan', PatchType: 'Solid', LAB: lab, Remission: REMISSION }),
    patch({ Number: 2, Key: 1, UnitNumber: 2, InkName: 'cyan', PatchType: 'TVI', TVIPosition: 40, LAB: lab }),
    patch({ Number: 3, Key: 1, InkName: 'cmy', PatchType: 'Gray', SeparationCMYK: '0 50 40 40', LAB: lab }),
    patch({ Number: 4, Key: 4, InkName: 'cy', PatchType: 'CY', LAB: lab }),
    patch({ Number: 5, Key: 4, InkName: 'cy', PatchType: 'CY', SeparationCMYK: '0 100 50 0' }),
    patch({ Number: 6, Key: 2, InkName: 'paper', PatchType: 'Paper' }),
    patch({ Number: 7, Key: 3, UnitNumber: 2, InkName: 'cyan', PatchType: 'Solid' }),
    patch({ Number: 8, Key: 2, UnitNumber: 2, InkName: 'cyan', PatchType: 'Solid', IsValid: false }),
    patch({ Number: 9, Key: 0, UnitNumber: 2, InkName: 'cyan', PatchType: 'Solid' }),
    patch({ Number: 10, Key: 1, UnitNumber: 5, InkName: 'Gold & "Silver"', PatchType: 'Spot' }),
    patch({ Number: 11, Key: 4, UnitNumber: 1, InkName: 'black', PatchType: 'Solid', SeparationCMYK: '100 0 0 0' }),
    patch({ Number: 12, Key: 1, InkName: 'cm', PatchType: 'CM' }),
  ], { Timestamp: '2024-05-21T14:07:32', ...fields });
}

test('export-cgats', async (t) => {
  await t.test('header, tints moved to CMYK order and the patches left out', () => {
    const lines = cgats([cmykPress(), status({ name: 'Job\t7\r\nA & B', customer: 'Nord\tlicht' }), oksheet(), sheet()]);
    assert.deepEqual(lines.slice(0, 6), ['Job 7  A & B', 'FILE_DESCRIPTOR\tMeasurement export from VelmoraMove',
      '# Customer Nord licht', '# Number 4', '# Side Front', '# Timestamp 2024-05-21T14:07:32']);
    assert.equal(lines[lines.length - 1], 'END_DATA');
    const { format, rows, count, fields, sets } = table(lines);
    assert.deepEqual(format, ['SampleID', 'CMYK_C', 'CMYK_M', 'CMYK_Y', 'CMYK_K']);
    assert.equal(fields, 5);
    /* 5: partial overprint; 7: closed key; 8: not valid; 9: key 0; 10: a
       spot (tint after the fourth). */
    assert.deepEqual(rows, {
      1: ['100', '0', '0', '0'], 2: ['40', '0', '0', '0'], 3: ['50', '40', '40', '0'],
      4: ['100', '0', '100', '0'], 6: ['0', '0', '0', '0'], 11: ['0', '0', '0', '100'],
      12: ['100', '100', '0', '0'] });
    assert.equal(sets, count);
  });

  await t.test('lab and remission give 39 fields', () => {
    const { format, rows, fields, sets, count } = table(cgats([cmykPress(), status({ excluded_keys: [4] }), sheet()],
      { lab: true, remission: 'true' }));
    assert.equal(fields, 39);
    assert.equal(format.length, 39);
    assert.deepEqual(format.slice(5, 9), ['LAB_L', 'LAB_A', 'LAB_B', 'NM_400']);
    assert.equal(format[38], 'NM_700');
    assert.deepEqual(rows[1].slice(4, 7), ['55', '-37', '-50']);
    assert.deepEqual(rows[1].slice(7).map(Number), REMISSION);
    /* Key 4 is excluded: patches 4 and 11 go. */
    assert.deepEqual(Object.keys(rows), ['1', '2', '3', '6', '12']);
    assert.equal(sets, count);
    /* Any other text than "true" leaves the columns out. */
    assert.equal(table(cgats([cmykPress(), status(), sheet()], { lab: 'yes', remission: false })).fields, 5);
  });

  await t.test('a grey patch on a side without yellow is left out', () => {
    const noYellow = cmykPress();
    noYellow.unit_nonperfecting[3] = { color_name: 'empty' };
    const { rows } = table(cgats([noYellow, status(), sheet()]));
    assert.equal(rows[3], undefined);
    assert.equal(rows[4], undefined);
    assert.deepEqual(rows[12], ['100', '100', '0', '0']);
  });

  await t.test('the back side of a perfecting press names its own units', () => {
    const m = sheet({ Side: 'Back' });
    const { rows } = table(cgats([cmykPress({ perfector_position: 4 }), status(), m]));
    /* Back units 5 to 8 are black, cyan, magenta and an empty one: the grey
       and CY lack yellow, CM has both inks. */
    assert.equal(rows[3], undefined);
    assert.deepEqual(rows[12], ['100', '100', '0', '0']);
    assert.equal(rows[4], undefined);
  });

  await t.test('rows without a measurement give the commented error line', () => {
    const lines = cgats([cmykPress(), status()]);
    assert.equal(lines.length, 1);
    assert.match(lines[0], /^# <Error Message="No measurement found" Details="[^"\n]*"\/>$/);
  });
});
