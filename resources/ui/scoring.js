/* The scoring-sheets page: the stored sheets with their thresholds, a new
   sheet (the program fills in the default scores), an editor of the
   categories (scored, shown, only informative, the points of the three
   ratings), the thresholds and the consistency tolerances, a copy under a
   new name, export to a file, deletion, and the import of a file in two
   steps: the program reads it and announces "scoring:importready", the page
   shows it and the user confirms the name to store it under. A sheet is
   edited on a copy of the stored document, so members the page does not
   show are saved as they were. */
(function () {
  "use strict";
  const vel = window.vel;
  const { el, clear } = vel.view;
  const { isObject } = vel.bridge;
  const forms = vel.forms;

  const CATEGORIES = [
    ["cmyk_deltae", "Process solids \u0394E"],
    ["spot_deltae", "Spot solids \u0394E"],
    ["rgb_deltae", "Overprints \u0394E"],
    ["paper_deltae", "Paper \u0394E"],
    ["paper_ab", "Paper a*b*"],
    ["sheet_consistency", "Sheet consistency"],
    ["spot_consistency", "Spot consistency"],
    ["midtone_spread", "Midtone spread"],
    ["quarter_dotgain", "Tone value increase 25 %"],
    ["half_dotgain", "Tone value increase 50 %"],
    ["triquarter_dotgain", "Tone value increase 75 %"],
    ["quarter_gray", "Grey balance 25 %"],
    ["half_gray", "Grey balance 50 %"],
    ["triquarter_gray", "Grey balance 75 %"],
    ["quarter_deltah_gray", "Grey hue 25 %"],
    ["half_deltah_gray", "Grey hue 50 %"],
    ["triquarter_deltah_gray", "Grey hue 75 %"],
    ["wdl_cmy", "G7 weighted \u0394L of CMY grey"],
    ["wdl_cmy_max", "G7 weighted \u0394L of CMY grey, largest"],
    ["wdl_k", "G7 weighted \u0394L of black"],
    ["wdl_k_max", "G7 weighted \u0394L of black, largest"],
    ["wdch", "G7 weighted \u0394Ch"],
    ["wdch_max", "G7 weighted \u0394Ch, largest"],
  ];
  const TOLERANCES = [
    ["sheet_consistency_tolerance", "Sheet consistency tolerances"],
    ["spot_consistency_tolerance", "Spot consistency tolerances"],
    ["midtone_spread_tolerance", "Midtone spread tolerances"],
  ];

  /* sheet: the copy being edited (null: none); pending: the imported sheet
     waiting for confirmation; opening: the name of a new sheet to edit once
     the list has it. */
  const state = { sheets: {}, sheet: null, pending: null, opening: "", parts: null };
  const str = (value) => (typeof value === "string" ? value : "");
  const codes = (doc) => (Array.isArray(doc.color_codes) ? doc.color_codes : []);
  const numberText = (value) => (typeof value === "number" ? String(value) : "");

  function renderList() {
    const p = state.parts;
    clear(p.list);
    Object.keys(state.sheets).sort().forEach((name) => {
      const doc = isObject(state.sheets[name]) ? state.sheets[name] : {};
      const button = (text, click, className) => el("button", { className, type: "button", text: vel.t(text), on: { click } });
      p.list.appendChild(el("tr", { className: "scoring-sheet" },
        el("td", { className: "scoring-name", text: name }),
        el("td", { className: "scoring-good", text: numberText(codes(doc)[0]) }),
        el("td", { className: "scoring-acceptable", text: numberText(codes(doc)[1]) }),
        el("td", null, button("Edit", () => edit(name), "edit"), button("Copy", () => askClone(name), "clone"),
          button("Export", () => vel.bridge.call("ExportScoring", name), "export"),
          button("Delete", () => askDelete(name, doc), "delete"))));
    });
    p.empty.hidden = Object.keys(state.sheets).length > 0;
  }

  function note(text, className) {
    state.parts.messages.appendChild(el("div", { className: `notice ${className || ""}` }, el("span", { text }),
      el("button", { type: "button", text: vel.t("Close"), on: { click: (e) => e.target.parentNode.remove() } })));
  }

  function askDelete(name, doc) {
    state.parts.messages.appendChild(forms.confirmBar(`${vel.t("Delete the scoring sheet")} ${name}?`, () => {
      vel.bridge.call("DeleteConfigObject", str(doc._id), str(doc._rev), "scoring");
      if (state.sheet && state.sheet.name === name) closeEditor();
    }));
  }

  function askClone(name) {
    const p = state.parts;
    p.cloneSource = name;
    p.cloneTitle.textContent = `${vel.t("Copy the scoring sheet")} ${name} ${vel.t("as")}`;
    p.cloneName.value = "";
    p.clonePart.hidden = false;
    p.cloneName.focus();
  }

  function clone() {
    const p = state.parts;
    const target = p.cloneName.value.trim();
    if (target === "") return;
    if (isObject(state.sheets[target])) {
      note(vel.t("A scoring sheet of this name exists already."));
      return;
    }
    vel.bridge.call("CloneScoring", JSON.stringify({ source: p.cloneSource, target }));
    p.clonePart.hidden = true;
  }

  function createSheet() {
    const p = state.parts;
    const name = p.newName.value.trim();
    if (name === "") return;
    if (isObject(state.sheets[name])) {
      note(vel.t("A scoring sheet of this name exists already."));
      return;
    }
    const answer = vel.bridge.json("SaveScoringDoc", JSON.stringify({ type: "scoring-sheet", name }), true);
    if (!isObject(answer)) return;
    p.newName.value = "";
    state.opening = name;
    refresh();
  }

  /* ---- the editor ---- */

  function category(name) {
    const sheet = state.sheet;
    if (!isObject(sheet[name])) sheet[name] = { enabled: false, visible: false, informative: false, values: [0, 0, 0] };
    const c = sheet[name];
    if (!Array.isArray(c.values)) c.values = [];
    while (c.values.length < 3) c.values.push(0);
    return c;
  }

  function tolerance(name) {
    const sheet = state.sheet;
    if (!isObject(sheet[name])) sheet[name] = { target: 0, tolerance: [] };
    const t = sheet[name];
    if (!Array.isArray(t.tolerance)) t.tolerance = [];
    while (t.tolerance.length < 3) t.tolerance.push(0);
    return t;
  }

  function flag(c, member, className) {
    const box = el("input", { className });
    box.type = "checkbox";
    box.checked = c[member] === true;
    box.addEventListener("change", () => { c[member] = box.checked; });
    return el("td", null, box);
  }

  function numberField(read, write, className, whole) {
    const field = el("input", { className: `number ${className}` });
    field.type = "number";
    field.step = whole ? "1" : "any";
    field.value = numberText(read());
    field.addEventListener("change", () => {
      const value = whole ? forms.integer(field, read()) : forms.number(field, read());
      write(value);
      field.value = numberText(value);
    });
    return field;
  }

  function renderEditor() {
    const p = state.parts;
    const sheet = state.sheet;
    p.editor.hidden = !sheet;
    clear(p.categories);
    clear(p.tolerances);
    if (!sheet) return;
    p.editorTitle.textContent = str(sheet.name);
    CATEGORIES.forEach(([name, label]) => {
      const c = category(name);
      p.categories.appendChild(el("tr", { className: `category category-${name}` },
        el("th", { text: vel.t(label) }),
        flag(c, "enabled", "category-enabled"), flag(c, "visible", "category-visible"),
        flag(c, "informative", "category-informative"),
        ...[0, 1, 2].map((i) => el("td", null, numberField(() => c.values[i], (v) => { c.values[i] = v; }, `points-${i}`, true)))));
    });
    TOLERANCES.forEach(([name, label]) => {
      const t = tolerance(name);
      p.tolerances.appendChild(el("tr", { className: `tolerance tolerance-${name}` }, el("th", { text: vel.t(label) }),
        ...[0, 1, 2].map((i) => el("td", null, numberField(() => t.tolerance[i], (v) => { t.tolerance[i] = v; }, `tolerance-${i}`, false)))));
    });
    if (!Array.isArray(sheet.color_codes)) sheet.color_codes = [];
    while (sheet.color_codes.length < 3) sheet.color_codes.push(0);
    clear(p.thresholds);
    p.thresholds.appendChild(el("label", { className: "field" }, el("span", { className: "field-label", text: vel.t("Good from (%)") }),
      numberField(() => sheet.color_codes[0], (v) => { sheet.color_codes[0] = v; }, "threshold-good", true)));
    p.thresholds.appendChild(el("label", { className: "field" }, el("span", { className: "field-label", text: vel.t("Acceptable from (%)") }),
      numberField(() => sheet.color_codes[1], (v) => { sheet.color_codes[1] = v; }, "threshold-acceptable", true)));
    p.problem.textContent = "";
  }

  function edit(name) {
    const doc = state.sheets[name];
    if (!isObject(doc)) return;
    state.sheet = forms.copy(doc);
    renderEditor();
  }

  function closeEditor() {
    state.sheet = null;
    renderEditor();
  }

  function save() {
    const sheet = state.sheet;
    if (!sheet) return;
    const codesNow = sheet.color_codes;
    if (codesNow[1] > codesNow[0]) {
      state.parts.problem.textContent = vel.t("The threshold for acceptable cannot be above the one for good.");
      return;
    }
    const answer = vel.bridge.json("SaveScoringDoc", JSON.stringify(sheet), true);
    /* A failed save answers nothing; the program shows why. */
    if (!isObject(answer)) return;
    closeEditor();
    note(`${vel.t("Saved the scoring sheet")} ${str(answer.name)}`, "saved-note");
  }

  /* ---- import ---- */

  function readPending() {
    const pending = vel.bridge.json("GetPendingImport", "scoring");
    state.pending = isObject(pending) ? pending : null;
    renderPending();
  }

  function renderPending() {
    const p = state.parts;
    const pending = state.pending;
    p.pendingPart.hidden = !pending;
    clear(p.pendingSummary);
    if (!pending) return;
    p.pendingName.value = str(pending.name);
    const scored = CATEGORIES.filter(([name]) => isObject(pending[name]) && pending[name].enabled === true)
      .map(([, label]) => vel.t(label));
    p.pendingSummary.appendChild(el("li", { className: "pending-scored",
      text: `${vel.t("Scored")}: ${scored.length > 0 ? scored.join(", ") : vel.t("None")}` }));
    p.pendingSummary.appendChild(el("li", { className: "pending-thresholds",
      text: `${vel.t("Good from (%)")} ${numberText(codes(pending)[0])}, ${vel.t("Acceptable from (%)")} ${numberText(codes(pending)[1])}` }));
  }

  function confirmPending() {
    const p = state.parts;
    const name = p.pendingName.value.trim();
    if (!state.pending || name === "") return;
    vel.bridge.call("ConfirmAction", "scoring", name);
    state.pending = null;
    renderPending();
  }

  /* ---- the page ---- */

  function refresh(id) {
    if (id === "scoring:importready") {
      readPending();
      return;
    }
    const sheets = vel.bridge.json("GetScoring");
    if (isObject(sheets)) state.sheets = sheets;
    renderList();
    if (state.opening !== "" && isObject(state.sheets[state.opening])) {
      const name = state.opening;
      state.opening = "";
      edit(name);
    }
  }

  function mount(root) {
    const p = {};
    const button = (text, click, className) => el("button", { className: className || "", type: "button", text: vel.t(text), on: { click } });
    p.messages = el("div", { className: "messages" });
    p.list = el("tbody");
    p.empty = el("p", { className: "empty scoring-empty", text: vel.t("No scoring sheets yet") });
    p.newName = el("input", { className: "new-scoring-name" });
    p.newName.placeholder = vel.t("Name of the new scoring sheet");

    p.cloneTitle = el("span");
    p.cloneName = el("input", { className: "clone-name" });
    p.clonePart = el("div", { className: "clone-part confirm" }, p.cloneTitle, p.cloneName,
      button("Copy", clone, "confirm-clone"), button("Cancel", () => { p.clonePart.hidden = true; }));
    p.clonePart.hidden = true;

    p.pendingName = el("input", { className: "pending-scoring-name" });
    p.pendingSummary = el("ul", { className: "pending" });
    p.pendingPart = el("div", { className: "pending-part confirm" }, el("h3", { text: vel.t("Imported scoring sheet") }),
      p.pendingSummary,
      el("label", { className: "field" }, el("span", { className: "field-label", text: vel.t("Store it as") }), p.pendingName),
      button("Import", confirmPending, "confirm-scoring-import"),
      button("Cancel", () => { state.pending = null; renderPending(); }, "cancel-scoring-import"));
    p.pendingPart.hidden = true;

    p.editorTitle = el("h3");
    p.categories = el("tbody");
    p.tolerances = el("tbody");
    p.thresholds = el("div", { className: "thresholds" });
    p.problem = el("p", { className: "problem" });
    p.editor = el("div", { className: "scoring-editor" }, p.editorTitle, p.thresholds,
      el("table", { className: "data categories" }, el("thead", null, el("tr", null, el("th", { text: vel.t("Category") }),
        el("th", { text: vel.t("Scored") }), el("th", { text: vel.t("Shown") }), el("th", { text: vel.t("Only informative") }),
        el("th", { text: vel.t("Points: good") }), el("th", { text: vel.t("Points: acceptable") }),
        el("th", { text: vel.t("Points: bad") }))), p.categories),
      el("table", { className: "data tolerances" }, el("thead", null, el("tr", null, el("th", { text: vel.t("Tolerances") }),
        el("th", { text: "1" }), el("th", { text: "2" }), el("th", { text: "3" }))), p.tolerances),
      p.problem,
      el("div", { className: "toolbar" }, button("Save", save, "save-scoring"), button("Cancel", closeEditor)));
    p.editor.hidden = true;

    root.appendChild(el("h2", { text: vel.t("Scoring sheets") }));
    root.appendChild(p.messages);
    root.appendChild(el("div", { className: "toolbar" }, p.newName, button("New scoring sheet", createSheet, "new-scoring"),
      button("Import a scoring sheet", () => vel.bridge.call("ImportScoring"), "import-scoring")));
    root.appendChild(p.clonePart);
    root.appendChild(p.pendingPart);
    root.appendChild(el("div", { className: "presses-layout" },
      el("div", { className: "presses-main" },
        el("table", { className: "data scoring-sheets" }, el("thead", null, el("tr", null,
          el("th", { text: vel.t("Name") }), el("th", { text: vel.t("Good from (%)") }),
          el("th", { text: vel.t("Acceptable from (%)") }), el("th"))), p.list),
        p.empty),
      p.editor));
    state.parts = p;
  }

  vel.router.register({
    route: "#/scoring",
    title: "Scoring sheets",
    mount,
    refresh,
    broadcasts: ["initialized", "loaded:scoring", "scoring:importready"],
  });
})();
