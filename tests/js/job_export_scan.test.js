'use strict';
/* The scanner XML of one sheet: the list "export-xml-internal" over the rows
   of the view "export". */
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadResource, runList } = require('./couchjs');
const { parseXml, findAll } = require('./xml_wellformed');
const { patch, measurement } = require('./fixtures');
const { exportRows, press, status, oksheet, inktarget } = require('./job_export_fixtures');

const DDOC = { lib: { exports: loadResource('JOB_LIB_EXPORTS'), colorbar: loadResource('JOB_LIB_COLORBAR') } };

const bar = (id, fields = {}) => ({ _id: id, type: 'colorbar', name: `${id} & "bar"`, length: 1020,
  position: '', ...fields });
const targetset = { _id: 'targetset_1', type: 'targetset', name: 'ISO <Coated>' };

/* Units black, cyan, magenta, yellow, a spot, an empty unit. */
function cmykPress(fields = {}) {
  return press({ unit_nonperfecting: [{ color_name: 'black' }, { color_name: 'cyan' }, { color_name: 'magenta' },
    { color_name: 'yellow' }, { color_name: 'Gold & "Silver"' }, { color_name: 'empty' }], ...fields });
}

function scan(docs, query = {}) {
  const out = runList('JOB_LIST_EXPORT_XML_INTERNAL', exportRows(docs), { query }, DDOC);
  assert.equal(out.start.headers['Content-Type'], 'application/xml');
  return parseXml(out.body);
}

const general = (root) => findAll(root, 'General_Info')[0].attrs;
const patches = (root) => Object.fromEntries(findAll(root, 'Scan_Info/Patch').map((p) => [p.attrs.PatchNo, p.attrs]));

function sheet(number, list, fields = {}) {
  return measurement(number, list, { Timestamp: '2024-05-21T14:07:32.000', DensityFilter: 'ISO_T',
    ColorimetricWhiteReference: 'absolute', Illuminant: 'D50', Observer: 'O2', ...fields });
}

