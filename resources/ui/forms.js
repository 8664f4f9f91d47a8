/* Small form parts shared by the target-set, settings and press pages:
   labelled fields, number reading and a confirmation bar. Values from the
   program are set as properties (value, textContent), never as markup. */
(function () {
  "use strict";
  const vel = window.vel = window.vel || {};
  const { el } = vel.view;

  /* A text or number input with its label; options: {type, className, value, min}. */
  function input(labelText, options) {
    const o = options || {};
    const field = el("input", { className: o.className || "" });
    field.type = o.type || "text";
    if (field.type === "number") field.step = "any";
    if (o.min !== undefined) field.min = String(o.min);
    if (o.value !== undefined && o.value !== null) field.value = String(o.value);
    const label = el("label", { className: "field" }, el("span", { className: "field-label", text: vel.t(labelText) }), field);
    return { label, field };
  }

  function checkbox(labelText, className) {
    const field = el("input", { className: className || "" });
    field.type = "checkbox";
    const label = el("label", { className: "field check" }, field, el("span", { text: vel.t(labelText) }));
    return { label, field };
  }

  /* A select of {value, text} options with the given value chosen; a value
     that is not among the options is kept as an option of its own so that
     saving does not lose it. */
  function fillSelect(select, options, chosen) {
    vel.view.clear(select);
    const list = options.slice();
    if (chosen !== undefined && chosen !== null && chosen !== "" && !list.some((o) => o.value === chosen)) {
      list.push({ value: chosen, text: chosen });
    }
    list.forEach((o) => {
      const option = el("option", { text: o.text });
      option.value = o.value;
      option.selected = o.value === chosen;
      select.appendChild(option);
    });
  }

  /* An integer from a field; fallback when it holds none. */
  function integer(field, fallback) {
    const n = Number.parseInt(field.value, 10);
    return Number.isInteger(n) ? n : fallback;
  }

  function number(field, fallback) {
    const n = Number.parseFloat(field.value);
    return Number.isFinite(n) ? n : fallback;
  }

  /* A bar asking to confirm an action: the question, then Yes / Cancel. */
  function confirmBar(question, onYes, yesText) {
    const bar = el("div", { className: "confirm" }, el("span", { className: "confirm-question", text: question }));
    bar.appendChild(el("button", { className: "confirm-yes", type: "button", text: vel.t(yesText || "Delete"),
      on: { click: () => { bar.remove(); onYes(); } } }));
    bar.appendChild(el("button", { className: "confirm-no", type: "button", text: vel.t("Cancel"),
      on: { click: () => bar.remove() } }));
    return bar;
  }

  /* A deep copy of JSON data (documents are edited on copies). */
  function copy(value) {
    return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
  }

  vel.forms = { input, checkbox, fillSelect, integer, number, confirmBar, copy };
})();
