/* The jobs trend as a line chart of the report's chart module: one point
   per job at the time of its first scan, its score (0 to 100) upwards, in
   the colour of the job's score. Jobs without a score or a readable time are
   left out. Texts are set as textContent. */
(function () {
  "use strict";
  const vel = window.vel = window.vel || {};

  /* Rows of the trend ({key: time text, value: score, doc}) as points
     {time, score, name}, oldest first. */
  function points(rows) {
    return rows.filter((row) => row && typeof row.value === "number" && isFinite(row.value))
      .map((row) => ({ time: Date.parse(String(row.key)), score: Math.max(0, Math.min(100, row.value)),
        name: String(row.id || ""), key: String(row.key),
        colour: row.doc && typeof row.doc.current_scoring_color === "string" ? row.doc.current_scoring_color : "" }))
      .filter((p) => isFinite(p.time))
      .sort((a, b) => a.time - b.time);
  }

  const COLOURS = { success: "#2e7d32", warn: "#e0a000", error: "#b3261e" };

  /* label(key) gives the text under the first and the last point from the
     row's time text. */
  function draw(rows, label) {
    const list = points(Array.isArray(rows) ? rows : []);
    const text = (p) => (label && label(p.key)) || new Date(p.time).toISOString().slice(0, 10);
    const xLabels = list.length === 0 ? [] : list.length === 1 ? [[list[0].time, text(list[0])]]
      : [[list[0].time, text(list[0]), "start"], [list[list.length - 1].time, text(list[list.length - 1]), "end"]];
    return vel.charts.lines({
      width: 640, height: 240, className: "trend-chart", decimals: 0, yRange: { low: 0, high: 100 },
      title: vel.t ? vel.t("Job score") : "Job score",
      series: [{ name: "", className: "trend", points: list.map((p) => [p.time, p.score]),
        dot: (point, i) => ({ className: "trend-point", fill: COLOURS[list[i].colour] || "#3b6ea8",
          title: `${list[i].name}: ${Math.round(list[i].score)}` }) }],
      xLabels,
    });
  }

  vel.trendChart = { draw, points };
})();
