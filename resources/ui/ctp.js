/* The plate-maker export (CTP): per-ink averages of measured jobs for the
   plate-maker's calibration. The user exports chosen jobs at once, or edits
   the export schedule of the configuration, which the program runs by
   itself; the log of exports lists what was written. The schedule's
   messages ("ctpauto:1" running, "ctpauto:2" jobs exported, "ctpauto:3"
   ended without export) and "ctp:exported" are shown on this page and, while
   another page is shown, in a notice of the frame. */
(function () {
  "use strict";
  const vel = window.vel;
  const { el, clear } = vel.view;
  const isObject = vel.bridge.isObject;
  const forms = vel.forms;

  const EXPORT_ERRORS = ["Error exporting data to VelmoraTVI", "Error automatically exporting data to VelmoraTVI",
    "Error loading VOZEV export logs"];
  const UNITS = [{ value: "days", text: "days" }, { value: "weeks", text: "weeks" }];
  const NEW_ENTRY = { enabled: true, every_what: "weeks", every: 1, press: "", targetset: "", skip_make_ready: false,
    deltaE: 5, density: 0.15, min_measurements: 0 };

  /* schedule: the entries being edited (copies of the configuration's);
     busy: an export or a scheduled run this page started. */
  const state = { jobs: [], chosen: new Set(), press: "", schedule: [], edited: false, busy: "", parts: null,
    lastEvent: "" };
  const str = (value) => (typeof value === "string" ? value : "");
  const num = (value, fallback) => (typeof value === "number" && isFinite(value) ? value : fallback);

  function jobDoc(row) { return isObject(row) && isObject(row.doc) ? row.doc : {}; }
  function jobName(row) { return str(jobDoc(row)._id) || str(isObject(row) ? row.id : ""); }
  function jobDb(row) { return str(jobDoc(row).db_name); }

  function namesOf(family) {
    return isObject(family) ? Object.keys(family).sort() : [];
  }

  /* ---- what happened ---- */

  function show(kind, text) {
    state.lastEvent = text;
    const p = state.parts;
    if (p) {
      p.status.className = `ctp-status ${kind === "failed" ? "problem" : kind === "done" ? "notice" : "note"}`;
      p.status.textContent = text;
    }
    /* Another page is shown: the frame's notice tells it. */
    const current = vel.router.current();
    if (!current || current.route !== "#/ctp") frameNotice(text, kind);
  }

  function frameNotice(text, kind) {
    let notice = document.getElementById("ctp-notice");
    if (!notice) {
      const bar = document.getElementById("frame-bar");
      if (!bar) return;
      notice = el("a", { className: "ctp-notice" });
      notice.id = "ctp-notice";
      notice.href = "#/ctp";
      notice.style.marginLeft = "1em";
      bar.insertBefore(notice, document.getElementById("busy"));
    }
    notice.textContent = text;
    notice.className = `ctp-notice ${kind === "failed" ? "problem" : "note"}`;
    notice.hidden = false;
  }

  function time() {
    return new Date().toLocaleTimeString();
  }

  function inkList(inks) {
    return isObject(inks) ? Object.keys(inks).join(", ") : "";
  }

  function onExported() {
    const stats = vel.bridge.json("GetCTPSaveStats");
    const inks = inkList(stats);
    state.busy = "";
    show("done", `${vel.t("Exported for the plate-maker at")} ${time()}${inks ? ` (${inks})` : ""}.`);
    refreshResults();
  }

  function onAuto(id) {
    if (id === "ctpauto:1") {
      show("running", vel.t("Scheduled export running\u2026"));
      return;
    }
    state.busy = "";
    if (id === "ctpauto:2") show("done", `${vel.t("Scheduled export finished at")} ${time()}: ${vel.t("jobs were exported.")}`);
    else show("failed", `${vel.t("Scheduled export ended at")} ${time()} ${vel.t("without exporting: nothing was due or nothing had enough data.")}`);
    refreshResults();
  }

  function onError() {
    const error = vel.bridge.json("GetLastError");
    if (!isObject(error) || EXPORT_ERRORS.indexOf(str(error.title)) < 0) return;
    state.busy = "";
    show("failed", `${vel.t(str(error.title))}: ${str(error.content)}`);
  }

  /* ---- manual export ---- */

  function renderJobs() {
    const p = state.parts;
    const presses = [];
    state.jobs.forEach((row) => {
      const press = str(jobDoc(row).press);
      if (press !== "" && presses.indexOf(press) < 0) presses.push(press);
    });
    presses.sort();
    forms.fillSelect(p.pressFilter, [{ value: "", text: vel.t("All presses") }].concat(
      presses.map((press) => ({ value: press, text: press }))), state.press);
    clear(p.jobs);
    const shown = state.jobs.filter((row) => jobDb(row) !== "" && (state.press === "" || str(jobDoc(row).press) === state.press));
    if (shown.length === 0) {
      p.jobs.appendChild(el("tr", null, el("td", { className: "empty", text: vel.t("No jobs") })));
    }
    shown.forEach((row) => {
      const db = jobDb(row);
      const box = el("input", { className: "ctp-job-choice", type: "checkbox" });
      box.checked = state.chosen.has(db);
      box.addEventListener("change", () => {
        if (box.checked) state.chosen.add(db); else state.chosen.delete(db);
        p.exportButton.disabled = state.chosen.size === 0;
      });
      const doc = jobDoc(row);
      p.jobs.appendChild(el("tr", { className: "ctp-job" }, el("td", null, box),
        el("td", { className: "ctp-job-name", text: jobName(row) }),
        el("td", { text: str(doc.press) }), el("td", { text: str(doc.targetset) }),
        el("td", { text: [str(row.d), str(row.t)].filter((x) => x !== "").join(" ") })));
    });
    p.exportButton.disabled = state.chosen.size === 0;
  }

  function exportChosen() {
    if (state.chosen.size === 0) return;
    /* Every measurement of each chosen job, as the schedule takes them. */
    const raw = {};
    state.jobs.forEach((row) => { if (state.chosen.has(jobDb(row))) raw[jobDb(row)] = []; });
    state.busy = "export";
    show("running", `${vel.t("Exporting")} ${Object.keys(raw).length} ${vel.t("jobs")}\u2026`);
    vel.bridge.call("ExportCTP", JSON.stringify(raw));
  }

  /* ---- results and log ---- */

  function refreshResults() {
    const p = state.parts;
    if (!p) return;
    const results = vel.bridge.json("GetCTPResults");
    clear(p.results);
    if (isObject(results) && Object.keys(results).length > 0) p.results.appendChild(vel.view.table(results));
    else p.results.appendChild(el("p", { className: "note", text: vel.t("The open job has no plate-maker results.") }));

    const logs = vel.bridge.json("GetCTPLogs");
    clear(p.logs);
    const rows = [];
    if (isObject(logs)) {
      Object.keys(logs).forEach((group) => {
        (Array.isArray(logs[group]) ? logs[group] : []).forEach((doc) => { if (isObject(doc)) rows.push(doc); });
      });
    }
    rows.sort((a, b) => str(b.timestamp).localeCompare(str(a.timestamp)));
    if (rows.length === 0) {
      p.logs.appendChild(el("tr", null, el("td", { className: "empty", text: vel.t("No exports yet") })));
      return;
    }
    rows.forEach((doc) => {
      const jobs = Array.isArray(doc.all_jobs) ? doc.all_jobs.length : 0;
      const used = Array.isArray(doc.jobs) ? doc.jobs.length : 0;
      p.logs.appendChild(el("tr", { className: "ctp-log" },
        el("td", { className: "ctp-log-time", text: str(doc.timestamp) }),
        el("td", { className: "ctp-log-press", text: str(doc.press) }),
        el("td", { className: "ctp-log-targetset", text: str(doc.targetset) }),
        el("td", { className: "ctp-log-jobs", text: `${used} / ${jobs}` }),
        el("td", { className: "ctp-log-inks", text: inkList(doc.inks) })));
    });
  }

  /* ---- the schedule ---- */

  function renderSchedule() {
    const p = state.parts;
    const presses = namesOf(vel.bridge.json("GetPresses")).map((n) => ({ value: n, text: n }));
    const sets = namesOf(vel.bridge.json("GetTargetsets")).map((n) => ({ value: n, text: n }));
    clear(p.schedule);
    if (state.schedule.length === 0) {
      p.schedule.appendChild(el("tr", null, el("td", { className: "empty", text: vel.t("No scheduled exports") })));
    }
    state.schedule.forEach((entry, index) => {
      const edited = () => { state.edited = true; p.saved.hidden = true; };
      const check = (key) => {
        const box = el("input", { className: `ctp-${key}`, type: "checkbox" });
        box.checked = entry[key] === true;
        box.addEventListener("change", () => { entry[key] = box.checked; edited(); });
        return box;
      };
      const number = (key, fallback, integer) => {
        const field = el("input", { className: `ctp-${key}` });
        field.type = "number";
        field.step = integer ? "1" : "any";
        field.min = "0";
        field.style.width = "5em";
        field.value = String(num(entry[key], fallback));
        field.addEventListener("change", () => {
          entry[key] = integer ? forms.integer(field, fallback) : forms.number(field, fallback);
          edited();
        });
        return field;
      };
      const choice = (key, options) => {
        const select = el("select", { className: `ctp-${key}` });
        forms.fillSelect(select, options, str(entry[key]));
        select.addEventListener("change", () => { entry[key] = select.value; edited(); });
        return select;
      };
      p.schedule.appendChild(el("tr", { className: "ctp-entry" },
        el("td", null, check("enabled")),
        el("td", null, choice("press", [{ value: "", text: "" }].concat(presses))),
        el("td", null, choice("targetset", [{ value: "", text: "" }].concat(sets))),
        el("td", null, number("every", 1, true), choice("every_what", UNITS.map((u) => ({ value: u.value, text: vel.t(u.text) })))),
        el("td", null, check("skip_make_ready")),
        el("td", null, number("deltaE", 5, false)),
        el("td", null, number("density", 0.15, false)),
        el("td", null, number("min_measurements", 0, true)),
        el("td", null,
          el("button", { className: "ctp-run-now", type: "button", text: vel.t("Run now"), on: { click: () => runNow(index) } }),
          el("button", { className: "ctp-remove", type: "button", text: vel.t("Remove"),
            on: { click: () => { state.schedule.splice(index, 1); edited(); renderSchedule(); } } }))));
    });
  }

  function loadSchedule() {
    const config = vel.bridge.json("GetConfigDoc");
    if (!isObject(config)) return;
    state.schedule = Array.isArray(config.schedule_vozev) ? forms.copy(config.schedule_vozev).filter(isObject) : [];
    state.edited = false;
  }

  function saveSchedule() {
    const p = state.parts;
    const config = vel.bridge.json("GetConfigDoc");
    if (!isObject(config)) return false;
    config.schedule_vozev = forms.copy(state.schedule);
    if (vel.bridge.call("SaveConfigDoc", JSON.stringify(config)) === undefined) return false;
    state.edited = false;
    p.saved.hidden = false;
    return true;
  }

  /* The entry runs now, enabled or not, exported in its window or not; an
     edited schedule is saved first so that the run sees it. */
  function runNow(index) {
    if (state.edited && !saveSchedule()) return;
    state.busy = "schedule";
    vel.bridge.call("StartAutoCTP", false, index);
  }

  /* ---- the page ---- */

  function refresh(id) {
    if (id === undefined || id === "loaded:jobs") {
      const jobs = vel.bridge.json("GetJobs");
      if (Array.isArray(jobs)) state.jobs = jobs;
      renderJobs();
    }
    if (id === undefined) {
      const notice = document.getElementById("ctp-notice");
      if (notice) notice.hidden = true;
      if (!state.edited) loadSchedule();
      renderSchedule();
      if (state.lastEvent !== "" && state.parts.status.textContent === "") state.parts.status.textContent = state.lastEvent;
    }
    if (id === undefined || id === "initialized" || id === "loaded:currentjob") refreshResults();
    if (id === "initialized") renderSchedule();
  }

  function mount(root) {
    const p = {};
    const button = (text, click, className) => el("button", { className, type: "button", text: vel.t(text), on: { click } });
    const head = (...titles) => el("thead", null, el("tr", null, ...titles.map((t) => el("th", { text: vel.t(t) }))));
    p.status = el("p", { className: "ctp-status note" });
    p.pressFilter = el("select", { className: "ctp-press-filter", on: { change: () => { state.press = p.pressFilter.value; renderJobs(); } } });
    p.jobs = el("tbody", { className: "ctp-jobs" });
    p.exportButton = button("Export the chosen jobs", exportChosen, "ctp-export");
    p.results = el("div", { className: "ctp-results" });
    p.logs = el("tbody", { className: "ctp-logs" });
    p.schedule = el("tbody", { className: "ctp-schedule" });
    p.saved = el("span", { className: "saved note", text: vel.t("Saved") });
    p.saved.hidden = true;
    root.appendChild(el("h2", { text: vel.t("Plate-maker export") }));
    root.appendChild(p.status);
    root.appendChild(el("div", { className: "settings" },
      el("h3", { text: vel.t("Export now") }),
      el("p", { className: "note", text: vel.t("Every measured sheet of the chosen jobs is averaged per ink; the result replaces the export of their press and target set.") }),
      el("label", { className: "field" }, el("span", { className: "field-label", text: vel.t("Press") }), p.pressFilter),
      el("table", { className: "data" }, head("", "Job", "Press", "Target set", "Created"), p.jobs),
      el("div", { className: "toolbar" }, p.exportButton)));
    root.appendChild(el("div", { className: "settings" },
      el("h3", { text: vel.t("Export schedule") }),
      el("p", { className: "note", text: vel.t("An entry is exported when its press and target set were not exported within the last days or weeks it names; the program looks every minute. Limits: a sheet whose \u0394E is above the limit, or whose density is further from its aim, is left out; with no more accepted sheets than the minimum nothing is written.") }),
      el("table", { className: "data" },
        head("On", "Press", "Target set", "Every", "Skip make-ready", "\u0394E limit", "Density \u00b1", "Minimum sheets", ""),
        p.schedule),
      el("div", { className: "toolbar" },
        button("Add an entry", () => { state.schedule.push(forms.copy(NEW_ENTRY)); state.edited = true; p.saved.hidden = true; renderSchedule(); }, "ctp-add"),
        button("Save the schedule", saveSchedule, "ctp-save"), p.saved)));
    root.appendChild(el("div", { className: "settings" },
      el("h3", { text: vel.t("Exports") }),
      el("table", { className: "data" }, head("Time", "Press", "Target set", "Jobs used / chosen", "Inks"), p.logs),
      el("h3", { text: vel.t("Results of the open job") }),
      p.results));
    state.parts = p;
  }

  vel.broadcasts.on("ctp:exported", onExported);
  ["ctpauto:1", "ctpauto:2", "ctpauto:3"].forEach((id) => vel.broadcasts.on(id, onAuto));
  vel.broadcasts.on("error", onError);

  vel.router.register({
    route: "#/ctp",
    title: "Plate-maker export",
    mount,
    refresh,
    broadcasts: ["loaded:jobs", "initialized", "loaded:currentjob"],
  });
})();
