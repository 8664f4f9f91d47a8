/* The jobs trend as an inline SVG line chart: one point per job at the time
   of its first scan, its score (0 to 100) upwards, in the colour of the job's score. Jobs without a score or a readable time are left out. Texts are set
   as textContent. */
(function () {
  "use strict";
  const vel = window.vel = window.vel || {};
  const SVG = "http://www.w3.org/2000/svg";
  const WIDTH = 640;
  const HEIGHT = 240;
  const LEFT = 36;
  const RIGHT = 12;
  const TOP = 10;
  const BOTTOM = 34;

  function node(tag, attributes, text) {
    const element = document.createElementNS(SVG, tag);
    Object.keys(attributes).forEach((name) => element.setAttribute(name, String(attributes[name])));
    if (text !== undefined) element.textContent = String(text);
    return element;
  }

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
    const svg = node("svg", { class: "trend-chart", width: WIDTH, height: HEIGHT, viewBox: `0 0 ${WIDTH} ${HEIGHT}` });
    const plotWidth = WIDTH - LEFT - RIGHT;
    const plotHeight = HEIGHT - TOP - BOTTOM;
    const y = (score) => TOP + plotHeight - (score / 100) * plotHeight;
    [0, 50, 100].forEach((score) => {
      svg.appendChild(node("line", { x1: LEFT, x2: WIDTH - RIGHT, y1: y(score), y2: y(score), stroke: "#d5d9df" }));
      svg.appendChild(node("text", { x: LEFT - 6, y: y(score) + 4, "text-anchor": "end", "font-size": 11 }, score));
    });
    if (list.length === 0) return svg;
    const first = list[0].time;
    const span = Math.max(1, list[list.length - 1].time - first);
    const x = (time) => (list.length === 1 ? LEFT + plotWidth / 2 : LEFT + ((time - first) / span) * plotWidth);
    svg.appendChild(node("polyline", { fill: "none", stroke: "#3b6ea8", "stroke-width": 1.5,
      points: list.map((p) => `${x(p.time).toFixed(1)},${y(p.score).toFixed(1)}`).join(" ") }));
    list.forEach((p) => {
      const dot = node("circle", { class: "trend-point", cx: x(p.time).toFixed(1), cy: y(p.score).toFixed(1), r: 3,
        fill: COLOURS[p.colour] || "#3b6ea8" });
      dot.appendChild(node("title", {}, `${p.name}: ${Math.round(p.score)}`));
      svg.appendChild(dot);
    });
    const text = (p) => (label && label(p.key)) || new Date(p.time).toISOString().slice(0, 10);
    svg.appendChild(node("text", { x: LEFT, y: HEIGHT - 10, "font-size": 11 }, text(list[0])));
    if (list.length > 1) {
      svg.appendChild(node("text", { x: WIDTH - RIGHT, y: HEIGHT - 10, "text-anchor": "end", "font-size": 11 },
        text(list[list.length - 1])));
    }
    return svg;
  }

  vel.trendChart = { draw, points };
})();
