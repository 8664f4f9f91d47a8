/* The presses page: the configured presses, a new press from the program's
   defaults, and an editor of a press's units: how many, the ink of each
   unit when the press prints one side and when it perfects, and after how
   many units the back side starts (0: the press does not perfect). The
   press is saved from the document the program answered, changed in these
   fields only. */
(function () {
  "use strict";
  const vel = window.vel;
  const { el, clear } = vel.view;
  const { isObject } = vel.bridge;
  const forms = vel.forms;

  const MACHINE_TYPES = [
    { value: "sheet-fed", text: "Sheet-fed" },
    { value: "web", text: "Web" },
  ];

  const state = { presses: {}, press: null, original: "", parts: null };
  const str = (value) => (typeof value === "string" ? value : "");
  const units = (press, list) => (Array.isArray(press[list]) ? press[list] : []);

  function renderList() {
    const p = state.parts;
    clear(p.list);
    Object.keys(state.presses).sort().forEach((name) => {
      const doc = isObject(state.presses[name]) ? state.presses[name] : {};
      p.list.appendChild(el("tr", { className: "press" },
        el("td", { className: "press-name", text: name }),
        el("td", { className: "press-units", text: Number.isInteger(doc.number_of_units) ? String(doc.number_of_units) : "" }),
        el("td", { className: "press-perfector", text: Number.isInteger(doc.perfector_position) ? String(doc.perfector_position) : "" }),
        el("td", { text: vel.t(str(doc.machine_type)) }),
        el("td", null, el("button", { className: "edit", type: "button", text: vel.t("Edit"), on: { click: () => edit(name) } }))));
    });
    p.noPresses.hidden = Object.keys(state.presses).length > 0;
  }

  function edit(name) {
    const doc = vel.bridge.json("GetPress", name);
    if (!isObject(doc)) return;
    state.press = doc;
    state.original = name === "_new" ? "" : name;
    renderEditor();
  }

  /* Keeps both unit lists at the number of units: extra units go, new
     units have no ink yet. Units that stay keep all their members. */
  function resizeUnits(count) {
    const press = state.press;
    ["unit_nonperfecting", "unit_perfecting"].forEach((list) => {
      const current = units(press, list).slice(0, count);
      while (current.length < count) current.push({ color_name: "" });
      press[list] = current;
    });
  }

  function sideOf(position) {
    const perfector = state.press.perfector_position;
    if (!Number.isInteger(perfector) || perfector <= 0) return "";
    return position < perfector ? "Front" : "Back";
  }

  function renderUnits() {
    const p = state.parts;
    const press = state.press;
    clear(p.units);
    const count = Math.max(units(press, "unit_nonperfecting").length, units(press, "unit_perfecting").length);
    for (let i = 0; i < count; ++i) {
      const single = el("input", { className: "unit-ink" });
      single.value = str((units(press, "unit_nonperfecting")[i] || {}).color_name);
      single.addEventListener("change", () => { press.unit_nonperfecting[i].color_name = single.value.trim(); });
      const perfecting = el("input", { className: "unit-ink-perfecting" });
      perfecting.value = str((units(press, "unit_perfecting")[i] || {}).color_name);
      perfecting.addEventListener("change", () => { press.unit_perfecting[i].color_name = perfecting.value.trim(); });
      p.units.appendChild(el("tr", { className: "unit" }, el("td", { text: String(i + 1) }),
        el("td", null, single), el("td", null, perfecting), el("td", { className: "unit-side", text: vel.t(sideOf(i)) })));
    }
  }

  function renderEditor() {
    const p = state.parts;
    const press = state.press;
    p.editor.hidden = !press;
    if (!press) return;
    p.editorTitle.textContent = state.original === "" ? vel.t("New press") : state.original;
    p.name.value = str(press.name);
    p.count.value = String(units(press, "unit_nonperfecting").length || press.number_of_units || 0);
    p.perfector.value = String(Number.isInteger(press.perfector_position) ? press.perfector_position : 0);
    forms.fillSelect(p.machine, MACHINE_TYPES.map((m) => ({ value: m.value, text: vel.t(m.text) })), str(press.machine_type) || "sheet-fed");
    p.keys.value = isObject(press.ink_keys) && Number.isInteger(press.ink_keys.count) ? String(press.ink_keys.count) : "";
    resizeUnits(forms.integer(p.count, 0));
    renderUnits();
    p.problem.textContent = "";
  }

  function changeCount() {
    const count = Math.max(0, Math.min(24, forms.integer(state.parts.count, 0)));
    state.parts.count.value = String(count);
    resizeUnits(count);
    renderUnits();
  }

  function save() {
    const p = state.parts;
    const press = state.press;
    if (!press) return;
    const name = p.name.value.trim();
    const count = units(press, "unit_nonperfecting").length;
    const perfector = Math.max(0, forms.integer(p.perfector, 0));
    if (name === "") {
      p.problem.textContent = vel.t("The press needs a name.");
      return;
    }
    if (perfector >= count && perfector > 0) {
      p.problem.textContent = vel.t("The back side must start at a unit of the press.");
      return;
    }
    press.name = name;
    press.number_of_units = count;
    press.perfector_position = perfector;
    press.machine_type = p.machine.value;
    const keys = forms.integer(p.keys, -1);
    if (keys >= 0) {
      if (!isObject(press.ink_keys)) press.ink_keys = {};
      press.ink_keys.count = keys;
    }
    const saved = vel.bridge.call("SavePress", JSON.stringify(press), state.original);
    if (saved === undefined) return;
    state.press = null;
    renderEditor();
    refresh();
  }

  function refresh() {
    const presses = vel.bridge.json("GetPresses");
    if (isObject(presses)) state.presses = presses;
    renderList();
  }

  function mount(root) {
    const p = {};
    const button = (text, click, className) => el("button", { className: className || "", type: "button", text: vel.t(text), on: { click } });
    p.list = el("tbody");
    p.noPresses = el("p", { className: "empty", text: vel.t("No presses yet") });
    p.editorTitle = el("h3");
    const name = forms.input("Name", { className: "press-name-field" });
    const count = forms.input("Units", { type: "number", className: "press-unit-count", min: 0 });
    const perfector = forms.input("Back side starts after unit (0: no perfecting)", { type: "number", className: "press-perfector-field", min: 0 });
    const keys = forms.input("Ink keys per unit", { type: "number", className: "press-keys", min: 0 });
    p.name = name.field;
    p.count = count.field;
    p.count.addEventListener("change", changeCount);
    p.perfector = perfector.field;
    p.perfector.addEventListener("change", () => {
      state.press.perfector_position = Math.max(0, forms.integer(p.perfector, 0));
      renderUnits();
    });
    p.keys = keys.field;
    p.machine = el("select", { className: "press-machine" });
    p.units = el("tbody");
    p.problem = el("p", { className: "problem" });
    p.editor = el("div", { className: "press-editor" }, p.editorTitle, name.label,
      el("label", { className: "field" }, el("span", { className: "field-label", text: vel.t("Machine") }), p.machine),
      count.label, perfector.label, keys.label,
      el("table", { className: "data units" }, el("thead", null, el("tr", null, el("th", { text: vel.t("Unit") }),
        el("th", { text: vel.t("Ink") }), el("th", { text: vel.t("Ink when perfecting") }),
        el("th", { text: vel.t("Side when perfecting") }))), p.units),
      p.problem,
      el("div", { className: "toolbar" }, button("Save", save, "save-press"),
        button("Cancel", () => { state.press = null; renderEditor(); })));
    p.editor.hidden = true;
    root.appendChild(el("h2", { text: vel.t("Presses") }));
    root.appendChild(el("div", { className: "toolbar" }, button("New press", () => edit("_new"), "new-press")));
    root.appendChild(el("div", { className: "presses-layout" },
      el("div", { className: "presses-main" },
        el("table", { className: "data presses" }, el("thead", null, el("tr", null,
          el("th", { text: vel.t("Name") }), el("th", { text: vel.t("Units") }),
          el("th", { text: vel.t("Back side starts after unit") }), el("th", { text: vel.t("Machine") }), el("th"))), p.list),
        p.noPresses),
      p.editor));
    state.parts = p;
  }

  vel.router.register({
    route: "#/presses",
    title: "Presses",
    mount,
    refresh,
    broadcasts: ["initialized", "loaded:presses"],
  });
})();
