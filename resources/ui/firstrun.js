/* The first-run road, for the pages that show it: the choice of printing
   standards whose target sets the program installs (on the target-set page
   while the catalogue is empty) and, on the jobs page while no source folder
   is watched, what still has to be set up before a scan is scored, each
   step with a link to its page; and, on the target-set page, a target set
   made from a measured sheet (the OK sheet) of the open job. */
(function () {
  "use strict";
  const vel = window.vel;
  const { el, clear } = vel.view;
  const { isObject } = vel.bridge;

  /* The standards whose target-set files come with the program, by the code
     the installation knows, with the target sets each brings. */
  const STANDARDS = [
    { code: "sheetfed\\2007", title: "Sheet-fed offset, process standard 2007 (paper types 1 and 2, coated)",
      sets: ["PSO Coated v2"] },
  ];

  const str = (value) => (typeof value === "string" ? value : "");
  const family = (name) => {
    const answer = vel.bridge.json(name);
    return isObject(answer) ? answer : {};
  };

  /* ---- the choice of standards ---- */

  let installing = false;
  vel.broadcasts.on("setup:targetsets", () => { installing = true; });
  vel.broadcasts.on("setup:done", () => { installing = false; });

  function install(part) {
    const codes = Array.from(part.querySelectorAll("input.standard-choice"))
      .filter((box) => box.checked).map((box) => box.value);
    const problem = part.querySelector(".problem");
    if (codes.length === 0) {
      problem.textContent = vel.t("Choose at least one printing standard.");
      return;
    }
    const config = vel.bridge.json("GetConfigDoc");
    if (!isObject(config)) return;
    config.setup_targetsets = codes;
    /* A failed save answers nothing; the program shows why. */
    if (vel.bridge.call("SaveConfigDoc", JSON.stringify(config)) === undefined) return;
    problem.textContent = "";
    vel.bridge.call("CheckNeededTargetsetSetup");
  }

  /* Fills part with the standards; installedSets: the names of the target
     sets there are. */
  function renderStandards(part, installedSets) {
    clear(part);
    part.appendChild(el("h3", { text: vel.t("Printing standards") }));
    part.appendChild(el("p", { className: "note",
      text: vel.t("Choose the printing standards you print to; their target sets are installed.") }));
    const list = el("ul", { className: "standards" });
    STANDARDS.forEach((standard) => {
      const box = el("input", { className: "standard-choice", type: "checkbox" });
      box.value = standard.code;
      const installed = standard.sets.every((name) => installedSets.indexOf(name) >= 0);
      box.checked = false;
      list.appendChild(el("li", null, el("label", null, box,
        el("span", { className: "standard-title", text: " " + vel.t(standard.title) }),
        el("span", { className: "note", text: ` (${standard.sets.join(", ")})` }),
        installed ? el("span", { className: "note", text: ` ${vel.t("installed")}` }) : null)));
    });
    part.appendChild(list);
    part.appendChild(el("p", { className: "problem" }));
    const button = el("button", { className: "install-standards", type: "button", text: vel.t("Install"),
      on: { click: () => install(part) } });
    button.disabled = installing;
    part.appendChild(button);
  }

  /* ---- the jobs page's guide ---- */

  function sourcesOf(config) {
    return [1, 2, 3].map((n) => ({ folder: str(config["folder_source_" + n]), automatch: str(config["automatch_source_" + n]) }))
      .filter((source) => source.folder !== "");
  }

  function renderGuide(part) {
    const config = vel.bridge.json("GetConfigDoc");
    const sources = isObject(config) ? sourcesOf(config) : [];
    const watching = vel.bridge.call("IsWatchActive") === true;
    clear(part);
    part.hidden = watching && sources.length > 0;
    if (part.hidden) return;
    const steps = [
      { done: Object.keys(family("GetTargetsets")).length > 0, route: "#/targetsets",
        text: "Install the target sets of a printing standard" },
      { done: Object.keys(family("GetPresses")).length > 0, route: "#/presses", text: "Make a press" },
      { done: Object.keys(family("GetAutoMatch")).length > 0, route: "#/automatch",
        text: "Make an auto-match setting: its press, target set and scoring sheet" },
      { done: sources.some((source) => source.automatch !== ""), route: "#/settings",
        text: "Choose a source folder and its auto-match setting in the settings" },
      { done: watching, route: "", text: "Switch on watching the source folders" },
    ];
    part.appendChild(el("h3", { text: vel.t("No source folder is watched yet. To score your scans:") }));
    const list = el("ol", { className: "guide-steps" });
    steps.forEach((step) => {
      const item = el("li", { className: step.done ? "guide-step done" : "guide-step" });
      if (step.route !== "") {
        const link = el("a", { className: "guide-link", text: vel.t(step.text) });
        link.href = step.route;
        item.appendChild(link);
      } else {
        item.appendChild(el("span", { text: vel.t(step.text) }));
      }
      if (step.done) item.appendChild(el("span", { className: "note", text: " \u2713" }));
      list.appendChild(item);
    });
    part.appendChild(list);
  }

  /* The guide follows what the program loads while the jobs page shows. */
  ["initialized", "loaded:targetsets", "loaded:presses", "loaded:automatch"].forEach((id) =>
    vel.broadcasts.on(id, () => {
      const part = document.querySelector(".first-run-guide");
      if (part && vel.router.routeName() === "jobs") renderGuide(part);
    }));

  /* ---- a target set from a measured sheet of the open job ---- */

  function makeFromSheet(part, db) {
    const name = part.querySelector("input.sheet-targetset-name").value.trim();
    const number = Number.parseInt(part.querySelector("select.sheet-number").value, 10);
    const problem = part.querySelector(".problem");
    if (name === "" || !Number.isInteger(number)) {
      problem.textContent = vel.t("Choose a sheet and a name.");
      return;
    }
    problem.textContent = "";
    /* The program answers with "done:cgats:<name>", "targetset:exists" or
       an error. */
    vel.bridge.call("ImportFromMeasurement", db, number, JSON.stringify({ name }));
  }

  function renderFromSheet(part) {
    const job = vel.bridge.json("GetCurrentJob");
    const index = isObject(job) && isObject(job.index) ? job.index : {};
    const db = str(index.db_name);
    const numbers = isObject(job) ? [].concat(Array.isArray(job.numbersFront) ? job.numbersFront : [],
      Array.isArray(job.numbersBack) ? job.numbersBack : []).filter(Number.isInteger).sort((a, b) => a - b) : [];
    clear(part);
    part.appendChild(el("h3", { text: vel.t("Target set from a sheet") }));
    if (db === "" || numbers.length === 0) {
      part.appendChild(el("p", { className: "note", text: vel.t("Open a job to make a target set from one of its sheets.") }));
      return;
    }
    const status = isObject(job.status) ? job.status : {};
    const ok = Number.isInteger(status.ok_sheet_number_front) && numbers.indexOf(status.ok_sheet_number_front) >= 0
      ? status.ok_sheet_number_front : numbers[numbers.length - 1];
    const sheet = el("select", { className: "sheet-number" });
    numbers.forEach((n) => {
      const option = el("option", { text: n === status.ok_sheet_number_front ? `${n} (OK)` : String(n) });
      option.value = String(n);
      sheet.appendChild(option);
    });
    sheet.value = String(ok);
    const name = el("input", { className: "sheet-targetset-name" });
    name.value = `${str(index._id)} ${ok}`;
    sheet.addEventListener("change", () => { name.value = `${str(index._id)} ${sheet.value}`; });
    part.appendChild(el("p", { className: "note", text: `${vel.t("Make a target set from a measured sheet of the open job.")} ${str(index._id)}` }));
    part.appendChild(el("label", null, el("span", { text: vel.t("Sheet") + " " }), sheet));
    part.appendChild(el("label", null, el("span", { text: " " + vel.t("Name") + " " }), name));
    part.appendChild(el("button", { className: "make-sheet-targetset", type: "button", text: vel.t("Make the target set"),
      on: { click: () => makeFromSheet(part, db) } }));
    part.appendChild(el("p", { className: "problem" }));
  }

  vel.firstRun = { renderStandards, renderGuide, renderFromSheet };
})();
