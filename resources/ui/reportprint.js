/* Print, save as PDF and mail the report of the open job: the production
   report or one sheet's report, in the printout layout and paper size the
   user picks. The program renders the report, saves it where the settings
   say (or asks where) and then does what the settings say after a PDF:
   shows it in the file manager, opens it or prints it. Progress comes as
   "printprogress:N", the end as "print:done" or "print:cancelled", a failure
   as "error" with its reason. Ctrl+P starts the same as the main button.
   The report page gives the panel its place (an element "report-actions")
   and calls mount; the panel also finds that element by itself. */
(function () {
  "use strict";
  const vel = window.vel;
  const { el } = vel.view;
  const isObject = vel.bridge.isObject;

  const PRINT_ERRORS = ["Error printing", "Error printing report", "Error saving report"];
  const PAPER = [{ value: "A4", text: "A4" }, { value: "Letter", text: "Letter" }];

  /* running: "pdf" or "mail" while a print runs, else "". */
  const state = { running: "", parts: null, config: {}, jobName: "" };
  const str = (value) => (typeof value === "string" ? value : "");

  function afterPdfText(afterPdf, printer) {
    if (afterPdf === "open") return vel.t("then opened");
    if (afterPdf === "print") return `${vel.t("then printed on")} ${printer || vel.t("the default printer")}`;
    if (afterPdf === "explore" || afterPdf === "") return vel.t("then shown in the file manager");
    return "";
  }

  /* What the main button does with the settings in force. */
  function describe() {
    const p = state.parts;
    const c = state.config;
    const folder = str(c.pdf_output_path);
    const where = folder !== "" ? `${vel.t("Saved as PDF in")} ${folder}` : vel.t("A dialog asks where the PDF goes");
    /* Without a printer of its own the PDF goes to the system's default
       printer: named as the program finds it. */
    const printer = str(c.after_pdf) === "print" && str(c.pdf_printer) === ""
      ? str(vel.bridge.call("GetActivePrinter")) : str(c.pdf_printer);
    const after = afterPdfText(str(c.after_pdf), printer);
    p.where.textContent = after ? `${where}, ${after}.` : `${where}.`;
    p.start.textContent = str(c.after_pdf) === "print" ? vel.t("Print") : vel.t("Save as PDF");
  }

  function fillOptions() {
    const p = state.parts;
    const config = vel.bridge.json("GetConfigDoc");
    if (isObject(config)) state.config = config;
    const job = vel.bridge.json("GetCurrentJob");
    const index = isObject(job) && isObject(job.index) ? job.index : {};
    state.jobName = str(index._id);

    const reports = [{ value: "0", text: vel.t("Production report") }];
    const sheets = vel.bridge.json("GetMeasurementsScoring");
    if (Array.isArray(sheets)) {
      sheets.map((row) => Number(isObject(row) ? row.key : NaN))
        .filter((n) => Number.isInteger(n) && n > 0)
        .sort((a, b) => a - b)
        .forEach((n) => reports.push({ value: String(n), text: `${vel.t("Sheet")} ${n}` }));
    }
    vel.forms.fillSelect(p.report, reports, p.report.value || "0");

    const layouts = [{ value: "", text: vel.t("Standard layout") }];
    const pdfConfig = vel.bridge.json("GetPDFConfig");
    if (isObject(pdfConfig) && Array.isArray(pdfConfig.pdf_printouts)) {
      pdfConfig.pdf_printouts.forEach((printout) => {
        const name = isObject(printout) ? str(printout.name) : "";
        if (name !== "") layouts.push({ value: name, text: name });
      });
    }
    vel.forms.fillSelect(p.layout, layouts, p.layout.value);

    const recipients = Array.isArray(state.config.email_recipients) ? state.config.email_recipients : [];
    const names = [];
    recipients.forEach((r) => {
      const name = isObject(r) ? str(r.name) : "";
      if (name !== "" && names.indexOf(name) < 0) names.push(name);
    });
    vel.forms.fillSelect(p.recipient, names.map((name) => ({ value: name, text: name })), p.recipient.value);
    p.mail.disabled = state.running !== "" || names.length === 0;
    p.mail.title = names.length === 0 ? vel.t("Add recipients in the mail settings first") : "";
    p.start.disabled = state.running !== "" || state.jobName === "";
    describe();
  }

  function show(kind, text) {
    const p = state.parts;
    if (!p) return;
    const look = { done: "notice", failed: "problem", running: "note" }[kind] || "note";
    p.status.className = `print-state ${kind} ${look}`;
    p.status.textContent = text;
  }

  function setRunning(running) {
    const p = state.parts;
    state.running = running;
    if (!p) return;
    p.cancel.hidden = running === "";
    p.progress.hidden = running === "";
    if (running !== "") p.progress.value = 0;
    p.start.disabled = running !== "" || state.jobName === "";
    p.mail.disabled = running !== "" || p.recipient.options.length === 0;
  }

  function start(mail) {
    const p = state.parts;
    if (!p || state.running !== "") return;
    fillOptions();
    if (state.jobName === "") {
      show("failed", vel.t("Open a job first."));
      return;
    }
    const number = Number.parseInt(p.report.value, 10) || 0;
    const payload = {
      paper_size: p.paper.value,
      number,
      report: number > 0 ? "Sheet report" : "Print report",
      template: p.layout.value,
      send_email: mail,
      email_to: mail ? p.recipient.value : "",
    };
    setRunning(mail ? "mail" : "pdf");
    show("running", mail ? `${vel.t("Preparing the report for")} ${p.recipient.value}\u2026` : vel.t("Preparing the report\u2026"));
    vel.bridge.call("PrintReports", JSON.stringify(payload));
  }

  function cancel() {
    if (state.running === "") return;
    vel.bridge.call("CancelPrint");
    show("running", vel.t("Cancelling after the page being printed\u2026"));
  }

  function onProgress(id) {
    if (state.running === "" || !state.parts) return;
    const n = Number.parseInt(id.slice("printprogress:".length), 10);
    if (!Number.isInteger(n)) return;
    state.parts.progress.value = n;
    show("running", `${vel.t("Printing")} ${n}%`);
  }

  function onDone() {
    if (!state.parts) return;
    const mailed = state.running === "mail";
    const recipient = state.parts.recipient.value;
    setRunning("");
    const c = state.config;
    const folder = str(c.pdf_output_path);
    const saved = folder !== "" ? `${vel.t("Saved in")} ${folder}` : vel.t("Saved");
    /* Without a printer of its own the PDF goes to the system's default
       printer: named as the program finds it. */
    const printer = str(c.after_pdf) === "print" && str(c.pdf_printer) === ""
      ? str(vel.bridge.call("GetActivePrinter")) : str(c.pdf_printer);
    const after = afterPdfText(str(c.after_pdf), printer);
    const text = `${vel.t("Done")}: ${mailed ? `${vel.t("mailed to")} ${recipient}; ` : ""}${saved}${after ? ", " + after : ""}.`;
    show("done", text);
  }

  function onCancelled() {
    setRunning("");
    show("failed", vel.t("Cancelled: nothing was saved."));
  }

  function onError() {
    if (state.running === "") return;
    const error = vel.bridge.json("GetLastError");
    if (!isObject(error) || PRINT_ERRORS.indexOf(str(error.title)) < 0) return;
    setRunning("");
    show("failed", `${vel.t(str(error.title))}: ${str(error.content)}`);
  }

  function onKey(event) {
    if (!(event.ctrlKey || event.metaKey) || event.altKey || (event.key !== "p" && event.key !== "P")) return;
    const p = state.parts;
    if (!p || !p.root.isConnected || p.root.offsetParent === null) return;
    event.preventDefault();
    start(false);
  }

  function mount(container) {
    if (!container || (state.parts && state.parts.root.parentNode === container)) return;
    const p = {};
    const select = (className) => el("select", { className });
    const labelled = (text, field) => el("label", { className: "field" }, el("span", { className: "field-label", text: vel.t(text) }), field);
    p.report = select("print-report");
    p.layout = select("print-layout");
    p.paper = select("print-paper");
    vel.forms.fillSelect(p.paper, PAPER, "A4");
    p.recipient = select("print-recipient");
    p.start = el("button", { className: "print-start", type: "button", text: vel.t("Save as PDF"), on: { click: () => start(false) } });
    p.start.title = vel.t("Ctrl+P");
    p.mail = el("button", { className: "print-mail", type: "button", text: vel.t("Mail"), on: { click: () => start(true) } });
    p.cancel = el("button", { className: "print-cancel", type: "button", text: vel.t("Cancel"), on: { click: cancel } });
    p.progress = el("progress", { className: "print-progress" });
    p.progress.max = 100;
    p.status = el("span", { className: "print-state", text: "" });
    p.status.style.marginLeft = "0.6em";
    p.where = el("p", { className: "print-where note" });
    p.root = el("div", { className: "report-print" },
      el("div", { className: "print-choices" },
        labelled("Report", p.report), labelled("Layout", p.layout), labelled("Paper", p.paper)),
      el("div", { className: "toolbar" }, p.start,
        labelled("Mail to", p.recipient), p.mail, p.cancel),
      el("div", { className: "print-feedback" }, p.progress, p.status),
      p.where);
    state.parts = p;
    container.appendChild(p.root);
    setRunning(state.running);
    fillOptions();
  }

  vel.broadcasts.onPrefix("printprogress:", onProgress);
  vel.broadcasts.on("print:done", onDone);
  vel.broadcasts.on("print:cancelled", onCancelled);
  vel.broadcasts.on("error", onError);
  ["loaded:currentjob", "report:updated", "initialized", "new:language"].forEach((id) =>
    vel.broadcasts.on(id, () => { if (state.parts && state.parts.root.isConnected && state.running === "") fillOptions(); }));
  document.addEventListener("keydown", onKey);

  /* The report page's place for the panel, whenever it appears. */
  function findPlace() {
    const place = document.getElementById("report-actions");
    if (place && (!state.parts || !state.parts.root.isConnected)) mount(place);
  }
  new MutationObserver(findPlace).observe(document.documentElement, { childList: true, subtree: true });

  vel.reportPrint = { mount };
})();
