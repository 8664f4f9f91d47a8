/* The filter of the jobs list and the filters the user saved under a name
   (kept in the program's configuration as "saved_job_filters"). A filter is
   {"text": part of the job's name or customer, "press": the press's name};
   an empty member matches every job. */
(function () {
  "use strict";
  const vel = window.vel;
  const { el, clear } = vel.view;
  const { isObject } = vel.bridge;
  const str = (value) => (typeof value === "string" ? value : "");

  const state = { filter: { text: "", press: "" }, saved: {}, parts: null, changed: () => {} };

  function matches(name, doc) {
    const text = state.filter.text.trim().toLowerCase();
    if (text !== "" && str(name).toLowerCase().indexOf(text) < 0 && str(doc.customer).toLowerCase().indexOf(text) < 0) {
      return false;
    }
    return state.filter.press === "" || str(doc.press) === state.filter.press;
  }

  function takeConfig(config) {
    if (isObject(config)) state.saved = isObject(config.saved_job_filters) ? config.saved_job_filters : {};
    renderSaved();
  }

  function renderSaved() {
    const p = state.parts;
    if (!p) return;
    const chosen = p.saved.value;
    clear(p.saved);
    const first = el("option", { text: vel.t("Saved filters") });
    first.value = "";
    p.saved.appendChild(first);
    Object.keys(state.saved).sort().forEach((name) => {
      const option = el("option", { text: name });
      option.value = name;
      p.saved.appendChild(option);
    });
    p.saved.value = Object.prototype.hasOwnProperty.call(state.saved, chosen) ? chosen : "";
    p.deleteButton.disabled = p.saved.value === "";
  }

  /* The presses of the listed jobs are the press choices. */
  function setPresses(presses) {
    const p = state.parts;
    const list = Array.from(new Set(presses.filter((x) => str(x) !== ""))).sort();
    if (state.filter.press !== "" && list.indexOf(state.filter.press) < 0) list.push(state.filter.press);
    vel.forms.fillSelect(p.press, [{ value: "", text: vel.t("All presses") }].concat(list.map((x) => ({ value: x, text: x }))),
      state.filter.press);
  }

  function apply(filter) {
    state.filter = { text: str(filter.text), press: str(filter.press) };
    state.parts.text.value = state.filter.text;
    state.parts.press.value = state.filter.press;
    state.changed();
  }

  function chooseSaved() {
    const p = state.parts;
    p.deleteButton.disabled = p.saved.value === "";
    if (p.saved.value === "") return;
    const filter = state.saved[p.saved.value];
    p.name.value = p.saved.value;
    apply(isObject(filter) ? filter : {});
  }

  function save() {
    const p = state.parts;
    const name = p.name.value.trim();
    if (name === "") return;
    takeConfig(vel.bridge.json("SaveJobFilter", name, JSON.stringify(state.filter)));
    if (Object.prototype.hasOwnProperty.call(state.saved, name)) p.saved.value = name;
    p.deleteButton.disabled = p.saved.value === "";
  }

  function remove() {
    const name = state.parts.saved.value;
    if (name === "") return;
    takeConfig(vel.bridge.json("DeleteJobFilter", name));
    state.parts.name.value = "";
  }

  function refresh() {
    takeConfig(vel.bridge.json("GetConfigDoc"));
  }

  /* The filter bar; changed runs when the shown jobs change. */
  function mount(changed) {
    state.changed = changed;
    const p = {};
    p.text = el("input", { className: "job-filter-text", on: { input: () => { state.filter.text = p.text.value; changed(); } } });
    p.text.placeholder = vel.t("Name or customer");
    p.press = el("select", { className: "job-filter-press", on: { change: () => { state.filter.press = p.press.value; changed(); } } });
    p.saved = el("select", { className: "saved-filters", on: { change: chooseSaved } });
    p.name = el("input", { className: "filter-name" });
    p.name.placeholder = vel.t("Name of the filter");
    p.deleteButton = el("button", { type: "button", className: "delete-filter", text: vel.t("Delete the filter"), on: { click: remove } });
    state.parts = p;
    vel.forms.fillSelect(p.press, [{ value: "", text: vel.t("All presses") }], "");
    renderSaved();
    return el("div", { className: "toolbar job-filters" }, el("span", { text: vel.t("Filter") + " " }), p.text, p.press,
      p.saved, p.name,
      el("button", { type: "button", className: "save-filter", text: vel.t("Save the filter"), on: { click: save } }),
      p.deleteButton);
  }

  vel.jobFilters = { mount, matches, refresh, setPresses };
})();
