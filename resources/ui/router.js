/* Hash routes. Each page registers itself with its route ("#/jobs"), its
   title for the navigation, the broadcast ids (and id prefixes) after which
   it pulls its data again, and three functions: mount(root) builds its
   content once, refresh(id) pulls data (id is undefined when the page is
   shown), hide() is optional. Only the shown page refreshes on broadcasts;
   a page pulls everything again whenever it is shown. A route below a
   page's route ("#/report/home/2") goes to that page. */
(function () {
  "use strict";
  const vel = window.vel = window.vel || {};
  const START = "#/report/home";
  const pages = [];
  let current = null;
  let container = null;
  let onChange = () => {};

  function register(page) {
    pages.push(page);
    (page.broadcasts || []).forEach((id) => vel.broadcasts.on(id, (got) => { if (current === page) page.refresh(got); }));
    (page.broadcastPrefixes || []).forEach((prefix) =>
      vel.broadcasts.onPrefix(prefix, (got) => { if (current === page) page.refresh(got); }));
  }

  function pageOf(hash) {
    return pages.find((page) => hash === page.route || hash.startsWith(page.route + "/")) || null;
  }

  function show() {
    const page = pageOf(location.hash);
    if (!page) {
      if (location.hash !== START) location.replace(START);
      return;
    }
    if (page !== current) {
      if (current) {
        if (current.hide) current.hide();
        current.root.hidden = true;
      }
      if (!page.root) {
        page.root = vel.view.el("section", { className: "page" });
        container.appendChild(page.root);
        page.mount(page.root);
      }
      page.root.hidden = false;
      current = page;
    }
    onChange(page);
    page.refresh(undefined);
  }

  function start(into, changed) {
    container = into;
    onChange = changed || onChange;
    window.addEventListener("hashchange", show);
    show();
  }

  /* Builds every page again (new texts) and shows the current route. */
  function rebuild() {
    pages.forEach((page) => {
      if (page.root) page.root.remove();
      page.root = null;
    });
    current = null;
    show();
  }

  /* The route name the program's help index is keyed by: the route
     without "#/" ("jobs", "report/home"). */
  function routeName() {
    return current ? current.route.replace(/^#\//, "") : "";
  }

  vel.router = { register, start, rebuild, routeName, pages: () => pages.slice(), current: () => current, START };
})();
