/* The page's texts: the language file of the program (keys are the English
   texts) with the English text wherever it has no translation. Elements
   with a data-text attribute show the translation of that attribute. */
(function () {
  "use strict";
  const vel = window.vel = window.vel || {};
  let language = {};

  function load() {
    const doc = vel.bridge.json("GetLanguage");
    if (vel.bridge.isObject(doc)) language = doc;
  }

  function t(english) {
    const translated = language[english];
    return typeof translated === "string" && translated !== "" ? translated : english;
  }

  function relabel(root) {
    (root || document).querySelectorAll("[data-text]").forEach((element) => {
      element.textContent = t(element.getAttribute("data-text"));
    });
  }

  vel.texts = { load, relabel };
  vel.t = t;
})();
