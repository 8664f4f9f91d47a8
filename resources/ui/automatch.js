/* The auto-match page: the settings that set up a job by themselves when a
   scan arrives in a source folder. Each names the press, the target set,
   the scoring sheet, an optional spot target set with its tolerances and
   the tone value curve. A setting is edited on a copy of the stored
   document, so members this page does not show (the colour bar's tints and
   grey aims) are saved as they were. */
(function () {
  "use strict";
  const vel = window.vel;
  const { el, clear } = vel.view;
  const { isObject } = vel.bridge;
  const forms = vel.forms;

  const TVI_CURVES = ["A", "B", "C", "D", "E", "F"];

  /* setting: the document being edited (null: none); original: its name
     when it was stored already. */
  const state = { automatch: {}, presses: {}, targetsets: {}, spotTargetsets: {}, scoring: {},
    setting: null, original: "", parts: null };
  const str = (value) => (typeof value === "string" ? value : "");

  /* The documents of a family as choices: the value is the document id,
     the text its name. An optional choice starts with "None". */
  function choices(family, optional) {
    const options = optional ? [{ value: "", text: vel.t("None") }] : [{ value: "", text: "" }];
    Object.keys(family).sort().forEach((name) => {
      const doc = isObject(family[name]) ? family[name] : {};
      options.push({ value: str(doc._id) || name, text: str(doc.name) || name });
    });
    return options;
  }

  /* The name of the family's document with that id, else the id itself. */
  function nameOf(family, id) {
    const found = Object.keys(family).find((name) => isObject(family[name]) && family[name]._id === id);
    return found !== undefined ? str(family[found].name) || found : id;
  }

  function renderList() {
    const p = state.parts;
    clear(p.list);
    Object.keys(state.automatch).sort().forEach((name) => {
      const doc = isObject(state.automatch[name]) ? state.automatch[name] : {};
      p.list.appendChild(el("tr", { className: "automatch" },
        el("td", { className: "automatch-name", text: str(doc.name) || name }),
        el("td", { className: "automatch-press", text: nameOf(state.presses, str(doc.press)) }),
        el("td", { className: "automatch-targetset", text: nameOf(state.targetsets, str(doc.targetset)) }),
        el("td", { className: "automatch-scoring", text: nameOf(state.scoring, str(doc.scoring)) }),
        el("td", null, el("button", { className: "edit", type: "button", text: vel.t("Edit"), on: { click: () => edit(name) } }))));
    });
    p.noSettings.hidden = Object.keys(state.automatch).length > 0;
  }

  /* A new setting starts with the default scoring sheet when there is one. */
  function firstChoices() {
    const standard = Object.keys(state.scoring).some((key) => isObject(state.scoring[key]) &&
      state.scoring[key]._id === "scoring_Standard");
    return { scoring: standard ? "scoring_Standard" : "" };
  }

  function edit(name) {
    if (name === "") {
      state.setting = Object.assign({ type: "automatch", name: "", tvi_version: "ISO 12647-2 : 2004", tvi_curve: "C" },
        firstChoices());
      state.original = "";
    } else {
      const doc = state.automatch[name];
      if (!isObject(doc)) return;
      state.setting = forms.copy(doc);
      state.original = str(doc.name) || name;
    }
    renderEditor();
  }

  /* The editor's choices from the families read last, with the given
     values chosen. */
  function fillChoices(chosen) {
    const p = state.parts;
    forms.fillSelect(p.press, choices(state.presses, false), chosen.press);
    forms.fillSelect(p.targetset, choices(state.targetsets, false), chosen.targetset);
    forms.fillSelect(p.scoring, choices(state.scoring, true), chosen.scoring);
    forms.fillSelect(p.spotTargetset, choices(state.spotTargetsets, true), chosen.spotTargetset);
  }

  function renderEditor() {
    const p = state.parts;
    const s = state.setting;
    p.editor.hidden = !s;
    if (!s) return;
    p.editorTitle.textContent = state.original === "" ? vel.t("New auto-match setting") : state.original;
    p.name.value = str(s.name);
    fillChoices({ press: str(s.press), targetset: str(s.targetset), scoring: str(s.scoring),
      spotTargetset: str(s.spot_targetset) });
    p.spotTolerances.value = str(s.spot_tolerances);
    p.tviVersion.value = str(s.tvi_version);
    forms.fillSelect(p.tviCurve, TVI_CURVES.map((c) => ({ value: c, text: c })), str(s.tvi_curve) || "C");
    p.problem.textContent = "";
  }

  function save() {
    const p = state.parts;
    const s = state.setting;
    if (!s) return;
    const name = p.name.value.trim();
    if (name === "") {
      p.problem.textContent = vel.t("The auto-match setting needs a name.");
      return;
    }
    /* A scan cannot become a job without a press and a target set. */
    if (p.press.value === "" || p.targetset.value === "") {
      p.problem.textContent = vel.t("Choose a press and a target set.");
      return;
    }
    s.name = name;
    s.press = p.press.value;
    s.targetset = p.targetset.value;
    s.scoring = p.scoring.value;
    s.spot_targetset = p.spotTargetset.value;
    s.spot_tolerances = p.spotTolerances.value.trim();
    s.tvi_version = p.tviVersion.value.trim();
    s.tvi_curve = p.tviCurve.value;
    const saved = vel.bridge.call("SaveAutoMatch", JSON.stringify(s));
    /* A failed save answers nothing; the program shows why. */
    if (saved === undefined || saved === "") return;
    state.setting = null;
    renderEditor();
  }

  function refresh() {
    const read = (name) => {
      const answer = vel.bridge.json(name);
      return isObject(answer) ? answer : {};
    };
    state.automatch = read("GetAutoMatch");
    state.presses = read("GetPresses");
    state.targetsets = read("GetTargetsets");
    state.spotTargetsets = read("GetSpotTargetsets");
    state.scoring = read("GetScoring");
    renderList();
    /* Families loaded while a setting is edited (the program may still be
       starting) become choices; what the user chose stays. */
    const p = state.parts;
    if (state.setting) {
      fillChoices({ press: p.press.value, targetset: p.targetset.value, scoring: p.scoring.value,
        spotTargetset: p.spotTargetset.value });
    }
  }

  function mount(root) {
    const p = {};
    const button = (text, click, className) => el("button", { className: className || "", type: "button", text: vel.t(text), on: { click } });
    const choice = (text, className) => {
      const select = el("select", { className });
      return { select, label: el("label", { className: "field" }, el("span", { className: "field-label", text: vel.t(text) }), select) };
    };
    p.list = el("tbody");
    p.noSettings = el("p", { className: "empty automatch-empty", text: vel.t("No auto-match settings yet") });
    p.editorTitle = el("h3");
    const name = forms.input("Name", { className: "automatch-name-field" });
    const press = choice("Press", "automatch-press-field");
    const targetset = choice("Target set", "automatch-targetset-field");
    const scoring = choice("Scoring sheet", "automatch-scoring-field");
    const spotTargetset = choice("Spot target set", "automatch-spot-targetset-field");
    const spotTolerances = forms.input("Spot tolerances", { className: "automatch-spot-tolerances-field" });
    const tviVersion = forms.input("Tone value standard", { className: "automatch-tvi-version-field" });
    const tviCurve = choice("Tone value curve", "automatch-tvi-curve-field");
    p.name = name.field;
    p.press = press.select;
    p.targetset = targetset.select;
    p.scoring = scoring.select;
    p.spotTargetset = spotTargetset.select;
    p.spotTolerances = spotTolerances.field;
    p.tviVersion = tviVersion.field;
    p.tviCurve = tviCurve.select;
    p.problem = el("p", { className: "problem" });
    p.editor = el("div", { className: "automatch-editor" }, p.editorTitle, name.label, press.label, targetset.label,
      scoring.label, spotTargetset.label, spotTolerances.label, tviVersion.label, tviCurve.label, p.problem,
      el("div", { className: "toolbar" }, button("Save", save, "save-automatch"),
        button("Cancel", () => { state.setting = null; renderEditor(); })));
    p.editor.hidden = true;
    root.appendChild(el("h2", { text: vel.t("Auto-match") }));
    root.appendChild(el("div", { className: "toolbar" }, button("New auto-match setting", () => edit(""), "new-automatch")));
    root.appendChild(el("div", { className: "presses-layout" },
      el("div", { className: "presses-main" },
        el("table", { className: "data automatch-settings" }, el("thead", null, el("tr", null,
          el("th", { text: vel.t("Name") }), el("th", { text: vel.t("Press") }), el("th", { text: vel.t("Target set") }),
          el("th", { text: vel.t("Scoring sheet") }), el("th"))), p.list),
        p.noSettings),
      p.editor));
    state.parts = p;
  }

  vel.router.register({
    route: "#/automatch",
    title: "Auto-match",
    mount,
    refresh,
    broadcasts: ["initialized", "loaded:automatch", "loaded:presses", "loaded:targetsets", "loaded:spot_targetsets", "loaded:scoring"],
  });
})();
