// The web page in a real browser engine: Debian's headless Chromium, Firefox
// ESR or WebKitGTK (tests/web/engines.mjs) loads build-web/ze.html from
// file:// and plays it by keys, by mouse clicks (/M) and by touch taps (/T),
// watches a demonstration, and goes to the goodbye screen and back. At every
// step every cell of the page's terminal must equal the cell the Unix build
// shows for the same console bytes (the page keeps them for the test;
// console_cells runs them through the Unix converter's screen model), every
// row the page draws must show its terminal's cells, text and colours, and
// every glyph must stand in its cell's column. The screen must fit windows
// from a phone's to a 4K monitor's, and a screenshot must show the board's
// frame in straight columns. Any error the page reports fails the test.
//
// Every wait is for a condition on the page, never for a time. An engine that
// cannot be run here is skipped (exit 77), with the reason.
//
// usage: node web_test.mjs --engine chromium|firefox|webkit --page ze.html --cells console_cells --shots DIR
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";

import { args, check, finish, makeWaitFor, playGame, printRows, requirePage } from "./test_kit.mjs";


const engineName = args.engine || "chromium";
requirePage("web_test");
const { installHelpers, launchEngine, EngineUnavailable } = await import("./web_page.mjs");
let engine;
try {
  engine = await launchEngine(engineName);
} catch (e) {
  if (!(e instanceof EngineUnavailable)) throw e;
  console.log(`web_test: ${engineName} cannot be run here: ${e.message}; skipped`);
  process.exit(77);
}
console.log(`web_test: ${engine.version}`);
const shots = path.join(args.shots || fs.mkdtempSync(path.join(os.tmpdir(), "ze-web-shots-")), engineName);
fs.mkdirSync(shots, { recursive: true });


const waitFor = makeWaitFor({
  onTimeout: async (page) => {
    await page.screenshot(path.join(shots, "timeout.png"));
    await printRows(page);
  },
});

const shows = (text) => [(t) => zeTest.shows(t), text];

// The page's cells and the Unix build's cells for the same bytes, taken
// when every byte written so far has reached the terminal.
async function compareWithUnix(page, label) {
  const snap = await page.evaluate(async () => {
    const term = zePage.terminal();
    for (;;) {
      const n = window.zeRecording.length;
      await new Promise((r) => term.write("", r));
      // The renderer draws in the frame after the write; two frames on, what
      // it drew is in the page.
      for (let i = 0; i < 2; i++) await new Promise((r) => requestAnimationFrame(r));
      if (window.zeRecording.length !== n) continue;
      const b = term.buffer.active;
      const rows = [];
      const cell = b.getNullCell();
      for (let y = 0; y < 24; y++) {
        const line = b.getLine(y);
        const row = [];
        for (let x = 0; x < 80; x++) {
          line.getCell(x, cell);
          row.push([cell.getChars(), cell.getWidth(),
            cell.isFgDefault() ? 0xaaaaaa : cell.getFgColor(), cell.isBgDefault() ? 0 : cell.getBgColor()]);
        }
        rows.push(row);
      }
      // What the player sees: each row's characters as the page shows them,
      // each with the colours its element is drawn in.
      const colour = (css) => {
        const m = css.match(/rgba?\((\d+), (\d+), (\d+)(?:, ([\d.]+))?\)/);
        if (!m || m[4] === "0") return 0;
        return (+m[1] << 16) | (+m[2] << 8) | +m[3];
      };
      const shown = [...document.querySelectorAll(".xterm-rows > div")].map((div) => {
        const chars = [];
        const walker = document.createTreeWalker(div, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          const style = getComputedStyle(node.parentElement);
          let bg = colour(style.backgroundColor);
          for (let e = node.parentElement; !bg && e !== div.parentElement; e = e.parentElement) bg = colour(getComputedStyle(e).backgroundColor);
          for (const ch of node.data) chars.push([ch, colour(style.color), bg]);
        }
        return chars;
      });
      return { bytes: window.zeRecording.flat(), rows, shown };
    }
  });
  // The page's rows against its own buffer: the text of every cell, the
  // background of every cell, the foreground of every cell with a glyph.
  let unseen = [];
  check(snap.shown.length === 24, `${label}: the page shows 24 rows (${snap.shown.length})`);
  for (let y = 0; y < Math.min(24, snap.shown.length); y++) {
    const chars = snap.shown[y];
    let i = 0;
    for (let x = 0; x < 80; x++) {
      const [t, w, f, bg] = snap.rows[y][x];
      if (w === 0) continue;
      const text = t || " ";
      // Past the row's last element the page draws nothing: default blanks.
      const seen = i < chars.length ? chars.slice(i, i + [...text].length) : [[" ", 0xaaaaaa, 0]];
      i += [...text].length;
      const seenText = seen.map((c) => c[0]).join("");
      const blank = text === " " || text === "　";
      if (seenText !== text || seen[0][2] !== bg || (!blank && seen[0][1] !== f)) {
        unseen.push(`(${y + 1},${x + 1}) shown ${JSON.stringify([seenText, seen[0][1].toString(16), seen[0][2].toString(16)])} buffer ${JSON.stringify([text, f.toString(16), bg.toString(16)])}`);
      }
    }
    if (i < chars.length && chars.slice(i).some((c) => c[0] !== " ")) unseen.push(`row ${y + 1}: ${chars.length - i} characters past the 80th cell`);
  }
  check(unseen.length === 0, `${label}: the page shows its buffer's cells (${unseen.length} differ)\n  ${unseen.slice(0, 8).join("\n  ")}`);
  const unix = JSON.parse(execFileSync(args.cells, { input: Buffer.from(snap.bytes) }).toString());
  let differences = [];
  for (let y = 0; y < 24; y++) {
    for (let x = 0; x < 80; x++) {
      const [pt, pw, pf, pb] = snap.rows[y][x];
      const [ut, uw, uf, ub] = unix[y][x];
      const pageText = pw === 0 ? "" : (pt || " ");
      const blank = ut === " " || ut === "　" || uw === 0;
      const same = pageText === ut && pw === uw && pb === ub && (blank || pf === uf);
      if (!same) differences.push(`(${y + 1},${x + 1}) page ${JSON.stringify([pageText, pw, pf.toString(16), pb.toString(16)])} unix ${JSON.stringify([ut, uw, uf.toString(16), ub.toString(16)])}`);
    }
  }
  check(differences.length === 0, `${label}: the page's cells equal the Unix build's (${differences.length} differ)\n  ${differences.slice(0, 8).join("\n  ")}`);
  await checkColumns(page, label);
}

