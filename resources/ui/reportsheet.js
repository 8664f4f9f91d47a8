/* One sheet as the operator at the press reads it: per printing unit, named
   by its ink with a swatch, the solid's target and measured CIELAB, Delta E
   against its tolerance and the density against its target; the tone value
   increase with a small chart; overprints, paper, greys and G7 where
   measured; the ink-key densities as bars; the category scores. */
(function () {
  "use strict";
  const vel = window.vel = window.vel || {};
  const { el } = vel.view;
  const T = vel.reportTable;
  const t = (text) => vel.t(text);
  const NO_TARGET = () => ({ text: t("no target"), none: true });

  function labCells(lab) {
    return lab ? lab.map((x) => ({ text: T.lab(x), className: "num" })) : [NO_TARGET(), "", ""];
  }
  function measuredCells(lab) {
    return lab ? lab.map((x) => ({ text: T.lab(x), className: "num" })) : ["", "", ""];
  }
  function deltaECells(row) {
    if (row.deltaE === null && !row.ink.targetLab) return [NO_TARGET(), ""];
    const mark = T.within(row.deltaE, row.tolerance);
    return [{ text: T.de(row.deltaE), className: "num delta-e", mark },
      { text: row.tolerance === null ? "" : T.de(row.tolerance), className: "num" }];
  }
  function densityCells(row) {
    const target = row.ink.densityTarget;
    const measured = { text: T.density(row.density), className: "num density" };
    if (target === null) return [NO_TARGET(), measured, ""];
    const difference = row.density === null ? null : row.density - target;
    const mark = T.within(difference === null ? null : Math.abs(difference), row.ink.densityTolerance);
    return [{ text: T.density(target), className: "num" }, measured,
      { text: difference === null ? "" : T.signed(difference, 2), className: "num density-difference", mark }];
  }
  function scoreCell(score, colour) {
    return score === null ? "" : { node: vel.view.score(score, colour), className: "num" };
  }

  function solids(sheet) {
    const head = [t("Ink"), t("Target L*"), "a*", "b*", t("L*"), "a*", "b*",
      `\u0394E ${sheet.formula ? "(" + sheet.formula + ")" : ""}`.trim(), t("Tolerance"),
      t("Density target"), t("Density"), t("Difference"), t("Score")];
    const rows = sheet.units.map((row) => ({
      className: "unit" + (T.within(row.deltaE, row.tolerance) === "out" ? " out-of-tolerance" : ""),
      cells: [T.inkCell(row.ink)].concat(row.ink.targetLab ? labCells(row.ink.targetLab) : labCells(null),
        measuredCells(row.lab), deltaECells(row), densityCells(row), [scoreCell(row.score, row.colour)]),
    }));
    return T.part(t("Solids"), "solids", T.table("solids", head, rows));
  }

  function toneChart(row) {
    const measured = row.tvi.map((p) => [p.point, p.value]);
    const aims = row.tvi.filter((p) => p.aim !== null);
    const band = aims.filter((p) => p.tolerance !== null)
      .map((p) => [p.point, p.aim - p.tolerance, p.aim + p.tolerance]);
    const svg = vel.charts.lines({
      width: 220, height: 130, from0: true, decimals: 0,
      title: `${row.ink.name}: ${t("tone value increase")}`,
      series: [{ name: t("Aim"), className: "aim", dashed: true, points: aims.map((p) => [p.point, p.aim]) },
        { name: t("Measured"), points: measured }],
      band: band.length > 1 ? { points: band } : null,
      xLabels: row.tvi.map((p) => [p.point, String(p.point)]),
    });
    const title = el("div", { className: "chart-title" }, T.swatch(row.ink.swatch));
    title.appendChild(document.createTextNode(row.ink.name));
    return el("div", { className: "chart-box tvi-chart" }, title, svg);
  }

  function toneValues(sheet) {
    const withTvi = sheet.units.filter((row) => row.tvi.length > 0);
    if (withTvi.length === 0) return null;
    const rows = [];
    withTvi.forEach((row) => row.tvi.forEach((p, i) => {
      const mark = T.around(p.value, p.aim, p.tolerance);
      rows.push({ className: "tvi", cells: [i === 0 ? T.inkCell(row.ink) : "",
        { text: `${p.point} %`, className: "num" },
        p.aim === null ? NO_TARGET() : { text: T.fixed(p.aim, 1), className: "num" },
        { text: T.fixed(p.value, 1), className: "num", mark },
        p.aim === null ? "" : { text: T.signed(p.value - p.aim, 1), className: "num" },
        p.tolerance === null ? "" : { text: "\u00b1" + T.fixed(p.tolerance, 1), className: "num" }] });
    }));
    return T.part(t("Tone value increase"), "tone-values",
      T.table("tvi", [t("Ink"), t("Tint"), t("Aim"), t("Measured"), t("Difference"), t("Tolerance")], rows),
      el("div", { className: "charts" }, ...withTvi.map(toneChart)));
  }

  function patches(title, className, list) {
    if (list.length === 0) return null;
    const rows = list.map((row) => ({ className: "patch", cells: [{ text: t(row.name), className: "ink" }]
      .concat(row.targetLab ? labCells(row.targetLab) : labCells(null), measuredCells(row.lab),
        row.targetLab ? [{ text: T.de(row.deltaE), className: "num", mark: T.within(row.deltaE, row.tolerance) },
          { text: row.tolerance === null ? "" : T.de(row.tolerance), className: "num" }] : [NO_TARGET(), ""],
        [scoreCell(row.score, row.colour)]) }));
    return T.part(t(title), className, T.table(className, [t("Patch"), t("Target L*"), "a*", "b*", t("L*"), "a*", "b*",
      "\u0394E", t("Tolerance"), t("Score")], rows));
  }

  /* The paper's neutral density (the G7 figure of the paper white) against
     the target set's. */
  function paperDensity(sheet) {
    const paper = sheet.paper;
    if (!paper || (paper.neutralDensity === null && paper.neutralDensityTarget === null)) return null;
    const target = paper.neutralDensityTarget;
    const measured = paper.neutralDensity;
    return T.part(t("Paper neutral density"), "paper-density", T.table("paper-density",
      [t("Target"), t("Measured"), t("Difference")], [{ className: "paper-density", cells: [
        target === null ? NO_TARGET() : { text: T.density(target), className: "num" },
        { text: T.density(measured), className: "num" },
        target === null || measured === null ? "" : { text: T.signed(measured - target, 2), className: "num" }] }]));
  }

  function g7(sheet) {
    if (sheet.g7.length === 0) return null;
    const rows = sheet.g7.map((f) => ({ className: "g7", cells: [{ text: t(f.title), className: "ink" },
      { text: T.fixed(f.value, 2), className: "num" }, scoreCell(f.score, f.colour)] }));
    return T.part("G7", "g7", T.table("g7", [t("Figure"), t("Value"), t("Score")], rows));
  }

  function inkKeys(sheet) {
    const withKeys = sheet.units.filter((row) => row.keys.some((v) => v !== null));
    if (withKeys.length === 0) return null;
    return T.part(t("Ink-key densities"), "ink-keys",
      el("p", { className: "legend", text: t("Dashed line: density target; \u2717 and red: outside its tolerance.") }),
      el("div", { className: "charts" }, ...withKeys.map((row) => {
      const target = row.ink.densityTarget;
      const tolerance = row.ink.densityTolerance;
      const svg = vel.charts.bars({
        width: 300, height: 120, target, decimals: 2,
        colour: typeof row.ink.swatch === "string" ? `rgb(${row.ink.swatch})` : undefined,
        title: `${row.ink.name}: ${t("density per ink key")}`,
        bars: row.keys.map((v, i) => ({ label: String(i + 1), value: v,
          className: target !== null && tolerance !== null && v !== null && Math.abs(v - target) > tolerance + 1e-9 ? "out" : "" })),
      });
      const title = el("div", { className: "chart-title" }, T.swatch(row.ink.swatch));
      title.appendChild(document.createTextNode(row.ink.name));
      return el("div", { className: "chart-box key-chart" }, title, svg);
    })));
  }

  function categories(list, title) {
    if (list.length === 0) return null;
    return T.part(title, "categories", T.table("categories", [t("Category"), t("Points"), t("Score")],
      list.map((c) => ({ className: "category", cells: [{ text: t(c.title), className: "ink" },
        { text: typeof c.total === "number" ? `${T.fixed(c.reached, 0)} / ${T.fixed(c.total, 0)}` : "", className: "num" },
        scoreCell(c.score, c.colour)] }))));
  }

  /* The sheet's content. */
  function render(sheet) {
    const box = el("div", { className: "sheet-view" });
    const parts = [
      solids(sheet), toneValues(sheet),
      patches("Overprints", "overprints", sheet.overprints),
      patches("Paper", "paper", sheet.paper ? [sheet.paper] : []), paperDensity(sheet),
      patches("Grey balance", "greys", sheet.greys),
      g7(sheet), inkKeys(sheet), categories(sheet.categories, t("Category scores")),
    ];
    parts.forEach((p) => { if (p) box.appendChild(p); });
    return box;
  }

  vel.reportSheet = { render, categories };
})();
