/* The one place that calls the program's `host` object. A native call that
   failed answers undefined (the program then announces "error"); so does a
   call whose JSON text cannot be read. Pages treat undefined as "no new
   data" and keep what they show. */
(function () {
  "use strict";
  const vel = window.vel = window.vel || {};

  function available() {
    return typeof window.host === "object" && window.host !== null;
  }

  function call(name, ...args) {
    if (!available() || typeof window.host[name] !== "function") return undefined;
    try {
      return window.host[name](...args);
    } catch (e) {
      console.error(`host.${name} could not be called: ${e}`);
      return undefined;
    }
  }

  function json(name, ...args) {
    const raw = call(name, ...args);
    if (raw === undefined || raw === null) return undefined;
    if (typeof raw !== "string") return raw;
    try {
      return JSON.parse(raw);
    } catch (e) {
      console.error(`host.${name} answered text that is no JSON`);
      return undefined;
    }
  }

  function isObject(value) {
    return typeof value === "object" && value !== null && !Array.isArray(value);
  }

  vel.bridge = { available, call, json, isObject };
})();
