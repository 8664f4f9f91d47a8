/* The frame around every page: the program's name and version, the
   navigation, the busy indicator ("spin:show" / "spin:hide"), the error
   banner ("error" and then GetLastError, with the failure's reason when it
   has one; the start-up errors once after load), help for the shown page,
   and Minimise and Quit (the window has no title bar). */
(function () {
  "use strict";
  const vel = window.vel = window.vel || {};
  const MAX_ERRORS = 5;
  const byId = (id) => document.getElementById(id);

  function showError(line) {
    const list = byId("errors");
    const last = list.lastElementChild;
    if (!last || last.textContent !== line) {
      list.appendChild(vel.view.el("div", { className: "error-line", text: line }));
      while (list.children.length > MAX_ERRORS) list.removeChild(list.firstElementChild);
    }
    byId("error-banner").hidden = false;
  }

  function onError() {
    const error = vel.bridge.json("GetLastError");
    if (!vel.bridge.isObject(error)) return;
    const title = typeof error.title === "string" ? error.title : "";
    const content = typeof error.content === "string" ? error.content : "";
    if (title === "" && content === "") return;
    /* Why it failed, in the program's own words (a failed native call). */
    const reason = typeof error.reason === "string" && error.reason !== "" ? `: ${error.reason}` : "";
    showError(`${title}: ${content}${reason}`);
  }

  function dismissErrors() {
    vel.view.clear(byId("errors"));
    byId("error-banner").hidden = true;
  }

  function showHelp() {
    const path = vel.bridge.call("GetHelpPage", vel.router.routeName());
    const frame = byId("help-frame");
    const none = byId("help-none");
    if (typeof path === "string" && path !== "") {
      frame.src = "file://" + path.split("/").map(encodeURIComponent).join("/");
      frame.hidden = false;
      none.hidden = true;
    } else {
      frame.removeAttribute("src");
      frame.hidden = true;
      none.hidden = false;
    }
    byId("help-panel").hidden = false;
  }

  function buildNavigation(shown) {
    const nav = byId("nav");
    vel.view.clear(nav);
    vel.router.pages().filter((page) => page.title).forEach((page) => {
      const link = vel.view.el("a", { text: vel.t(page.title), className: page === shown ? "active" : "" });
      link.href = page.route;
      nav.appendChild(link);
    });
  }

  function start() {
    if (!vel.bridge.available()) {
      showError(vel.t("The program's functions are not available on this page."));
      return;
    }
    vel.texts.load();
    vel.texts.relabel();
    byId("name").textContent = vel.bridge.call("GetAppName") || "QDReport";
    byId("version").textContent = vel.bridge.call("GetAppVersion") || "";

    vel.broadcasts.on("error", onError);
    vel.broadcasts.on("spin:show", () => { byId("busy").hidden = false; });
    vel.broadcasts.on("spin:hide", () => { byId("busy").hidden = true; });
    /* The database that did not answer answers again: what the banner said
       about it is over. */
    vel.broadcasts.on("database:available", dismissErrors);
    vel.broadcasts.on("new:language", () => {
      vel.texts.load();
      vel.texts.relabel();
      vel.router.rebuild();
    });

    byId("quit").addEventListener("click", () => vel.bridge.call("QuitApp"));
    byId("minimise").addEventListener("click", () => vel.bridge.call("MinimizeApp"));
    byId("help").addEventListener("click", showHelp);
    byId("help-close").addEventListener("click", () => { byId("help-panel").hidden = true; });
    byId("errors-dismiss").addEventListener("click", dismissErrors);

    vel.router.start(byId("pages"), buildNavigation);
    /* Errors of the start-up arrive as one "error" after this call. */
    vel.bridge.call("GetInitErrors");
  }

  vel.frame = { start, showError };
})();