// Every glyph within a tenth of a cell of its column.
async function checkColumns(page, label) {
  const drift = await page.evaluate(() => zeTest.columnDrift());
  check(drift.glyphs > 0 && drift.drift <= 0.1,
    `${label}: every glyph stands in its column (${drift.glyphs} glyphs, worst ${drift.drift.toFixed(3)} cells off, ${drift.at}, a cell ${drift.cell.toFixed(2)} px)`);
}

// No error on the page from its start to its close.
async function closePage(page, label) {
  const errors = await page.errors();
  check(errors.length === 0, `${label}: the page reported no error (${errors.length})\n  ${errors.slice(0, 8).join("\n  ")}`);
  await page.close();
}


async function open(query, { width = 1000, height = 600 } = {}) {
  const page = await engine.newPage({ width, height,
    preload: [() => { window.zeRecording = []; }, installHelpers] });
  await page.goto(pathToFileURL(path.resolve(args.page)).href + (query ? "?" + query : ""));
  await waitFor(page, "the settings screen", ...shows("Ｏ．Ｋ＝＝＞"));
  return page;
}

// Clicks beside the terminal, where the page has nothing to click: the
// focus leaves the terminal for the page's body.
async function clickBeside(page) {
  const p = await page.evaluate(() => ({ x: 2, y: window.innerHeight - 2 }));
  await page.click(p.x, p.y);
  return page.evaluate(() => document.activeElement !== zePage.terminal().textarea);
}

// The windows the screen must fit, phone to 4K, with their pixel ratios.
const WINDOWS = [[320, 480, 1], [480, 320, 1], [390, 844, 3], [844, 390, 3], [768, 1024, 2], [1024, 768, 1],
  [960, 560, 1], [1000, 700, 1], [1366, 768, 1], [1920, 1080, 1.5], [2160, 3840, 1], [3840, 2160, 1], [1000, 700, 2]];

