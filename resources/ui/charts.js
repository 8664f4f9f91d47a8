/* Small inline SVG charts of the report, the printable report and the trend
   page: lines over x values with an optional tolerance band, and vertical
   bars. Labels are set as text content only. */
(function () {
  "use strict";
  const vel = window.vel = window.vel || {};
  const SVG = "http://www.w3.org/2000/svg";

  function node(tag, attributes, text) {
    const element = document.createElementNS(SVG, tag);
    Object.keys(attributes || {}).forEach((name) => element.setAttribute(name, String(attributes[name])));
    if (text !== undefined) element.textContent = String(text);
    return element;
  }

  const finite = (x) => typeof x === "number" && isFinite(x);

  /* A value range with a little room, never empty. */
  function range(values, from0) {
    const list = values.filter(finite);
    let low = list.length ? Math.min(...list) : 0;
    let high = list.length ? Math.max(...list) : 1;
    if (from0) low = Math.min(0, low);
    if (high - low < 1e-9) { high += 0.5; low -= from0 && low >= 0 ? 0 : 0.5; }
    const room = (high - low) * 0.08;
    return { low: from0 && low >= 0 ? low : low - room, high: high + room };
  }

  function frame(o) {
    const width = o.width || 320;
    const height = o.height || 160;
    const pad = { left: 38, right: 8, top: 8, bottom: 22 };
    const svg = node("svg", { class: "chart " + (o.className || ""), width, height, viewBox: `0 0 ${width} ${height}` });
    if (o.title) svg.appendChild(node("title", null, o.title));
    return { svg, width, height, pad, w: width - pad.left - pad.right, h: height - pad.top - pad.bottom };
  }

  function yAxis(f, y, decimals) {
    [y.low, (y.low + y.high) / 2, y.high].forEach((value) => {
      const at = f.pad.top + f.h - ((value - y.low) / (y.high - y.low)) * f.h;
      f.svg.appendChild(node("line", { class: "grid", x1: f.pad.left, x2: f.pad.left + f.w, y1: at, y2: at }));
      f.svg.appendChild(node("text", { class: "axis", x: f.pad.left - 4, y: at + 4, "text-anchor": "end" },
        value.toFixed(decimals)));
    });
  }

  /* Lines: {series: [{name, className, points: [[x, y], ...], dashed,
     dot(point, i) -> {className, fill, title} for each point's dot}],
     band: {low, high} (a constant band) or {points: [[x, low, high], ...]},
     xLabels: [[x, text, anchor ("middle" when left out)], ...], yRange:
     {low, high} (else from the values), decimals, width, height, title,
     className}. */
  function lines(o) {
    const f = frame(o);
    const xs = [];
    const ys = [];
    (o.series || []).forEach((s) => s.points.forEach((p) => { xs.push(p[0]); ys.push(p[1]); }));
    const band = o.band || null;
    if (band && band.points) band.points.forEach((p) => { xs.push(p[0]); ys.push(p[1], p[2]); });
    if (band && !band.points) ys.push(band.low, band.high);
    (o.xLabels || []).forEach((l) => xs.push(l[0]));
    const x = range(xs, false);
    if (xs.filter(finite).length <= 1) { x.low -= 0.5; x.high += 0.5; }
    const y = o.yRange ? { low: o.yRange.low, high: o.yRange.high } : range(ys, !!o.from0);
    const px = (v) => f.pad.left + ((v - x.low) / (x.high - x.low)) * f.w;
    const py = (v) => f.pad.top + f.h - ((Math.max(y.low, Math.min(y.high, v)) - y.low) / (y.high - y.low)) * f.h;
    yAxis(f, y, o.decimals === undefined ? 1 : o.decimals);
    if (band && !band.points && finite(band.low) && finite(band.high)) {
      f.svg.appendChild(node("rect", { class: "band", x: f.pad.left, width: f.w, y: py(band.high),
        height: Math.max(0, py(band.low) - py(band.high)) }));
    } else if (band && band.points && band.points.length > 1) {
      const upper = band.points.map((p) => `${px(p[0])},${py(p[2])}`);
      const lower = band.points.slice().reverse().map((p) => `${px(p[0])},${py(p[1])}`);
      f.svg.appendChild(node("polygon", { class: "band", points: upper.concat(lower).join(" ") }));
    }
    (o.xLabels || []).forEach((l) => {
      f.svg.appendChild(node("text", { class: "axis", x: px(l[0]), y: f.height - 6, "text-anchor": l[2] || "middle" }, l[1]));
    });
    (o.series || []).forEach((s) => {
      const points = s.points.filter((p) => finite(p[0]) && finite(p[1]));
      if (points.length === 0) return;
      const attributes = { class: "series " + (s.className || ""), points: points.map((p) => `${px(p[0])},${py(p[1])}`).join(" ") };
      if (s.dashed) attributes["stroke-dasharray"] = "4 3";
      if (s.colour) attributes.stroke = s.colour;
      const line = node("polyline", attributes);
      if (s.name) line.appendChild(node("title", null, s.name));
      f.svg.appendChild(line);
      points.forEach((p, i) => {
        const look = s.dot ? s.dot(p, i) || {} : {};
        const dot = node("circle", { class: ["dot", s.className, look.className].filter((c) => c).join(" "),
          cx: px(p[0]), cy: py(p[1]), r: look.className ? 3 : 2.5 });
        if (look.fill || s.colour) dot.setAttribute("fill", look.fill || s.colour);
        if (look.title) dot.appendChild(node("title", null, look.title));
        f.svg.appendChild(dot);
      });
    });
    return f.svg;
  }

  /* Bars: {bars: [{label, value, className}], target, decimals, width,
     height, title, colour}: one bar per entry, a line at the target. */
  function bars(o) {
    const f = frame(o);
    const list = o.bars || [];
    const values = list.map((b) => b.value);
    if (finite(o.target)) values.push(o.target);
    const y = range(values, true);
    const py = (v) => f.pad.top + f.h - ((v - y.low) / (y.high - y.low)) * f.h;
    yAxis(f, y, o.decimals === undefined ? 2 : o.decimals);
    const step = f.w / Math.max(1, list.length);
    list.forEach((b, i) => {
      const x = f.pad.left + i * step;
      if (finite(b.value)) {
        const bar = node("rect", { class: "bar " + (b.className || ""), x: x + step * 0.15, width: Math.max(1, step * 0.7),
          y: py(Math.max(0, b.value)), height: Math.max(0, py(0) - py(Math.max(0, b.value))) });
        if (o.colour) bar.setAttribute("fill", o.colour);
        bar.appendChild(node("title", null, `${b.label}: ${b.value.toFixed(o.decimals === undefined ? 2 : o.decimals)}`));
        f.svg.appendChild(bar);
        /* A bar outside its tolerance carries a sign besides its colour. */
        if (/\bout\b/.test(b.className || "")) {
          f.svg.appendChild(node("text", { class: "bar-sign", x: x + step / 2, y: Math.max(f.pad.top + 8, py(Math.max(0, b.value)) - 2),
            "text-anchor": "middle" }, "\u2717"));
        }
      }
      if (list.length <= 12 || i % Math.ceil(list.length / 12) === 0) {
        f.svg.appendChild(node("text", { class: "axis", x: x + step / 2, y: f.height - 6, "text-anchor": "middle" }, b.label));
      }
    });
    if (finite(o.target)) {
      f.svg.appendChild(node("line", { class: "target", x1: f.pad.left, x2: f.pad.left + f.w, y1: py(o.target), y2: py(o.target) }));
    }
    return f.svg;
  }

  vel.charts = { lines, bars };
})();
