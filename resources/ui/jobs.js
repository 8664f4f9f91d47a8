/* The jobs page: the jobs list (name, press, date, score in its colour),
   sorted by a column that the program keeps, opened and deleted from here;
   the statistics line; the hot-folder panel with the watch switch and the
   files waiting in each source folder. */
(function () {
  "use strict";
  const vel = window.vel;
  const { el, clear } = vel.view;

  const COLUMNS = [
    { field: "_id", title: "Name" },
    { field: "press", title: "Press" },
    { field: "timestamp", title: "Date" },
    { field: "current_scoring", title: "Score" },
  ];
  const STATS = [
    { key: "press", title: "Jobs per press" },
    { key: "targetset", title: "Jobs per target set" },
    { key: "customer", title: "Jobs per customer" },
  ];

  const state = {
    jobs: [],
    /* Since the list was last loaded: jobs the hot folder created (by
       name) and new job scores (by job database). */
    created: new Map(),
    scores: new Map(),
    sort: null, /* {field, direction}: direction 0 ascending, 1 descending */
    selected: new Set(),
    parts: null,
  };

  const docOf = (row) => (vel.bridge.isObject(row.doc) ? row.doc : {});
  const nameOf = (row) => String(docOf(row)._id || row.id || "");

  function valueOf(row, field) {
    return field === "_id" ? nameOf(row) : docOf(row)[field];
  }

  function compare(a, b) {
    if (typeof a === "number" && typeof b === "number") return a - b;
    const text = (x) => String(x === undefined || x === null ? "" : x);
    /* Names sort without regard to case, whatever the browser's locale. */
    return text(a).toLowerCase().localeCompare(text(b).toLowerCase()) || text(a).localeCompare(text(b));
  }

  /* The loaded list with the jobs created since and the newest scores. */
  function shownJobs() {
    const byName = new Map();
    state.jobs.forEach((row) => byName.set(nameOf(row), row));
    state.created.forEach((row, name) => byName.set(name, row));
    return Array.from(byName.values()).map((row) => {
      const score = state.scores.get(docOf(row).db_name);
      if (!score) return row;
      return Object.assign({}, row, { doc: Object.assign({}, docOf(row),
        { current_scoring: score.total, current_scoring_color: score.colour }) });
    });
  }

  function sortedJobs(jobs) {
    const { field, direction } = state.sort;
    const sign = direction === 1 ? -1 : 1;
    return jobs.slice().sort((a, b) => sign * compare(valueOf(a, field), valueOf(b, field)));
  }

  function loadSort() {
    const doc = vel.bridge.json("GetCurrentDoc");
    const field = vel.bridge.isObject(doc) ? doc.jobs_list_sort_field : undefined;
    const known = COLUMNS.some((c) => c.field === field);
    state.sort = { field: known ? field : "_id", direction: known && doc.jobs_list_sort_direction === 1 ? 1 : 0 };
  }

  function sortBy(field) {
    const direction = state.sort.field === field && state.sort.direction === 0 ? 1 : 0;
    state.sort = { field, direction };
    vel.bridge.call("SaveJobListSort", field, direction);
    renderJobs();
  }

  function openJob(name) {
    if (vel.report) vel.report.opening(name);
    vel.bridge.call("LoadJob", name);
    location.hash = "#/report/home";
  }

  function renderJobs() {
    const p = state.parts;
    clear(p.head);
    p.head.appendChild(el("th", { className: "pick" }));
    COLUMNS.forEach((column) => {
      const mark = state.sort.field !== column.field ? "" : state.sort.direction === 1 ? " \u25bc" : " \u25b2";
      p.head.appendChild(el("th", { className: "sortable", text: vel.t(column.title) + mark,
        on: { click: () => sortBy(column.field) } }));
    });
    p.head.appendChild(el("th"));

    clear(p.body);
    const all = shownJobs();
    vel.jobFilters.setPresses(all.map((row) => docOf(row).press));
    const jobs = all.filter((row) => vel.jobFilters.matches(nameOf(row), docOf(row)));
    const names = new Set(jobs.map(nameOf));
    state.selected.forEach((name) => { if (!names.has(name)) state.selected.delete(name); });
    sortedJobs(jobs).forEach((row) => {
      const doc = docOf(row);
      const name = nameOf(row);
      const pick = el("input", { type: "checkbox", on: { change: (e) => {
        if (e.target.checked) state.selected.add(name); else state.selected.delete(name);
        p.deleteButton.disabled = state.selected.size === 0;
        vel.jobArchives.chosenChanged(state.selected.size);
      } } });
      pick.checked = state.selected.has(name);
      const date = [row.d, row.t].filter((x) => typeof x === "string" && x !== "").join(" ");
      const tr = el("tr", { className: "job", on: { dblclick: () => openJob(name) } },
        el("td", { className: "pick" }, pick),
        el("td", { className: "job-name", text: name }),
        el("td", { className: "job-press", text: doc.press }),
        el("td", { className: "job-date", text: date }),
        el("td", { className: "job-score" }, vel.view.score(doc.current_scoring, doc.current_scoring_color)),
        el("td", null, el("button", { type: "button", className: "open", text: vel.t("Open"),
          on: { click: () => openJob(name) } })));
      p.body.appendChild(tr);
    });
    p.empty.hidden = jobs.length > 0;
    p.deleteButton.disabled = state.selected.size === 0;
    vel.jobArchives.chosenChanged(state.selected.size);
  }

  function askDelete() {
    if (state.selected.size === 0) return;
    const p = state.parts;
    p.confirmText.textContent = vel.t("Delete the chosen jobs and all their measurements?") + " (" + state.selected.size + ")";
    p.confirm.hidden = false;
  }

  function confirmDelete() {
    const ids = Array.from(state.selected);
    state.parts.confirm.hidden = true;
    state.selected.clear();
    vel.bridge.call("DeleteJobs", JSON.stringify(ids));
    renderJobs();
  }

  function renderStats(stats) {
    const p = state.parts;
    clear(p.stats);
    STATS.forEach((part) => {
      const rows = Array.isArray(stats[part.key]) ? stats[part.key] : [];
      if (rows.length === 0) return;
      const items = rows.map((row) => {
        const count = typeof row.value === "number" ? row.value : vel.view.plain(row.value);
        return vel.view.plain(row.key) + " " + count;
      });
      p.stats.appendChild(el("span", { className: "stats-part", text: vel.t(part.title) + ": " + items.join(", ") }));
    });
  }

  function baseName(path) {
    return String(path).split(/[\\/]/).pop();
  }

  function renderQueue(queue) {
    const p = state.parts;
    clear(p.queue);
    const folders = Object.keys(queue);
    p.queueEmpty.hidden = folders.length > 0;
    folders.forEach((folder) => {
      const entry = vel.bridge.isObject(queue[folder]) ? queue[folder] : {};
      const files = Array.isArray(entry.queue) ? entry.queue : [];
      const box = el("div", { className: "folder" },
        el("div", { className: "folder-name", text: folder }),
        el("div", { className: "folder-count", text: vel.t("Files waiting") + ": " + files.length }));
      if (files.length > 0) box.appendChild(el("ul", null, ...files.map((f) => el("li", { text: baseName(f) }))));
      if (typeof entry.job === "string" && entry.job !== "") {
        const last = el("div", { className: "folder-last",
          text: vel.t("Last scan") + ": " + entry.job + (entry.number !== undefined ? " / " + vel.view.plain(entry.number) : "") + " " });
        const sheet = vel.bridge.isObject(entry.sheet_score) ? entry.sheet_score : null;
        if (sheet) last.appendChild(vel.view.score(sheet.total, sheet.total_color));
        box.appendChild(last);
      }
      p.queue.appendChild(box);
    });
  }

  function refreshWatch() {
    const active = vel.bridge.call("IsWatchActive");
    if (typeof active === "boolean") state.parts.watch.checked = active;
  }

  function switchWatch() {
    vel.bridge.call("StartWatch", state.parts.watch.checked);
    refreshWatch();
    if (vel.firstRun) vel.firstRun.renderGuide(state.parts.guide);
  }

  function refreshJobs(reloaded) {
    const jobs = vel.bridge.json("GetJobs");
    if (Array.isArray(jobs)) {
      state.jobs = jobs;
      if (reloaded) forgetNews();
    }
    renderJobs();
  }

  /* The loaded list holds them now. */
  function forgetNews() {
    state.created.clear();
    state.scores.clear();
  }

  /* A job the hot folder created: its index entry, as the list holds them. */
  function addCreatedJob() {
    const row = vel.bridge.json("GetNewIndexDoc");
    if (vel.bridge.isObject(row) && nameOf(row) !== "") state.created.set(nameOf(row), row);
  }

  /* "newreportscore:<job database>:<score>:<colour>" */
  function takeScore(id) {
    const parts = id.split(":");
    if (parts.length !== 4) return;
    const total = Number(parts[2]);
    if (parts[1] !== "" && isFinite(total)) state.scores.set(parts[1], { total, colour: parts[3] });
  }
  function refreshStats() {
    const stats = vel.bridge.json("GetJobsStats");
    if (vel.bridge.isObject(stats)) renderStats(stats);
  }
  function refreshQueue() {
    const queue = vel.bridge.json("GetReportsQueue");
    if (vel.bridge.isObject(queue)) renderQueue(queue);
    refreshWatch();
  }

  function refresh(id) {
    if (id === undefined) {
      if (vel.firstRun) vel.firstRun.renderGuide(state.parts.guide);
      if (!state.sort) loadSort();
      vel.jobFilters.refresh();
      refreshJobs(false);
      refreshStats();
      refreshQueue();
    } else if (id === "reports:queue") {
      refreshQueue();
    } else if (id === "refresh:jobsstats") {
      refreshStats();
      refreshJobs(false);
    } else if (id === "created:job" || id === "recreated:job" || id.startsWith("newreportscore:")) {
      /* Taken by the listeners below, which ran first. */
      refreshJobs(false);
    } else {
      refreshJobs(id === "loaded:jobs");
    }
  }

  function mount(root) {
    const p = {};
    p.head = el("tr");
    p.body = el("tbody");
    p.empty = el("p", { className: "empty", text: vel.t("No jobs yet") });
    p.deleteButton = el("button", { type: "button", className: "delete", text: vel.t("Delete"), on: { click: askDelete } });
    p.confirmText = el("span");
    p.confirm = el("div", { className: "confirm" }, p.confirmText,
      el("button", { type: "button", className: "confirm-delete", text: vel.t("Delete"), on: { click: confirmDelete } }),
      el("button", { type: "button", className: "confirm-cancel", text: vel.t("Cancel"),
        on: { click: () => { p.confirm.hidden = true; } } }));
    p.confirm.hidden = true;
    p.stats = el("div", { className: "stats" });
    p.watch = el("input", { type: "checkbox", on: { change: switchWatch } });
    p.watch.id = "watch";
    p.queue = el("div", { className: "queue" });
    p.queueEmpty = el("p", { className: "empty", text: vel.t("No source folder is watched") });
    p.guide = el("div", { className: "first-run-guide" });
    p.guide.hidden = true;
    const watchLabel = el("label", null, p.watch, el("span", { text: " " + vel.t("Watch the source folders") }));

    root.appendChild(el("div", { className: "jobs-layout" },
      el("div", { className: "jobs-main" },
        el("h2", { text: vel.t("Jobs") }),
        p.guide,
        p.stats,
        vel.jobFilters.mount(renderJobs),
        el("div", { className: "toolbar" }, p.deleteButton, vel.jobArchives.mount(() => Array.from(state.selected))), p.confirm,
        el("table", { className: "jobs" }, el("thead", null, p.head), p.body), p.empty),
      el("aside", { className: "hotfolder" },
        el("h2", { text: vel.t("Hot folder") }), watchLabel, p.queueEmpty, p.queue)));
    state.parts = p;
  }

  /* New jobs and scores are announced once, whichever page is shown: they
     are kept for the list until it is loaded again. Registered before the
     page, so that they are taken before the shown list refreshes. */
  vel.broadcasts.on("created:job", addCreatedJob);
  vel.broadcasts.on("recreated:job", addCreatedJob);
  vel.broadcasts.onPrefix("newreportscore:", takeScore);
  vel.broadcasts.on("loaded:jobs", forgetNews);

  vel.router.register({
    route: "#/jobs",
    title: "Jobs",
    mount,
    refresh,
    broadcasts: ["loaded:jobs", "created:job", "recreated:job", "cleared:currentjob", "refresh:jobsstats", "reports:queue"],
    broadcastPrefixes: ["newreportscore:"],
  });
})();
