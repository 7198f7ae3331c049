// The page's input around the game's pauses, in a real browser (the one
// web_page.mjs launches), with the real calibration: a quick click made
// 0, 50 or 150 ms after the end-of-game prompt appears ends the wait at a
// poll of the prompt's first showing; one made during the two silent seconds
// before the prompt does not; and a paste of 500 spaces on the settings
// screen, then Escape a second later, ends the program after at most 16
// changes of the first player (the keyboard holds 15 keys).
//
// Every wait is for a condition on the page, never for a time; the only
// timed steps are the clicks' moments after the prompt.
//
// usage: node input_test.mjs --page ze.html
import path from "node:path";
import { pathToFileURL } from "node:url";

import { args, check, chromiumKit, finish, makeWaitFor, printRows, requirePage } from "./test_kit.mjs";

requirePage("input_test");
const { installHelpers, launchBrowser } = await chromiumKit("input_test");

// Looked at often: the clicks are timed from the prompt's first showing.
const waitFor = makeWaitFor({ everyMs: 20, onTimeout: printRows });

// In the page before its scripts: the moments of the pointer's presses and
// releases, and of the console operations the game writes (kept by the
// page for tests).
function installWatch() {
  window.zeRecording = [];
  window.zeWatch = { downAt: 0, upAt: 0 };
  document.addEventListener("mousedown", () => { window.zeWatch.downAt = performance.now(); }, true);
  document.addEventListener("mouseup", () => { window.zeWatch.upAt = performance.now(); }, true);
  // The console operations that write the Space label's text, 空白 in
  // Shift-JIS: each flash writes it twice, lit and as before.
  window.zeLabels = () => window.zeRecording.filter((op) => {
    for (let i = 0; i + 3 < op.length; i++) {
      if (op[i] === 0x8b && op[i + 1] === 0xf3 && op[i + 2] === 0x94 && op[i + 3] === 0x92) return true;
    }
    return false;
  }).length;
}

async function open(browser, query) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 600 });
  page.on("pageerror", (e) => check(false, `a script error on the page: ${e.message}`));
  await page.evaluateOnNewDocument(installHelpers);
  await page.evaluateOnNewDocument(installWatch);
  await page.goto(pathToFileURL(path.resolve(args.page)).href + (query ? "?" + query : ""));
  await waitFor(page, "the settings screen", () => zeTest.shows("Ｏ．Ｋ＝＝＞"));
  // When the game's write of the prompt reached the page.
  await page.evaluate(() => {
    const write = zePage.write;
    const decoder = new TextDecoder();
    window.zeWatch.promptWrittenAt = 0;
    zePage.write = (bytes) => {
      if (!window.zeWatch.promptWrittenAt && decoder.decode(bytes).includes("マウス左クリック")) {
        window.zeWatch.promptWrittenAt = performance.now();
      }
      return write(bytes);
    };
  });
  return page;
}

// Resolves once the terminal shows the text, checked after every write.
function whenShown(page, text) {
  return page.evaluate((t) => new Promise((resolve) => {
    if (zeTest.shows(t)) return resolve();
    const d = zePage.terminal().onWriteParsed(() => {
      if (zeTest.shows(t)) {
        d.dispose();
        resolve();
      }
    });
  }), text);
}

async function clickCell(page, cell) {
  const p = await page.evaluate((k) => zeTest.cellCentre(k), cell);
  await page.mouse.click(p.x, p.y);
}

// The person opens and clicks 1, 2 and 4; the computer wins.
async function playToTheComputersWin(page) {
  await page.keyboard.press("Enter");
  for (const cell of [1, 2, 4]) {
    await waitFor(page, `the turn for cell ${cell}`, (c) => zePage.waitingForUser && zeTest.board()[c] === "", cell);
    await clickCell(page, cell);
    await waitFor(page, `cell ${cell} taken`, (c) => zeTest.board()[c] !== "", cell);
  }
  await whenShown(page, "ＣＯＭの勝ち");
}

// Follows the prompt until the settings screen is back (true) or the
// prompt, once gone, comes back (false).
function settingsScreenBeforeTheBlink(page) {
  return page.evaluate(() => new Promise((resolve) => {
    let gone = false;
    const d = zePage.terminal().onWriteParsed(() => {
      const settings = zeTest.shows("Ｏ．Ｋ＝＝＞");
      const shown = zeTest.shows("マウス左クリック");
      if (settings || (gone && shown)) {
        d.dispose();
        resolve(settings);
      }
      gone = gone || !shown;
    });
  }));
}

const browser = await launchBrowser();
try {
  for (const ms of [0, 50, 150]) {
    const page = await open(browser, "/M");
    await playToTheComputersWin(page);
    await whenShown(page, "マウス左クリック");
    await new Promise((r) => setTimeout(r, ms));
    const settled = settingsScreenBeforeTheBlink(page);
    await clickCell(page, 5);
    check(await settled, `a click ${ms} ms after the prompt ends the wait before the prompt blinks`);
    await page.close();
  }

  {
    const page = await open(browser, "/M");
    await playToTheComputersWin(page);
    await clickCell(page, 5);
    const settled = await settingsScreenBeforeTheBlink(page);
    const watch = await page.evaluate(() => window.zeWatch);
    if (!(watch.upAt > 0 && watch.promptWrittenAt > watch.upAt)) {
      check(false, "the click came during the two silent seconds (the machine was too slow to tell)");
    } else {
      check(!settled, "a click during the two silent seconds does not end the wait");
    }
    await page.keyboard.press("Enter");
    await waitFor(page, "the settings screen after Enter", () => zeTest.shows("Ｏ．Ｋ＝＝＞"));
    await page.close();
  }

  {
    const page = await open(browser, "");
    const before = await page.evaluate(() => window.zeLabels());
    await page.evaluate(() => zePage.terminal().paste(" ".repeat(500)));
    await waitFor(page, "five flashes", (n) => (window.zeLabels() - n) / 2 >= 5, before);
    await page.keyboard.press("Escape");
    await waitFor(page, "the goodbye screen", () => zePage.ended);
    const flashes = ((await page.evaluate(() => window.zeLabels())) - before) / 2;
    check(flashes <= 16, `a paste of 500 spaces and Escape a second later end the program after ${flashes} flashes`);
    await page.close();
  }
} finally {
  await browser.close();
}

finish();
