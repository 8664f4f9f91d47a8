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
  /* The languages offered; a language without its file shows English, and
     the page says so. */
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
  const state = { config: {}, automatch: {}, language: "", languageMissing: "", draft: {}, parts: null };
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
    p.languageMissing.textContent = state.languageMissing;
    p.languageMissing.hidden = state.languageMissing === "";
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
    output.refresh(id);
  }

  /* A language without its text file: the program goes on in English, and
     the page says so. */
  function chooseLanguage() {
    state.language = state.parts.language.value;
    vel.bridge.call("SetLanguage", state.language);
    const texts = vel.bridge.json("GetLanguage");
    const shown = LANGUAGES.find((l) => l.value === state.language);
    state.languageMissing = state.language !== "en" && isObject(texts) && Object.keys(texts).length === 0
      ? `${vel.t("There is no text file for this language; the pages stay in English.")} (${shown ? shown.text : state.language})` : "";
    render();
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
    p.languageMissing = el("p", { className: "language-missing problem" });
    p.languageMissing.hidden = true;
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
      p.languageMissing,
      el("div", null, monitor.label,
        button("Move the window", () => vel.bridge.call("SetActiveMonitor", forms.integer(p.monitor, 0)), "set-monitor")),
      el("div", null, button("Open the current job's database in the web browser",
        () => vel.bridge.call("OpenInBrowser", "raw_database"), "open-job-database")));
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
    output.mount(root);
  }

  /* ---- Report output, PDF layouts and logo, mail ----
     Each part saves its own members of the configuration, read again at
     the moment of saving. The mail password is never shown: a typed one
     travels with the test mail only and is kept (in this computer's
     settings file, not in the database) once the server accepted it; the
     page learns only whether one is stored, and can have it removed. */
  const AFTER_PDF = [
    { value: "explore", text: "Show it in the file manager" },
    { value: "open", text: "Open it" },
    { value: "print", text: "Print its first page" },
    { value: "", text: "Nothing" },
  ];
  const TOKENS = [
    ["<job>", "the job's name"],
    ["<sheet_report>", "the words \u201cSheet report\u201d in the language chosen"],
    ["<production_report>", "the words \u201cProduction report\u201d in the language chosen"],
    ["<date>", "the date of the sheet (production report: of the newest sheet)"],
    ["<time>", "its time"],
    ["<sheet_number>", "the sheet's number"],
  ];
  const SECTIONS = [
    ["job_details", "Job details"], ["printing_conditions", "Printing conditions"],
    ["measurement_numbers", "Measurement numbers"], ["summary", "Summary"], ["dotgain", "Tone value increase"],
    ["signature", "Signature"], ["lab_graphs", "CIELAB graphs"], ["tvi_graphs", "Tone value graphs"],
    ["g7_graphs", "G7 graphs"], ["ctp_graphs", "Plate-maker graphs"], ["sheet_counter", "Sheet counter"],
    ["deltae_trend", "\u0394E trend"],
  ];

  const output = (function () {
    /* typedPassword: the running test mail carries a new password. */
    const o = { parts: null, pdfConfig: null, recipients: [], typedPassword: false };

    function saveMembers(members, savedNote) {
      savedNote.hidden = true;
      const config = vel.bridge.json("GetConfigDoc");
      if (!isObject(config)) return false;
      Object.assign(config, members);
      const rev = vel.bridge.call("SaveConfigDoc", JSON.stringify(config));
      if (rev === undefined) return false;
      state.config = config;
      if (typeof rev === "string" && rev !== "") state.config._rev = rev;
      savedNote.hidden = false;
      return true;
    }

    function savedNote() {
      const note = el("span", { className: "saved note", text: vel.t("Saved") });
      note.hidden = true;
      return note;
    }

    function fillPrinters(chosen) {
      const printers = vel.bridge.json("GetPrinters");
      const options = [{ value: "", text: vel.t("The default printer") }];
      if (Array.isArray(printers)) printers.forEach((name) => { if (typeof name === "string") options.push({ value: name, text: name }); });
      forms.fillSelect(o.parts.printer, options, chosen);
    }

    /* ---- report output ---- */
    function mountOutput() {
      const q = o.parts;
      const folder = forms.input("Folder of the PDF reports", { className: "pdf-output-path" });
      q.folder = folder.field;
      q.folder.placeholder = vel.t("empty: ask where each report goes");
      q.folder.style.width = "28em";
      q.afterPdf = el("select", { className: "after-pdf" });
      q.printer = el("select", { className: "pdf-printer" });
      q.outputSaved = savedNote();
      const browse = el("button", { className: "browse-pdf-output", type: "button", text: vel.t("Browse"), on: { click: () => {
        const chosen = vel.bridge.call("BrowseForConfigFolder", q.folder.value);
        if (typeof chosen === "string" && chosen !== "") q.folder.value = chosen;
      } } });
      const tokens = el("ul", { className: "note file-name-tokens" },
        ...TOKENS.map(([token, meaning]) => el("li", null, el("code", { text: token }), el("span", { text: ` ${vel.t(meaning)}` }))));
      const save = () => saveMembers({ pdf_output_path: q.folder.value.trim(), after_pdf: q.afterPdf.value,
        pdf_printer: q.printer.value }, q.outputSaved);
      return el("div", { className: "settings report-output" },
        el("h3", { text: vel.t("Report output") }),
        el("p", { className: "note", text: vel.t("The report file names above are made of these parts:") }), tokens,
        el("div", { className: "folder-row" }, folder.label, browse),
        el("label", { className: "field" }, el("span", { className: "field-label", text: vel.t("After saving a PDF") }), q.afterPdf),
        el("label", { className: "field" }, el("span", { className: "field-label", text: vel.t("Printer") }), q.printer),
        el("div", { className: "toolbar" },
          el("button", { className: "save-output", type: "button", text: vel.t("Save"), on: { click: save } }), q.outputSaved));
    }

    /* ---- logo and PDF layouts ---- */
    function renderLayouts() {
      const q = o.parts;
      vel.view.clear(q.layouts);
      const printouts = Array.isArray(o.pdfConfig.pdf_printouts) ? o.pdfConfig.pdf_printouts : [];
      printouts.forEach((printout, index) => {
        const name = el("input", { className: "layout-name" });
        name.value = str(printout.name);
        name.addEventListener("change", () => { printout.name = name.value.trim(); });
        const switches = SECTIONS.map(([key, text]) => {
          const box = forms.checkbox(text, `layout-${key}`);
          box.field.checked = printout[key] === true;
          box.field.addEventListener("change", () => { printout[key] = box.field.checked; });
          box.label.style.display = "inline-flex";
          return box.label;
        });
        q.layouts.appendChild(el("div", { className: "pdf-layout" },
          el("label", { className: "field" }, el("span", { className: "field-label", text: vel.t("Layout name") }), name),
          el("button", { className: "remove-layout", type: "button", text: vel.t("Remove"), on: { click: () => {
            printouts.splice(index, 1);
            renderLayouts();
          } } }),
          el("div", null, ...switches)));
      });
    }

    function mountLayouts() {
      const q = o.parts;
      const company = forms.input("Company name", { className: "company-name" });
      q.company = company.field;
      q.logo = el("span", { className: "company-logo-path note" });
      q.layouts = el("div", { className: "pdf-layouts" });
      q.layoutsSaved = savedNote();
      const chooseLogo = () => {
        const chosen = vel.bridge.call("BrowseForImageFile", str(state.config.company_logo_path));
        if (typeof chosen === "string" && chosen !== "") {
          q.logo.textContent = chosen;
          saveMembers({ company_logo_path: chosen }, q.layoutsSaved);
        }
      };
      const save = () => {
        q.layoutsSaved.hidden = true;
        if (!saveMembers({ company_name: q.company.value.trim() }, q.layoutsSaved)) return;
        const printouts = (o.pdfConfig.pdf_printouts || []).filter((x) => str(x.name) !== "");
        o.pdfConfig.pdf_printouts = printouts;
        if (vel.bridge.call("SavePDFConfig", JSON.stringify(o.pdfConfig)) === undefined) q.layoutsSaved.hidden = true;
        loadLayouts();
      };
      return el("div", { className: "settings pdf-configuration" },
        el("h3", { text: vel.t("PDF reports: company and layouts") }),
        company.label,
        el("div", { className: "folder-row" },
          el("span", { className: "field-label", text: vel.t("Logo") }), q.logo,
          el("button", { className: "choose-logo", type: "button", text: vel.t("Choose a logo"), on: { click: chooseLogo } })),
        el("p", { className: "note", text: vel.t("A layout names the sections a printed report shows; the print panel of the report offers each layout.") }),
        q.layouts,
        el("div", { className: "toolbar" },
          el("button", { className: "add-layout", type: "button", text: vel.t("Add a layout"), on: { click: () => {
            if (!Array.isArray(o.pdfConfig.pdf_printouts)) o.pdfConfig.pdf_printouts = [];
            o.pdfConfig.pdf_printouts.push({ name: vel.t("New layout"), job_details: true, summary: true });
            renderLayouts();
          } } }),
          el("button", { className: "save-layouts", type: "button", text: vel.t("Save"), on: { click: save } }), q.layoutsSaved));
    }

    function loadLayouts() {
      const doc = vel.bridge.json("GetPDFConfig");
      o.pdfConfig = isObject(doc) ? doc : { _id: "pdf_config", pdf_printouts: [] };
      renderLayouts();
    }

    /* ---- mail ---- */
    function renderRecipients() {
      const q = o.parts;
      vel.view.clear(q.recipients);
      o.recipients.forEach((r, index) => {
        const name = el("input", { className: "recipient-name" });
        name.value = str(r.name);
        name.addEventListener("change", () => { r.name = name.value.trim(); });
        const email = el("input", { className: "recipient-email" });
        email.value = str(r.email);
        email.style.width = "24em";
        email.addEventListener("change", () => { r.email = email.value.trim(); });
        q.recipients.appendChild(el("div", { className: "recipient" },
          el("label", { className: "field" }, el("span", { text: vel.t("Name") }), name),
          el("label", { className: "field" }, el("span", { text: vel.t("Addresses") }), email),
          el("button", { className: "remove-recipient", type: "button", text: vel.t("Remove"), on: { click: () => {
            o.recipients.splice(index, 1);
            renderRecipients();
          } } })));
      });
    }

    function mailMembers() {
      const q = o.parts;
      return {
        smtp_host: q.host.value.trim(),
        smtp_port: forms.integer(q.port, 587),
        smtp_use_authentication: q.login.checked,
        smtp_user: q.user.value.trim(),
        smtp_from: q.from.value.trim(),
        email_recipients: o.recipients.filter((r) => str(r.name) !== "" || str(r.email) !== "")
          .map((r) => ({ name: str(r.name), email: str(r.email) })),
      };
    }

    /* The mail state the program answers: whether a password is stored,
       and the last test mail ("sending", "done" or "failed" with the
       server's answer or the reason). The password itself never comes. */
    function showMailState(mail) {
      const q = o.parts;
      if (!isObject(mail)) return;
      const stored = mail.password_stored === true;
      q.passwordState.textContent = stored ? vel.t("A password is stored on this computer.") : vel.t("No password is stored.");
      q.removePassword.hidden = !stored;
      q.password.placeholder = stored ? vel.t("unchanged") : "";
      const test = isObject(mail.test) ? mail.test : {};
      const answer = str(test.answer);
      /* The server's reply, then what became of the password. */
      const sentence = (text) => (/[.!?]$/.test(text) ? text : `${text}.`);
      q.testButton.disabled = test.state === "sending";
      if (test.state === "sending") {
        q.mailAnswer.className = "mail-answer note";
        q.mailAnswer.textContent = vel.t("Sending the test mail\u2026");
      } else if (test.state === "done") {
        q.mailAnswer.className = "mail-answer notice";
        q.mailAnswer.textContent = sentence(`${vel.t("The server accepted the test mail")}: ${answer}`) +
          (test.password_kept === true ? ` ${vel.t("The password is stored on this computer.")}` : "");
      } else if (test.state === "failed") {
        q.mailAnswer.className = "mail-answer problem";
        q.mailAnswer.textContent = sentence(`${vel.t("The test mail was not sent")}: ${answer}`) +
          (o.typedPassword ? ` ${vel.t("The password was not stored.")}` : "");
      } else {
        q.mailAnswer.className = "mail-answer note";
        q.mailAnswer.textContent = "";
      }
    }

    /* The test mail runs in the program; the page stays usable and hears
       "testmail:done" when the server answered or the time ran out. */
    function sendTestMail() {
      const q = o.parts;
      const payload = Object.assign(mailMembers(), { to: q.testTo.value.trim() || q.from.value.trim(), password: q.password.value });
      o.typedPassword = q.password.value !== "";
      const mail = vel.bridge.json("SendTestMail", JSON.stringify(payload));
      if (!isObject(mail)) {
        q.mailAnswer.className = "mail-answer problem";
        q.mailAnswer.textContent = vel.t("The test mail could not be started.");
        return;
      }
      showMailState(mail);
    }

    function testMailDone() {
      if (!o.parts) return;
      const mail = vel.bridge.json("GetMailState");
      showMailState(mail);
      if (isObject(mail) && isObject(mail.test) && mail.test.state === "done") {
        o.parts.password.value = "";
        o.typedPassword = false;
      }
    }

    function removePassword() {
      showMailState(vel.bridge.json("RemoveMailPassword"));
    }

    function mountMail() {
      const q = o.parts;
      const host = forms.input("Mail server", { className: "smtp-host" });
      const port = forms.input("Port", { type: "number", className: "smtp-port", min: 1 });
      const login = forms.checkbox("Log in to the server (the connection must offer STARTTLS, or use port 465)", "smtp-login");
      const user = forms.input("Account", { className: "smtp-user" });
      const password = forms.input("Password", { className: "smtp-password" });
      const from = forms.input("Sender address", { className: "smtp-from" });
      const testTo = forms.input("Send the test mail to", { className: "smtp-test-to" });
      testTo.field.placeholder = vel.t("empty: the sender address");
      Object.assign(q, { host: host.field, port: port.field, login: login.field, user: user.field, password: password.field,
        from: from.field, testTo: testTo.field });
      q.password.type = "password";
      q.password.autocomplete = "new-password";
      q.passwordState = el("span", { className: "smtp-password-state note" });
      q.removePassword = el("button", { className: "remove-smtp-password", type: "button", text: vel.t("Remove the stored password"),
        on: { click: removePassword } });
      q.removePassword.hidden = true;
      q.removePassword.style.marginLeft = "0.6em";
      q.recipients = el("div", { className: "recipients" });
      q.mailSaved = savedNote();
      q.mailAnswer = el("p", { className: "mail-answer note" });
      q.testButton = el("button", { className: "send-test-mail", type: "button", text: vel.t("Send a test mail"), on: { click: sendTestMail } });
      return el("div", { className: "settings mail-settings" },
        el("h3", { text: vel.t("Mail") }),
        host.label, port.label, login.label, user.label, password.label,
        el("div", { className: "toolbar" }, q.passwordState, q.removePassword),
        el("p", { className: "note", text: vel.t("A new password is kept once the server accepted it with a test mail; it is stored on this computer only, never in the database.") }),
        from.label,
        el("h4", { text: vel.t("Recipients") }),
        el("p", { className: "note", text: vel.t("The print panel mails a report to one named entry; an entry may hold several addresses separated by commas.") }),
        q.recipients,
        el("div", { className: "toolbar" },
          el("button", { className: "add-recipient", type: "button", text: vel.t("Add a recipient"), on: { click: () => {
            o.recipients.push({ name: "", email: "" });
            renderRecipients();
          } } }),
          el("button", { className: "save-mail", type: "button", text: vel.t("Save"), on: { click: () => saveMembers(mailMembers(), q.mailSaved) } }),
          q.mailSaved),
        testTo.label,
        el("div", { className: "toolbar" }, q.testButton),
        q.mailAnswer);
    }

    function fill() {
      const q = o.parts;
      const c = state.config;
      q.folder.value = str(c.pdf_output_path);
      forms.fillSelect(q.afterPdf, AFTER_PDF.map((a) => ({ value: a.value, text: vel.t(a.text) })), str(c.after_pdf));
      fillPrinters(str(c.pdf_printer));
      q.company.value = str(c.company_name);
      q.logo.textContent = str(c.company_logo_path) || vel.t("none");
      q.host.value = str(c.smtp_host);
      q.port.value = String(Number.isInteger(c.smtp_port) && c.smtp_port > 0 ? c.smtp_port : 587);
      q.login.checked = c.smtp_use_authentication === true;
      q.user.value = str(c.smtp_user);
      q.from.value = str(c.smtp_from);
      o.recipients = Array.isArray(c.email_recipients) ? forms.copy(c.email_recipients).filter(isObject) : [];
      renderRecipients();
    }

    return {
      mount(root) {
        o.parts = {};
        root.appendChild(mountOutput());
        root.appendChild(mountLayouts());
        root.appendChild(mountMail());
      },
      testMailDone,
      refresh(id) {
        if (id !== undefined || !o.parts) return;
        [o.parts.outputSaved, o.parts.layoutsSaved, o.parts.mailSaved].forEach((n) => { n.hidden = true; });
        fill();
        showMailState(vel.bridge.json("GetMailState"));
        loadLayouts();
      },
    };
  })();

  vel.broadcasts.on("testmail:done", () => output.testMailDone());

  vel.router.register({
    route: "#/settings",
    title: "Settings",
    mount,
    refresh: (id) => { if (id === undefined) state.parts.saved.hidden = true; refresh(id); },
    broadcasts: ["initialized", "loaded:automatch"],
  });
})();
