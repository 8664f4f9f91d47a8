/* The spot-colours page: the spot target sets, a new one with its tone
   value standard, and for the chosen set its colours with their Lab aim,
   density and tolerances. Colours come from a CxF file (the program reads
   it in the background and announces "spots:imported" when they are
   stored) or one by one from the program's spot template. A colour's
   tolerances are edited on a copy of its document; colours, sets and the
   set as a CxF file can be deleted and exported. */
(function () {
  "use strict";
  const vel = window.vel;
  const { el, clear } = vel.view;
  const { isObject } = vel.bridge;
  const forms = vel.forms;

  const STANDARDS = ["ISO 12647-2 : 2004", "ISO 12647-2 : 2013", "Japan Color 2011", "G7"];
  const CURVES = ["", "A", "B", "C", "D", "E", "F"];
  const CHANNELS = ["MAX", "K", "C", "M", "Y"];
  const DISPLAY_COLOUR = /^(rgb\(\d{1,3},\d{1,3},\d{1,3}\)|#[0-9A-Fa-f]{6})$/;

  /* chosen: the name of the shown set; spot: the colour being edited. */
  const state = { sets: {}, chosen: "", spots: [], spot: null, parts: null };
  const str = (value) => (typeof value === "string" ? value : "");
  const num = (value, digits) => (typeof value === "number" && isFinite(value) ? String(Math.round(value * 10 ** digits) / 10 ** digits) : "");
  const list = (value) => (Array.isArray(value) ? value : []);

  function chosenSet() {
    return isObject(state.sets[state.chosen]) ? state.sets[state.chosen] : null;
  }

  function note(text, className) {
    state.parts.messages.appendChild(el("div", { className: `notice ${className || ""}` }, el("span", { text }),
      el("button", { type: "button", text: vel.t("Close"), on: { click: (e) => e.target.parentNode.remove() } })));
  }

  function renderSets() {
    const p = state.parts;
    clear(p.sets);
    Object.keys(state.sets).sort().forEach((name) => {
      const doc = isObject(state.sets[name]) ? state.sets[name] : {};
      const button = (text, click, className) => el("button", { className, type: "button", text: vel.t(text), on: { click } });
      p.sets.appendChild(el("tr", { className: name === state.chosen ? "spot-set chosen" : "spot-set" },
        el("td", { className: "spot-set-name", text: name, on: { click: () => choose(name) } }),
        el("td", { text: str(doc.tvi_curve) }),
        el("td", null, button("Colours", () => choose(name), "show-spots"),
          button("Export", () => vel.bridge.call("ExportSpotsCXF", name), "export-spots"),
          button("Delete", () => askDeleteSet(name, doc), "delete"))));
    });
    p.noSets.hidden = Object.keys(state.sets).length > 0;
  }

  function choose(name) {
    state.chosen = name;
    state.spot = null;
    renderSets();
    refreshSpots();
  }

  function askDeleteSet(name, doc) {
    state.parts.messages.appendChild(forms.confirmBar(`${vel.t("Delete the spot target set")} ${name}?`, () => {
      vel.bridge.call("DeleteTargetset", name, str(doc._id), str(doc._rev), true);
      if (state.chosen === name) { state.chosen = ""; state.spots = []; state.spot = null; renderSpots(); }
    }));
  }

  function createSet() {
    const p = state.parts;
    const name = p.newName.value.trim();
    if (name === "") return;
    if (isObject(state.sets[name])) {
      note(vel.t("A target set of this name exists already."));
      return;
    }
    const doc = { type: "spot-targetset", name, tvi_curve: p.newStandard.value, spot_targetset: true };
    const answer = vel.bridge.call("SaveSpotTargetset", JSON.stringify(doc));
    if (typeof answer !== "string" || answer === "") return;
    p.newName.value = "";
    state.chosen = answer;
  }

  /* ---- the colours of the chosen set ---- */

  function refreshSpots() {
    const set = chosenSet();
    state.spots = [];
    if (set) {
      const rows = vel.bridge.json("GetSpotInktargets", str(set._id), "");
      if (Array.isArray(rows)) {
        state.spots = rows.filter((row) => isObject(row) && isObject(row.value)).map((row) => row.value);
      }
    }
    renderSpots();
  }

  function swatch(spot) {
    const box = el("span", { className: "swatch" });
    const colour = str(spot.hex);
    if (DISPLAY_COLOUR.test(colour)) box.style.backgroundColor = colour;
    return box;
  }

  function renderSpots() {
    const p = state.parts;
    const set = chosenSet();
    p.spotPart.hidden = !set;
    clear(p.spots);
    if (!set) return;
    p.spotTitle.textContent = `${vel.t("Colours of")} ${state.chosen}`;
    state.spots.forEach((spot) => {
      const lab = isObject(spot.lab) ? list(spot.lab.target) : [];
      const density = isObject(spot.density) ? spot.density : {};
      const deltaE = isObject(spot.delta_e) ? list(spot.delta_e.tolerance) : [];
      const button = (text, click, className) => el("button", { className, type: "button", text: vel.t(text), on: { click } });
      p.spots.appendChild(el("tr", { className: "spot" },
        el("td", null, swatch(spot)),
        el("td", { className: "spot-name", text: str(spot.color_id) || str(spot.color) }),
        el("td", { className: "spot-lab", text: lab.map((v) => num(v, 1)).join(" / ") }),
        el("td", { className: "spot-density", text: num(density.target, 2) }),
        el("td", { className: "spot-density-tolerance", text: list(density.tolerance).map((v) => num(v, 2)).join(" / ") }),
        el("td", { className: "spot-deltae-tolerance", text: deltaE.map((v) => num(v, 1)).join(" / ") }),
        el("td", null, button("Edit", () => editSpot(spot), "edit-spot"),
          button("Delete", () => askDeleteSpot(spot), "delete-spot"))));
    });
    p.noSpots.hidden = state.spots.length > 0;
    renderSpotEditor();
  }

  function askDeleteSpot(spot) {
    const name = str(spot.color_id);
    state.parts.messages.appendChild(forms.confirmBar(`${vel.t("Delete the colour")} ${name}?`, () => {
      vel.bridge.call("DeleteSpot", str(spot._id));
      if (state.spot && state.spot._id === spot._id) state.spot = null;
    }));
  }

  /* A new colour from the program's template, with the tone value aims of
     the set's standard, saved at once and then open for its aims. */
  function addSpot() {
    const p = state.parts;
    const set = chosenSet();
    const name = p.spotName.value.trim();
    if (!set || name === "") return;
    if (state.spots.some((spot) => str(spot.color_id) === name)) {
      note(vel.t("The set has a colour of this name already."));
      return;
    }
    const curves = vel.bridge.call("GetTVICurves", state.chosen);
    const fresh = vel.bridge.json("GetFreshSpot", name, p.spotChannel.value, p.spotCurve.value,
      typeof curves === "string" ? curves : "{}", state.chosen);
    if (!isObject(fresh)) return;
    fresh.color_type = "Spot";
    fresh.type = "inktarget";
    delete fresh._rev;
    /* The save answers nothing; a failure shows as the program's error. */
    vel.bridge.call("SaveInktarget", JSON.stringify(fresh));
    p.spotName.value = "";
    refreshSpots();
    const saved = state.spots.find((spot) => str(spot.color_id) === name);
    if (saved) editSpot(saved);
  }

  /* The colour's stored document (the list may be older): a colour held
     in the set's own document has no id and is edited as listed. */
  function editSpot(spot) {
    const stored = str(spot._id) !== "" ? vel.bridge.json("GetSpotDoc", str(spot._id)) : undefined;
    state.spot = isObject(stored) ? stored : forms.copy(spot);
    renderSpotEditor();
  }

  function renderSpotEditor() {
    const p = state.parts;
    const spot = state.spot;
    p.spotEditor.hidden = !spot;
    if (!spot) return;
    p.spotEditorTitle.textContent = str(spot.color_id);
    const lab = isObject(spot.lab) ? list(spot.lab.target) : [];
    const density = isObject(spot.density) ? spot.density : {};
    const deltaE = isObject(spot.delta_e) ? list(spot.delta_e.tolerance) : [];
    p.labL.value = num(lab[0], 2);
    p.labA.value = num(lab[1], 2);
    p.labB.value = num(lab[2], 2);
    p.density.value = num(density.target, 2);
    p.density1.value = num(list(density.tolerance)[0], 3);
    p.density2.value = num(list(density.tolerance)[1], 3);
    p.deltaE1.value = num(deltaE[0], 2);
    p.deltaE2.value = num(deltaE[1], 2);
    p.deltaE3.value = num(deltaE[2], 2);
  }

  function saveSpot() {
    const p = state.parts;
    const spot = state.spot;
    if (!spot) return;
    if (!isObject(spot.lab)) spot.lab = {};
    const lab = list(spot.lab.target).slice();
    [p.labL, p.labA, p.labB].forEach((field, i) => { lab[i] = forms.number(field, typeof lab[i] === "number" ? lab[i] : 0); });
    spot.lab.target = lab;
    if (!isObject(spot.density)) spot.density = {};
    spot.density.target = forms.number(p.density, typeof spot.density.target === "number" ? spot.density.target : 0);
    const densityTolerance = list(spot.density.tolerance).slice();
    densityTolerance[0] = forms.number(p.density1, densityTolerance[0] || 0);
    densityTolerance[1] = forms.number(p.density2, densityTolerance[1] || 0);
    spot.density.tolerance = densityTolerance;
    if (!isObject(spot.delta_e)) spot.delta_e = {};
    const deltaE = list(spot.delta_e.tolerance).slice();
    [p.deltaE1, p.deltaE2, p.deltaE3].forEach((field, i) => { deltaE[i] = forms.number(field, deltaE[i] || 0); });
    spot.delta_e.tolerance = deltaE;
    spot.color_type = "Spot";
    vel.bridge.call("SaveInktarget", JSON.stringify(spot));
    state.spot = null;
    refreshSpots();
  }

  /* ---- CxF import ---- */

  function importFile() {
    const p = state.parts;
    const set = chosenSet();
    if (!set) return;
    vel.bridge.call("ImportSpots", str(set._id), forms.number(p.importDensity1, 0.05), forms.number(p.importDensity2, 0.1),
      forms.number(p.importDeltaE1, 3), forms.number(p.importDeltaE2, 5), p.importCurve.value, p.importOverwrite.checked,
      p.importFilter.checked ? "KCMY filter" : "");
  }

  /* ---- the page ---- */

  function refresh(id) {
    const sets = vel.bridge.json("GetSpotTargetsets");
    if (isObject(sets)) state.sets = sets;
    if (state.chosen !== "" && !chosenSet()) { state.chosen = ""; state.spot = null; }
    renderSets();
    refreshSpots();
    if (id === "spots:imported") note(`${vel.t("The colours of the file were imported into")} ${state.chosen}`, "imported-note");
  }

  function mount(root) {
    const p = {};
    const button = (text, click, className) => el("button", { className: className || "", type: "button", text: vel.t(text), on: { click } });
    const numberInput = (label, className, value) => {
      const input = forms.input(label, { type: "number", className, value });
      return input;
    };
    const select = (className, values, chosen) => {
      const s = el("select", { className });
      forms.fillSelect(s, values.map((v) => ({ value: v, text: v === "" ? vel.t("None") : v })), chosen);
      return s;
    };
    p.messages = el("div", { className: "messages" });
    p.sets = el("tbody");
    p.noSets = el("p", { className: "empty spots-empty", text: vel.t("No spot target sets yet") });
    p.newName = el("input", { className: "new-spot-set-name" });
    p.newName.placeholder = vel.t("Name of the new spot target set");
    p.newStandard = select("new-spot-set-standard", STANDARDS, STANDARDS[0]);

    p.spotTitle = el("h3");
    p.spots = el("tbody");
    p.noSpots = el("p", { className: "empty", text: vel.t("This set has no colours yet") });
    p.spotName = el("input", { className: "new-spot-name" });
    p.spotName.placeholder = vel.t("Name of the new colour");
    p.spotChannel = select("new-spot-channel", CHANNELS, "MAX");
    p.spotCurve = select("new-spot-curve", CURVES, "");

    const d1 = numberInput("Density tolerance 1", "import-density-1", 0.05);
    const d2 = numberInput("Density tolerance 2", "import-density-2", 0.1);
    const e1 = numberInput("\u0394E tolerance 1", "import-deltae-1", 3);
    const e2 = numberInput("\u0394E tolerance 2", "import-deltae-2", 5);
    const overwrite = forms.checkbox("Replace colours of the same name", "import-overwrite");
    const filter = forms.checkbox("Channel from the largest filter density", "import-filter");
    p.importDensity1 = d1.field;
    p.importDensity2 = d2.field;
    p.importDeltaE1 = e1.field;
    p.importDeltaE2 = e2.field;
    p.importOverwrite = overwrite.field;
    p.importFilter = filter.field;
    p.importCurve = select("import-curve", CURVES, "");
    const importPart = el("div", { className: "spot-import" }, el("h4", { text: vel.t("Import colours from a CxF file") }),
      d1.label, d2.label, e1.label, e2.label,
      el("label", { className: "field" }, el("span", { className: "field-label", text: vel.t("Tone value curve") }), p.importCurve),
      overwrite.label, filter.label, button("Choose the file and import", importFile, "import-spots"));

    const field = (label, className) => forms.input(label, { type: "number", className });
    const labL = field("L*", "spot-l");
    const labA = field("a*", "spot-a");
    const labB = field("b*", "spot-b");
    const density = field("Density", "spot-density-field");
    const density1 = field("Density tolerance 1", "spot-density-1");
    const density2 = field("Density tolerance 2", "spot-density-2");
    const deltaE1 = field("\u0394E tolerance 1", "spot-deltae-1");
    const deltaE2 = field("\u0394E tolerance 2", "spot-deltae-2");
    const deltaE3 = field("\u0394E tolerance 3", "spot-deltae-3");
    Object.assign(p, { labL: labL.field, labA: labA.field, labB: labB.field, density: density.field,
      density1: density1.field, density2: density2.field, deltaE1: deltaE1.field, deltaE2: deltaE2.field, deltaE3: deltaE3.field });
    p.spotEditorTitle = el("h4");
    p.spotEditor = el("div", { className: "spot-editor" }, p.spotEditorTitle, labL.label, labA.label, labB.label,
      density.label, density1.label, density2.label, deltaE1.label, deltaE2.label, deltaE3.label,
      el("div", { className: "toolbar" }, button("Save", saveSpot, "save-spot"),
        button("Cancel", () => { state.spot = null; renderSpotEditor(); })));
    p.spotEditor.hidden = true;

    p.spotPart = el("div", { className: "spot-colours" }, p.spotTitle,
      el("table", { className: "data spots" }, el("thead", null, el("tr", null, el("th"),
        el("th", { text: vel.t("Colour") }), el("th", { text: "L* / a* / b*" }), el("th", { text: vel.t("Density") }),
        el("th", { text: vel.t("Density tolerances") }), el("th", { text: vel.t("\u0394E tolerances") }), el("th"))), p.spots),
      p.noSpots, p.spotEditor,
      el("div", { className: "toolbar" }, p.spotName,
        el("label", null, el("span", { text: vel.t("Channel") + " " }), p.spotChannel),
        el("label", null, el("span", { text: vel.t("Tone value curve") + " " }), p.spotCurve),
        button("Add the colour", addSpot, "add-spot")),
      importPart);
    p.spotPart.hidden = true;

    root.appendChild(el("h2", { text: vel.t("Spot colours") }));
    root.appendChild(p.messages);
    root.appendChild(el("div", { className: "toolbar" }, p.newName,
      el("label", null, el("span", { text: vel.t("Tone value standard") + " " }), p.newStandard),
      button("New spot target set", createSet, "new-spot-set")));
    root.appendChild(el("div", { className: "targetsets-layout" },
      el("div", { className: "targetsets-main" },
        el("table", { className: "data spot-sets" }, el("thead", null, el("tr", null,
          el("th", { text: vel.t("Name") }), el("th", { text: vel.t("Tone value standard") }), el("th"))), p.sets),
        p.noSets),
      p.spotPart));
    state.parts = p;
  }

  vel.router.register({
    route: "#/spots",
    title: "Spot colours",
    mount,
    refresh,
    broadcasts: ["initialized", "loaded:spot_targetsets", "spots:imported"],
  });
})();
