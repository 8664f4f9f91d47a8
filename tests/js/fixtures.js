'use strict';
/* Small documents of a job database, shaped as the program stores them. */

function patch(fields) {
  return {
    Number: 1, Key: 1, UnitNumber: 0, InkName: '', PatchType: 'NU',
    IsValid: true, ExceptionMessage: '', GrayCode: '', TVIPosition: 0, TVICalculatedValue: 0,
    Density: 0, TargetDensity: 0, DeltaE: 0, SccaDeltaE: 0,
    LAB: { L: 0, a: 0, b: 0 }, CMYK: { C: 0, M: 0, Y: 0, K: 0 }, RGB: { R: 0, G: 0, B: 0 },
    ...fields,
  };
}

function measurement(number, patches, fields = {}) {
  return {
    _id: `measurement_${number}`, type: 'processed-measurement', Number: number, Side: 'Front',
    Timestamp: '2024-03-01T10:00:00', PressKeys: 4, WebSpeed: 0, IsDeleted: false,
    MidtoneSpread: 0, FirstPatch: 1, Patches: patches, ...fields,
  };
}

function inktarget(fields) {
  return {
    _id: `inktarget_${fields.color_id}`, type: 'inktarget', unit_number: 0, color: '', color_id: '',
    channel: 'C', hex: '', hex_text: '', dominant_channel: '',
    delta_e: { target: 0, tolerance: [3, 5] }, delta_h: { target: 0, tolerance: [] },
    density: { target: 1.4, target_back: 1.35, target_before_bm: 0, target_back_before_bm: 0, tolerance: [0.1] },
    lab: { target: [55, -37, -50] }, lab_standard: { target: [] },
    dotgain: { curve: 'A', targets: [] }, delta_e_formula: 'dE2000', tvi_formula: 'Murray-Davies',
    ndpc_100: 0, wdl: { target: 0, tolerance: [] }, wdl_max: { target: 0, tolerance: [] },
    wdch: { target: 0, tolerance: [] }, wdch_max: { target: 0, tolerance: [] }, lab_g7: null,
    ...fields,
  };
}

/*
 * Sheet 1 (front) and sheet 2 (back, deleted) of a four-key job with cyan on
 * unit 1, magenta on unit 2, black on unit 4 and a spot on unit 5, plus an
 * inline measurement, ink targets and the fixed documents.
 */
