/* The report of the current job: its header, the sheets with their scores,
   one sheet as the operator reads it, the production over all sheets and
   the choice of the scoring sheet. Opening a job empties the report at
   once and shows a busy sign until the job's data is in; a deleted job or
   one that failed to load leaves an empty report that says why. */
(function () {
  "use strict";
  const vel = window.vel;
  const { el, clear } = vel.view;
  const isObject = vel.bridge.isObject;
  const str = (value) => (typeof value === "string" ? value : "");
  const indexOf = (job) => (isObject(job) && isObject(job.index) ? job.index : {});
  const jobIdOf = (job) => str(indexOf(job)._id);

  const state = {
    job: null,         /* GetCurrentJob of the job shown */
    pending: "",       /* the job being opened, until its data is in */
    loadingSheets: false,
    reason: "",        /* why the report is empty */
    gone: "",          /* the deleted job: its stored data is not shown again */
    sheets: [],
    sides: {},
    scorings: null,
    selected: 0,       /* the sheet shown; 0: the newest */
    newest: 0,
    sheet: { number: 0, score: undefined, report: undefined },
    view: "sheet",
    swatches: new Map(),
    parts: null,
    info: null,        /* what the program says about the job (jobInfo) */
    scoreSheets: {},   /* number -> score sheet, read for the production */
  };

  function sheetNumber(row) {
    const n = Number(row.key);
    return Number.isInteger(n) ? n : 0;
  }
  const numbers = () => state.sheets.map(sheetNumber).filter((n) => n > 0).sort((a, b) => a - b);

  /* The time of a sheet as the program lists it ("7: <date> <time>", the
     date left out after a sheet of the same day); sheets scanned after the
     job was loaded take the time the job state keeps. */
  function sheetTime(number) {
    const listed = state.info ? state.info.times[number] : undefined;
    if (listed !== undefined) return listed;
    const job = state.job || {};
    const date = isObject(job.mDate) ? str(job.mDate[number]) : "";
    const time = isObject(job.mTime) ? str(job.mTime[number]) : "";
    return [date, time].filter((x) => x !== "").join(" ");
  }
  const sheetScoreOf = (row) => (Array.isArray(row.data) ? row.data[1] : undefined);
  const sideOf = (number, row) => str(state.sides[number]) || str(isObject(row && row.value) ? row.value.s : "");

  /* The display colour of a CIELAB target, "R,G,B", asked once per colour. */
  function swatchOf(lab) {
    if (!lab) return null;
    const key = lab.join(",");
    if (!state.swatches.has(key)) {
      const answer = vel.bridge.json("GetLabSpaceRGB", lab[0], lab[1], lab[2], 0);
      state.swatches.set(key, Array.isArray(answer) && typeof answer[1] === "string" ? answer[1] : null);
    }
    return state.swatches.get(key);
  }

  /* ---- what is shown ---- */

  function resetJob(job) {
    state.job = job;
    state.info = null;
    state.scoreSheets = {};
    state.sheets = [];
    state.sides = {};
    state.selected = 0;
    state.newest = 0;
    state.sheet = { number: 0, score: undefined, report: undefined };
  }

  /* Empties the report: busy while a job is on its way, else with the
     reason (or the hint to open a job). */
  function renderEmpty() {
    const p = state.parts;
    const busy = state.pending !== "" || state.loadingSheets;
    const shown = state.job !== null && !busy;
    p.content.hidden = !shown;
    p.busy.hidden = !busy;
    p.busy.textContent = state.pending !== "" ? vel.t("Opening job") + " " + state.pending + " \u2026"
      : vel.t("Loading the job's sheets \u2026");
    p.empty.hidden = busy || shown;
    p.empty.textContent = state.reason !== "" ? state.reason : vel.t("No job is open. Open one from the jobs list.");
    p.head.hidden = state.job === null && state.pending === "";
    if (state.job === null) {
      p.jobName.textContent = state.pending;
      clear(p.facts);
    }
  }

  /* The id of the job's target set among the program's target sets, found
     by its name: the job keeps only a copy of it. */
  function targetsetIdOf(name) {
    const sets = vel.bridge.json("GetTargetsets");
    if (!isObject(sets) || name === "") return "";
    const key = Object.keys(sets).find((k) => isObject(sets[k]) && sets[k].name === name);
    return key === undefined ? "" : str(sets[key]._id) || key;
  }

  /* What the program says about the open job: its index document, target
     set, scoring sheet, the times and the newest scan, and the job the hot
     folder's last scan was of. */
  function readJobInfo() {
    const index = vel.bridge.json("GetJobIndexDoc");
    const targetset = vel.bridge.json("GetJobTargetset");
    const scoring = vel.bridge.json("GetJobScoringDoc");
    const times = {};
    const listed = vel.bridge.json("GetReportsMeasurementTimes");
    (Array.isArray(listed) ? listed : []).forEach((entry) => {
      const m = /^(\d+): (.*)$/.exec(str(entry));
      if (m) times[Number(m[1])] = m[2];
    });
    const scan = vel.bridge.json("GetLastScanParams");
    const stamps = vel.bridge.json("GetAllMeasurements");
    const setId = targetsetIdOf(isObject(targetset) ? str(targetset.name) : "");
    return {
      paperTarget: setId !== "" ? vel.bridge.call("GetPaperNDPC", setId) : null,
      lastScanJob: str(vel.bridge.call("GetCurrentJobName")),
      index: isObject(index) ? index : indexOf(state.job),
      targetset: isObject(targetset) ? targetset : {},
      scoring: isObject(scoring) ? scoring : {},
      inktargets: vel.bridge.json("GetCurrentInktargets"),
      times,
      stamps: isObject(stamps) ? stamps : {},
      scan: isObject(scan) ? scan : {},
      makeReady: vel.bridge.call("GetMakeReadyTime"),
      production: vel.bridge.call("GetProductionTime"),
      lastMeasurement: str(vel.bridge.call("GetLastMeasurementTime")),
    };
  }

  /* The job as the report models read it, with the program's ink targets,
     target set and scoring sheet. */
  function jobModel() {
    const job = Object.assign({}, state.job || {});
    const info = state.info;
    if (info) {
      if (isObject(info.inktargets)) job.inktargets = info.inktargets;
      job.targetset = info.targetset;
      job.scoring = info.scoring;
      job.index = info.index;
    }
    return job;
  }

  const minutes = (value) => (typeof value === "number" && value >= 0 ? `${value} ${vel.t("min")}` : vel.t("unknown"));

  /* The newest scan: sheet, side, time, web speed and the ink keys read. */
  function scanText(scan) {
    const id = isObject(scan.Identification) ? scan.Identification : {};
    const parts = [];
    if (Number.isInteger(id.n)) parts.push(`${vel.t("Sheet")} ${id.n}`);
    if (str(id.s) !== "") parts.push(vel.t(str(id.s)));
    const stamp = str(id.ts) !== "" ? str(vel.bridge.call("ProperDateTime", str(id.ts))) || str(id.ts) : "";
    if (stamp !== "") parts.push(stamp);
    if (typeof id.ws === "number" && id.ws > 0) parts.push(`${vel.t("web speed")} ${id.ws}`);
    const keys = Array.isArray(scan.VisibleKeys) ? scan.VisibleKeys : [];
    if (keys.length === 2 && keys.every((k) => typeof k === "number") && keys[0] > 0) {
      parts.push(`${vel.t("ink keys")} ${keys[0]}\u2013${keys[1]}`);
    }
    return parts.join(", ");
  }

  function fact(label, ...nodes) {
    state.parts.facts.appendChild(el("dt", { text: vel.t(label) }));
    state.parts.facts.appendChild(el("dd", null, ...nodes));
  }
  const text = (value) => document.createTextNode(String(value));

  function renderHeader() {
    const p = state.parts;
    if (state.job === null) return;
    const info = state.info || readJobInfo();
    const index = info.index;
    p.jobName.textContent = str(index._id);
    clear(p.facts);
    fact("Customer", text(str(index.customer)));
    fact("Press", text(str(index.press)));
    const formula = str(info.targetset.delta_e_formula);
    const setName = str(info.targetset.name) || str(index.targetset);
    fact("Target set", text(setName + (formula !== "" ? ` (\u0394E ${formula})` : "")));
    fact("Scoring sheet", p.scoring);
    let front = 0;
    let back = 0;
    state.sheets.forEach((row) => { if (sideOf(sheetNumber(row), row) === "Back") back += 1; else front += 1; });
    fact("Sheets measured", text(`${vel.t("Front")} ${front}, ${vel.t("Back")} ${back}`));
    const codes = Array.isArray(info.scoring.color_codes) ? info.scoring.color_codes : [];
    const thresholds = typeof codes[0] === "number" && typeof codes[1] === "number"
      ? el("span", { className: "thresholds", text: `(${vel.t("good from")} ${codes[0]}, ${vel.t("acceptable from")} ${codes[1]})` })
      : null;
    fact("Job score", vel.view.score(index.current_scoring, index.current_scoring_color), thresholds);
    fact("Make-ready", text(minutes(info.makeReady)));
    fact("Production", text(minutes(info.production)));
    if (info.lastMeasurement !== "") fact("Last measurement", text(info.lastMeasurement));
    const scan = scanText(info.scan);
    if (scan !== "") fact("Newest scan", text(scan));
    /* The hot folder's last scan was of another job. */
    if (info.lastScanJob !== "" && info.lastScanJob !== str(index._id)) {
      fact("Last scan in the hot folder", text(info.lastScanJob));
    }
  }

  function renderScoringChoice() {
    const p = state.parts;
    /* The job's scoring sheet: the one named in its index, else the one
       its scores were worked out with. */
    const info = state.info;
    const current = str((info ? info.index : indexOf(state.job)).scoring_sheet) || str(info && info.scoring.name);
    clear(p.scoring);
    const names = isObject(state.scorings) ? Object.keys(state.scorings) : [];
    if (current === "") p.scoring.appendChild(el("option", { text: vel.t("none") }));
    else if (names.indexOf(current) < 0) names.unshift(current);
    names.forEach((name) => {
      const option = el("option", { text: name });
      option.value = name;
      option.selected = name === current;
      p.scoring.appendChild(option);
    });
    if (current === "") p.scoring.firstChild.value = "";
    p.scoring.value = current;
    p.scoring.disabled = !isObject(state.scorings) || Object.keys(state.scorings).length === 0;
  }

  function chooseScoring() {
    const name = state.parts.scoring.value;
    if (name === "") return;
    const doc = isObject(state.scorings) && isObject(state.scorings[name]) ? state.scorings[name] : {};
    vel.bridge.call("SetScoring", str(doc._id) || name, name);
  }

  function choose(number) {
    state.selected = number;
    refreshSheet();
    renderSheets();
  }

  function renderSheets() {
    const p = state.parts;
    clear(p.sheets);
    const rows = state.sheets.slice().sort((a, b) => sheetNumber(a) - sheetNumber(b));
    rows.forEach((row) => {
      const number = sheetNumber(row);
      const tr = el("tr", { className: number === state.sheet.number ? "sheet chosen" : "sheet",
        on: { click: () => { choose(number); p.list.focus(); } } },
        el("td", { className: "sheet-number", text: number }),
        el("td", { className: "sheet-side", text: vel.t(sideOf(number, row)) }),
        el("td", { className: "sheet-time", text: sheetTime(number) }),
        el("td", { className: "sheet-score" }, vel.view.score(sheetScoreOf(row), row.colour)));
      p.sheets.appendChild(tr);
      if (number === state.sheet.number && typeof tr.scrollIntoView === "function") tr.scrollIntoView({ block: "nearest" });
    });
    p.noSheets.hidden = rows.length > 0;
    clear(p.bars);
    if (rows.length > 0) {
      p.bars.appendChild(vel.view.bars(rows.map((row) => ({ label: String(sheetNumber(row)), value: sheetScoreOf(row) }))));
    }
  }

  /* Up and down move through the sheets. */
  function onKey(event) {
    if (event.key !== "ArrowUp" && event.key !== "ArrowDown") return;
    const list = numbers();
    if (list.length === 0) return;
    const at = list.indexOf(state.sheet.number);
    const next = event.key === "ArrowUp" ? Math.max(0, at - 1) : Math.min(list.length - 1, at < 0 ? 0 : at + 1);
    event.preventDefault();
    if (list[next] !== state.sheet.number) choose(list[next]);
  }

  function shownSheet() {
    const list = numbers();
    if (list.indexOf(state.selected) >= 0) return state.selected;
    return list.length > 0 ? list[list.length - 1] : 0;
  }

  function renderSheet() {
    const p = state.parts;
    const s = state.sheet;
    p.sheetPart.hidden = s.number === 0;
    p.sheetTitle.textContent = vel.t("Sheet") + " " + s.number;
    const stamp = state.info ? str(state.info.stamps[String(s.number)]) : "";
    p.sheetTime.textContent = stamp !== "" ? `${vel.t("measured")} ${str(vel.bridge.call("ProperDateTime", stamp)) || stamp}` : "";
    clear(p.sheetScore);
    if (isObject(s.score) && s.score.total !== undefined) {
      p.sheetScore.appendChild(el("span", { text: vel.t("Sheet score") + ": " }));
      p.sheetScore.appendChild(vel.view.score(s.score.total, s.score.total_color));
    }
    clear(p.sheetReport);
    if (s.number === 0 || (s.score === undefined && s.report === undefined)) return;
    const job = jobModel();
    const model = vel.reportData.sheet(job, s.number, s.score, s.report, swatchOf, {
      dotgain: s.dotgain,
      paperTarget: state.info ? state.info.paperTarget : null,
      visualDensity: (lightness) => vel.bridge.call("CalculateVisualDNDPC", lightness),
    });
    p.sheetReport.appendChild(vel.reportSheet.render(model));
  }

  function refreshSheet() {
    const number = shownSheet();
    if (number !== state.sheet.number) state.sheet = { number, score: undefined, report: undefined, dotgain: undefined };
    if (number > 0) {
      const score = vel.bridge.json("GetSheetScoring", number, "");
      if (score !== undefined) {
        state.sheet.score = score;
        state.scoreSheets[number] = score;
      }
      const report = vel.bridge.json("GetSheetReport", number);
      if (report !== undefined) state.sheet.report = report;
      const dotgain = vel.bridge.json("GetDotgainAverages", number);
      if (dotgain !== undefined) state.sheet.dotgain = dotgain;
    }
    renderSheet();
  }

  function renderProduction() {
    const p = state.parts;
    clear(p.production);
    if (state.view !== "production" || state.job === null) return;
    /* The points of the categories: the score sheets of the sheets, each
       read once while the job is open. */
    numbers().forEach((number) => {
      if (state.scoreSheets[number] !== undefined) return;
      const score = vel.bridge.json("GetSheetScoring", number, "");
      if (score !== undefined) state.scoreSheets[number] = score;
    });
    const job = jobModel();
    const model = vel.reportData.production(job, {
      reportDoc: vel.bridge.json("GetReportDoc"),
      deltaE: vel.bridge.json("GetReportsDeltaE"),
      density: vel.bridge.json("GetReportsDensityAvg"),
      sheets: state.sheets, sides: state.sides, scoreSheets: state.scoreSheets,
      printLab: vel.bridge.json("GetReportsPrintLAB"),
      dotgain: vel.bridge.json("GetReportsDotgain"),
      overprints: vel.bridge.json("GetReportsOverprints"),
      midtone: vel.bridge.json("GetReportsMidtone"),
      colorimetric: vel.bridge.json("GetReportsColorimetric"),
    }, swatchOf);
    model.colourCodes = isObject(job.scoring) && Array.isArray(job.scoring.color_codes) ? job.scoring.color_codes : [];
    p.production.appendChild(vel.reportProduction.render(model));
  }

  /* The view the user chose last is kept in the configuration. */
  function chooseView(view) {
    if (view !== state.view) vel.bridge.call("SaveConfigString", "report_view", view);
    showView(view);
  }

  function showView(view) {
    const p = state.parts;
    state.view = view;
    p.sheetTab.classList.toggle("active", view === "sheet");
    p.productionTab.classList.toggle("active", view === "production");
    p.sheetBox.hidden = view !== "sheet";
    p.production.hidden = view !== "production";
    renderProduction();
  }

  /* ---- loading ---- */

  /* The jobs page opens a job: the old one goes at once. */
  function opening(name) {
    state.pending = str(name);
    state.reason = "";
    state.gone = "";
    state.loadingSheets = false;
    resetJob(null);
    if (state.parts) renderEmpty();
  }

  function fail(reason) {
    state.pending = "";
    state.loadingSheets = false;
    state.reason = reason;
    resetJob(null);
    if (state.parts) renderEmpty();
  }

  function onError() {
    if (state.pending === "" && !state.loadingSheets) return;
    const error = vel.bridge.json("GetLastError");
    if (!isObject(error) || (error.title !== "Error on job load" && error.title !== "Error loading job score")) return;
    fail(vel.t("The job could not be opened") + ": " + str(error.content));
  }

  function onCleared() {
    const id = jobIdOf(state.job) || state.pending;
    if (id === "") return;
    state.gone = id;
    fail(vel.t("The job was deleted") + ": " + id);
  }

  /* Takes the job the program holds now; false while it is not the job
     being opened (or is the deleted one). */
  function takeJob() {
    const job = vel.bridge.json("GetCurrentJob");
    if (!isObject(job)) return state.job !== null;
    const id = jobIdOf(job);
    if (id === "" || id === state.gone) {
      if (id === "" && state.pending === "") resetJob(null);
      return false;
    }
    if (state.pending !== "" && id !== state.pending) return false;
    if (state.pending !== "" || id !== jobIdOf(state.job)) {
      state.pending = "";
      state.reason = "";
      resetJob(job);
      const known = (Array.isArray(job.numbersFront) ? job.numbersFront.length : 0) +
        (Array.isArray(job.numbersBack) ? job.numbersBack.length : 0);
      state.loadingSheets = known > 0;
    }
    state.job = job;
    return true;
  }

  function takeSheets(id) {
    const sheets = vel.bridge.json("GetMeasurementsScoring");
    if (!Array.isArray(sheets)) return;
    const rows = sheets.filter(isObject);
    /* While the scores are worked out the list answers empty: keep what is
       shown until the scores are done. */
    if (rows.length === 0 && id !== "report:updated" && (state.loadingSheets || state.sheets.length > 0)) return;
    state.loadingSheets = false;
    state.sheets = rows;
    const newest = numbers().length > 0 ? numbers()[numbers().length - 1] : 0;
    if (newest > state.newest && state.newest > 0) state.selected = newest; /* a new scan arrived */
    state.newest = Math.max(state.newest, newest);
  }

  function refresh(id) {
    if (!takeJob()) {
      renderEmpty();
      return;
    }
    takeSheets(id);
    /* New scores: the score sheets are read again. */
    if (id === "report:updated" || id === "refetch:scores" || id === "job:refreshed") state.scoreSheets = {};
    const sides = vel.bridge.json("GetAllSides");
    if (isObject(sides)) state.sides = sides;
    const scorings = vel.bridge.json("GetScoring");
    if (isObject(scorings)) state.scorings = scorings;
    renderEmpty();
    if (state.loadingSheets) return;
    state.info = readJobInfo();
    renderScoringChoice();
    renderHeader();
    refreshSheet();
    renderSheets();
    renderProduction();
  }

  function mount(root) {
    const p = {};
    p.empty = el("p", { className: "report-empty empty no-job" });
    p.busy = el("p", { className: "report-busy" });
    p.jobName = el("h2", { className: "job-title" });
    p.facts = el("dl", { className: "facts" });
    p.scoring = el("select", { className: "scoring-choice", on: { change: chooseScoring } });
    p.actions = el("div");
    p.actions.id = "report-actions";
    p.head = el("div", { className: "report-head" }, p.jobName, p.facts, p.actions);
    p.sheets = el("tbody");
    p.list = el("div", { className: "sheet-list", on: { keydown: onKey } },
      el("table", { className: "sheets" }, el("thead", null, el("tr", null,
        el("th", { text: vel.t("Sheet") }), el("th", { text: vel.t("Side") }),
        el("th", { text: vel.t("Time") }), el("th", { text: vel.t("Score") }))), p.sheets));
    p.list.tabIndex = 0;
    p.noSheets = el("p", { className: "empty", text: vel.t("No sheets measured yet") });
    p.bars = el("div", { className: "sheet-bars" });
    p.sheetTitle = el("h3");
    p.sheetTime = el("p", { className: "sheet-time-stamp note" });
    p.sheetScore = el("div", { className: "sheet-total" });
    p.sheetReport = el("div", { className: "sheet-report" });
    p.sheetPart = el("div", null, p.sheetTitle, p.sheetTime, p.sheetScore, p.sheetReport);
    p.sheetTab = el("button", { type: "button", className: "active sheet-tab", text: vel.t("Sheet"), on: { click: () => chooseView("sheet") } });
    p.productionTab = el("button", { type: "button", className: "production-tab", text: vel.t("Production"),
      on: { click: () => chooseView("production") } });
    p.sheetBox = el("div", { className: "sheet-box" }, p.sheetPart);
    p.production = el("div", { className: "production" });
    p.production.hidden = true;
    p.content = el("div", { className: "report-layout" },
      el("div", { className: "report-sheets" }, el("h3", { text: vel.t("Sheets") }), p.list, p.noSheets, p.bars),
      el("div", { className: "sheet-detail" }, el("div", { className: "report-tabs" }, p.sheetTab, p.productionTab),
        p.sheetBox, p.production));
    root.appendChild(el("div", { className: "report" }, p.head, p.busy, p.empty, p.content));
    state.parts = p;
    const config = vel.bridge.json("GetAnyConfigDoc", "config-report");
    showView(isObject(config) && config.report_view === "production" ? "production" : "sheet");
    renderEmpty();
    if (vel.reportPrint) vel.reportPrint.mount(p.actions);
  }

  vel.broadcasts.on("error", onError);
  vel.broadcasts.on("cleared:currentjob", onCleared);

  vel.report = { opening };
  vel.router.register({
    route: "#/report/home",
    title: "Report",
    mount,
    refresh,
    broadcasts: ["loaded:currentjob", "report:updated", "refetch:scores", "job:refreshed", "reload:datetimes"],
  });
})();