test('export-xml-internal', async (t) => {
  await t.test('header of a front sheet', () => {
    const root = scan([cmykPress(), status(), targetset, bar('colorbar_front'), bar('colorbar_back'),
      sheet(4, [])]);
    assert.equal(root.name, 'ZQ_Scan');
    assert.deepEqual(general(root), { FileVersion: '2.00', ProjectName: 'ISO <Coated>', JobName: 'Job <7> & "Co"',
      Customer: '[none]', LoggedUser: '[none]', SheetNumber: '4', ScanTimeStamp: '2024-05-21 14:07:32 ',
      Mode: 'Production', SheetSize: '1020', DenStatus: 'ISO_T', MinusPaper: 'NO', Illumination: 'D50',
      Observer: 'O2', Polarization: 'NO', ScanSide: 'Front' });
    assert.deepEqual(findAll(root, 'Press_Info')[0].attrs, { PressName: 'XL & 106', KeysNumber: '4',
      FullUnitsNumber: '6', Perfector: '0', MesuredUnitsNumber: '5', KeySize: '32.5' });
    assert.deepEqual(findAll(root, 'Colorbar_Info')[0].attrs,
      { NumberOfBars: '1', ColorbarName: 'colorbar_front & "bar"', Position: 'Gripper' });
    assert.deepEqual(findAll(root, 'Units/Unit').map((u) => [u.attrs.id, u.text]),
      [['1', 'black'], ['2', 'cyan'], ['3', 'magenta'], ['4', 'yellow'], ['5', 'Gold & "Silver"']]);
    assert.deepEqual(findAll(root, 'Scan_Info')[0].attrs, { Spectral_Range: '400-700', Spectral_Step: '10' });
  });

  await t.test('back side of a perfecting press with eight units', () => {
    const root = scan([press({ perfector_position: 4, console_inkkey_direction_back: 'highest_key_to_lowest' }),
      status({ customer: 'Nord', logged_username: 'op' }), bar('colorbar_front'), bar('colorbar_back', { position: 'Tail' }),
      sheet(2, [patch({ Number: 1, Key: 1, UnitNumber: 6, InkName: 'cyan', PatchType: 'Solid' })],
        { Side: 'Back', ColorimetricWhiteReference: 'Paper', ColorimetricPolarizationFilter: true })]);
    assert.deepEqual(findAll(root, 'Units/Unit').map((u) => [u.attrs.id, u.text]),
      [['5', 'black'], ['6', 'cyan'], ['7', 'magenta']]);
    assert.deepEqual(findAll(root, 'Colorbar_Info')[0].attrs,
      { NumberOfBars: '1', ColorbarName: 'colorbar_back & "bar"', Position: 'Tail' });
    const g = general(root);
    assert.deepEqual([g.Customer, g.LoggedUser, g.MinusPaper, g.Polarization, g.ScanSide, g.Mode],
      ['Nord', 'op', 'YES', 'YES', 'Back', 'MakeReady']);
    assert.equal(findAll(root, 'Press_Info')[0].attrs.MesuredUnitsNumber, '3');
    assert.deepEqual([patches(root)[1].Key, patches(root)[1].PrintingUnit], ['4', '6']);
  });

  await t.test('patches', () => {
    const list = [
      patch({ Number: 1, Key: 2, UnitNumber: 2, InkName: 'cyan', PatchType: 'Solid', Position: 12.5,
        CMYK: { C: 1.45, M: 0.6, Y: 0.3, K: 0.5 }, LAB: { L: 55, a: -37, b: -50 }, LCH: { L: 55, C: 62.2, h: 233.5 },
        TargetLAB: { L: 54, a: -36, b: -49 }, TargetLCH: { L: 54, C: 60.8, h: 233.7 },
        Remission: [0.0148, 0.58691, 1] }),
      patch({ Number: 2, Key: 1, UnitNumber: 2, InkName: 'cyan', PatchType: 'TVI', TVIPosition: 40 }),
      patch({ Number: 3, Key: 1, InkName: 'cmy3', PatchType: 'Gray', GrayCode: '50' }),
      patch({ Number: 4, Key: 1, InkName: 'cm', PatchType: 'CM' }),
      patch({ Number: 5, Key: 1, InkName: 'cm', PatchType: 'CM', SeparationCMYK: '0 100 50 0' }),
      patch({ Number: 6, Key: 2, InkName: 'paper', PatchType: 'Paper' }),
      patch({ Number: 7, Key: 3, UnitNumber: 2, InkName: 'cyan', PatchType: 'Solid' }),
      patch({ Number: 8, Key: 2, UnitNumber: 5, InkName: 'Gold & "Silver"', PatchType: 'Spot',
        DominantDensity: { Channel: 'M', Value: 1.1 } }),
      patch({ Number: 9, Key: 1, InkName: '', PatchType: 'Spot' }),
      patch({ Number: 10, Key: 2, UnitNumber: 2, InkName: 'cyan', PatchType: 'Slur0' }),
      patch({ Number: 11, Key: 4, UnitNumber: 2, InkName: 'cyan', PatchType: 'Solid' }),
      patch({ Number: 12, Key: 0, UnitNumber: 2, InkName: 'cyan', PatchType: 'Solid' }),
      patch({ Number: 13, Key: 1, UnitNumber: 2, InkName: 'cyan', PatchType: 'NU', IsValid: false }),
    ];
    const p = patches(scan([cmykPress(), status({ excluded_keys: ['4'] }), oksheet(),
      inktarget('cmy3', 0, 0.55), sheet(4, list)]));
    assert.deepEqual(p[1], { PatchNo: '1', Key: '2', PrintingUnit: '2', Separation: 'cyan', Filter: 'C',
      PatchType: 'SD', DUD: 'False', Screen: '0 100 0 0', Center: '12.5', TargetDensity: '1.42',
      TargetLabCH: '54 -36 -49 60.8 233.7', DensityVCMY: '0.5 1.45 0.6 0.3', LabCH: '55 -37 -50 62.2 233.5',
      RemissionDensitometric: '', RemissionColorimetric: '1.48 58.69 100' });
    const cases = [
      /* patch, printing unit, filter, type, DUD, screen, target density */
      ['2', '2', 'C', 'DP', 'False', '0 40 0 0', '1.4'],
      ['3', '2 3 4', '', 'GB', 'False', '0 50 50 50', '0.55'],
      ['4', '2 3', '', 'Overprint', 'False', '0 100 100 0', ''],
      ['5', '0', '', 'Unused', 'True', '0 100 50 0', ''],
      ['6', '', '', 'CAL', 'False', '0 0 0 0', ''],
      ['7', '2', 'C', 'SD', 'True', '0 100 0 0', '1.44'],
      ['8', '5', 'M', 'SD', 'False', '0 0 0 0 100', ''],
      ['9', '0', '', 'Unused', 'False', '0 0 0 0', ''],
      ['10', '', '', 'SD0', 'False', '0 0 0 0', ''],
      ['12', '2', 'C', 'SD', 'True', '0 100 0 0', ''],
      ['13', '', '', 'Unused', 'True', '0 0 0 0', ''],
    ];
    for (const [n, unit, filter, type, dud, screen, target] of cases) {
      assert.ok(p[n], `patch ${n}`);
      assert.deepEqual([p[n].PrintingUnit, p[n].Filter, p[n].PatchType, p[n].DUD, p[n].Screen, p[n].TargetDensity],
        [unit, filter, type, dud, screen, target], `patch ${n}`);
    }
    /* Patches on an excluded key are not written. */
    assert.equal(p[11], undefined);
  });

  await t.test('spectral densities in place of the four when asked', () => {
    const list = [
      patch({ Number: 1, Key: 1, UnitNumber: 5, InkName: 'Gold & "Silver"', PatchType: 'Spot', SpectralDensity: 1.3,
        CMYK: { C: 0.1, M: 0.2, Y: 0.3, K: 0.4 } }),
      patch({ Number: 2, Key: 1, InkName: 'paper', PatchType: 'Paper', SpectralDensity: 0.07,
        CMYK: { C: 0.1, M: 0.2, Y: 0.3, K: 0.4 } }),
    ];
    const docs = [cmykPress(), status(), sheet(4, list)];
    assert.deepEqual(Object.values(patches(scan(docs))).map((x) => x.DensityVCMY),
      ['0.4 0.1 0.2 0.3', '0.4 0.1 0.2 0.3']);
    const root = scan(docs, { override_spots: true, override_paper: 'true', v1: true });
    assert.deepEqual(Object.values(patches(root)).map((x) => x.DensityVCMY), ['1.3 1.3 1.3 1.3', '0.07 0.07 0.07 0.07']);
    assert.deepEqual([general(root).MinusPaper, general(root).FileVersion], ['YES', '1.00']);
  });

  await t.test('scan time stamp', () => {
    const cases = [
      /* time stamp, query, written */
      ['2024-05-21T14:07:32.000', {}, '2024-05-21 14:07:32 '],
      ['2024-05-21T14:07:32', {}, '2024-05-21 14:07:32 '],
      ['2024-05-21T14:05:00', { old_date_format: 'true' }, '05/21/2024 14:05:00 '],
      ['2024-05-21T14:05:00', { old_date_format: true, pm_time: true }, '05/21/2024 2:05:00 PM'],
      ['2024-05-21T09:05:00', { old_date_format: true, pm_time: true }, '05/21/2024 09:05:00 AM'],
      ['2024-05-21T12:30:00', { old_date_format: true, pm_time: true }, '05/21/2024 12:30:00 PM'],
      ['2024-05-21T00:15:00', { old_date_format: true, pm_time: true }, '05/21/2024 12:15:00 AM'],
      ['2024-05-21T00:15:00', { pm_time: true }, '2024-05-21 00:15:00 '],
      ['2024-05-21', { old_date_format: true, pm_time: true }, '2024-05-21  '],
    ];
    for (const [stamp, query, written] of cases) {
      const root = scan([cmykPress(), status(), sheet(4, [], { Timestamp: stamp })], query);
      assert.equal(general(root).ScanTimeStamp, written, `${stamp} ${JSON.stringify(query)}`);
    }
  });

  await t.test('mode', () => {
    const cases = [
      /* sheet, status fields, mode */
      [3, {}, 'Production'],
      [4, {}, 'Production'],
      [2, {}, 'MakeReady'],
      [2, { ok_sheet_number_front: 0, production_number_front: 2 }, 'Production'],
      [1, { ok_sheet_number_front: 0 }, 'MakeReady'],
    ];
    for (const [number, fields, mode] of cases) {
      assert.equal(general(scan([cmykPress(), status(fields), sheet(number, [])])).Mode, mode, `sheet ${number}`);
    }
  });

  await t.test('a failure while writing gives the error element', () => {
    const out = runList('JOB_LIST_EXPORT_XML_INTERNAL', exportRows([cmykPress(), status()]), {}, DDOC);
    const root = parseXml(out.body);
    assert.equal(root.name, 'Error');
    assert.equal(root.attrs.Message, 'No measurement found');
    assert.ok('Details' in root.attrs);
  });
});