function job() {
  const sheet1 = measurement(1, [
    patch({ Number: 1, Key: 1, UnitNumber: 1, InkName: 'cyan', PatchType: 'Solid', Density: 1.4,
      TargetDensity: 1.45, DeltaE: 2, SccaDeltaE: 1.5, LAB: { L: 55, a: -37, b: -50 } }),
    patch({ Number: 2, Key: 2, UnitNumber: 5, InkName: 'Orange', PatchType: 'Spot', Density: 1.2,
      TargetDensity: 1.2, DeltaE: 3, SccaDeltaE: 2.5, LAB: { L: 60, a: 50, b: 70 } }),
    patch({ Number: 3, Key: 3, UnitNumber: 1, InkName: 'cyan', PatchType: 'Solid', Density: 1.5,
      TargetDensity: 1.45, DeltaE: 1, ExceptionMessage: 'Unstable patch', LAB: { L: 57, a: -35, b: -48 } }),
    /* magenta not measured; a patch whose values arrived as null */
    patch({ Number: 4, Key: 2, UnitNumber: 2, InkName: 'magenta', PatchType: 'Solid' }),
    patch({ Number: 5, Key: 4, UnitNumber: 1, InkName: 'cyan', PatchType: 'Solid', Density: null,
      DeltaE: null, SccaDeltaE: null, LAB: { L: null, a: null, b: null } }),
    patch({ Number: 6, Key: 2, UnitNumber: 1, InkName: 'cyan', PatchType: 'TVI', TVIPosition: 50,
      TVICalculatedValue: 14.2 }),
    patch({ Number: 7, Key: 4, UnitNumber: 1, InkName: 'cyan', PatchType: 'TVI', TVIPosition: 50 }),
    patch({ Number: 8, Key: 1, UnitNumber: 4, InkName: 'black', PatchType: 'TVI', TVIPosition: 50,
      TVICalculatedValue: 16, CMYK: { C: 0.5, M: 0.5, Y: 0.5, K: 0.6 }, LAB: { L: 60, a: 0.5, b: 1 } }),
    patch({ Number: 9, Key: 3, InkName: 'cm', PatchType: 'CM', DeltaE: 4 }),
    patch({ Number: 10, Key: 1, InkName: 'paper', PatchType: 'Paper', DeltaE: 1.2,
      LAB: { L: 95, a: 3, b: -4 } }),
    patch({ Number: 11, Key: 2, InkName: 'paper', PatchType: 'Paper', IsValid: false, DeltaE: 2.5,
      LAB: { L: 0, a: 1, b: 1 } }),
    patch({ Number: 12, Key: 4, InkName: 'cmy', PatchType: 'Gray', GrayCode: 'cmy3', DeltaE: 1.1,
      CMYK: { C: 0.4, M: 0.4, Y: 0.4, K: 0.5 } }),
    patch({ Number: 13, Key: 3, InkName: 'cmy', PatchType: 'Gray', GrayCode: '50', DeltaE: 0.8,
      CMYK: { C: 0.3, M: 0.3, Y: 0.3, K: 0.45 }, LAB: { L: 58, a: 0.4, b: -1 } }),
  ], { MidtoneSpread: 2.5, WebSpeed: 9000 });
  const sheet2 = measurement(2, [
    patch({ Number: 1, Key: 1, UnitNumber: 1, InkName: 'cyan', PatchType: 'Solid', Density: 1.3,
      TargetDensity: 1.35, DeltaE: 4, LAB: { L: 56, a: -36, b: -49 } }),
    patch({ Number: 2, Key: 3, UnitNumber: 1, InkName: 'cyan', PatchType: 'TVI', TVIPosition: 50,
      TVICalculatedValue: 15.8 }),
    patch({ Number: 3, Key: 2, InkName: 'paper', PatchType: 'Paper', DeltaE: 0.8,
      LAB: { L: 94, a: 0, b: -3 } }),
  ], { Side: 'Back', IsDeleted: true, WebSpeed: 12000 });
  const inline = measurement(3, [
    patch({ Number: 1, Key: 2, UnitNumber: 1, InkName: 'cyan', PatchType: 'Solid', Density: 1.1, DeltaE: 9 }),
  ], { _id: 'inline_3', type: 'inline-measurement' });
  return [
    { _id: 'press', type: 'press', name: 'Press 1', perfector_position: 0 },
    { _id: 'status', type: 'status', name: 'Job 1' },
    { _id: 'targetset', type: 'targetset', name: 'ISO' },
    { _id: 'oksheet', density: {} },
    { _id: 'colorbar_front', type: 'colorbar', raster: { HighLight: 5, Quarter: 25, Half: 50, TriQuarter: 75, Shadow: 0 } },
    { _id: 'colorbar_back', type: 'colorbar', raster: { Half: 40 } },
    inktarget({ _id: 'inktarget_1', unit_number: 1, color: 'Cyan', color_id: 'cyan', dominant_channel: 'C' }),
    inktarget({ _id: 'inktarget_cyan', color: 'Cyan', color_id: 'cyan' }),
    inktarget({ _id: 'inktarget_paper', color: 'Paper', color_id: 'paper' }),
    sheet1,
    sheet2,
    inline,
    { _id: 'raw_1', type: 'raw-measurement', Number: 1, Side: 'Front', Patches: [{ Number: 1, Key: 1 }] },
  ];
}

module.exports = { patch, measurement, inktarget, job };
