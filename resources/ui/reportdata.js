/* Turns what the report getters answer into what the report shows: one
   sheet (its units by ink name, targets and measured values, tone value
   increase, overprints, paper, greys, G7, ink keys, category scores) and
   the production over all sheets (per ink minimum, mean and maximum of
   Delta E and density, per sheet trends). Missing data stays missing:
   an ink without target has no target values, never zeros. */
(function () {
  "use strict";
  const vel = window.vel = window.vel || {};
  const isObject = (v) => typeof v === "object" && v !== null && !Array.isArray(v);
  const finite = (x) => typeof x === "number" && isFinite(x);
  const str = (v) => (typeof v === "string" ? v : "");
  const obj = (v) => (isObject(v) ? v : {});
  const arr = (v) => (Array.isArray(v) ? v : []);

  /* The categories that make a score, in the order the report lists them:
     [title, path to the part's result]. */
  const CATEGORIES = [
    ["Solids", ["solids", "cmyk"]],
    ["Spot colours", ["spots", "spot"]],
    ["Tone value increase", ["dotgain"]],
    ["Midtone spread", ["midtoneSpread", "midtoneSpread"]],
    ["Overprints", ["overprints", "spot"]],
    ["Greys", ["grays", "spot"]],
    ["Paper", ["paper", "paper"]],
    ["Sheet consistency", ["sheetConsistency", "cmyk"]],
    ["Spot consistency", ["spotConsistency", "spot"]],
    ["G7", ["g7", "g7", "overall"]],
  ];

  function at(source, path) {
    return path.reduce((value, key) => (isObject(value) ? value[key] : undefined), source);
  }

  /* The scored categories of a score sheet or production report: those
     with points to reach. */
  function categories(source) {
    const rows = [];
    CATEGORIES.forEach(([title, path]) => {
      const part = at(source, path);
      if (!isObject(part) || !finite(part.score)) return;
      if (finite(part.scoreTotal) && part.scoreTotal <= 0) return;
      rows.push({ title, score: part.score, colour: str(part.score_color),
        reached: part.scoreReached, total: part.scoreTotal });
    });
    return rows;
  }

  /* A CIELAB triple from [L, a, b] or {L, a, b}; null when absent. */
  function labOf(value) {
    if (Array.isArray(value) && value.length >= 3 && value.slice(0, 3).every(finite)) return value.slice(0, 3);
    if (isObject(value) && [value.L, value.a, value.b].every(finite)) return [value.L, value.a, value.b];
    return null;
  }
  /* A target CIELAB: absent or all zeros is no target. */
  function targetLabOf(value) {
    const lab = labOf(value);
    return lab && lab.some((x) => x !== 0) ? lab : null;
  }
  /* The first tier of a tolerance array; null when there is none. */
  function firstTolerance(value) {
    const t = arr(value);
    return t.length > 0 && finite(t[0]) && t[0] > 0 ? t[0] : null;
  }

  /* The ink targets keyed by unit number and colour id, whether the job
     hands them over directly or inside an "inktargets" member. */
  function inkTargetsOf(job) {
    const all = obj(job.inktargets);
    return isObject(all.inktargets) ? all.inktargets : all;
  }

  /* The units printed on a side: [{number, name}] from the job's unit
     lists. */
  function unitsOf(job, side) {
    const list = arr(side === "Back" ? job.unitsBack : job.unitsFront);
    return list.filter(isObject).map((u) => ({ number: Number(u.number), name: str(u.color_name) }))
      .filter((u) => Number.isInteger(u.number) && u.number > 0);
  }

  /* The ink of a unit: its name, target and display colour. */
  function inkOf(job, side, unit, fallbackName, swatchOf) {
    const targets = inkTargetsOf(job);
    const target = isObject(targets[String(unit)]) ? targets[String(unit)] : null;
    const listed = unitsOf(job, side).find((u) => u.number === unit);
    const name = (listed && listed.name) || str(target && (target.name || target.color_id)) || fallbackName ||
      `${vel.t("Unit")} ${unit}`;
    const targetLab = target ? targetLabOf(target.lab_target) : null;
    const density = obj(target && target.density);
    return {
      unit, name, target, targetLab,
      densityTarget: finite(density.target) && density.target > 0 ? density.target : null,
      densityTolerance: firstTolerance(density.tolerance),
      deltaETolerance: firstTolerance(target && target.deltae),
      swatch: swatchOf(targetLab),
    };
  }

  function solidRow(ink, entry) {
    const e = obj(entry);
    return {
      ink, lab: labOf(e.LAB),
      deltaE: ink.targetLab && finite(e.deltaE) ? e.deltaE : null,
      tolerance: ink.targetLab ? firstTolerance(e.tolerance) || ink.deltaETolerance : null,
      density: finite(e.density) ? e.density : null,
      score: finite(e.score) ? e.score : null, colour: str(e.score_color),
    };
  }

  /* Tone value increase per unit: [{point, value, aim, tolerance}]. */
  function toneValues(ink, scored, reported) {
    const aims = {};
    arr(obj(ink.target && ink.target.dotgain).targets).filter(isObject).forEach((t) => {
      if (finite(Number(t.point))) aims[String(Number(t.point))] = t;
    });
    const points = {};
    Object.keys(obj(scored)).forEach((p) => {
      const entry = obj(scored[p]);
      if (finite(Number(p)) && finite(entry.value)) points[String(Number(p))] = entry.value;
    });
    Object.keys(obj(reported)).forEach((p) => {
      if (finite(Number(p)) && points[String(Number(p))] === undefined && finite(reported[p])) {
        points[String(Number(p))] = reported[p];
      }
    });
    return Object.keys(points).map(Number).sort((a, b) => a - b).map((p) => {
      const aim = aims[String(p)];
      return { point: p, value: points[String(p)], aim: aim && finite(aim.target) ? aim.target : null,
        tolerance: aim ? firstTolerance(aim.tolerance) : null };
    });
  }

  function patchRow(name, entry) {
    const e = obj(entry);
    const targetLab = targetLabOf(e.TargetLAB);
    return { name, lab: labOf(e.LAB), targetLab,
      deltaE: targetLab && finite(e.deltaE) ? e.deltaE : null,
      tolerance: targetLab ? firstTolerance(e.tolerance) : null,
      deltaH: finite(e.deltaH) ? e.deltaH : null,
      density: finite(e.density) ? e.density : null,
      score: finite(e.score) ? e.score : null, colour: str(e.score_color) };
  }

  const OVERPRINT_NAMES = { cm: "Cyan + Magenta", cy: "Cyan + Yellow", my: "Magenta + Yellow" };
  const GREY_NAMES = { cmy: "Grey 100 %", cmy1: "Grey 1", cmy2: "Grey 25 %", cmy3: "Grey 50 %", cmy4: "Grey 75 %",
    cmy5: "Grey 5" };
  const G7_FIGURES = [
    ["wdl_k", "Weighted \u0394L black"], ["wdl_k_max", "Weighted \u0394L black, largest"],
    ["wdl_cmy", "Weighted \u0394L grey"], ["wdl_cmy_max", "Weighted \u0394L grey, largest"],
    ["wdch", "Weighted \u0394Ch grey"], ["wdch_max", "Weighted \u0394Ch grey, largest"],
  ];

  /* One sheet: the score sheet (GetSheetScoring), the sheet's report show
     (GetSheetReport) and the job (GetCurrentJob). */
  function sheet(job, number, score, report, swatchOf) {
    const s = obj(score);
    const r = obj(report);
    const side = str(s.side) || "Front";
    const solids = Object.assign({}, obj(s.spots), obj(s.solids));
    const numbers = new Set();
    unitsOf(job, side).forEach((u) => numbers.add(u.number));
    Object.keys(solids).concat(Object.keys(r)).forEach((k) => {
      if (/^\d+$/.test(k) && Number(k) > 0) numbers.add(Number(k));
    });
    const units = Array.from(numbers).sort((a, b) => a - b).map((unit) => {
      const entry = obj(solids[String(unit)]);
      const ink = inkOf(job, side, unit, str(entry.ink), swatchOf);
      const row = solidRow(ink, entry);
      const reported = obj(r[String(unit)]);
      if (row.lab === null) row.lab = labOf([reported.L, reported.a, reported.b]);
      if (row.deltaE === null && ink.targetLab && finite(reported.deltaE)) row.deltaE = reported.deltaE;
      row.tvi = toneValues(ink, obj(s.dotgain)[String(unit)], reported.dotgain);
      row.keys = arr(reported.inkKeys).map((v) => (finite(v) ? Math.abs(v) : null));
      return row;
    }).filter((row) => row.lab !== null || row.density !== null || row.tvi.length > 0 || row.keys.length > 0);
    const overprints = Object.keys(obj(s.overprints)).filter((k) => isObject(s.overprints[k]) && k !== "spot")
      .map((k) => patchRow(OVERPRINT_NAMES[k] || k, s.overprints[k]));
    const paperEntry = obj(obj(s.paper).paper);
    const paper = labOf(paperEntry.LAB) ? patchRow("Paper", paperEntry) : null;
    const greys = Object.keys(obj(s.grays)).filter((k) => isObject(s.grays[k]) && k !== "spot")
      .map((k) => patchRow(GREY_NAMES[k] || k || "Grey", s.grays[k]));
    const g7scores = obj(obj(s.g7).g7);
    const g7measured = arr(s.ndpc_k).length > 0 || arr(s.ndpc_cmy).length > 0;
    const g7 = g7measured ? G7_FIGURES.filter(([key]) => finite(s[key])).map(([key, title]) => {
      const result = obj(g7scores[key]);
      return { key, title, value: s[key], score: finite(result.score) ? result.score : null,
        colour: str(result.score_color) };
    }) : [];
    return {
      number, side, units, overprints, paper, greys, g7,
      formula: str(obj(job.targetset).delta_e_formula),
      categories: categories(s),
      total: finite(s.total) ? s.total : null, totalColour: str(s.total_color),
    };
  }

  /* _stats rows keyed [sheet, unit]: {sheet, unit, sum, count, min, max}. */
  function statsRows(rows) {
    return arr(rows).filter(isObject).map((row) => {
      const key = arr(row.key);
      const v = obj(row.value);
      return { sheet: Number(key[0]), unit: Number(key[1]), sum: v.sum, count: v.count, min: v.min, max: v.max };
    }).filter((r) => Number.isInteger(r.sheet) && Number.isInteger(r.unit) && finite(r.sum) && finite(r.count) &&
      r.count > 0);
  }

  function aggregate(job, sides, rows, swatchOf, inks, member) {
    statsRows(rows).forEach((row) => {
      const side = str(sides[String(row.sheet)]) || "Front";
      const ink = inkOf(job, side, row.unit, "", swatchOf);
      if (!inks.has(ink.name)) inks.set(ink.name, { ink });
      const entry = inks.get(ink.name);
      const acc = entry[member] || (entry[member] = { sum: 0, count: 0, min: Infinity, max: -Infinity, trend: [] });
      acc.sum += row.sum;
      acc.count += row.count;
      if (finite(row.min)) acc.min = Math.min(acc.min, row.min);
      if (finite(row.max)) acc.max = Math.max(acc.max, row.max);
      acc.trend.push([row.sheet, row.sum / row.count]);
    });
  }

  /* The production: report document (GetReportDoc), Delta E and density
     statistics per sheet and unit (GetReportsDeltaE, GetReportsDensityAvg),
     the sheet rows with their scores and the sides of the sheets. */
  function production(job, reportDoc, deltaRows, densityRows, sheetRows, sides, swatchOf) {
    const inks = new Map();
    aggregate(job, sides, deltaRows, swatchOf, inks, "deltaE");
    aggregate(job, sides, densityRows, swatchOf, inks, "density");
    const list = Array.from(inks.values())
      .sort((a, b) => a.ink.unit - b.ink.unit || a.ink.name.localeCompare(b.ink.name));
    list.forEach((entry) => {
      ["deltaE", "density"].forEach((member) => {
        const acc = entry[member];
        if (!acc) return;
        acc.mean = acc.sum / acc.count;
        acc.trend.sort((a, b) => a[0] - b[0]);
        if (!finite(acc.min)) acc.min = null;
        if (!finite(acc.max)) acc.max = null;
      });
    });
    const scores = arr(sheetRows).filter(isObject).map((row) => [Number(row.key), arr(row.data)[1]])
      .filter((p) => Number.isInteger(p[0]) && finite(p[1])).sort((a, b) => a[0] - b[0]);
    const doc = obj(reportDoc);
    return {
      inks: list, scores,
      categories: categories(doc),
      total: finite(doc.total) ? doc.total : null, totalColour: str(doc.total_color),
    };
  }

  vel.reportData = { sheet, production, categories, labOf, inkTargetsOf, unitsOf };
})();
