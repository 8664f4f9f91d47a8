/* The settings page: the three source folders with their auto-match
   setting, the report file-name templates, watching the source folders
   from start-up, the language and the monitor of the window.
   The form is saved from the configuration the program answers at the
   moment of saving, changed only in the fields this page shows, so members
   it does not know survive. The watch switch, the language and the monitor
   act at once through their own commands. */
(function () {
  "use strict";
  const vel = window.vel;
  const { el } = vel.view;
  const { isObject } = vel.bridge;
  const forms = vel.forms;

  const FOLDERS = [1, 2, 3];
  const TEMPLATES = [
    { key: "template_sheet_report", title: "File name of a sheet report" },
    { key: "template_production_report", title: "File name of a production report" },
  ];
  /* The languages offered; a language without its file shows English. */
  const LANGUAGES = [
    { value: "en", text: "English" },
    { value: "de", text: "Deutsch" },
    { value: "fr", text: "Fran\u00e7ais" },
    { value: "it", text: "Italiano" },
    { value: "es", text: "Espa\u00f1ol" },
    { value: "ja", text: "\u65e5\u672c\u8a9e" },
  ];

  /* language: the code chosen here last; the configuration follows it once
     the program has stored it. */
  /* draft: the edits not saved yet, by member name; they outlive the page
     being built again (a new language does that). */
  const state = { config: {}, automatch: {}, language: "", draft: {}, parts: null };
  const str = (value) => (typeof value === "string" ? value : "");

  function automatchOptions() {
    const options = [{ value: "", text: vel.t("None") }];
    Object.keys(state.automatch).sort().forEach((name) => {
      const doc = isObject(state.automatch[name]) ? state.automatch[name] : {};
      options.push({ value: str(doc._id) || name, text: str(doc.name) || name });
    });
    return options;
  }

  function render() {
    const p = state.parts;
    const c = Object.assign({}, state.config, state.draft);
    FOLDERS.forEach((n) => {
      p.folders[n].value = str(c[`folder_source_${n}`]);
      forms.fillSelect(p.automatch[n], automatchOptions(), str(c[`automatch_source_${n}`]));
    });
    TEMPLATES.forEach((t) => { p.templates[t.key].value = str(c[t.key]); });
    p.watch.checked = c.startup_watch === true;
    forms.fillSelect(p.language, LANGUAGES, state.language || str(c.language) || "en");
    p.monitor.value = String(Number.isInteger(c.active_monitor) ? c.active_monitor : 0);
  }

  function refresh(id) {
    const automatch = vel.bridge.json("GetAutoMatch");
    if (isObject(automatch)) state.automatch = automatch;
    if (id === "loaded:automatch" || id === "initialized") {
      /* New auto-match settings: the choices change, the edits stay. */
      FOLDERS.forEach((n) => forms.fillSelect(state.parts.automatch[n], automatchOptions(), state.parts.automatch[n].value));
      return;
    }
    const config = vel.bridge.json("GetConfigDoc");
    if (isObject(config)) state.config = config;
    render();
  }

  function chooseLanguage() {
    state.language = state.parts.language.value;
    vel.bridge.call("SetLanguage", state.language);
  }

  /* Browse: the chosen folder replaces the field; a cancelled dialog
     answers empty text and the field keeps its value. */
  function browse(n) {
    const field = state.parts.folders[n];
    const chosen = vel.bridge.call("BrowseForConfigFolder", field.value);
    if (typeof chosen === "string" && chosen !== "") {
      field.value = chosen;
      state.draft[`folder_source_${n}`] = chosen;
    }
  }

  function save() {
    const p = state.parts;
    p.saved.hidden = true;
    const config = vel.bridge.json("GetConfigDoc");
    if (!isObject(config)) return;
    FOLDERS.forEach((n) => {
      config[`folder_source_${n}`] = p.folders[n].value.trim();
      config[`automatch_source_${n}`] = p.automatch[n].value;
    });
    TEMPLATES.forEach((t) => { config[t.key] = p.templates[t.key].value; });
    const rev = vel.bridge.call("SaveConfigDoc", JSON.stringify(config));
    if (rev === undefined) return;
    state.config = config;
    state.draft = {};
    if (typeof rev === "string" && rev !== "") state.config._rev = rev;
    p.saved.hidden = false;
  }

  function mount(root) {
    const p = { folders: {}, automatch: {}, templates: {} };
    const button = (text, click, className) => el("button", { className: className || "", type: "button", text: vel.t(text), on: { click } });
    p.saved = el("span", { className: "saved note", text: vel.t("Saved") });
    p.saved.hidden = true;

    const folderRows = FOLDERS.map((n) => {
      const folder = forms.input(`Source folder ${n}`, { className: `folder-source folder-source-${n}` });
      p.folders[n] = folder.field;
      p.automatch[n] = el("select", { className: `automatch-source automatch-source-${n}` });
      return el("div", { className: "folder-row" }, folder.label,
        button("Browse", () => browse(n), `browse browse-${n}`),
        el("label", { className: "field" }, el("span", { className: "field-label", text: vel.t("Auto-match") }), p.automatch[n]));
    });
    const templateRows = TEMPLATES.map((t) => {
      const field = forms.input(t.title, { className: `template ${t.key}` });
      p.templates[t.key] = field.field;
      return field.label;
    });

    const watch = forms.checkbox("Watch the source folders from start-up", "startup-watch");
    p.watch = watch.field;
    p.watch.addEventListener("change", () => vel.bridge.call("SaveAutoStartWatch", p.watch.checked));

    p.language = el("select", { className: "language", on: { change: chooseLanguage } });
    const monitor = forms.input("Monitor (0 is the first)", { type: "number", className: "monitor", min: 0 });
    p.monitor = monitor.field;

    p.form = el("div", { className: "settings" },
      el("h3", { text: vel.t("Source folders") }),
      el("p", { className: "note", text: vel.t("Scans copied into a source folder are read while the folders are watched.") }),
      ...folderRows,
      el("h3", { text: vel.t("Report file names") }),
      el("p", { className: "note", text: vel.t("Parts in angle brackets are replaced: <job>, <date>, <time>, <sheet_number>.") }),
      ...templateRows,
      el("div", { className: "toolbar" }, button("Save", save, "save-settings"), p.saved),
      el("h3", { text: vel.t("Start-up, language and monitor") }),
      watch.label,
      el("label", { className: "field" }, el("span", { className: "field-label", text: vel.t("Language") }), p.language),
      el("div", null, monitor.label,
        button("Move the window", () => vel.bridge.call("SetActiveMonitor", forms.integer(p.monitor, 0)), "set-monitor")));
    /* Every edit of a saved field is kept as a draft until it is saved. */
    const drafted = (key, field) => {
      field.addEventListener("input", () => { state.draft[key] = field.value; });
      field.addEventListener("change", () => { state.draft[key] = field.value; });
    };
    FOLDERS.forEach((n) => {
      drafted(`folder_source_${n}`, p.folders[n]);
      drafted(`automatch_source_${n}`, p.automatch[n]);
    });
    TEMPLATES.forEach((t) => drafted(t.key, p.templates[t.key]));
    root.appendChild(el("h2", { text: vel.t("Settings") }));
    root.appendChild(p.form);
    state.parts = p;
  }

  vel.router.register({
    route: "#/settings",
    title: "Settings",
    mount,
    refresh: (id) => { if (id === undefined) state.parts.saved.hidden = true; refresh(id); },
    broadcasts: ["initialized", "loaded:automatch"],
  });
})();
