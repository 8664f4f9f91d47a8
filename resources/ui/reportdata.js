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

  /* The points of a category: its own, or for the tone value increase the
     sums over its tint zones ("types"); null when it has none. */
  function pointsOf(part) {
    if (finite(part.scoreTotal) && finite(part.scoreReached)) return { reached: part.scoreReached, total: part.scoreTotal };
    const zones = Object.keys(obj(part.types)).map((k) => obj(part.types[k]))
      .filter((z) => finite(z.scoreTotal) && finite(z.scoreReached));
    if (zones.length === 0) return null;
    return zones.reduce((sum, z) => ({ reached: sum.reached + z.scoreReached, total: sum.total + z.scoreTotal }),
      { reached: 0, total: 0 });
  }

  /* The scored categories of a score sheet or production report: those
     with points to reach. The production report carries only the mean
     score of each category; its points are those the counted sheets'
     score sheets reached (points: title -> {reached, total}). */
  function categories(source, points) {
    const rows = [];
    CATEGORIES.forEach(([title, path]) => {
      const part = at(source, path);
      if (!isObject(part) || !finite(part.score)) return;
      const summed = (points && points[title]) || pointsOf(part);
      const reached = summed ? summed.reached : undefined;
      const total = summed ? summed.total : undefined;
      if (finite(total) && total <= 0) return;
      rows.push({ title, score: part.score, colour: str(part.score_color), reached, total });
    });
    return rows;
  }

  /* The first sheet a side's production counts: its OK sheet, else its
     production start (0: every sheet). */
  function firstCounted(status, side) {
    const s = obj(status);
    const suffix = side === "Back" ? "back" : "front";
    const ok = Number(s["ok_sheet_number_" + suffix]);
    const production = Number(s["production_number_" + suffix]);
    return ok > 0 ? ok : production > 0 ? production : 0;
  }

  /* The points per category summed over the score sheets of the counted
     sheets (scoreSheets: number -> score sheet; sides: number -> side). */
  function categoryPoints(scoreSheets, status, sides) {
    const sums = {};
    Object.keys(obj(scoreSheets)).forEach((key) => {
      const number = Number(key);
      const sheet = obj(scoreSheets[key]);
      const side = str(obj(sides)[key]) || str(sheet.side) || "Front";
      if (!Number.isInteger(number) || number < firstCounted(status, side)) return;
      CATEGORIES.forEach(([title, path]) => {
        const part = at(sheet, path);
        const points = isObject(part) ? pointsOf(part) : null;
        if (!points) return;
        const sum = sums[title] || (sums[title] = { reached: 0, total: 0 });
        sum.reached += points.reached;
        sum.total += points.total;
      });
    });
    return sums;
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
     (GetSheetReport) and the job (GetCurrentJob with the program's ink
     targets and target set). more: {dotgain: the sheet's tone value means
     per unit and tint (GetDotgainAverages), paperTarget: the target set's
     paper neutral density (GetPaperNDPC), visualDensity(L*): the program's
     visual density of a lightness (CalculateVisualDNDPC)}. */
  function sheet(job, number, score, report, swatchOf, more) {
    const s = obj(score);
    const r = obj(report);
    const m = obj(more);
    const averages = obj(m.dotgain);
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
      const averaged = obj(obj(averages[String(unit)]).dotgain);
      row.tvi = toneValues(ink, obj(s.dotgain)[String(unit)],
        Object.keys(averaged).length > 0 ? averaged : reported.dotgain);
      row.keys = arr(reported.inkKeys).map((v) => (finite(v) ? Math.abs(v) : null));
      return row;
    }).filter((row) => row.lab !== null || row.density !== null || row.tvi.length > 0 || row.keys.length > 0);
    const overprints = Object.keys(obj(s.overprints)).filter((k) => isObject(s.overprints[k]) && k !== "spot")
      .map((k) => patchRow(OVERPRINT_NAMES[k] || k, s.overprints[k]));
    const paperEntry = obj(obj(s.paper).paper);
    const paper = labOf(paperEntry.LAB) ? patchRow("Paper", paperEntry) : null;
    if (paper) {
      const measured = typeof m.visualDensity === "function" ? m.visualDensity(paper.lab[0]) : null;
      paper.neutralDensity = finite(measured) && measured > 0 ? measured : null;
      paper.neutralDensityTarget = finite(m.paperTarget) && m.paperTarget > 0 ? m.paperTarget : null;
    }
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

  /* Per key the smallest, mean and largest value of "_stats" rows, and the
     per-sheet means as a trend: rows [{key, value: {sum, count, min, max}}],
     keyOf(row key) -> [group, sheet] or null. */
  function statsBy(rows, keyOf) {
    const groups = new Map();
    arr(rows).filter(isObject).forEach((row) => {
      const v = obj(row.value);
      const k = keyOf(row.key);
      if (!k || !finite(v.sum) || !finite(v.count) || v.count <= 0) return;
      const [group, sheetNumber] = k;
      if (!groups.has(group)) groups.set(group, { sum: 0, count: 0, min: Infinity, max: -Infinity, trend: [] });
      const acc = groups.get(group);
      acc.sum += v.sum;
      acc.count += v.count;
      acc.min = Math.min(acc.min, finite(v.min) ? v.min : v.sum / v.count);
      acc.max = Math.max(acc.max, finite(v.max) ? v.max : v.sum / v.count);
      if (Number.isInteger(sheetNumber)) acc.trend.push([sheetNumber, v.sum / v.count]);
    });
    groups.forEach((acc) => {
      acc.mean = acc.sum / acc.count;
      acc.trend.sort((a, b) => a[0] - b[0]);
    });
    return groups;
  }

  /* Tone value increase per unit over the sheets (GetReportsDotgain: tint
     -> rows keyed [unit, tint, sheet]): unit -> [{point, mean, min, max}]. */
  function productionToneValues(dotgain) {
    const rows = [];
    Object.keys(obj(dotgain)).forEach((tint) => arr(dotgain[tint]).forEach((row) => rows.push(row)));
    const groups = statsBy(rows, (key) => {
      const k = arr(key);
      const unit = Number(k[0]);
      const point = Number(k[1]);
      return Number.isInteger(unit) && finite(point) && point > 0 ? [`${unit}/${point}`, Number(k[2])] : null;
    });
    const byUnit = {};
    groups.forEach((acc, group) => {
      const [unit, point] = group.split("/").map(Number);
      (byUnit[unit] || (byUnit[unit] = [])).push({ point, mean: acc.mean, min: acc.min, max: acc.max });
    });
    Object.keys(byUnit).forEach((unit) => byUnit[unit].sort((a, b) => a.point - b.point));
    return byUnit;
  }

  /* Per sheet and ink the colorimetric result of the scoring
     (GetReportsColorimetric: rows keyed [sheet, side, time, counter] with
     one {name, LAB, TargetLAB, deltaE, score, score_color} per ink). */
  function colorimetric(rows) {
    const sheets = arr(rows).filter(isObject).map((row) => {
      const key = arr(row.key);
      const inks = arr(row.value).filter(isObject).map((v) => {
        const targetLab = targetLabOf(v.TargetLAB);
        return { name: str(v.name), lab: labOf(v.LAB), targetLab,
          deltaE: targetLab && finite(v.deltaE) ? v.deltaE : null,
          score: finite(v.score) ? v.score : null, colour: str(v.score_color) };
      }).filter((v) => v.name !== "");
      return { number: Number(key[0]), side: str(key[1]), inks };
    }).filter((sheetRow) => Number.isInteger(sheetRow.number) && sheetRow.inks.length > 0);
    sheets.sort((a, b) => a.number - b.number);
    const names = [];
    sheets.forEach((sheetRow) => sheetRow.inks.forEach((v) => { if (names.indexOf(v.name) < 0) names.push(v.name); }));
    return { names, sheets };
  }

  /* The production of the job. data: {reportDoc (GetReportDoc), deltaE and
     density (GetReportsDeltaE, GetReportsDensityAvg: statistics per sheet
     and unit), sheets (the sheet rows with their scores), sides (number ->
     side), scoreSheets (number -> score sheet), printLab (GetReportsPrintLAB:
     unit -> mean [L, a, b]), dotgain (GetReportsDotgain), overprints and
     midtone (GetReportsOverprints, GetReportsMidtone: statistics per sheet),
     colorimetric (GetReportsColorimetric)}. */
  function production(job, data, swatchOf) {
    const d = obj(data);
    const sides = obj(d.sides);
    const inks = new Map();
    aggregate(job, sides, d.deltaE, swatchOf, inks, "deltaE");
    aggregate(job, sides, d.density, swatchOf, inks, "density");
    const printLab = obj(d.printLab);
    const tvi = productionToneValues(d.dotgain);
    Object.keys(printLab).concat(Object.keys(tvi)).forEach((key) => {
      const unit = Number(key);
      if (!Number.isInteger(unit) || unit <= 0) return;
      const ink = inkOf(job, "Front", unit, "", swatchOf);
      if (!inks.has(ink.name)) inks.set(ink.name, { ink });
    });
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
      entry.lab = labOf(printLab[String(entry.ink.unit)]);
      entry.tvi = arr(tvi[entry.ink.unit]).map((p) => {
        const aim = arr(obj(entry.ink.target && entry.ink.target.dotgain).targets)
          .find((t) => isObject(t) && Number(t.point) === p.point);
        return Object.assign({}, p, { aim: aim && finite(aim.target) ? aim.target : null,
          tolerance: aim ? firstTolerance(aim.tolerance) : null });
      });
    });
    const overprints = [];
    statsBy(d.overprints, (key) => {
      const k = arr(key);
      return typeof k[0] === "string" && k[0] !== "" ? [k[0], Number(k[1])] : null;
    }).forEach((acc, code) => overprints.push(Object.assign({ name: OVERPRINT_NAMES[code] || code }, acc)));
    const midtone = statsBy(d.midtone, (key) => {
      const number = Number(Array.isArray(key) ? key[0] : key);
      return Number.isInteger(number) ? ["midtone", number] : null;
    }).get("midtone") || null;
    const scores = arr(d.sheets).filter(isObject).map((row) => [Number(row.key), arr(row.data)[1]])
      .filter((p) => Number.isInteger(p[0]) && finite(p[1])).sort((a, b) => a[0] - b[0]);
    const doc = obj(d.reportDoc);
    const status = obj(job.status);
    return {
      inks: list, scores, overprints, midtone,
      colorimetric: colorimetric(d.colorimetric),
      categories: categories(doc, categoryPoints(d.scoreSheets, status, sides)),
      total: finite(doc.total) ? doc.total : null, totalColour: str(doc.total_color),
    };
  }

  vel.reportData = { sheet, production, categories, categoryPoints, firstCounted, labOf, inkTargetsOf, unitsOf };
})();
