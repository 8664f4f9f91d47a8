/* The trend page: the scores of the jobs over time as a chart. Showing the
   page asks the program to read the trend again; "trenddata:refresh" says
   the new data is there. */
(function () {
  "use strict";
  const vel = window.vel;
  const { el, clear } = vel.view;
  let parts = null;

  function label(key) {
    const text = vel.bridge.call("ProperDate", key);
    return typeof text === "string" ? text : "";
  }

  function render(rows) {
    clear(parts.chart);
    const shown = vel.trendChart.points(rows).length;
    parts.chart.appendChild(vel.trendChart.draw(rows, label));
    parts.count.textContent = `${vel.t("Jobs with a score")}: ${shown}`;
    parts.empty.hidden = shown > 0;
  }

  /* Shown: the program reads the trend again and answers what it has;
     after "trenddata:refresh" only what it has. */
  function refresh(id) {
    const rows = vel.bridge.json("GetJobsTrendData", id === "trenddata:refresh");
    if (Array.isArray(rows)) render(rows);
  }

  function mount(root) {
    parts = {
      chart: el("div", { className: "trend" }),
      count: el("p", { className: "trend-count note" }),
      empty: el("p", { className: "empty", text: vel.t("No job has a score yet") }),
    };
    root.appendChild(el("h2", { text: vel.t("Trend") }));
    root.appendChild(el("p", { className: "note", text: vel.t("The score of every job at the time of its first scan.") }));
    root.appendChild(parts.count);
    root.appendChild(parts.chart);
    root.appendChild(parts.empty);
  }

  vel.router.register({
    route: "#/trend",
    title: "Trend",
    mount,
    refresh,
    broadcasts: ["trenddata:refresh"],
  });
})();
