/* The report of the current job: its header, the sheets with their scores,
   one sheet's report and score, the production summary and the choice of
   the scoring sheet. */
(function () {
  "use strict";
  const vel = window.vel;
  const { el, clear } = vel.view;
  const isObject = vel.bridge.isObject;

  const SUMMARY = [
    { call: "GetReportsScoring", title: "Scores" },
    { call: "GetReportsOverall", title: "Overall" },
    { call: "GetReportsDeltaE", title: "Delta E" },
    { call: "GetReportsDensityAvg", title: "Average densities" },
  ];

  const state = {
    job: null,
    sheets: [],
    sides: {},
    scorings: null,
    selected: 0, /* the sheet shown; 0: the newest */
    sheet: { number: 0, report: undefined, scoring: undefined },
    summary: {},
    parts: null,
  };

  const str = (value) => (typeof value === "string" ? value : "");
  const indexOf = (job) => (isObject(job) && isObject(job.index) ? job.index : {});

  function sheetNumber(row) {
    const n = Number(row.key);
    return Number.isInteger(n) ? n : 0;
  }

  function sheetTime(number) {
    const job = state.job || {};
    const date = isObject(job.mDate) ? str(job.mDate[number]) : "";
    const time = isObject(job.mTime) ? str(job.mTime[number]) : "";
    return [date, time].filter((x) => x !== "").join(" ");
  }

  function sheetScoreOf(row) {
    return Array.isArray(row.data) ? row.data[1] : undefined;
  }

  function renderHeader() {
    const p = state.parts;
    const index = indexOf(state.job);
    const open = str(index._id) !== "";
    p.noJob.hidden = open;
    p.content.hidden = !open;
    if (!open) return;
    p.jobName.textContent = index._id;
    clear(p.facts);
    const facts = [
      ["Press", str(index.press)],
      ["Customer", str(index.customer)],
      ["Target set", str(index.targetset)],
      ["Sheets", String(state.sheets.length)],
    ];
    facts.forEach(([label, value]) => {
      p.facts.appendChild(el("dt", { text: vel.t(label) }));
      p.facts.appendChild(el("dd", { text: value }));
    });
    p.facts.appendChild(el("dt", { text: vel.t("Job score") }));
    p.facts.appendChild(el("dd", null, vel.view.score(index.current_scoring, index.current_scoring_color)));
  }

  function renderScoringChoice() {
    const p = state.parts;
    const current = str(indexOf(state.job).scoring_sheet);
    clear(p.scoring);
    const names = isObject(state.scorings) ? Object.keys(state.scorings) : [];
    if (current !== "" && names.indexOf(current) < 0) names.unshift(current);
    names.forEach((name) => {
      const option = el("option", { text: name });
      option.value = name;
      option.selected = name === current;
      p.scoring.appendChild(option);
    });
    p.scoring.disabled = !isObject(state.scorings) || Object.keys(state.scorings).length === 0;
  }

  function chooseScoring() {
    const name = state.parts.scoring.value;
    const doc = isObject(state.scorings) && isObject(state.scorings[name]) ? state.scorings[name] : {};
    vel.bridge.call("SetScoring", str(doc._id) || name, name);
  }

  function renderSheets() {
    const p = state.parts;
    clear(p.sheets);
    const rows = state.sheets.slice().sort((a, b) => sheetNumber(a) - sheetNumber(b));
    rows.forEach((row) => {
      const number = sheetNumber(row);
      const value = isObject(row.value) ? row.value : {};
      const side = str(state.sides[number]) || str(value.s);
      const tr = el("tr", { className: number === state.sheet.number ? "sheet chosen" : "sheet",
        on: { click: () => { state.selected = number; refreshSheet(); renderSheets(); } } },
        el("td", { className: "sheet-number", text: number }),
        el("td", { className: "sheet-side", text: vel.t(side) }),
        el("td", { className: "sheet-time", text: sheetTime(number) }),
        el("td", { className: "sheet-score" }, vel.view.score(sheetScoreOf(row))));
      p.sheets.appendChild(tr);
    });
    p.noSheets.hidden = rows.length > 0;
    clear(p.bars);
    if (rows.length > 0) {
      p.bars.appendChild(vel.view.bars(rows.map((row) => ({ label: String(sheetNumber(row)), value: sheetScoreOf(row) }))));
    }
  }

  function shownSheet() {
    const numbers = state.sheets.map(sheetNumber).filter((n) => n > 0);
    if (numbers.indexOf(state.selected) >= 0) return state.selected;
    return numbers.length > 0 ? Math.max(...numbers) : 0;
  }

  function renderSheet() {
    const p = state.parts;
    const s = state.sheet;
    p.sheetPart.hidden = s.number === 0;
    p.sheetTitle.textContent = vel.t("Sheet") + " " + s.number;
    clear(p.sheetScore);
    if (isObject(s.scoring) && s.scoring.total !== undefined) {
      p.sheetScore.appendChild(el("span", { text: vel.t("Sheet score") + ": " }));
      p.sheetScore.appendChild(vel.view.score(s.scoring.total, s.scoring.total_color));
    }
    clear(p.sheetReport);
    if (s.report !== undefined) p.sheetReport.appendChild(vel.view.table(s.report));
  }

  function refreshSheet() {
    const number = shownSheet();
    if (number !== state.sheet.number) state.sheet = { number, report: undefined, scoring: undefined };
    if (number > 0) {
      const report = vel.bridge.json("GetSheetReport", number);
      if (report !== undefined) state.sheet.report = report;
      const scoring = vel.bridge.json("GetSheetScoring", number, "");
      if (scoring !== undefined) state.sheet.scoring = scoring;
    }
    renderSheet();
  }

  function renderSummary() {
    const p = state.parts;
    clear(p.summary);
    SUMMARY.forEach((part) => {
      if (state.summary[part.call] === undefined) return;
      p.summary.appendChild(el("div", { className: "summary-part" },
        el("h3", { text: vel.t(part.title) }), vel.view.table(state.summary[part.call])));
    });
  }

  function refresh() {
    const job = vel.bridge.json("GetCurrentJob");
    if (isObject(job)) {
      if (str(indexOf(job)._id) !== str(indexOf(state.job)._id)) {
        state.selected = 0;
        state.summary = {};
      }
      state.job = job;
    }
    const sheets = vel.bridge.json("GetMeasurementsScoring");
    if (Array.isArray(sheets)) state.sheets = sheets.filter(isObject);
    const sides = vel.bridge.json("GetAllSides");
    if (isObject(sides)) state.sides = sides;
    const scorings = vel.bridge.json("GetScoring");
    if (isObject(scorings)) state.scorings = scorings;
    renderHeader();
    if (str(indexOf(state.job)._id) === "") return;
    renderScoringChoice();
    SUMMARY.forEach((part) => {
      const data = vel.bridge.json(part.call);
      if (data !== undefined) state.summary[part.call] = data;
    });
    renderSummary();
    refreshSheet();
    renderSheets();
  }

  function mount(root) {
    const p = {};
    p.noJob = el("p", { className: "empty no-job", text: vel.t("No job is open. Open one from the jobs list.") });
    p.jobName = el("h2", { className: "job-title" });
    p.facts = el("dl", { className: "facts" });
    p.scoring = el("select", { on: { change: chooseScoring } });
    p.sheets = el("tbody");
    p.noSheets = el("p", { className: "empty", text: vel.t("No sheets measured yet") });
    p.bars = el("div", { className: "sheet-bars" });
    p.sheetTitle = el("h3");
    p.sheetScore = el("div", { className: "sheet-total" });
    p.sheetReport = el("div", { className: "sheet-report" });
    p.sheetPart = el("div", { className: "sheet-detail" }, p.sheetTitle, p.sheetScore, p.sheetReport);
    p.summary = el("div", { className: "summary" });
    p.content = el("div", null,
      el("div", { className: "report-head" }, p.jobName, p.facts,
        el("label", null, el("span", { text: vel.t("Scoring sheet") + " " }), p.scoring)),
      el("div", { className: "report-layout" },
        el("div", { className: "report-sheets" },
          el("h3", { text: vel.t("Sheets") }),
          el("table", { className: "sheets" }, el("thead", null, el("tr", null,
            el("th", { text: vel.t("Sheet") }), el("th", { text: vel.t("Side") }),
            el("th", { text: vel.t("Time") }), el("th", { text: vel.t("Score") }))), p.sheets),
          p.noSheets, p.bars),
        p.sheetPart),
      el("h3", { text: vel.t("Production") }), p.summary);
    p.content.hidden = true;
    root.appendChild(p.noJob);
    root.appendChild(p.content);
    state.parts = p;
  }

  vel.router.register({
    route: "#/report/home",
    title: "Report",
    mount,
    refresh,
    broadcasts: ["loaded:currentjob", "report:updated", "refetch:scores", "job:refreshed", "reload:datetimes"],
  });
})();
