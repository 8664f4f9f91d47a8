/* The aliases page: names found in scan files mapped to the system's own.
   Ink aliases turn a scan's ink name (or a pattern: a regular expression
   whose groups \1, \2 ... may be used in the name) into the ink name of the
   target sets; ink-to-target-set aliases choose the target set of a scan by
   one of its inks; project aliases choose it by the scan's project name.
   Each list is one document of the program; adding or deleting a line saves
   it at once. Members the page does not know ("_id", "_rev") travel along
   unchanged. */
(function () {
  "use strict";
  const vel = window.vel;
  const { el, clear } = vel.view;
  const { isObject } = vel.bridge;

  const INKS = ["black", "cyan", "magenta", "yellow", "paper"];
  /* valueKind: "ink" (free text with the process inks offered), "setName"
     (a target set by name) or "setId" (a target set by id). */
  const KINDS = [
    { key: "ink", get: "GetAliasDoc", save: "SaveAliasDoc", title: "Ink names",
      from: "Ink name in the scan (or pattern)", to: "Ink name", valueKind: "ink" },
    { key: "ext", get: "GetAliasExtDoc", save: "SaveAliasExtDoc", title: "Target set by ink",
      from: "Ink name in the scan", to: "Target set", valueKind: "setName" },
    { key: "project", get: "GetTargetsetAliasDoc", save: "SaveTargetsetAliasDoc", title: "Target set by project",
      from: "Project name in the scan", to: "Target set", valueKind: "setId" },
  ];

  const state = { docs: {}, targetsets: {}, parts: {} };
  const own = (key) => key === "_id" || key === "_rev";
  const str = (value) => (typeof value === "string" ? value : "");

  function targetsetChoices(kind) {
    return Object.keys(state.targetsets).sort().map((name) => {
      const doc = isObject(state.targetsets[name]) ? state.targetsets[name] : {};
      return { value: kind.valueKind === "setId" ? str(doc._id) || name : name, text: name };
    });
  }

  /* What a value shows: a target set id by the set's name. */
  function shown(kind, value) {
    if (kind.valueKind !== "setId") return str(value);
    const found = Object.keys(state.targetsets).find((name) => isObject(state.targetsets[name]) && state.targetsets[name]._id === value);
    return found !== undefined ? found : str(value);
  }

  function render(kind) {
    const p = state.parts[kind.key];
    const doc = state.docs[kind.key] || {};
    clear(p.rows);
    const keys = Object.keys(doc).filter((key) => !own(key));
    keys.forEach((key) => {
      p.rows.appendChild(el("tr", { className: "alias" },
        el("td", { className: "alias-from", text: key }),
        el("td", { className: "alias-to", text: shown(kind, doc[key]) }),
        el("td", null, el("button", { className: "delete-alias", type: "button", text: vel.t("Delete"),
          on: { click: () => remove(kind, key) } }))));
    });
    p.empty.hidden = keys.length > 0;
    if (kind.valueKind !== "ink") {
      const chosen = p.to.value;
      vel.forms.fillSelect(p.to, [{ value: "", text: "" }].concat(targetsetChoices(kind)), chosen);
    }
  }

  function load(kind) {
    const doc = vel.bridge.json(kind.get);
    state.docs[kind.key] = isObject(doc) ? doc : {};
  }

  /* The saved document comes back with its new revision; "{}" or nothing
     means it was not saved (the program shows why): it is read again. */
  function save(kind, doc) {
    const answer = vel.bridge.json(kind.save, JSON.stringify(doc));
    const saved = isObject(answer) && str(answer._id) !== "";
    if (saved) state.docs[kind.key] = answer;
    else load(kind);
    render(kind);
    return saved;
  }

  function add(kind) {
    const p = state.parts[kind.key];
    const from = p.from.value.trim();
    const to = p.to.value.trim();
    p.problem.textContent = "";
    if (from === "" || to === "") {
      p.problem.textContent = vel.t("Give both names.");
      return;
    }
    if (own(from)) {
      p.problem.textContent = vel.t("This name cannot be used.");
      return;
    }
    const doc = Object.assign({}, state.docs[kind.key] || {});
    doc[from] = to;
    if (save(kind, doc)) {
      p.from.value = "";
      if (kind.valueKind === "ink") p.to.value = "";
    }
  }

  function remove(kind, key) {
    const doc = Object.assign({}, state.docs[kind.key] || {});
    delete doc[key];
    save(kind, doc);
  }

  function refresh() {
    const sets = vel.bridge.json("GetTargetsets");
    if (isObject(sets)) state.targetsets = sets;
    KINDS.forEach((kind) => { load(kind); render(kind); });
  }

  function section(kind) {
    const p = {};
    p.rows = el("tbody");
    p.empty = el("p", { className: "empty", text: vel.t("No aliases yet") });
    p.from = el("input", { className: "alias-from-field" });
    p.from.placeholder = vel.t(kind.from);
    if (kind.valueKind === "ink") {
      p.to = el("input", { className: "alias-to-field" });
      p.to.placeholder = vel.t(kind.to);
      const listId = `alias-inks-${kind.key}`;
      p.to.setAttribute("list", listId);
      const options = el("datalist");
      options.id = listId;
      INKS.forEach((ink) => { const o = el("option"); o.value = ink; options.appendChild(o); });
      p.toBox = el("span", null, p.to, options);
    } else {
      p.to = el("select", { className: "alias-to-field" });
      p.toBox = p.to;
    }
    p.problem = el("p", { className: "problem" });
    state.parts[kind.key] = p;
    return el("div", { className: `aliases aliases-${kind.key}` }, el("h3", { text: vel.t(kind.title) }),
      el("table", { className: "data" }, el("thead", null, el("tr", null, el("th", { text: vel.t(kind.from) }),
        el("th", { text: vel.t(kind.to) }), el("th"))), p.rows),
      p.empty,
      el("div", { className: "toolbar" }, p.from, p.toBox,
        el("button", { className: "add-alias", type: "button", text: vel.t("Add"), on: { click: () => add(kind) } })),
      p.problem);
  }

  function mount(root) {
    root.appendChild(el("h2", { text: vel.t("Aliases") }));
    KINDS.forEach((kind) => root.appendChild(section(kind)));
  }

  vel.router.register({
    route: "#/aliases",
    title: "Aliases",
    mount,
    refresh,
    broadcasts: ["initialized", "loaded:targetsets"],
  });
})();
