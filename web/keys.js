// Keys on the page for a player with a touch screen and no keyboard: the
// keypad's digits and the game's other keys, in a panel below the screen
// that never covers it. A press is typed into the terminal, so the program
// gets the very bytes that the key on a keyboard gives. Shown at first on a
// device whose pointer is a finger; the button in the switch list hides and
// shows it, and the choice is kept for the next visit where the browser
// allows it.
"use strict";

var zeKeys = (function () {
  var KEYS = [
    // label, bytes, grid area
    ["7", "7", "k7"], ["8", "8", "k8"], ["9", "9", "k9"],
    ["4", "4", "k4"], ["5", "5", "k5"], ["6", "6", "k6"],
    ["1", "1", "k1"], ["2", "2", "k2"], ["3", "3", "k3"],
    ["ESC", "\x1b", "esc"], ["〔タブ〕", "\t", "tab"],
    ["D", "d", "demo"], ["〔空白〕", " ", "space"],
    ["〔ｴﾝﾀｰ〕", "\r", "enter"]
  ];
  var STORE = "ze-keys-shown";

  var panel = null;
  var toggle = null;

  var style =
    "#keys { flex: none; display: flex; justify-content: center; gap: 3vw; padding: 6px 4px 2px;" +
    "  touch-action: manipulation; user-select: none; -webkit-user-select: none; }" +
    "#keys[hidden] { display: none; }" +
    "#keys .pad, #keys .commands { display: grid; gap: 5px; }" +
    "#keys .pad { grid-template-columns: repeat(3, 1fr);" +
    "  grid-template-areas: 'k7 k8 k9' 'k4 k5 k6' 'k1 k2 k3'; }" +
    "#keys .commands { grid-template-columns: repeat(2, 1fr);" +
    "  grid-template-areas: 'esc tab' 'demo space' 'enter enter'; }" +
    "#keys button { font: inherit; font-size: clamp(13px, 2.4vh, 20px); color: #ccc; background: #222;" +
    "  border: 1px solid #555; border-radius: 6px; padding: 0 .4em;" +
    "  height: clamp(34px, 8vh, 64px); min-width: clamp(42px, 13vw, 88px);" +
    "  touch-action: manipulation; -webkit-tap-highlight-color: transparent; }" +
    "#keys button:active { background: #555; color: #fff; }" +
    "#keys .commands button { min-width: clamp(60px, 20vw, 130px); }" +
    "#keys-toggle { font: inherit; font-size: 13px; color: #5ff; background: none; border: 0;" +
    "  margin: 0 .4em; padding: 0; cursor: pointer; }" +
    // Upright, the screen stands right above the keys, across the width.
    "@media (orientation: portrait) { body.ze-keys #screen { align-items: flex-end; } }" +
    "@media (orientation: landscape) {" +
    "  #keys { gap: 2vw; padding-top: 4px; }" +
    "  #keys .pad, #keys .commands { gap: 4px; }" +
    "  #keys button { height: clamp(30px, 8vh, 56px); }" +
    "}";

  // A finger as the pointer: the primary one coarse, or a touch screen and
  // nothing that hovers (no mouse, and so likely no keyboard either).
  function touchOnly() {
    if (!window.matchMedia) return false;
    if (matchMedia("(pointer: coarse)").matches) return true;
    return navigator.maxTouchPoints > 0 && !matchMedia("(any-hover: hover)").matches;
  }

  function stored() {
    try {
      var value = localStorage.getItem(STORE);
      return value === null ? null : value === "1";
    } catch (e) {
      return null;
    }
  }

  function store(shown) {
    try {
      localStorage.setItem(STORE, shown ? "1" : "0");
    } catch (e) {
      // A page from file:// may have no storage: the choice lasts this visit.
    }
  }

  function press(bytes) {
    var term = zePage.terminal();
    if (term) term.input(bytes, true);
  }

  function show(shown) {
    panel.hidden = !shown;
    toggle.textContent = shown ? "キーを隠す" : "キーを出す";
    toggle.setAttribute("aria-pressed", shown ? "true" : "false");
    // While the page's keys are there, a tap on the screen does not bring up
    // the device's own keyboard over them.
    zePage.whenTerminal(function (term) {
      if (!term.textarea) return;
      if (!panel.hidden) term.textarea.setAttribute("inputmode", "none");
      else term.textarea.removeAttribute("inputmode");
    });
    document.body.classList.toggle("ze-keys", shown);
    // The screen's space has changed: it is fitted again.
    window.dispatchEvent(new Event("resize"));
  }

  function build() {
    var sheet = document.createElement("style");
    sheet.textContent = style;
    document.head.appendChild(sheet);

    panel = document.createElement("div");
    panel.id = "keys";
    panel.setAttribute("role", "group");
    panel.setAttribute("aria-label", "ゲームのキー");
    var pad = document.createElement("div");
    pad.className = "pad";
    var commands = document.createElement("div");
    commands.className = "commands";
    KEYS.forEach(function (key) {
      var button = document.createElement("button");
      button.type = "button";
      button.textContent = key[0];
      button.dataset.key = key[2];
      button.style.gridArea = key[2];
      // The focus stays with the terminal, where the keyboard's keys go; and
      // the press is the key's alone, not a click on the page as well (which
      // would start the program again after its end, and then the key too).
      button.tabIndex = -1;
      button.addEventListener("mousedown", function (event) {
        event.preventDefault();
        event.stopPropagation();
      });
      button.addEventListener("click", function () { press(key[1]); });
      (key[2].charAt(0) === "k" ? pad : commands).appendChild(button);
    });
    panel.appendChild(pad);
    panel.appendChild(commands);
    var screen = document.getElementById("screen");
    screen.parentNode.insertBefore(panel, screen.nextSibling);

    toggle = document.createElement("button");
    toggle.type = "button";
    toggle.id = "keys-toggle";
    toggle.tabIndex = -1;
    toggle.addEventListener("mousedown", function (event) { event.preventDefault(); });
    toggle.addEventListener("click", function () {
      var shown = panel.hidden;
      store(shown);
      show(shown);
    });
    var switches = document.getElementById("switches");
    if (switches) switches.appendChild(toggle);

    var choice = stored();
    show(choice === null ? touchOnly() : choice);
  }

  function start() {
    if (!zePage.canRun || !document.getElementById("screen")) return;
    build();
  }

  if (document.readyState !== "loading") start();
  else document.addEventListener("DOMContentLoaded", start);

  return {
    shown: function () { return !!panel && !panel.hidden; },
    show: function (shown) { if (panel) show(shown); }
  };
})();
