'use strict';
/* The JMF export of one sheet: the list "export-xml" over the rows of the
   view "export" and the show "loop_xml_export" with the documents posted. */
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadResource, runList, runShow } = require('./couchjs');
const { parseXml, findAll } = require('./xml_wellformed');
const { patch, measurement } = require('./fixtures');
const { exportRows, press, status, oksheet, inktarget } = require('./job_export_fixtures');

const DDOC = { lib: { exports: loadResource('JOB_LIB_EXPORTS'), colorbar: loadResource('JOB_LIB_COLORBAR') } };

/* Sheet n of the front: cyan solid on key 2, a cyan tint, a grey, a CM
   overprint, paper, an invalid patch, one on key 0 and cyan on the closed
   key 3 of unit 2. */
function sheet(number, fields = {}) {
  return measurement(number, [
    patch({ Number: 1, Key: 2, UnitNumber: 2, InkName: 'cyan', PatchType: 'Solid',
      CMYK: { C: 1.45, M: 0.6, Y: 0.3, K: 0.5 }, LAB: { L: 55, a: -37, b: -50 },
      TargetLAB: { L: 54, a: -36, b: -49 }, Remission: [0.1, 0.25] }),
    patch({ Number: 2, Key: 1, UnitNumber: 2, InkName: 'cyan', PatchType: 'TVI', TVIPosition: 40 }),
    patch({ Number: 3, Key: 1, InkName: '', PatchType: 'Gray', GrayCode: '50' }),
    patch({ Number: 4, Key: 1, InkName: 'cm', PatchType: 'CM', SpectralDensity: 1.2 }),
    patch({ Number: 5, Key: 2, InkName: 'paper', PatchType: 'Paper', Density: 0.07 }),
    patch({ Number: 6, Key: 2, UnitNumber: 2, InkName: 'cyan', PatchType: 'Solid', IsValid: false }),
    patch({ Number: 7, Key: 0, UnitNumber: 2, InkName: 'cyan', PatchType: 'Solid' }),
    patch({ Number: 8, Key: 3, UnitNumber: 2, InkName: 'cyan', PatchType: 'Solid', SeparationCMYK: '0 100 0 0' }),
    patch({ Number: 9, Key: 1, UnitNumber: 3, InkName: 'Gold & "Silver"', PatchType: 'Spot', InkChannel: 'M',
      CMYK: { C: 0.2, M: 1.1, Y: 0.9, K: 0.4 }, TargetDensity: 1.25 }),
  ], { Timestamp: '2024-05-21T14:07:32', InstrumentName: 'Intellitrax', Illuminant: 'D50', Observer: 'O10',
    DensityFilter: 'ISO_T', DensityPolarizationFilter: true, ColorimetricPolarizationFilter: false,
    ColorimetricWhiteReference: 'absolute', DensityWhiteReference: 'absolute', Backing: 'Black', WebSpeed: 7,
    ...fields });
}

function exportXml(docs) {
  const out = runList('JOB_LIST_EXPORT_XML', exportRows(docs), {}, DDOC);
  assert.equal(out.start.headers['Content-Type'], 'application/xml');
  return out.body;
}

const fields = (root) => findAll(root, 'Command/ResourceCmdParams/PrintCondition/zq:ZoneDetails/DensityMeasuringField');
const byPatch = (root) => Object.fromEntries(fields(root).map((f) => [f.attrs.Patch, f.attrs]));
const separations = (root) => findAll(root,
  'Command/ResourceCmdParams/PrintCondition/PrintCondition/PrintCondition/PrintCondition/PrintCondition')
  .map((p) => p.attrs);

