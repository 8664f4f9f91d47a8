/* The data upgrade of an earlier version's installation, on every page:
   when the page starts (and again once the program's objects are loaded)
   it asks the program to run the steps that are due; "setup:upgrade:<steps>" says it started, then
   "upgrade:task:<step>" and "upgrade:progress" follow each step and
   "upgrade:done" ends it (a failed step also ends it, with an error). */
(function () {
  "use strict";
  const vel = window.vel;
  const { el } = vel.view;
  let steps = 0;
  let finished = 0;

  function panel() {
    let box = document.getElementById("upgrade-progress");
    if (!box) {
      const bar = el("progress", { className: "upgrade-bar" });
      box = el("div", { className: "setup-progress" },
        el("span", { className: "upgrade-title", text: vel.t("Upgrading the data of an earlier version") }), bar,
        el("span", { className: "upgrade-step" }),
        el("button", { type: "button", className: "upgrade-close", text: vel.t("Close"),
          on: { click: () => { box.hidden = true; } } }));
      box.id = "upgrade-progress";
      box.hidden = true;
      const pages = document.getElementById("pages");
      pages.parentNode.insertBefore(box, pages);
    }
    return box;
  }

  function show(stepText, over) {
    const box = panel();
    const bar = box.querySelector("progress");
    bar.max = Math.max(1, steps);
    bar.value = Math.min(finished, bar.max);
    box.querySelector(".upgrade-step").textContent = stepText;
    box.querySelector(".upgrade-close").hidden = !over;
    box.hidden = false;
  }

  /* The program starts nothing before its objects are loaded, nor a second
     run while one goes on: asking at page start and again on "initialized"
     is safe. */
  function ask() {
    vel.bridge.call("PerformV3Upgrade");
  }

  vel.broadcasts.on("initialized", ask);
  ask();
  vel.broadcasts.onPrefix("setup:upgrade:", (id) => {
    const n = Number.parseInt(id.slice("setup:upgrade:".length), 10);
    steps = Number.isInteger(n) && n > 0 ? n : 1;
    finished = 0;
    show(`0 / ${steps}`, false);
  });
  vel.broadcasts.onPrefix("upgrade:", (id) => {
    if (id.indexOf("upgrade:task:") === 0) {
      show(`${finished} / ${steps}: ${id.slice("upgrade:task:".length)}`, false);
    } else if (id === "upgrade:progress") {
      finished += 1;
      show(`${finished} / ${steps}`, false);
    } else if (id === "upgrade:done") {
      show(finished >= steps ? vel.t("The data is up to date.") : vel.t("The upgrade stopped; see the error above."), true);
    }
  });

  vel.upgrade = { ask };
})();
