/* Building page content. Text from the program (names from scan and target
   files among it) is only ever set as textContent, never as markup. */
(function () {
  "use strict";
  const vel = window.vel = window.vel || {};
  const SVG = "http://www.w3.org/2000/svg";
  const SCORE_COLOURS = ["success", "warn", "error"];

  /* el("td", {className, text, title, on: {click: fn}}, child, ...) */
  function el(tag, options, ...children) {
    const element = document.createElement(tag);
    const o = options || {};
    if (o.className) element.className = o.className;
    if (o.text !== undefined && o.text !== null) element.textContent = String(o.text);
    if (o.title) element.title = String(o.title);
    if (o.type) element.type = o.type;
    if (o.on) Object.keys(o.on).forEach((name) => element.addEventListener(name, o.on[name]));
    children.forEach((child) => { if (child) element.appendChild(child); });
    return element;
  }

  function clear(element) {
    while (element.firstChild) element.removeChild(element.firstChild);
  }

  function plain(value) {
    if (value === undefined || value === null) return "";
    if (typeof value === "number") return Number.isInteger(value) ? String(value) : String(Math.round(value * 100) / 100);
    if (typeof value === "object") {
      const text = JSON.stringify(value);
      return text.length > 200 ? text.slice(0, 199) + "\u2026" : text;
    }
    return String(value);
  }

  function formatScore(value) {
    if (typeof value !== "number" || !isFinite(value)) return "";
    return Number.isInteger(value) ? String(value) : value.toFixed(1);
  }

  /* A score in its colour ("success", "warn" or "error"; other colour
     names from the program are ignored). */
  function score(value, colour) {
    const known = SCORE_COLOURS.indexOf(colour) >= 0;
    return el("span", { className: known ? `score score-${colour}` : "score", text: formatScore(value) });
  }

  /* Any JSON value as a table: rows of objects with one column per member,
     an object as name and value rows, other values as one cell. */
  function table(data) {
    if (Array.isArray(data)) {
      if (data.length === 0) return el("p", { className: "empty", text: vel.t("No data") });
      if (data.every((row) => vel.bridge.isObject(row))) {
        const columns = [];
        data.forEach((row) => Object.keys(row).forEach((key) => {
          if (columns.indexOf(key) < 0 && columns.length < 12) columns.push(key);
        }));
        const head = el("tr", null, ...columns.map((key) => el("th", { text: key })));
        const body = data.map((row) => el("tr", null, ...columns.map((key) => el("td", { text: plain(row[key]) }))));
        return el("table", { className: "data" }, el("thead", null, head), el("tbody", null, ...body));
      }
      return el("table", { className: "data" },
        el("tbody", null, ...data.map((value) => el("tr", null, el("td", { text: plain(value) })))));
    }
    if (vel.bridge.isObject(data)) {
      const keys = Object.keys(data);
      if (keys.length === 0) return el("p", { className: "empty", text: vel.t("No data") });
      return el("table", { className: "data" }, el("tbody", null,
        ...keys.map((key) => el("tr", null, el("th", { text: key }), el("td", { text: plain(data[key]) })))));
    }
    return el("p", { text: plain(data) });
  }

  /* Horizontal bars of 0-100 scores, one per item {label, value, colour}. */
  function bars(items) {
    const rowHeight = 18;
    const svg = document.createElementNS(SVG, "svg");
    svg.setAttribute("class", "bars");
    svg.setAttribute("width", "320");
    svg.setAttribute("height", String(Math.max(1, items.length) * rowHeight));
    items.forEach((item, i) => {
      const value = typeof item.value === "number" && isFinite(item.value) ? Math.max(0, Math.min(100, item.value)) : 0;
      const label = document.createElementNS(SVG, "text");
      label.setAttribute("x", "0");
      label.setAttribute("y", String(i * rowHeight + 13));
      label.textContent = String(item.label);
      const bar = document.createElementNS(SVG, "rect");
      bar.setAttribute("x", "60");
      bar.setAttribute("y", String(i * rowHeight + 3));
      bar.setAttribute("height", "12");
      bar.setAttribute("width", String(value * 2.5));
      bar.setAttribute("class", SCORE_COLOURS.indexOf(item.colour) >= 0 ? `bar score-${item.colour}` : "bar");
      svg.appendChild(label);
      svg.appendChild(bar);
    });
    return svg;
  }

  vel.view = { el, clear, plain, score, formatScore, table, bars };
})();
