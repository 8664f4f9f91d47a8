/* The on-screen keyboard for touch-screen workstations: a button in the
   frame, on every page, starts the keyboard program of this installation
   (the program starts it only once while it runs). */
(function () {
  "use strict";
  const vel = window.vel;
  const buttons = document.querySelector("#frame-bar .frame-buttons");
  if (!buttons) return;
  const button = vel.view.el("button", { type: "button", text: "Keyboard",
    on: { click: () => vel.bridge.call("ShowOSK") } });
  button.id = "keyboard";
  button.setAttribute("data-text", "Keyboard");
  buttons.insertBefore(button, buttons.firstChild);
})();
