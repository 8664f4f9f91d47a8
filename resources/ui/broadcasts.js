/* The program's broadcasts arrive as window "message" events whose data is
   the id. Listeners register for a whole id or for a prefix of ids such as
   "newreportscore:"; each gets the full id. One listener that throws does
   not keep the message from the others. */
(function () {
  "use strict";
  const vel = window.vel = window.vel || {};
  const exact = new Map();
  const prefixes = [];

  function on(id, listener) {
    if (!exact.has(id)) exact.set(id, []);
    exact.get(id).push(listener);
  }

  function onPrefix(prefix, listener) {
    prefixes.push({ prefix, listener });
  }

  function run(listener, id) {
    try {
      listener(id);
    } catch (e) {
      console.error(`The listener of "${id}" failed: ${e && e.stack ? e.stack : e}`);
    }
  }

  function dispatch(id) {
    (exact.get(id) || []).slice().forEach((listener) => run(listener, id));
    prefixes.filter((p) => id.startsWith(p.prefix)).forEach((p) => run(p.listener, id));
  }

  window.addEventListener("message", (event) => {
    if (typeof event.data === "string") dispatch(event.data);
  });

  vel.broadcasts = { on, onPrefix, dispatch };
})();
