'use strict';
/* A small four-colour job for the scoring library and the report scripts:
   press, ink targets, scoring rules, status and colour bars, plus helpers
   that make report-view rows. */

const section = (values, more = {}) => ({ enabled: true, visible: true, informative: false, values, ...more });

function scoring(more = {}) {
  return {
    cmyk_deltae: section([5, 3, 0]),
    spot_deltae: section([5, 3, 0]),
    rgb_deltae: section([3, 1, 0]),
    paper_deltae: section([2, 1, 0]),
    paper_ab: section([2, 1, 0], { enabled: false, visible: false }),
    sheet_consistency: section([2, 1, 0]),
    quarter_dotgain: section([2, 1, 0]),
    half_dotgain: section([3, 1, 0]),
    triquarter_dotgain: section([2, 1, 0]),
    quarter_gray: section([2, 1, 0]),
    half_gray: section([4, 2, 0]),
    triquarter_gray: section([2, 1, 0]),
    midtone_spread: section([3, 2, 0]),
    midtone_spread_tolerance: { target: 0, tolerance: [2, 4, 6] },
    sheet_consistency_tolerance: { target: 0, tolerance: [0.05, 0.1] },
    color_codes: [68, 58, 0],
    ...more,
  };
}

function press(more = {}) {
  const unit = (color_name) => ({ color_name });
  return {
    _id: 'press',
    perfector_position: 0,
    unit_nonperfecting: [unit('black'), unit('cyan'), unit('magenta'), unit('yellow'), unit('Orange')],
    unit_perfecting: [],
    inkkeys: { 1: [1, 1, 1, 1], 2: [1, 1, 1, 1], 3: [1, 1, 1, 1], 4: [1, 1, 1, 1], 5: [1, 1, 1, 1] },
    ...more,
  };
}

const dotgainTargets = (t50) => ({ targets: [{ point: 25, target: 12, tolerance: [3, 5] },
  { point: 50, target: t50, tolerance: [2.2, 4] }, { point: 75, target: 11, tolerance: [3, 5] }] });

function inktargets(more = {}) {
  return {
    1: { color_id: 'black', deltae: [5, 6], lab_target: [16, 0, 0], dotgain: dotgainTargets(15) },
    2: { color_id: 'cyan', deltae: [1.5, 3, 5], lab_target: [55, -37, -50], dotgain: dotgainTargets(12.1) },
    3: { color_id: 'magenta', deltae: [5, 6], lab_target: [48, 74, -3], dotgain: dotgainTargets(14) },
    4: { color_id: 'yellow', deltae: [5, 6], lab_target: [89, -5, 93], dotgain: dotgainTargets(14) },
    5: { color_id: 'Orange', deltae: [2, 4], lab_target: [60, 50, 70] },
    cm: { color_id: 'cm', deltae: [4, 6], lab_target: [24, 22, -46] },
    cy: { color_id: 'cy', deltae: [4, 6], lab_target: [50, -65, 27] },
    my: { color_id: 'my', deltae: [4, 6], lab_target: [47, 68, 48] },
    cmy2: { color_id: 'cmy2', deltae: [1, 2], lab_target: [75, 0, -2] },
    cmy3: { color_id: 'cmy3', deltae: [1.5, 3], lab_target: [58, 0, -1] },
    cmy4: { color_id: 'cmy4', deltae: [2, 4], lab_target: [38, 0, 0] },
    paper: { color_id: 'paper', deltae: [3, 4], lab_target: [95, 0, -2] },
    black: { color_id: 'black', wdl: [1.5, 2], wdl_max: [3, 4] },
    cmy: { color_id: 'cmy', wdl: [1.5, 2], wdl_max: [3, 4], wdch: [2, 3], wdch_max: [3, 5] },
    ...more,
  };
}

const colorbar = { raster: { Quarter: 25, Half: 50, TriQuarter: 75 },
  grays: { Quarter: [25, 19, 19], Half: [50, 40, 40], TriQuarter: [75, 64, 64] } };

function params(more = {}) {
  return {
    scoring: scoring(),
    press: press(),
    status: { ok_sheet_number_front: 0, ok_sheet_number_back: 0, production_number_front: 0,
      production_number_back: 0 },
    inktargets: inktargets(),
    colorbar_front: colorbar,
    colorbar_back: colorbar,
    ...more,
  };
}

/* A request for the scoring library: query score and JSON body. */
const request = (score, body) => ({ query: { score }, body: JSON.stringify(body) });

/* A report-view row of a front (or back) sheet. */
function row(unit, key, sheet, value, back = false) {
  return { id: `measurement_${sheet}`, key: [unit, key, back ? 0 : sheet, back ? sheet : 0], value };
}

/* A solid/spot/overprint row value: [Density, DeltaE, L, a, b]. */
const lab = (deltaE, L = 50, a = 0, b = 0, density = 1.4) => [density, deltaE, L, a, b];

module.exports = { section, scoring, press, inktargets, colorbar, params, request, row, lab };
