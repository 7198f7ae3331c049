// The page around the program: an 80x24 xterm.js terminal scaled to the
// window, the input it gives kept for the program until it asks, and the few
// services the program's platform calls (src/platform/web/browser.cpp). The
// program waits on promises made here; they are settled by the terminal's
// events or by a timer of the wait's own length, never by polling.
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
  // when asked, their times and the first one's bytes).
  // The charge of one pass of the program's empty loop, in nanoseconds.
  var stats = { firstScreenAt: 0, inputAt: 0, answerAt: 0, writes: 0, writeTimes: [], passNs: 0 };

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

  // The largest font size at which the 80x24 screen fits the space left.
  function fit() {
    if (!term) return;
    var space = document.getElementById("screen");
    var width = space.clientWidth;
    var height = space.clientHeight;
    for (var i = 0; i < 4; ++i) {
      var size = term.options.fontSize;
      var rect = screenElement.getBoundingClientRect();
      if (rect.width === 0 || rect.height === 0) return;
      var scale = Math.min(width / rect.width, height / rect.height);
      var next = Math.max(4, Math.floor(size * scale * 4) / 4);
      if (Math.abs(next - size) < 0.25 && rect.width <= width && rect.height <= height) return;
      if (next === size) next = size - 0.25;
      shownRows = [];
      term.options.fontSize = next;
    }
  }

  // Two savings in xterm.js's DOM renderer, reached through its internals
  // (the version is pinned by the lockfile; without them it renders as it
  // always does). First, a character's width is known without measuring:
  // every character the program writes is in the page's own monospace font,
  // half-width as wide as "W", full-width twice that, so the first screen
  // forces no layout per new character. Second, only rows whose cells
  // changed are built again: every screen change ends with the cursor parked
  // on the last row, and xterm.js would otherwise rebuild every row from the
  // change down to it.
  var shownRows = [];
  function speedUpRenderer() {
    var core = term._core;
    var service = core && core._renderService;
    var renderer = service && service._renderer && service._renderer.value;
    if (!renderer || typeof renderer.renderRows !== "function" ||
        typeof service._renderRows !== "function") return;
    var widths = renderer._widthCache;
    if (widths && typeof widths.get === "function" && typeof widths._measure === "function") {
      var measure = widths.get.bind(widths);
      widths.get = function (chars, bold, italic) {
        if (bold || italic || chars.length !== 1 || chars.charCodeAt(0) < 0x20) {
          return measure(chars, bold, italic);
        }
        // "W" is measured once for each font size and pixel ratio, as before.
        return measure("W", false, false) * dosWidths.wcwidth(chars.charCodeAt(0));
      };
    }
    var cell = null;
    function rowKey(y) {
      var buffer = term.buffer.active;
      var line = buffer.getLine(buffer.viewportY + y);
      if (!line) return null;
      var key;
      // The line's own cells, three numbers each (character, colours and
      // attributes), when they can be read; else the same through the API.
      var data = line._line && line._line._data;
      if (data instanceof Uint32Array && data.length >= COLUMNS * 3 &&
          line._line._combined && Object.keys(line._line._combined).length === 0 &&
          line._line._extendedAttrs && Object.keys(line._line._extendedAttrs).length === 0) {
        key = [Array.prototype.join.call(data.subarray(0, COLUMNS * 3))];
        if (buffer.cursorY === y) {
          key.push("cursor", buffer.cursorX, core._coreService && core._coreService.isCursorHidden);
        }
        return key.join(",");
      }
      key = [];
      for (var x = 0; x < COLUMNS; ++x) {
        cell = line.getCell(x, cell);
        if (!cell) return null;
        key.push(cell.getChars(), cell.getWidth(), cell.getFgColorMode(), cell.getFgColor(),
          cell.getBgColorMode(), cell.getBgColor(), cell.isBold(), cell.isInverse(), cell.isDim(),
          cell.isItalic(), cell.isUnderline(), cell.isBlink(), cell.isInvisible());
      }
      if (buffer.cursorY === y) {
        key.push("cursor", buffer.cursorX, core._coreService && core._coreService.isCursorHidden);
      }
      return key.join(",");
    }
    var renderRows = renderer.renderRows.bind(renderer);
    var changedOnly = false;
    renderer.renderRows = function (start, end) {
      var y = start;
      while (y <= end) {
        var key = rowKey(y);
        if (changedOnly && key !== null && key === shownRows[y] && !term.hasSelection()) {
          ++y;
          continue;
        }
        var from = y;
        do {
          shownRows[y] = key;
          key = ++y <= end ? rowKey(y) : null;
        } while (y <= end && !(changedOnly && key !== null && key === shownRows[y]));
        renderRows(from, y - 1);
      }
    };
    // Only the renders that follow writes skip rows: the renderer's own full
    // renders (focus, selection, new sizes) build every row.
    var serviceRenderRows = service._renderRows.bind(service);
    service._renderRows = function (start, end) {
      changedOnly = true;
      try {
        serviceRenderRows(start, end);
      } finally {
        changedOnly = false;
      }
    };
  }

  var fitPending = false;
  function refit() {
    if (fitPending) return;
    fitPending = true;
    // A new window may be a new pixel ratio, and new letter spacings.
    shownRows = [];
    requestAnimationFrame(function () {
      fitPending = false;
      fit();
    });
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
  function onTouchStart(event) {
    if (restart) {
      event.preventDefault();
      take(new Uint8Array(0));
      return;
    }
    if (!touchReports) return;
    event.preventDefault();
    var cell = cellOf(event.changedTouches[0]);
    touchCell = cell;
    takeText("\x1b[<0;" + cell.column + ";" + cell.row + "M");
  }
  function onTouchEnd(event) {
    if (!touchReports || !touchCell) return;
    event.preventDefault();
    var cell = event.changedTouches.length ? cellOf(event.changedTouches[0]) : touchCell;
    touchCell = null;
    takeText("\x1b[<0;" + cell.column + ";" + cell.row + "m");
  }

  // The font size the screen will fit at, from one measure of the font's
  // cell: opening the terminal at that size spares it a second layout and
  // render of every row when fit() would otherwise change it.
  function firstFontSize() {
    var space = document.getElementById("screen");
    var probe = document.createElement("span");
    probe.style.cssText = 'position:absolute;visibility:hidden;white-space:pre;' +
      'font-family:"Ze Gothic",monospace;font-size:16px;line-height:normal';
    probe.textContent = "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";
    space.appendChild(probe);
    var rect = probe.getBoundingClientRect();
    space.removeChild(probe);
    if (!rect.width || !rect.height || !space.clientWidth || !space.clientHeight) return 16;
    var scale = Math.min(space.clientWidth / (COLUMNS * rect.width / 32),
      space.clientHeight / (ROWS * rect.height));
    return Math.max(4, Math.floor(16 * scale * 4) / 4);
  }

  function start() {
    var element = document.getElementById("terminal");
    term = new Terminal({
      cols: COLUMNS,
      rows: ROWS,
      fontFamily: '"Ze Gothic", monospace',
      fontSize: firstFontSize(),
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
    speedUpRenderer();
    term.onData(takeText);
    term.onBinary(takeBinary);
    // Tab is the game's wherever the focus is: it never leaves the page.
    document.addEventListener("keydown", function (event) {
      if (event.target === term.textarea) return;
      if (event.key === "Tab" && !event.altKey && !event.ctrlKey && !event.metaKey) {
        event.preventDefault();
        term.focus();
        takeText("\t");
      }
    }, true);
    element.addEventListener("touchstart", onTouchStart, { passive: false });
    element.addEventListener("touchend", onTouchEnd, { passive: false });
    element.addEventListener("touchcancel", onTouchEnd, { passive: false });
    document.addEventListener("mousedown", function () {
      if (restart) take(new Uint8Array(0));
    });
    window.addEventListener("resize", refit);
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
