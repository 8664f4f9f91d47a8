/* The report's number formats and value tables: CIELAB and Delta E with one
   decimal, densities with two; a value outside its tolerance is marked by
   colour and by a sign. Every text enters the page as textContent. */
(function () {
  "use strict";
  const vel = window.vel = window.vel || {};
  const { el } = vel.view;

  const SIGNS = { ok: "\u2713", warn: "!", out: "\u2717" };
  const finite = (x) => typeof x === "number" && isFinite(x);

  function fixed(x, decimals) {
    if (!finite(x)) return "";
    const text = x.toFixed(decimals);
    return /^-0\.?0*$/.test(text) ? text.slice(1) : text;
  }
  const de = (x) => fixed(x, 1);
  const lab = (x) => fixed(x, 1);
  const density = (x) => fixed(x, 2);
  const signed = (x, decimals) => (finite(x) && x > 0 ? "+" : "") + fixed(x, decimals);

  /* "ok", "out" or "" for a value against a limit above (value <= limit). */
  function within(value, limit) {
    if (!finite(value) || !finite(limit) || limit <= 0) return "";
    return value <= limit + 1e-9 ? "ok" : "out";
  }
  /* The same for a value around an aim with a tolerance. */
  function around(value, aim, tolerance) {
    if (!finite(value) || !finite(aim) || !finite(tolerance) || tolerance <= 0) return "";
    return Math.abs(value - aim) <= tolerance + 1e-9 ? "ok" : "out";
  }

  /* A cell: {text, mark ("ok" | "warn" | "out" | ""), none, className, title}
     or a plain text; "none" cells show their text in grey (no target). */
  function cell(spec, header) {
    const s = typeof spec === "object" && spec !== null && !(spec instanceof Node) ? spec : { text: spec };
    const classes = [s.className || "", s.mark || "", s.none ? "none" : ""].filter((c) => c).join(" ");
    const td = el(header ? "th" : "td", { className: classes, title: s.title });
    if (s.node) td.appendChild(s.node);
    if (s.text !== undefined && s.text !== null) td.appendChild(document.createTextNode(String(s.text)));
    if (s.mark && SIGNS[s.mark]) td.appendChild(el("span", { className: "sign", text: SIGNS[s.mark] }));
    return td;
  }

  /* A table in its own scrolling box: head is a list of texts, rows a list
     of {cells: [...], className}. */
  function table(className, head, rows) {
    const body = el("tbody");
    rows.forEach((row) => {
      const tr = el("tr", { className: row.className || "" });
      row.cells.forEach((c, i) => tr.appendChild(cell(c, i === 0 && row.headFirst)));
      body.appendChild(tr);
    });
    const headRow = el("tr", null, ...head.map((text) => el("th", { text })));
    return el("div", { className: "scroll-box" },
      el("table", { className: "values " + className }, el("thead", null, headRow), body));
  }

  /* A colour swatch from "R,G,B"; none when the colour is unknown. */
  function swatch(rgb) {
    const span = el("span", { className: "swatch" });
    if (typeof rgb === "string" && /^\d{1,3},\d{1,3},\d{1,3}$/.test(rgb)) span.style.backgroundColor = `rgb(${rgb})`;
    else span.classList.add("unknown");
    return span;
  }

  /* The ink's name with its swatch. */
  function inkCell(ink) {
    const wrap = el("span", { className: "ink-name" }, swatch(ink.swatch));
    wrap.appendChild(document.createTextNode(String(ink.name)));
    return { node: wrap, className: "ink" };
  }

  /* A titled part of the report. */
  function part(title, className, ...children) {
    return el("div", { className: "report-part " + (className || "") }, el("h4", { text: title }), ...children);
  }

  vel.reportTable = { fixed, de, lab, density, signed, within, around, cell, table, swatch, inkCell, part, SIGNS };
})();