// The whole 80x24 screen inside the window and inside the space the page
// leaves it, as large as it goes there, every glyph in its column.
async function checkFit(page, [width, height, ratio], notes) {
  const deviceScaleFactor = engine.can.deviceScaleFactor ? ratio : 1;
  if (deviceScaleFactor !== ratio) notes.add(`${engineName}: pixel ratios other than 1 not tried (its WebDriver cannot set them)`);
  const got = await page.setViewport({ width, height, deviceScaleFactor });
  const label = `${width}x${height} at ${deviceScaleFactor}x`;
  // A window narrower than the browser's toolbar cannot be had: the page is
  // given that size itself, which the screen's space follows.
  const small = got.width !== width || got.height !== height;
  if (small) notes.add(`${engineName}: its window is at least ${got.width} px wide; narrower windows are the page's own size`);
  await page.evaluate(([w, h]) => {
    document.documentElement.style.width = w ? w + "px" : "";
    document.documentElement.style.height = h ? h + "px" : "";
  }, small ? [width, height] : [0, 0]);
  await waitFor(page, `the screen fitted to ${label}`, async ([w, h]) => {
    for (let i = 0; i < 2; i++) await new Promise((r) => requestAnimationFrame(r));
    const r = document.querySelector(".xterm-screen").getBoundingClientRect();
    const space = document.getElementById("screen").getBoundingClientRect();
    const inside = r.left >= 0 && r.top >= 0 && r.right <= w + 0.01 && r.bottom <= h + 0.01 &&
      r.left >= space.left - 0.01 && r.top >= space.top - 0.01 && r.right <= space.right + 0.01 && r.bottom <= space.bottom + 0.01;
    const fill = Math.max(r.width / space.width, r.height / space.height);
    window.zeLastFit = { inside, fill, rect: [r.left, r.top, r.width, r.height].map((v) => Math.round(v * 10) / 10),
      space: [space.width, space.height].map(Math.round), fontSize: zePage.terminal().options.fontSize };
    // Or, where the browser makes a cell a whole pixel wide, a pixel more
    // for each column would not fit.
    const cell = r.width / 80 * window.devicePixelRatio;
    window.zeLastFit.wholePixels = Math.abs(cell - Math.round(cell)) < 0.01 && space.width - r.width < 80 / window.devicePixelRatio + 1;
    return inside && (fill >= 0.9 || window.zeLastFit.wholePixels);
  }, [width, height], undefined, 30000).catch(() => {});
  const last = await page.evaluate(() => window.zeLastFit);
  check(last.inside, `${label}: the whole screen is inside the window and its space (${JSON.stringify(last)})`);
  check(last.fill >= 0.9 || last.wholePixels, `${label}: the screen fills its space (${JSON.stringify(last)})`);
  await checkColumns(page, label);
}

