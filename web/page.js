// The page around the program: an 80x24 xterm.js terminal, used through its
// public API only, at the font size that fits it to the window, the input it
// gives kept for the program until it asks, and the few services the
// program's platform calls (src/platform/web/browser.cpp). The program waits
// on promises made here; they are settled by the terminal's events or by a
// timer of the wait's own length, never by polling.
"use strict";

var zePage = (function () {
  var COLUMNS = 80;
  var ROWS = 24;
  var encoder = new TextEncoder();

  var canRun = typeof WebAssembly === "object" && typeof WebAssembly.instantiate === "function" &&
    typeof Promise === "function" && typeof TextEncoder === "function";

  var term = null;
  var screenElement = null;
  var input = [];          // terminal bytes, oldest first
  var wake = null;         // settles the program's wait for input
  var touchReports = false;
  var restart = null;      // settles the wait after the program's end
  var recorded = null;     // console bytes, when a test asked for them
  // For the bench and the test: when the first screen stood, when the last
  // input came and the frame that showed the answer to it, the writes (and,
  // when asked, their times and the first one's bytes), and the charge of one
  // pass of the program's empty loop, in nanoseconds.
  var stats = { fits: 0, firstScreenAt: 0, inputAt: 0, answerAt: 0, writes: 0, writeTimes: [], passNs: 0 };

  // Every character the program writes is one the DOS console showed, so its
  // width is the DOS width: ASCII and the half-width katakana one column,
  // every other character two, the ambiguous symbols (○ ● ■ ★ ...) too.
  var dosWidths = {
    version: "dos",
    wcwidth: function (cp) {
      if (cp < 0x20 || (cp >= 0x7f && cp < 0xa0)) return 0;
      if (cp < 0x7f || (cp >= 0xff61 && cp <= 0xff9f)) return 1;
      return 2;
    },
    charProperties: function (cp) {
      return this.wcwidth(cp) << 1;
    }
  };

  function wakeProgram() {
    if (wake) {
      var settle = wake;
      wake = null;
      settle(true);
    }
  }

  function take(bytes) {
    stats.inputAt = performance.now();
    stats.answerAt = 0;
    if (restart) {
      // The key that starts the program again is not one of its keys.
      var settle = restart;
      restart = null;
      input = [];
      settle();
      return;
    }
    for (var i = 0; i < bytes.length; ++i) input.push(bytes[i]);
    wakeProgram();
  }

  function takeText(text) {
    take(encoder.encode(text));
  }

  function takeBinary(text) {
    var bytes = new Uint8Array(text.length);
    for (var i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i) & 0xff;
    take(bytes);
  }

  // The screen's fit: the largest font size, in quarter pixels, at which the
  // terminal as the browser lays it out fits the space the page leaves it
  // (#screen, whatever else the page shows around it). Only measured sizes
  // are compared, so a browser that rounds its cells to whole pixels settles
  // on a size that fits as surely as one that does not.
  var FONT_STEP = 0.25;
  var MIN_FONT = 4;

  function screenSpace() {
    return document.getElementById("screen");
  }

  function fitsAt(size, width, height) {
    if (term.options.fontSize !== size) term.options.fontSize = size;
    var rect = term.element.getBoundingClientRect();
    return rect.width <= width && rect.height <= height;
  }

  var fittedFor = "";  // the space and pixel ratio of the last fit
  function fit() {
    if (!term) return;
    // Not clientWidth and clientHeight, which are rounded.
    var space = screenSpace().getBoundingClientRect();
    var width = space.width;
    var height = space.height;
    var rect = term.element.getBoundingClientRect();
    if (!width || !height || !rect.width || !rect.height) return;
    var fitFor = [width, height, window.devicePixelRatio].join();
    if (fitFor === fittedFor) return;
    fittedFor = fitFor;
    var step = function (size) { return Math.round(size / FONT_STEP); };
    var size = function (steps) { return steps * FONT_STEP; };
    // A new size costs xterm.js a render of every row, so the size it has,
    // measured already, is one end of the bracket (low fits, high does not)
    // and a guess scaled from it the first size tried.
    var least = step(MIN_FONT);
    var current = step(term.options.fontSize);
    // Rows are whole device pixels high: the guess grows them only by whole
    // pixels.
    var ratio = window.devicePixelRatio || 1;
    var rowsScale = Math.floor(height / ROWS * ratio) / Math.max(1, Math.round(rect.height / ROWS * ratio));
    var guess = Math.max(least, Math.floor(current * Math.min(width / rect.width, rowsScale)));
    var low = null;
    var high = null;
    var span;
    if (rect.width <= width && rect.height <= height) {
      low = current;
      if (guess > low) {
        if (fitsAt(size(guess), width, height)) low = guess;
        else high = guess;
      }
      for (span = 1; high === null; span *= 2) {
        if (fitsAt(size(low + span), width, height)) low += span;
        else high = low + span;
      }
    } else {
      high = current;
      var first = Math.max(least, Math.min(guess, high - 1));
      if (fitsAt(size(first), width, height)) low = first;
      else high = first;
      for (span = 1; low === null; span *= 2) {
        var below = Math.max(least, high - span);
        if (below === least || fitsAt(size(below), width, height)) low = below;
        else high = below;
      }
    }
    while (high - low > 1) {
      var middle = (low + high) >> 1;
      if (fitsAt(size(middle), width, height)) low = middle;
      else high = middle;
    }
    fitsAt(size(low), width, height);
    stats.fits++;
  }

  var fitPending = false;
  function refit() {
    if (fitPending) return;
    fitPending = true;
    requestAnimationFrame(function () {
      fitPending = false;
      fit();
    });
  }

  // A new size of the space (a new window, a row of the page's own that
  // comes or goes) or a new pixel ratio (a zoom, a move to another monitor)
  // asks for the fit again.
  function watchForRefit() {
    if (typeof ResizeObserver === "function") new ResizeObserver(refit).observe(screenSpace());
    window.addEventListener("resize", refit);
    var watchRatio = function () {
      if (!window.matchMedia) return;
      var query = window.matchMedia("(resolution: " + window.devicePixelRatio + "dppx)");
      var changed = function () {
        if (query.removeEventListener) query.removeEventListener("change", changed);
        else query.removeListener(changed);
        refit();
        watchRatio();
      };
      if (query.addEventListener) query.addEventListener("change", changed);
      else query.addListener(changed);
    };
    watchRatio();
  }

  // The cell under a touch, 1-based.
  function cellOf(touch) {
    var rect = screenElement.getBoundingClientRect();
    var column = Math.floor((touch.clientX - rect.left) / (rect.width / COLUMNS)) + 1;
    var row = Math.floor((touch.clientY - rect.top) / (rect.height / ROWS)) + 1;
    return {
      column: Math.min(Math.max(column, 1), COLUMNS),
      row: Math.min(Math.max(row, 1), ROWS)
    };
  }

  // xterm.js makes no mouse reports of touches: a touch is reported as the
  // left button, pressed where the finger came down and let go where it
  // left, in the SGR form the program asked the terminal for.
  var touchCell = null;
  // A touchcancel, and a touch during a scroll, cannot be cancelled; trying
  // is an error in the browser's console.
  function cancel(event) {
    if (event.cancelable) event.preventDefault();
  }
  function onTouchStart(event) {
    if (restart) {
      cancel(event);
      take(new Uint8Array(0));
      return;
    }
    if (!touchReports) return;
    cancel(event);
    var cell = cellOf(event.changedTouches[0]);
    touchCell = cell;
    takeText("\x1b[<0;" + cell.column + ";" + cell.row + "M");
  }
  function onTouchEnd(event) {
    if (!touchReports || !touchCell) return;
    cancel(event);
    var cell = event.changedTouches.length ? cellOf(event.changedTouches[0]) : touchCell;
    touchCell = null;
    takeText("\x1b[<0;" + cell.column + ";" + cell.row + "m");
  }

  // The terminal's bytes of the keys the game knows, for a key typed while
  // the focus is elsewhere on the page.
  var PAGE_KEYS = {
    Escape: "\x1b", Enter: "\r", Tab: "\t", Backspace: "\x7f",
    ArrowUp: "\x1b[A", ArrowDown: "\x1b[B", ArrowRight: "\x1b[C", ArrowLeft: "\x1b[D"
  };
  function pageKeyBytes(event) {
    if (event.altKey || event.metaKey || event.isComposing) return null;
    if (event.ctrlKey) {
      return /^[a-zA-Z]$/.test(event.key) ? String.fromCharCode(event.key.charCodeAt(0) & 0x1f) : null;
    }
    if (Object.prototype.hasOwnProperty.call(PAGE_KEYS, event.key)) return PAGE_KEYS[event.key];
    return event.key.length === 1 ? event.key : null;
  }

  // Keys typed anywhere on the page are the game's: a click beside the
  // terminal takes the focus from it, and it is given back with the key.
  // Tab never leaves the page.
  function onPageKey(event) {
    if (event.target === term.textarea) return;
    var bytes = pageKeyBytes(event);
    if (bytes === null) return;
    event.preventDefault();
    term.focus();
    takeText(bytes);
  }

  // The font size the screen will fit at, from one measure of the font's
  // cell: opening the terminal at that size spares it a second layout and
  // render of every row when fit() would otherwise change it.
  function firstFontSize() {
    var space = screenSpace();
    var probe = document.createElement("span");
    probe.style.cssText = 'position:absolute;visibility:hidden;white-space:pre;' +
      'font-family:"Ze Gothic",monospace;font-size:16px;line-height:normal';
    probe.textContent = "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";
    space.appendChild(probe);
    var rect = probe.getBoundingClientRect();
    space.removeChild(probe);
    var room = space.getBoundingClientRect();
    if (!rect.width || !rect.height || !room.width || !room.height) return 16;
    // A row is a whole number of device pixels.
    var ratio = window.devicePixelRatio || 1;
    var scale = Math.min(room.width / (COLUMNS * rect.width / 32),
      Math.floor(room.height / ROWS * ratio) / ratio / rect.height);
    return Math.max(MIN_FONT, Math.floor(16 * scale / FONT_STEP) * FONT_STEP);
  }

  function start() {
    var element = document.getElementById("terminal");
    term = new Terminal({
      cols: COLUMNS,
      rows: ROWS,
      fontFamily: '"Ze Gothic", monospace',
      // One step above the estimate, which errs low: most often the size
      // that fits, so that the fit tries one size more and comes back.
      fontSize: firstFontSize() + FONT_STEP,
      lineHeight: 1,
      letterSpacing: 0,
      scrollback: 0,
      cursorBlink: false,
      cursorStyle: "block",
      allowProposedApi: true,
      drawBoldTextInBrightColors: false,
      theme: { background: "#000000", foreground: "#aaaaaa", cursor: "#aaaaaa" }
    });
    term.unicode.register(dosWidths);
    term.unicode.activeVersion = "dos";
    term.open(element);
    screenElement = element.querySelector(".xterm-screen");
    term.onData(takeText);
    term.onBinary(takeBinary);
    document.addEventListener("keydown", onPageKey, true);
    element.addEventListener("touchstart", onTouchStart, { passive: false });
    element.addEventListener("touchend", onTouchEnd, { passive: false });
    element.addEventListener("touchcancel", onTouchEnd, { passive: false });
    document.addEventListener("mousedown", function () {
      if (restart) take(new Uint8Array(0));
    });
    watchForRefit();
    fit();
    terminalWaiters.splice(0).forEach(function (then) { then(term); });
    term.focus();
  }

  var terminalWaiters = [];
  var page = {
    canRun: canRun,
    version: "@VERSION@",
    stats: stats,
    terminal: function () { return term; },
    // Runs then(term) once the terminal stands.
    whenTerminal: function (then) {
      if (term) then(term);
      else terminalWaiters.push(then);
    },

    // The services of browser.cpp.
    write: function (bytes) {
      var first = stats.writes++ === 0;
      if (window.zeLogWrites) {
        stats.writeTimes.push(performance.now());
        if (first) stats.firstBytes = Array.from(bytes);
      }
      term.write(bytes, function () {
        if (first || (stats.inputAt && !stats.answerAt)) {
          requestAnimationFrame(function () {
            if (first) stats.firstScreenAt = performance.now();
            else if (!stats.answerAt) stats.answerAt = performance.now();
          });
        }
      });
    },
    recording: function () { return Array.isArray(window.zeRecording); },
    record: function (bytes) { window.zeRecording.push(Array.from(bytes)); },
    takeInput: function (capacity) {
      var bytes = input.splice(0, capacity);
      return new Uint8Array(bytes);
    },
    waitForInput: function (timeoutMs) {
      if (input.length) return Promise.resolve(true);
      // A wait without a limit is the program waiting for the user.
      page.waitingForUser = timeoutMs < 0;
      return new Promise(function (resolve) {
        var timer = null;
        wake = function (value) {
          if (timer !== null) clearTimeout(timer);
          page.waitingForUser = false;
          resolve(value);
        };
        if (timeoutMs >= 0) {
          timer = setTimeout(function () {
            wake = null;
            page.waitingForUser = false;
            resolve(input.length > 0);
          }, timeoutMs);
        }
      });
    },
    commandLine: function () {
      var query = location.search.replace(/^\?/, "").replace(/\+/g, " ");
      try {
        return decodeURIComponent(query);
      } catch (e) {
        return unescape(query);
      }
    },
    setTouchReports: function (on) { touchReports = on; },
    notePassCost: function (ns) { stats.passNs = ns; },
    waitForRestart: function (code) {
      page.exitCode = code;
      page.ended = true;
      return new Promise(function (resolve) {
        restart = function () {
          page.ended = false;
          page.runs++;
          resolve();
        };
      });
    },
    waitingForUser: false,
    ended: false,
    exitCode: null,
    runs: 1
  };

  if (!canRun) {
    var sorry = document.createElement("p");
    sorry.id = "cannot";
    sorry.textContent = "このブラウザーは WebAssembly を使えないため、ゲームを動かせません。" +
      "新しいブラウザーで開いてください。 (This browser cannot run WebAssembly, " +
      "which the game needs: please open it in a current browser.)";
    document.getElementById("screen").replaceWith(sorry);
    return page;
  }

  // The program starts once the terminal stands, in the page's own font.
  var fontReady = document.fonts && document.fonts.load
    ? document.fonts.load('16px "Ze Gothic"').catch(function () {})
    : Promise.resolve();
  var domReady = new Promise(function (resolve) {
    if (document.readyState !== "loading") resolve();
    else document.addEventListener("DOMContentLoaded", resolve);
  });
  var termReady = Promise.all([fontReady, domReady]).then(start);

  // The program's WebAssembly, handed to it as bytes: it is compiled at
  // once, off the page's thread, while the rest of the page is read (from a
  // data: address it would wait for a fetch that waits for the page's thread).
  var wasm = atob(zeProgramWasm);
  var wasmBytes = new Uint8Array(wasm.length);
  for (var i = 0; i < wasm.length; ++i) wasmBytes[i] = wasm.charCodeAt(i);
  wasm = zeProgramWasm = null;

  window.Module = {
    wasmBinary: wasmBytes,
    noInitialRun: true,
    onRuntimeInitialized: function () {
      termReady.then(function () { Module.callMain([]); });
    }
  };
  return page;
})();
