/* Job archives on the jobs page: the chosen jobs are written to archive
   files (one file per job, each named in its own dialog); an archive file
   is brought back as a job. The import runs in the background: the busy
   indicator ("spin:show" / "spin:hide") shows it, then the page shows the
   imported job ("created:job") or that it failed ("error"). */
(function () {
  "use strict";
  const vel = window.vel;
  const { el } = vel.view;
  const { isObject } = vel.bridge;

  /* import: "" idle, "asked" the dialog was opened, "running" the archive
     is being read. */
  const state = { import: "", parts: null };

  function say(text, className) {
    const p = state.parts;
    if (!p) return;
    p.result.textContent = text;
    p.result.className = "archive-result " + (className || "note");
    p.result.hidden = text === "";
  }

  function exportJobs(names) {
    if (names.length === 0) return;
    names.forEach((name) => vel.bridge.call("ExportJob", name));
    say(`${vel.t("Writing the archives of")}: ${names.join(", ")}`);
  }

  function importArchive() {
    state.import = "asked";
    say("");
    vel.bridge.call("ImportJob");
  }

  vel.broadcasts.on("spin:show", () => {
    if (state.import !== "asked") return;
    state.import = "running";
    say(vel.t("Importing the archive\u2026"));
  });
  vel.broadcasts.on("created:job", () => {
    if (state.import !== "running") return;
    state.import = "";
    const row = vel.bridge.json("GetNewIndexDoc");
    /* A list entry ({"id", "doc", ...}) or the job's index document. */
    const doc = !isObject(row) ? {} : isObject(row.doc) ? row.doc : row;
    const name = isObject(row) ? String(doc._id || row.id || "") : "";
    const when = typeof doc.timestamp === "string" ? vel.bridge.call("ProperDateTime", doc.timestamp) : "";
    say(`${vel.t("Job imported")}: ${name}${typeof when === "string" && when.trim() !== "" ? ` (${when})` : ""}`, "notice");
  });
  vel.broadcasts.on("error", () => {
    if (state.import === "") return;
    state.import = "";
    say(vel.t("The archive was not imported."), "problem");
  });

  /* The archive buttons; chosen() answers the names of the chosen jobs. */
  function mount(chosen) {
    const p = {};
    p.exportButton = el("button", { type: "button", className: "export-jobs", text: vel.t("Export the chosen jobs"),
      on: { click: () => exportJobs(chosen()) } });
    p.result = el("span", { className: "archive-result" });
    p.result.hidden = true;
    state.parts = p;
    return el("span", { className: "job-archives" }, p.exportButton,
      el("button", { type: "button", className: "import-job", text: vel.t("Import a job archive"), on: { click: importArchive } }),
      p.result);
  }

  function chosenChanged(count) {
    if (state.parts) state.parts.exportButton.disabled = count === 0;
  }

  vel.jobArchives = { mount, chosenChanged };
})();
