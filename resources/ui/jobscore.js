/* The current job's score in the frame, on every page: "newjobscore:<score>:
   <colour>" brings the score the program has just worked out,
   "recalculating:score:0" says it is being worked out again. Opening
   another job or clearing it removes the score until the next one. */
(function () {
  "use strict";
  const vel = window.vel;

  function place() {
    let box = document.getElementById("job-score");
    if (!box) {
      const bar = document.getElementById("frame-bar");
      if (!bar) return null;
      box = vel.view.el("span", { className: "job-score" });
      box.id = "job-score";
      box.hidden = true;
      bar.insertBefore(box, document.getElementById("busy"));
    }
    return box;
  }

  function show(text, score) {
    const box = place();
    if (!box) return;
    vel.view.clear(box);
    box.appendChild(vel.view.el("span", { text: `${vel.t("Job score")}: ${text}` }));
    if (score) box.appendChild(score);
    box.hidden = false;
  }

  vel.broadcasts.onPrefix("newjobscore:", (id) => {
    const parts = id.split(":");
    const total = Number(parts[1]);
    if (parts.length !== 3 || parts[1] === "" || !isFinite(total)) return;
    show("", vel.view.score(total, parts[2]));
  });
  vel.broadcasts.on("recalculating:score:0", () => show(vel.t("being worked out\u2026")));
  ["cleared:currentjob", "loaded:currentjob"].forEach((id) => vel.broadcasts.on(id, () => {
    const box = place();
    if (box) box.hidden = true;
  }));
})();