const notes = new Set();
try {
  // A whole game by keys, then back to the settings screen.
  {
    const page = await open("/L250000");
    await compareWithUnix(page, "settings screen");
    const focused = () => document.activeElement === zePage.terminal().textarea;
    // Tab offers the two-player game, and the focus stays on the terminal.
    await page.press("Tab");
    await waitFor(page, "the two-player offer", ...shows("人"));
    check(await page.evaluate(focused), "Tab leaves the focus on the terminal");
    await page.press("Tab");
    // Ctrl-L draws the screen again, the same.
    const writes = await page.evaluate(() => zePage.stats.writes);
    await page.press("Control+l");
    await waitFor(page, "the repaint", (n) => zePage.stats.writes > n, writes);
    await compareWithUnix(page, "after Ctrl-L");
    // Keys typed with the focus beside the terminal are the game's: Enter.
    check(await clickBeside(page), "a click beside the terminal takes the focus from it");
    await page.press("Enter");
    // A Japanese input method's full-width digit plays as the digit does.
    await waitFor(page, "the person's turn", ...shows("おしましょう"));
    await waitFor(page, "cell 5 taken by a full-width digit", () => zeTest.board()[5] !== "", undefined,
      () => page.sendCharacter("５"));
    // Digits too.
    check(await clickBeside(page), "a click beside the terminal in a game takes the focus from it");
    await playGame(page, waitFor, (cell) => page.type(String(cell)));
    await compareWithUnix(page, "a game played by keys, its result");
    await page.press("Enter");
    await waitFor(page, "the settings screen after the game", ...shows("Ｏ．Ｋ＝＝＞"));
    await compareWithUnix(page, "the settings screen after a game");
    await page.screenshot(path.join(shots, "after-game.png"));
    // Esc, beside the terminal too: the goodbye screen stays; a key starts
    // the program again.
    check(await clickBeside(page), "a click beside the terminal on the settings screen takes the focus from it");
    await page.press("Escape");
    await waitFor(page, "the goodbye screen", () => zePage.ended);
    await waitFor(page, "the farewell", ...shows("ま た ね"));
    await compareWithUnix(page, "the goodbye screen");
    await page.press("x");
    await waitFor(page, "the program started again", () => !zePage.ended && zePage.runs === 2);
    await waitFor(page, "the settings screen of the new run", ...shows("Ｏ．Ｋ＝＝＞"));
    await compareWithUnix(page, "the settings screen of the new run");
    await closePage(page, "the game by keys");
  }

  // A game by mouse clicks: a click on the board starts it, a click on a
  // cell plays it.
  {
    const page = await open("/M+/L250000");
    const click = async (cell) => {
      const p = await page.evaluate((k) => zeTest.cellCentre(k), cell);
      await page.click(p.x, p.y);
    };
    await click(5);
    await waitFor(page, "the game by mouse", ...shows("左クリック"));
    await playGame(page, waitFor, click);
    await compareWithUnix(page, "a game played by mouse clicks");
    const p = await page.evaluate((k) => zeTest.cellCentre(k), 5);
    await page.click(p.x, p.y);
    await waitFor(page, "the settings screen after the mouse game", ...shows("Ｏ．Ｋ＝＝＞"));
    // A click on the header row, left of the board, leaves; a click after the
    // goodbye starts again.
    const header = await page.evaluate(() => {
      const r = document.querySelector(".xterm-screen").getBoundingClientRect();
      return { x: r.left + r.width * 9.5 / 80, y: r.top + r.height / 48 };
    });
    await waitFor(page, "the goodbye screen after a click", () => zePage.ended || zePage.runs === 2,
      undefined, () => page.click(header.x, header.y));
    await waitFor(page, "the program started again by a click", () => !zePage.ended && zePage.runs === 2,
      undefined, () => page.click(header.x, header.y + 100));
    await waitFor(page, "the settings screen of the new run", ...shows("Ｏ．Ｋ＝＝＞"));
    await closePage(page, "the game by mouse clicks");
  }

  // A game by taps on a touch screen in /T.
  {
    const page = await open("/T+/L250000");
    await page.evaluate(() => {
      window.zeTouched = false;
      document.addEventListener("touchstart", () => { window.zeTouched = true; }, true);
    });
    const tap = async (cell) => {
      const p = await page.evaluate((k) => zeTest.cellCentre(k), cell);
      await page.tap(p.x, p.y);
    };
    await page.press("Enter");
    await waitFor(page, "the game by touch", ...shows("タッチ"));
    await waitFor(page, "a tap on cell 7 plays it", () => zeTest.board()[7] !== "", undefined, () => tap(7));
    await compareWithUnix(page, "after a tap");
    const touched = await page.evaluate(() => window.zeTouched);
    if (engineName === "webkit" && !touched) {
      notes.add("webkit: WebKitGTK has no touch events; its WebDriver's taps came as mouse clicks");
    } else {
      check(touched, "the taps came as touch events");
    }
    if (engineName === "chromium") {
      // A touch the browser takes for a scroll is cancelled, which the page
      // cannot refuse.
      const p = await page.evaluate((k) => zeTest.cellCentre(k), 1);
      await page.cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x: p.x, y: p.y }] });
      await page.cdp.send("Input.dispatchTouchEvent", { type: "touchCancel", touchPoints: [] });
    }
    await playGame(page, waitFor, tap);
    await compareWithUnix(page, "a game played by taps");
    await closePage(page, "the game by taps");
  }

  // A demonstration plays by itself until Esc.
  {
    // Slow enough that Esc comes in the middle of a game.
    const page = await open("/L800000");
    await page.press("d");
    await waitFor(page, "the demonstration's marks", () => zeTest.board().filter((m) => m !== "").length >= 3);
    await compareWithUnix(page, "a demonstration");
    await page.press("Escape");
    await waitFor(page, "the title after the demonstration", () => zeTest.board().every((m) => m === "") && zeTest.shows("Ｏ．Ｋ＝＝＞"));
    await compareWithUnix(page, "the title screen after Esc");
    await closePage(page, "the demonstration");
  }

  // The reverse-video colours of /F, cell for cell.
  {
    const page = await open("/F+/L250000");
    await compareWithUnix(page, "the settings screen in /F");
    await page.press("Enter");
    await waitFor(page, "a game in /F", ...shows("おしましょう"));
    await compareWithUnix(page, "a game in /F");
    await closePage(page, "/F");
  }

  // The screen fits every window, and each new size or pixel ratio.
  {
    const page = await open("/L250000");
    for (const window of WINDOWS) await checkFit(page, window, notes);
    await compareWithUnix(page, "the settings screen after the windows");
    await closePage(page, "the windows");
  }

  // A browser that cannot run the game says so.
  {
    const page = await engine.newPage({ preload: [() => { delete window.WebAssembly; }] });
    await page.goto(pathToFileURL(path.resolve(args.page)).href);
    check((await page.evaluate(() => document.body.innerText)).includes("WebAssembly を使えない"),
      "without WebAssembly the page says it cannot run the game");
    await closePage(page, "without WebAssembly");
    if (engine.can.disableJavaScript) {
      const off = await engine.puppeteerBrowser.newPage();
      await off.setJavaScriptEnabled(false);
      await off.goto(pathToFileURL(path.resolve(args.page)).href);
      const text = await off.$eval("noscript", (e) => e.textContent).catch(() => "");
      check(text.includes("JavaScript が必要"), "with scripts off the page says they are needed");
      await off.close();
    } else {
      notes.add(`${engineName}: the page without scripts is tried in Chromium only`);
    }
  }

  // The board's frame in straight columns, in the page's own font.
  {
    const page = await open("/L250000");
    // Taken once the rows show the screen, two frames on.
    await waitFor(page, "the settings screen drawn", async () => {
      for (let i = 0; i < 2; i++) await new Promise((r) => requestAnimationFrame(r));
      return document.querySelector(".xterm-rows").textContent.includes("Ｏ．Ｋ＝＝＞");
    });
    const file = path.join(shots, "settings.png");
    await page.screenshot(file);
    const columns = await page.evaluate(async (png) => {
      const image = new Image();
      image.src = "data:image/png;base64," + png;
      await image.decode();
      const canvas = document.createElement("canvas");
      canvas.width = image.width;
      canvas.height = image.height;
      const g = canvas.getContext("2d");
      g.drawImage(image, 0, 0);
      const rect = document.querySelector(".xterm-screen").getBoundingClientRect();
      const cw = rect.width / 80;
      const ch = rect.height / 24;
      const ratio = image.width / window.innerWidth;
      // The left and right edges of the frame's cyan in each row of the
      // board's interior rows: the frame's "%%" stand at columns 33-34 and
      // 75-76.
      const edges = [];
      for (let row = 5; row <= 21; row++) {
        if (row === 10 || row === 16) continue;
        const y = Math.round((rect.top + (row - 0.5) * ch) * ratio);
        const x0 = Math.round((rect.left + 31 * cw) * ratio);
        const x1 = Math.round((rect.left + 77 * cw) * ratio);
        const data = g.getImageData(x0, y - Math.floor(ch * ratio / 3), x1 - x0, Math.ceil(ch * ratio * 2 / 3)).data;
        const w = x1 - x0;
        let first = -1;
        let last = -1;
        for (let i = 0; i < data.length; i += 4) {
          const cyan = data[i] < 60 && data[i + 1] > 120 && data[i + 2] > 120;
          if (!cyan) continue;
          const x = (i / 4) % w;
          if (first < 0 || x < first) first = x;
          if (x > last) last = x;
        }
        edges.push([first, last]);
      }
      return { edges, cw: cw * ratio };
    }, fs.readFileSync(file).toString("base64"));
    const lefts = columns.edges.map((e) => e[0]);
    const rights = columns.edges.map((e) => e[1]);
    const spread = (v) => Math.max(...v) - Math.min(...v);
    check(lefts.every((x) => x >= 0), "the frame's cyan is seen in every row of the board");
    check(spread(lefts) <= 1 && spread(rights) <= 1,
      `the frame's left and right edges stand in straight columns (left ${lefts}, right ${rights})`);
    // Column 33 starts 32 cells into the screen; the screenshot's region began at 31.
    check(Math.abs(Math.min(...lefts) - columns.cw) <= columns.cw / 2,
      `the frame starts at column 33 (${Math.min(...lefts)} px into column 32, a cell is ${columns.cw} px)`);
    await closePage(page, "the frame's screenshot");
  }
} finally {
  await engine.close();
}

for (const note of notes) console.log(`NOTE: ${note}`);
finish(`${engineName}: `);
