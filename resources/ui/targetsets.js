/* The target-set page: the target sets and spot target sets, the ink
   targets of the chosen set with a small editor of an ink's aim, new and
   deleted sets, installing sets from the preinstalled catalogue and
   importing target-set files, which wait for the user's confirmation.
   Also here, for every page: the first-run installation of the target sets
   chosen at set-up, with its progress, started once the program's objects
   are loaded. */
(function () {
  "use strict";
  const vel = window.vel;
  const { el, clear } = vel.view;
  const { isObject } = vel.bridge;
  const forms = vel.forms;

  const state = {
    sets: {},
    spots: {},
    chosen: "", /* name of the target set whose ink targets are shown */
    inks: [],
    ink: null, /* the ink target being edited */
    catalogue: null,
    scorings: {},
    pending: null, /* an imported file waiting for confirmation */
    standard: {}, /* the standard colours, by id */
    parts: null,
  };

  const str = (value) => (typeof value === "string" ? value : "");
  const names = (map) => Object.keys(map).sort((a, b) => a.toLowerCase().localeCompare(b.toLowerCase()));

  /* ---- first-run set-up, on every page ---- */
  let setupAsked = false;

  function setupPanel() {
    let panel = document.getElementById("setup-progress");
    if (!panel) {
      const bar = el("progress");
      bar.max = 100;
      bar.value = 0;
      panel = el("div", { className: "setup-progress" },
        el("span", { text: vel.t("Installing target sets") }), bar, el("span", { className: "setup-percent", text: "0 %" }));
      panel.id = "setup-progress";
      panel.hidden = true;
      const pages = document.getElementById("pages");
      pages.parentNode.insertBefore(panel, pages);
    }
    return panel;
  }

  function showSetupProgress(percent) {
    const panel = setupPanel();
    panel.querySelector("progress").value = percent;
    panel.querySelector(".setup-percent").textContent = `${percent} %`;
    panel.hidden = false;
  }

  /* The program starts a set-up asked for before its object families are
     loaded once they are; asking when the page starts covers a page shown
     after "initialized" was sent. */
  function askForSetup() {
    if (setupAsked) return;
    setupAsked = vel.bridge.call("CheckNeededTargetsetSetup") !== undefined;
  }
  vel.broadcasts.on("initialized", askForSetup);
  askForSetup();
  vel.broadcasts.on("setup:targetsets", () => showSetupProgress(0));
  vel.broadcasts.onPrefix("setupprogress:", (id) => {
    const n = Number.parseInt(id.slice("setupprogress:".length), 10);
    if (Number.isInteger(n)) showSetupProgress(Math.max(0, Math.min(100, n)));
  });
  vel.broadcasts.on("setup:done", () => { setupPanel().hidden = true; });

  /* ---- lists ---- */

  function renderLists() {
    const p = state.parts;
    clear(p.sets);
    names(state.sets).forEach((name) => {
      const doc = isObject(state.sets[name]) ? state.sets[name] : {};
      p.sets.appendChild(el("tr", { className: name === state.chosen ? "targetset chosen" : "targetset" },
        el("td", { className: "targetset-name", text: name,
          on: { click: () => { state.chosen = name; state.ink = null; refreshInks(); renderLists(); } } }),
        el("td", { text: str(doc.delta_e_formula) }),
        el("td", { text: str(doc.scoring_sheet) }),
        el("td", null, el("button", { className: "delete", type: "button", text: vel.t("Delete"),
          on: { click: () => askDelete(name, doc, false) } }))));
    });
    p.noSets.textContent = state.setsUnread ? vel.t("The target sets cannot be read now; the message above says why.")
      : vel.t("No target sets yet");
    p.noSets.hidden = Object.keys(state.sets).length > 0;
    p.firstRun.hidden = Object.keys(state.sets).length > 0 || state.setsUnread;

    clear(p.spots);
    names(state.spots).forEach((name) => {
      const doc = isObject(state.spots[name]) ? state.spots[name] : {};
      p.spots.appendChild(el("tr", { className: "spot-targetset" },
        el("td", { className: "targetset-name", text: name }),
        el("td", null, el("button", { className: "delete", type: "button", text: vel.t("Delete"),
          on: { click: () => askDelete(name, doc, true) } }))));
    });
    p.spotPart.hidden = Object.keys(state.spots).length === 0;
  }

  function askDelete(name, doc, isSpot) {
    const p = state.parts;
    p.messages.appendChild(forms.confirmBar(`${vel.t("Delete the target set")} ${name}?`, () => {
      vel.bridge.call("DeleteTargetset", name, str(doc._id), str(doc._rev), isSpot);
      if (state.chosen === name) { state.chosen = ""; state.inks = []; state.ink = null; renderInks(); }
    }));
  }

  function createSet() {
    const name = state.parts.newName.value.trim();
    if (name === "") return;
    const answer = vel.bridge.call("SaveTargetset", JSON.stringify({ type: "targetset", name }));
    if (typeof answer === "string") {
      state.parts.newName.value = "";
      state.chosen = answer;
    }
  }

  /* ---- ink targets ---- */

  /* The ink target of one row of the ink-target view: a document of its
     own, or the member of the target set's "inks". */
  function inkOfRow(row) {
    const colourId = Array.isArray(row.key) ? str(row.key[1]) : "";
    const doc = isObject(row.doc) ? row.doc : {};
    if (isObject(row.value) && str(row.value._id) !== "") return doc;
    return isObject(doc.inks) && isObject(doc.inks[colourId]) ? doc.inks[colourId] : null;
  }

  function labOf(ink) {
    const target = isObject(ink.lab) && Array.isArray(ink.lab.target) ? ink.lab.target : [];
    return [0, 1, 2].map((i) => (typeof target[i] === "number" ? target[i] : null));
  }

  function densityOf(ink) {
    return isObject(ink.density) && typeof ink.density.target === "number" ? ink.density.target : null;
  }

  function refreshInks() {
    const doc = state.sets[state.chosen];
    if (!isObject(doc)) {
      state.inks = [];
      renderInks();
      return;
    }
    const rows = vel.bridge.json("GetInktargets", str(doc._id));
    if (Array.isArray(rows)) {
      const inks = rows.filter(isObject).map(inkOfRow).filter(isObject);
      if (inks.length === 0 && isObject(doc.inks)) {
        Object.keys(doc.inks).forEach((id) => { if (isObject(doc.inks[id])) inks.push(doc.inks[id]); });
      }
      state.inks = inks;
    }
    renderInks();
  }

  function renderInks() {
    const p = state.parts;
    p.inkPart.hidden = state.chosen === "";
    p.inkTitle.textContent = `${vel.t("Ink targets of")} ${state.chosen}`;
    clear(p.inks);
    state.inks.forEach((ink) => {
      const lab = labOf(ink);
      const swatch = el("span", { className: "swatch" });
      if (Array.isArray(ink.rgb) && ink.rgb.length === 3 && ink.rgb.every((c) => typeof c === "number")) {
        swatch.style.backgroundColor = `rgb(${ink.rgb.map((c) => Math.round(c)).join(",")})`;
      }
      p.inks.appendChild(el("tr", { className: "inktarget", on: { click: () => editInk(ink) } },
        el("td", null, swatch),
        el("td", { className: "ink-name", text: str(ink.color) || str(ink.color_id) }),
        el("td", { text: lab.map((v) => (v === null ? "" : vel.view.plain(v))).join(" / ") }),
        el("td", { text: densityOf(ink) === null ? "" : vel.view.plain(densityOf(ink)) })));
    });
    p.noInks.hidden = state.inks.length > 0;
    renderCurves();
    renderInkEditor();
  }

  function editInk(ink) {
    const doc = state.sets[state.chosen];
    /* The colour's own document from the program, when it answers one. */
    const fresh = isObject(doc) ? vel.bridge.json("GetInktarget", str(doc._id), str(ink.color_id)) : undefined;
    state.ink = forms.copy(isObject(fresh) ? fresh : ink);
    renderInkEditor();
  }

  function renderInkEditor() {
    const p = state.parts;
    const ink = state.ink;
    p.inkEditor.hidden = !ink;
    if (!ink) return;
    p.inkEditorTitle.textContent = str(ink.color) || str(ink.color_id);
    fillStandardColours();
    const lab = labOf(ink);
    p.inkL.value = lab[0] === null ? "" : String(lab[0]);
    p.inkA.value = lab[1] === null ? "" : String(lab[1]);
    p.inkB.value = lab[2] === null ? "" : String(lab[2]);
    p.inkDensity.value = densityOf(ink) === null ? "" : String(densityOf(ink));
  }

  function saveInk() {
    const p = state.parts;
    const ink = state.ink;
    if (!ink) return;
    const lab = labOf(ink);
    if (!isObject(ink.lab)) ink.lab = {};
    ink.lab.target = [forms.number(p.inkL, lab[0] || 0), forms.number(p.inkA, lab[1] || 0), forms.number(p.inkB, lab[2] || 0)];
    if (!isObject(ink.density)) ink.density = {};
    ink.density.target = forms.number(p.inkDensity, densityOf(ink) || 0);
    const doc = state.sets[state.chosen];
    if (str(ink.targetset_id) === "" && isObject(doc)) ink.targetset_id = str(doc._id);
    vel.bridge.call("SaveInktarget", JSON.stringify(ink));
    state.ink = null;
    renderInkEditor();
  }

  /* ---- preinstalled catalogue ---- */

  function loadCatalogue() {
    const list = vel.bridge.json("GetPreinstalledTargetsets");
    if (Array.isArray(list)) state.catalogue = list.filter(isObject);
    const scorings = vel.bridge.json("GetScoring");
    if (isObject(scorings)) state.scorings = scorings;
    renderCatalogue();
  }

  function renderCatalogue() {
    const p = state.parts;
    p.cataloguePart.hidden = state.catalogue === null;
    clear(p.catalogue);
    (state.catalogue || []).forEach((doc) => {
      const box = el("input", { className: "catalogue-choice" });
      box.type = "checkbox";
      box.value = str(doc._id);
      const taken = Object.keys(state.sets).indexOf(str(doc.name)) >= 0;
      p.catalogue.appendChild(el("li", null, el("label", null, box,
        el("span", { className: "catalogue-name", text: str(doc.name) || str(doc._id) }),
        taken ? el("span", { className: "note", text: ` (${vel.t("installed")})` }) : null)));
    });
    p.noCatalogue.hidden = (state.catalogue || []).length > 0;
    p.catalogueActions.hidden = !p.noCatalogue.hidden;
    p.standards.hidden = p.noCatalogue.hidden || !vel.firstRun;
    if (!p.standards.hidden) vel.firstRun.renderStandards(p.standards, Object.keys(state.sets));
    forms.fillSelect(p.catalogueScoring, [{ value: "", text: vel.t("No scoring sheet") }].concat(
      names(state.scorings).map((name) => ({ value: name, text: name }))), p.catalogueScoring.value);
  }

  function installChosen() {
    const p = state.parts;
    const selected = Array.from(p.catalogue.querySelectorAll("input.catalogue-choice"))
      .filter((box) => box.checked).map((box) => box.value);
    if (selected.length === 0) return;
    vel.bridge.call("ImportTargetsetsFromPreinstalled", JSON.stringify({ selected, scoring: p.catalogueScoring.value }));
    state.catalogue = null;
    renderCatalogue();
  }

  /* ---- file import ---- */

  function importFile() {
    const doc = state.sets[state.chosen];
    /* A CxF job template is merged into the chosen target set, found by its
       name. */
    vel.bridge.call("ImportData", "targetsets", isObject(doc) ? str(doc.name) || state.chosen : "");
  }

  /* A CGATS file or a CxF job template made into a new target set: the
     program asks for its name with "import:cgats:". */
  function pickCgatsFile() {
    vel.bridge.call("PickTargetsetFileForImport");
  }

  function exportChosen() {
    if (state.chosen !== "") vel.bridge.call("ExportTargetset", state.chosen);
  }

  /* A copy of the chosen set with its ink targets under a new name. */
  function cloneChosen() {
    const target = state.parts.cloneName.value.trim();
    if (state.chosen === "" || target === "") return;
    vel.bridge.call("CloneTargetset", JSON.stringify({ source: state.chosen, target }));
    state.parts.cloneName.value = "";
  }

  /* The tone value increase at 50 % of each curve of the set's printing
     standard. */
  function renderCurves() {
    const p = state.parts;
    const doc = state.sets[state.chosen];
    const curves = isObject(doc) ? vel.bridge.json("GetTVICurves", str(doc._id)) : undefined;
    const letters = isObject(curves) ? Object.keys(curves).filter((k) => k !== "_id" && k !== "_rev" && isObject(curves[k])) : [];
    p.curves.textContent = letters.length === 0 ? "" : `${vel.t("Tone value increase at 50 %")} (${str(doc.tvi_curve) || "ISO 12647-2 : 2013"}): ` +
      letters.map((k) => `${k} ${vel.view.plain(curves[k]["50"])}`).join(", ");
  }

  /* The standard colours offered in the ink editor: choosing one fills the
     fields with its aim. */
  function fillStandardColours() {
    const colours = vel.bridge.json("GetStandardColors");
    state.standard = isObject(colours) ? colours : {};
    const ids = Object.keys(state.standard).filter((id) => isObject(state.standard[id]));
    forms.fillSelect(state.parts.standard, [{ value: "", text: vel.t("Standard colour") }].concat(
      ids.map((id) => ({ value: id, text: str(state.standard[id].color) || id }))), "");
  }

  function takeStandardColour() {
    const p = state.parts;
    const colour = state.standard[p.standard.value];
    if (!isObject(colour)) return;
    const lab = labOf(colour);
    if (lab[0] !== null) p.inkL.value = String(lab[0]);
    if (lab[1] !== null) p.inkA.value = String(lab[1]);
    if (lab[2] !== null) p.inkB.value = String(lab[2]);
    if (densityOf(colour) !== null) p.inkDensity.value = String(densityOf(colour));
  }

  function readPending() {
    const pending = vel.bridge.json("GetPendingImport", "targetsets");
    state.pending = isObject(pending) && isObject(pending.targetsets) ? pending : null;
    renderPending();
  }

  function renderPending() {
    const p = state.parts;
    const pending = state.pending;
    p.pendingPart.hidden = !pending;
    clear(p.pending);
    if (!pending) return;
    p.backingNote.hidden = pending.different_backing !== true;
    names(pending.targetsets).forEach((name) => {
      const doc = isObject(pending.targetsets[name]) ? pending.targetsets[name] : {};
      const inks = isObject(pending.inktargets) && Array.isArray(pending.inktargets[name]) ? pending.inktargets[name] : [];
      const box = el("input", { className: "pending-choice" });
      box.type = "checkbox";
      box.value = name;
      box.checked = doc.duplicate_name !== true;
      p.pending.appendChild(el("li", null, el("label", null, box,
        el("span", { className: "pending-name", text: name }),
        el("span", { className: "note", text: ` (${inks.length} ${vel.t("ink targets")})` }),
        doc.duplicate_name === true ? el("span", { className: "note", text: ` ${vel.t("A target set of this name exists already.")}` }) : null)));
    });
  }

  /* Stores the chosen sets of the waiting import: each target set, then its
     ink targets into it. */
  function confirmPending() {
    const pending = state.pending;
    if (!pending) return;
    const chosen = Array.from(state.parts.pending.querySelectorAll("input.pending-choice"))
      .filter((box) => box.checked).map((box) => box.value);
    chosen.forEach((name) => {
      const doc = forms.copy(pending.targetsets[name]);
      if (!isObject(doc)) return;
      delete doc.duplicate_name;
      if (vel.bridge.call("SaveTargetset", JSON.stringify(doc)) === undefined) return;
      const inks = isObject(pending.inktargets) && Array.isArray(pending.inktargets[name]) ? pending.inktargets[name] : [];
      inks.filter(isObject).forEach((ink) => vel.bridge.call("SaveInktarget", JSON.stringify(ink)));
      state.chosen = name;
    });
    state.pending = null;
    renderPending();
    refresh();
  }

  /* A CGATS or CxF file that needs its import parameters: the name to
     import it under. */
  function askCgatsName(name) {
    const p = state.parts;
    p.cgatsPart.hidden = false;
    p.cgatsName.value = name;
  }

  function importCgats() {
    const p = state.parts;
    const name = p.cgatsName.value.trim();
    if (name === "") return;
    vel.bridge.call("ImportCGATS", JSON.stringify({ name }));
    p.cgatsPart.hidden = true;
  }

  function note(text) {
    state.parts.messages.appendChild(el("div", { className: "notice" }, el("span", { text }),
      el("button", { type: "button", text: vel.t("Close"), on: { click: (e) => e.target.parentNode.remove() } })));
  }

  /* ---- the page ---- */

  function refresh(id) {
    if (typeof id === "string" && id.indexOf("import:cgats:") === 0) {
      askCgatsName(id.slice("import:cgats:".length));
      return;
    }
    if (id === "targetset:importready") {
      readPending();
      return;
    }
    if (id === "targetset:exists") {
      note(vel.t("A target set of this name exists already."));
      return;
    }
    if (typeof id === "string" && id.indexOf("done:measurementtargetset:") === 0) {
      const made = id.slice("done:measurementtargetset:".length);
      note(`${vel.t("Target set made from the measurement")}: ${made}`);
      state.chosen = made;
    }
    const sets = vel.bridge.json("GetTargetsets");
    if (isObject(sets)) state.sets = sets;
    /* Not read (the banner says why): an empty list would read as lost sets. */
    state.setsUnread = !isObject(sets);
    const spots = vel.bridge.json("GetSpotTargetsets");
    if (isObject(spots)) state.spots = spots;
    if (state.chosen !== "" && !isObject(state.sets[state.chosen])) state.chosen = "";
    renderLists();
    refreshInks();
    if (vel.firstRun) vel.firstRun.renderFromSheet(state.parts.fromSheet);
    if (!state.parts.cataloguePart.hidden || Object.keys(state.sets).length === 0) loadCatalogue();
  }

  function mount(root) {
    const p = {};
    const button = (text, click, className) => el("button", { className: className || "", type: "button", text: vel.t(text), on: { click } });
    p.messages = el("div", { className: "messages" });
    p.sets = el("tbody");
    p.noSets = el("p", { className: "empty", text: vel.t("No target sets yet") });
    p.firstRun = el("p", { className: "first-run", text: vel.t("Install the target sets of a printing standard below to score your first scans.") });
    p.newName = el("input", { className: "new-targetset-name" });
    p.newName.placeholder = vel.t("Name of the new target set");
    p.spots = el("tbody");
    p.spotPart = el("div", { className: "spot-part" }, el("h3", { text: vel.t("Spot target sets") }),
      el("table", { className: "data targetsets spot" }, p.spots));

    p.inkTitle = el("h3");
    p.inks = el("tbody");
    p.noInks = el("p", { className: "empty", text: vel.t("This target set has no ink targets") });
    const inkL = forms.input("L*", { type: "number", className: "ink-l" });
    const inkA = forms.input("a*", { type: "number", className: "ink-a" });
    const inkB = forms.input("b*", { type: "number", className: "ink-b" });
    const inkDensity = forms.input("Density", { type: "number", className: "ink-density" });
    p.inkL = inkL.field;
    p.inkA = inkA.field;
    p.inkB = inkB.field;
    p.inkDensity = inkDensity.field;
    p.inkEditorTitle = el("h4");
    p.standard = el("select", { className: "standard-colour", on: { change: takeStandardColour } });
    p.inkEditor = el("div", { className: "ink-editor" }, p.inkEditorTitle, p.standard, inkL.label, inkA.label, inkB.label,
      inkDensity.label, button("Save", saveInk, "save-ink"), button("Cancel", () => { state.ink = null; renderInkEditor(); }));
    p.inkEditor.hidden = true;
    p.inkPart = el("div", { className: "ink-part" }, p.inkTitle,
      el("div", { className: "toolbar" }, button("Export the target set", exportChosen, "export-targetset"),
        p.cloneName = el("input", { className: "clone-name" }), button("Clone", cloneChosen, "clone-targetset")),
      p.curves = el("p", { className: "tvi-curves note" }),
      el("table", { className: "data inktargets" }, el("thead", null, el("tr", null, el("th"),
        el("th", { text: vel.t("Ink") }), el("th", { text: "L* / a* / b*" }), el("th", { text: vel.t("Density") }))), p.inks),
      p.noInks, p.inkEditor);
    p.inkPart.hidden = true;
    p.cloneName.placeholder = vel.t("Name of the copy");

    p.catalogue = el("ul", { className: "catalogue" });
    p.noCatalogue = el("p", { className: "empty", text: vel.t("The catalogue of preinstalled target sets is empty") });
    p.catalogueScoring = el("select", { className: "catalogue-scoring" });
    p.standards = el("div", { className: "standards-part" });
    p.cataloguePart = el("div", { className: "catalogue-part" }, el("h3", { text: vel.t("Preinstalled target sets") }),
      p.catalogue, p.noCatalogue, p.standards,
      p.catalogueActions = el("div", null,
        el("label", null, el("span", { text: vel.t("Scoring sheet") + " " }), p.catalogueScoring),
        button("Install the chosen target sets", installChosen, "install-chosen")));
    p.cataloguePart.hidden = true;

    p.pending = el("ul", { className: "pending" });
    p.backingNote = el("p", { className: "note", text: vel.t("The file was measured on another backing than your instrument's.") });
    p.pendingPart = el("div", { className: "pending-part confirm" }, el("h3", { text: vel.t("Imported file") }),
      p.backingNote, p.pending, button("Import the chosen target sets", confirmPending, "confirm-import"),
      button("Cancel", () => { state.pending = null; renderPending(); }, "cancel-import"));
    p.pendingPart.hidden = true;

    p.cgatsName = el("input", { className: "cgats-name" });
    p.cgatsPart = el("div", { className: "cgats-part confirm" },
      el("span", { text: vel.t("Import the file as the target set") + " " }), p.cgatsName,
      button("Import", importCgats, "cgats-import"), button("Cancel", () => { p.cgatsPart.hidden = true; }));
    p.cgatsPart.hidden = true;

    root.appendChild(el("h2", { text: vel.t("Target sets") }));
    root.appendChild(p.messages);
    root.appendChild(el("div", { className: "toolbar" }, p.newName, button("New target set", createSet, "new-targetset"),
      button("Install from the catalogue", loadCatalogue, "show-catalogue"),
      button("Import a file", importFile, "import-file"),
      button("Import a CGATS or CxF file", pickCgatsFile, "import-cgats-file")));
    p.fromSheet = el("div", { className: "from-sheet-part" });
    root.appendChild(p.fromSheet);
    root.appendChild(p.pendingPart);
    root.appendChild(p.cgatsPart);
    root.appendChild(el("div", { className: "targetsets-layout" },
      el("div", { className: "targetsets-main" },
        el("table", { className: "data targetsets" }, el("thead", null, el("tr", null,
          el("th", { text: vel.t("Name") }), el("th", { text: vel.t("Delta E formula") }),
          el("th", { text: vel.t("Scoring sheet") }), el("th"))), p.sets),
        p.noSets, p.firstRun, p.cataloguePart, p.spotPart),
      p.inkPart));
    state.parts = p;
  }

  vel.router.register({
    route: "#/targetsets",
    title: "Target sets",
    mount,
    refresh,
    broadcasts: ["initialized", "loaded:targetsets", "loaded:spot_targetsets", "targetset:importready", "targetset:exists"],
    broadcastPrefixes: ["done:cgats:", "import:cgats:", "done:measurementtargetset:"],
  });
})();