test('export-xml writes the sheet as a JMF message our reader accepts', async (t) => {
  const job = (m, more = []) => [press(), status(), oksheet(), inktarget('cyan', 2, 1.45),
    inktarget('Gold & "Silver"', 3, 1.3), m, ...more];

  await t.test('header, conditions and the units of the side', () => {
    const body = exportXml(job(sheet(4)));
    assert.ok(!body.includes('\r'));
    for (const line of body.split('\n')) assert.match(line, /^<[^<>]*>$/, 'one element per line');
    const root = parseXml(body);
    assert.deepEqual(root.attrs, { xmlns: 'http://www.CIP4.org/JDFSchema_1_1',
      'xmlns:zq': 'http://www.zq-velmora.com/schema/velmora', SenderID: 'Color Measurement System', Version: '1.3' });
    const [command] = findAll(root, 'Command');
    assert.equal(command.attrs.Time, '2024-05-21T14:07:32');
    assert.equal(findAll(root, 'Command/ResourceCmdParams')[0].attrs.JobID, 'Job <7> & "Co"');
    assert.deepEqual(findAll(root, 'Command/ResourceCmdParams/ColorantControl/ColorPool/Color').map((c) => c.attrs.Name),
      ['Black', 'Cyan', 'Gold & "Silver"', 'Yellow']);
    const [order] = findAll(root, 'Command/ResourceCmdParams/ColorantControl/ColorantControl/ColorantControl/ColorantControl');
    assert.equal(order.attrs.Side, 'Front');
    const [condition] = findAll(root, 'Command/ResourceCmdParams/PrintCondition');
    assert.equal(condition.attrs.PartIDKeys, 'SignatureName SheetName Front Separation');
    assert.deepEqual(findAll(condition, 'ColorMeasurementConditions')[0].attrs, {
      InstrumentName: 'Intellitrax', Illumination: 'D50', Observer: '10', Density_Filter: 'ISO_T',
      Density_Polarization_Filter: 'Y', Density_White_Reference: 'absolute', Colorimetric_Polarization_Filter: 'N',
      Colorimetric_White_Reference: 'absolute', UV_Cut: 'N', Backing: 'Black', Spectral_Range: '400-700',
      Spectral_Step: '10' });
    assert.deepEqual(findAll(condition, 'zq:VelmoraCalculationParams')[0].attrs,
      { PressName: 'XL & 106', Zones: '4', ZoneWidth: '32.5', SheetSize: '' });
    assert.deepEqual(findAll(condition, 'zq:ZoneDetails')[0].attrs,
      { SheetNumber: '4', Mode: 'Print', AutoTransfer: 'Y', WebSpeed: '7' });
    /* Density targets of the ink targets on the units; Alias where the unit has one. */
    assert.deepEqual(separations(root), [{ Separation: 'Black', Density: '' },
      { Separation: 'Cyan', Density: '1.45' }, { Separation: 'Gold & "Silver"', Alias: 'Gold', Density: '1.3' },
      { Separation: 'Yellow', Density: '' }]);
  });

  await t.test('measuring fields', () => {
    const f = byPatch(parseXml(exportXml(job(sheet(4)))));
    assert.deepEqual(f[1], { Patch: '1', Key: '2', PatchType: 'SD', Density: '1.45 0.6 0.3 0.5', Lab: '55 -37 -50',
      XYZ: '0 0 0', LCh: '0 0 0', Separation: 'Cyan', TargetFilter: 'Cyan', RemissionDensitometric: '',
      RemissionColorimetric: '0.1 0.25', Screen: '0 100 0 0', Center: '0', TargetDensity: '1.42',
      TargetLab: '54 -36 -49', TargetColorLab: '54 -36 -49' });
    const cases = [
      /* patch, type, screen (derived when the sheet carries none), density, separation, filter, target density */
      ['2', 'DP', '0 40 0 0', '0 0 0 0', 'Cyan', 'Cyan', ''],
      ['3', 'GB', '0 50 50 50', '0', '', '', ''],
      ['4', 'CM', '0 100 100 0', '1.2', '', '', ''],
      ['5', 'CAL', '0 0 0 0', '0.07', '', '', ''],
      ['8', 'SD', '0 100 0 0', '0 0 0 0', 'Cyan', 'Cyan', '1.44'],
      ['9', 'SD', '0 0 0 0 100', '1.1', 'Gold & "Silver"', 'Spectrum', '1.5'],
    ];
    for (const [n, type, screen, density, separation, filter, target] of cases) {
      assert.deepEqual([f[n].PatchType, f[n].Screen, f[n].Density, f[n].Separation, f[n].TargetFilter,
        f[n].TargetDensity], [type, screen, density, separation, filter, target], `patch ${n}`);
    }
    /* Not valid, or key 0: only the number and DUD. Closed key: DUD "True". */
    assert.deepEqual(f[6], { Patch: '6', DUD: 'True' });
    assert.deepEqual(f[7], { Patch: '7', DUD: 'True' });
    assert.equal(f[8].DUD, 'True');
    assert.equal(f[1].DUD, undefined);
  });

  await t.test('mode and the OK sheet', () => {
    const cases = [
      /* sheet, status fields, mode, densities written */
      [3, {}, 'OK-Sheet', false],
      [4, {}, 'Print', true],
      [2, {}, 'Makeready', true],
      [2, { ok_sheet_number_front: 0 }, 'Makeready', true],
      [2, { ok_sheet_number_front: 0, production_number_front: 2 }, 'Print', true],
      [5, { ok_sheet_number_back: 5 }, 'Print', false],
    ];
    for (const [number, fieldsOfStatus, mode, densities] of cases) {
      const root = parseXml(exportXml([press(), status(fieldsOfStatus), oksheet(), sheet(number)]));
      assert.equal(findAll(root, 'Command/ResourceCmdParams/PrintCondition/zq:ZoneDetails')[0].attrs.Mode, mode,
        `sheet ${number}`);
      assert.equal(separations(root).every((s) => 'Density' in s), densities, `sheet ${number}`);
    }
  });

  await t.test('without an OK sheet the target densities stay empty', () => {
    const f = byPatch(parseXml(exportXml([press(), status(), sheet(4)])));
    assert.equal(f[1].TargetDensity, '');
  });

  await t.test('own target densities of inline instruments, grey targets of their ink', () => {
    const m = sheet(4, { InstrumentName: 'Webtech' });
    m.Patches[2].InkName = 'cmy3';
    const f = byPatch(parseXml(exportXml([press(), status(), oksheet(), inktarget('cmy3', 0, 0.55), m])));
    assert.equal(f[9].TargetDensity, '1.25');
    assert.equal(f[3].TargetDensity, '0.55');
  });

  await t.test('back side of a perfecting press with reversed keys', () => {
    const m = measurement(6, [
      patch({ Number: 1, Key: 1, UnitNumber: 6, InkName: 'cyan', PatchType: 'Solid' }),
      patch({ Number: 2, Key: 4, UnitNumber: 5, InkName: 'black', PatchType: 'Solid' }),
    ], { Side: 'Back' });
    const root = parseXml(exportXml([press({ perfector_position: 4, console_inkkey_direction_back:
      'highest_key_to_lowest' }), status(), inktarget('cyan', 6, 1.4), m]));
    assert.deepEqual(findAll(root, 'Command/ResourceCmdParams/ColorantControl/ColorPool/Color')
      .map((c) => c.attrs.Name), ['Black', 'Cyan', 'Magenta']);
    assert.deepEqual(separations(root).map((s) => [s.Separation, s.Density]),
      [['Black', ''], ['Cyan', '1.4'], ['Magenta', '']]);
    /* Keys as the console counts them; the closed key is the patch's own. */
    assert.deepEqual(fields(root).map((f) => [f.attrs.Key, f.attrs.DUD]), [['4', undefined], ['1', 'True']]);
    assert.equal(findAll(root, 'Command/ResourceCmdParams/PrintCondition/zq:ZoneDetails')[0].attrs.AutoTransfer, 'N');
  });

  await t.test('rows without a measurement give the error line', () => {
    const body = exportXml([press(), status()]);
    assert.deepEqual(parseXml(body), { name: 'Error', attrs: { Message: 'No measurement found' }, children: [],
      text: '' });
  });
});

test('loop_xml_export takes the documents from the body', () => {
  const m = sheet(4);
  const docs = { status: status(), press: press(), oksheet: oksheet(), targetset: {}, colorbar: {},
    inktargets: { 2: inktarget('cyan', 2, 1.45) } };
  const out = runShow('JOB_SHOW_LOOP_XML_EXPORT', m, { method: 'POST', body: JSON.stringify(docs) }, DDOC);
  assert.equal(out.response.headers['Content-Type'], 'application/xml');
  const viaList = exportXml([press(), status(), oksheet(), inktarget('cyan', 2, 1.45), m]);
  assert.equal(out.response.body, viaList);

  const bad = runShow('JOB_SHOW_LOOP_XML_EXPORT', m, { method: 'POST', body: '{"press": ' }, DDOC);
  const error = parseXml(bad.response.body);
  assert.equal(error.name, 'Error');
  assert.ok(error.attrs.Message.length > 0);
});
