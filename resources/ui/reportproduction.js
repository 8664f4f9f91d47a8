/* The production over all sheets of the job: the scores and the overall
   score per category, per ink the smallest, mean and largest Delta E and
   density, and trend charts over the sheets with the tolerance band. */
(function () {
  "use strict";
  const vel = window.vel = window.vel || {};
  const { el } = vel.view;
  const T = vel.reportTable;
  const t = (text) => vel.t(text);

  function statCells(acc, format, noTarget) {
    if (noTarget) return [{ text: t("no target"), none: true }, "", ""];
    if (!acc) return ["", "", ""];
    return [acc.min, acc.mean, acc.max].map((x, i) => ({ text: x === null ? "" : format(x),
      className: "num" + (i === 1 ? " mean" : "") }));
  }

  function inks(model) {
    if (model.inks.length === 0) return null;
    const rows = model.inks.map((entry) => {
      const deltaMark = entry.deltaE && entry.ink.targetLab ? T.within(entry.deltaE.mean, entry.ink.deltaETolerance) : "";
      const deltaCells = statCells(entry.deltaE, T.de, !entry.ink.targetLab);
      if (deltaMark && typeof deltaCells[1] === "object") deltaCells[1].mark = deltaMark;
      const densityCells = statCells(entry.density, T.density, false);
      const target = entry.ink.densityTarget;
      const lab = entry.lab ? entry.lab.map((x) => ({ text: T.lab(x), className: "num lab" })) : ["", "", ""];
      return { className: "ink-row", cells: [T.inkCell(entry.ink)].concat(deltaCells,
        [entry.ink.deltaETolerance === null || !entry.ink.targetLab ? "" : { text: T.de(entry.ink.deltaETolerance), className: "num" }],
        densityCells, [target === null ? { text: t("no target"), none: true } : { text: T.density(target), className: "num" }],
        lab) };
    });
    return T.part(t("Inks over all sheets"), "production-inks", T.table("production-inks",
      [t("Ink"), "\u0394E min", "\u0394E " + t("mean"), "\u0394E max", t("Tolerance"),
        t("Density min"), t("Density mean"), t("Density max"), t("Density target"),
        t("Mean L*"), "a*", "b*"], rows));
  }

  /* The tone value increase per ink and tint over the sheets against its
     aim. */
  function toneValues(model) {
    const rows = [];
    model.inks.filter((entry) => entry.tvi && entry.tvi.length > 0).forEach((entry) => entry.tvi.forEach((p, i) => {
      rows.push({ className: "tvi", cells: [i === 0 ? T.inkCell(entry.ink) : "",
        { text: `${p.point} %`, className: "num" },
        p.aim === null ? { text: t("no target"), none: true } : { text: T.fixed(p.aim, 1), className: "num" },
        { text: T.fixed(p.min, 1), className: "num" },
        { text: T.fixed(p.mean, 1), className: "num mean", mark: T.around(p.mean, p.aim, p.tolerance) },
        { text: T.fixed(p.max, 1), className: "num" },
        p.tolerance === null ? "" : { text: "\u00b1" + T.fixed(p.tolerance, 1), className: "num" }] });
    }));
    if (rows.length === 0) return null;
    return T.part(t("Tone value increase over all sheets"), "production-tvi", T.table("production-tvi",
      [t("Ink"), t("Tint"), t("Aim"), t("min"), t("mean"), t("max"), t("Tolerance")], rows));
  }

  /* Overprints and the midtone spread over the sheets. */
  function patches(model) {
    const rows = model.overprints.map((o) => ({ className: "overprint", cells: [{ text: t(o.name), className: "ink" },
      { text: T.de(o.min), className: "num" }, { text: T.de(o.mean), className: "num mean" },
      { text: T.de(o.max), className: "num" }] }));
    if (model.midtone) {
      rows.push({ className: "midtone", cells: [{ text: t("Midtone spread"), className: "ink" },
        { text: T.fixed(model.midtone.min, 1), className: "num" }, { text: T.fixed(model.midtone.mean, 1), className: "num mean" },
        { text: T.fixed(model.midtone.max, 1), className: "num" }] });
    }
    if (rows.length === 0) return null;
    return T.part(t("Overprints and midtone spread"), "production-patches", T.table("production-patches",
      [t("Patch"), t("min"), t("mean"), t("max")], rows));
  }

  /* Delta E per sheet and ink as the scoring worked it out, each in the
     colour of its score. */
  function colorimetric(model) {
    const c = model.colorimetric;
    if (!c || c.sheets.length === 0) return null;
    const rows = c.sheets.map((sheet) => ({ className: "colorimetric", cells: [
      { text: sheet.number, className: "num" }, t(sheet.side)].concat(c.names.map((name) => {
      const v = sheet.inks.find((x) => x.name === name);
      if (!v) return "";
      if (v.deltaE === null) return { text: t("no target"), none: true };
      return { text: T.de(v.deltaE), className: "num" + (v.colour ? " score-" + v.colour : ""),
        mark: v.colour === "error" ? "out" : "" };
    })) }));
    return T.part(t("\u0394E per sheet"), "production-colorimetric", T.table("production-colorimetric",
      [t("Sheet"), t("Side")].concat(c.names), rows));
  }

  function chartBox(ink, title, svg) {
    const head = el("div", { className: "chart-title" });
    if (ink) head.appendChild(T.swatch(ink.swatch));
    head.appendChild(document.createTextNode(title));
    return el("div", { className: "chart-box trend-chart" }, head, svg);
  }

  function labels(points) {
    const step = Math.max(1, Math.ceil(points.length / 10));
    return points.filter((p, i) => i % step === 0).map((p) => [p[0], String(p[0])]);
  }

  function trends(model) {
    const charts = [];
    if (model.scores.length > 0) {
      const codes = model.colourCodes || [];
      charts.push(chartBox(null, t("Sheet score"), vel.charts.lines({ width: 300, height: 140, decimals: 0, from0: true,
        title: t("Sheet score"), series: [{ name: t("Score"), points: model.scores }],
        band: typeof codes[0] === "number" ? { low: codes[0], high: 100 } : null, xLabels: labels(model.scores) })));
    }
    model.inks.forEach((entry) => {
      const ink = entry.ink;
      if (entry.deltaE && ink.targetLab) {
        charts.push(chartBox(ink, `${ink.name}: \u0394E`, vel.charts.lines({ width: 300, height: 140, decimals: 1, from0: true,
          title: `${ink.name}: \u0394E`, series: [{ name: "\u0394E", points: entry.deltaE.trend }],
          band: ink.deltaETolerance === null ? null : { low: 0, high: ink.deltaETolerance },
          xLabels: labels(entry.deltaE.trend) })));
      }
      if (entry.density) {
        const target = ink.densityTarget;
        const tolerance = ink.densityTolerance;
        charts.push(chartBox(ink, `${ink.name}: ${t("density")}`, vel.charts.lines({ width: 300, height: 140, decimals: 2,
          title: `${ink.name}: ${t("density")}`, series: [{ name: t("Density"), points: entry.density.trend }],
          band: target !== null && tolerance !== null ? { low: target - tolerance, high: target + tolerance } : null,
          xLabels: labels(entry.density.trend) })));
      }
    });
    if (charts.length === 0) return null;
    return T.part(t("Trends over the sheets"), "trends",
      el("p", { className: "legend", text: t("The green band is the tolerance.") }), el("div", { className: "charts" }, ...charts));
  }

  function render(model) {
    const box = el("div", { className: "production-view" });
    const overall = model.total === null ? null : el("p", { className: "production-total" },
      el("span", { text: t("Overall score") + ": " }), vel.view.score(model.total, model.totalColour));
    [overall, vel.reportSheet.categories(model.categories, t("Scores per category")), inks(model),
      toneValues(model), patches(model), colorimetric(model), trends(model)]
      .forEach((p) => { if (p) box.appendChild(p); });
    if (!box.firstChild) box.appendChild(el("p", { className: "empty", text: t("No production data yet") }));
    return box;
  }

  vel.reportProduction = { render };
})();
