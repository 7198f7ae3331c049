// The page on a phone, in Chromium's device emulation (390x844 CSS pixels,
// three device pixels to one, touch and no mouse): the page's own keys are
// shown below the screen and never over it, each tap on one sends the bytes
// its key on a keyboard sends, and the game is played with taps on them
// alone: a whole game, a demonstration, Esc to the goodbye and back. The keys
// play with every switch; they can be hidden and shown again; upright the
// screen takes the whole width, on its side both fit.
//
// Every wait is for a condition on the page, never for a time.
//
// usage: node touch_test.mjs --page ze.html
import path from "node:path";
import { pathToFileURL } from "node:url";

import { args, check, chromiumKit, failOnPageErrors, finish, makeWaitFor, playGame, printRows, requirePage } from "./test_kit.mjs";

requirePage("touch_test");
const { installHelpers, launchBrowser } = await chromiumKit("touch_test");

const waitFor = makeWaitFor({ onTimeout: printRows });
const shows = (text) => [(t) => zeTest.shows(t), text];

const PHONE = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const SIDEWAYS = { ...PHONE, width: 844, height: 390, isLandscape: true };

// What the game's keys are called on its screens, and the key a keyboard
// gives the same bytes with.
const KEYS = [
  ["k7", "7"], ["k8", "8"], ["k9", "9"], ["k4", "4"], ["k5", "5"], ["k6", "6"],
  ["k1", "1"], ["k2", "2"], ["k3", "3"],
  ["enter", "Enter", "〔ｴﾝﾀｰ〕"], ["space", " ", "〔空白〕"], ["tab", "Tab", "〔タブ〕"],
  ["demo", "d", "D"], ["esc", "Escape", "ESC"],
];

async function open(browser, query, viewport = PHONE) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  failOnPageErrors(page);
  await page.evaluateOnNewDocument(installHelpers);
  // Every byte the terminal hands the program, for the taps to be compared.
  await page.evaluateOnNewDocument(() => {
    window.zeTyped = [];
    const started = setInterval(() => {
      const term = window.zePage && zePage.terminal();
      if (!term) return;
      clearInterval(started);
      term.onData((d) => window.zeTyped.push(d));
    }, 5);
  });
  await page.goto(pathToFileURL(path.resolve(args.page)).href + (query ? "?" + query : ""));
  await waitFor(page, "the settings screen", ...shows("Ｏ．Ｋ＝＝＞"));
  return page;
}

async function tapKey(page, key) {
  const p = await page.evaluate((k) => {
    const r = document.querySelector(`#keys button[data-key="${k}"]`).getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  }, key);
  await page.touchscreen.tap(p.x, p.y);
}

// The screen's and the keys' boxes, and the window's size.
const layout = () => {
  const box = (e) => {
    const r = e.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
  };
  return {
    screen: box(document.querySelector(".xterm-screen")),
    keys: box(document.getElementById("keys")),
    buttons: [...document.querySelectorAll("#keys button")].map(box),
    shown: zeKeys.shown(),
    width: innerWidth,
    height: innerHeight,
  };
};

function checkLayout(l, label) {
  const inside = (b) => b.left >= -0.5 && b.top >= -0.5 && b.right <= l.width + 0.5 && b.bottom <= l.height + 0.5;
  check(inside(l.screen), `${label}: the screen lies inside the window (${JSON.stringify(l.screen)})`);
  check(l.buttons.every(inside), `${label}: every key lies inside the window`);
  check(l.buttons.every((b) => b.top >= l.screen.bottom - 0.5),
    `${label}: the keys stand below the screen, none over it`);
  check(l.buttons.every((b) => b.width >= 30 && b.height >= 30), `${label}: every key is big enough for a finger`);
}

const browser = await launchBrowser();
try {
  {
    const page = await open(browser, "/L250000");
    check(await page.evaluate(() => matchMedia("(pointer: coarse)").matches), "the emulated phone's pointer is coarse");
    check(await page.evaluate(() => zeKeys.shown()), "on a phone the page shows its keys");
    const labels = await page.evaluate(() => Object.fromEntries(
      [...document.querySelectorAll("#keys button")].map((b) => [b.dataset.key, b.textContent])));
    for (const [key, , label] of KEYS) {
      check(labels[key] === (label || key.slice(1)), `the key ${key} is labelled ${label || key.slice(1)} (${labels[key]})`);
    }
    const upright = await page.evaluate(layout);
    checkLayout(upright, "upright");
    check(upright.screen.width >= upright.width * 0.95,
      `upright, the screen takes the window's width (${upright.screen.width} of ${upright.width})`);
    check(await page.evaluate(() => zePage.terminal().textarea.getAttribute("inputmode") === "none"),
      "while the keys are shown, the device's own keyboard stays away");

    // A whole game with taps on the keys alone: Enter, then the digit of the
    // first empty cell each turn, then a key after the result.
    await tapKey(page, "enter");
    await waitFor(page, "the game", ...shows("おしましょう"));
    await playGame(page, waitFor, (cell) => tapKey(page, "k" + cell), "by a tap");
    check(await page.evaluate(() => zeTest.gameOver()), "a game played by taps on the keys reaches its result");
    // The prompt is up, so the keys typed before it are gone: one tap ends the wait.
    await tapKey(page, "enter");
    await waitFor(page, "the settings screen after the game", () => zeTest.shows("Ｏ．Ｋ＝＝＞") && zePage.waitingForUser);

    // Space and Tab act as on the settings screen.
    const firstPlayer = () => zeTest.rows()[9];
    const before = await page.evaluate(firstPlayer);
    await tapKey(page, "space");
    await waitFor(page, "another first player", (b) => zeTest.rows()[9] !== b, before);
    await tapKey(page, "tab");
    await waitFor(page, "the two-player offer taken", () => zeTest.rows()[22].includes("人"));
    await tapKey(page, "tab");
    await waitFor(page, "the two-player offer taken back", () => !zeTest.rows()[22].includes("人"));

    // D starts the demonstration, Esc ends it, Esc again says goodbye. Esc
    // is tapped once, early in a demonstration game: no game is won before
    // its fifth mark, so a turn of the same game reads it.
    await tapKey(page, "demo");
    await waitFor(page, "an early move of a demonstration game", () => {
      const marks = zeTest.board().filter((m) => m !== "").length;
      return marks >= 1 && marks <= 3 && !zeTest.gameOver();
    });
    await tapKey(page, "esc");
    await waitFor(page, "the title after the demonstration",
      () => zeTest.board().every((m) => m === "") && zeTest.shows("Ｏ．Ｋ＝＝＞") && zePage.waitingForUser);
    await tapKey(page, "esc");
    await waitFor(page, "the goodbye screen", () => zePage.ended);
    check(await page.evaluate(...shows("ま た ね")), "Esc tapped on the settings screen shows the goodbye");
    await tapKey(page, "enter");
    await waitFor(page, "the program started again by a tap", () => !zePage.ended && zePage.runs === 2);
    await waitFor(page, "the settings screen of the new run", ...shows("Ｏ．Ｋ＝＝＞"));

    // Each key's tap gives the bytes its key on a keyboard gives.
    for (const [key, keyboardKey] of KEYS) {
      await page.evaluate(() => { zeTyped.length = 0; });
      await page.keyboard.press(keyboardKey);
      await waitFor(page, `the bytes of ${keyboardKey}`, () => zeTyped.length > 0);
      const typed = await page.evaluate(() => zeTyped.splice(0).join(""));
      await tapKey(page, key);
      await waitFor(page, `the bytes of the tapped ${key}`, () => zeTyped.length > 0);
      const tapped = await page.evaluate(() => zeTyped.splice(0).join(""));
      check(tapped === typed, `a tap on ${key} gives ${JSON.stringify(typed)}, as the keyboard does (${JSON.stringify(tapped)})`);
    }

    // Hidden, the keys leave their room to the screen; shown, they are back.
    const toggle = async () => {
      const p = await page.evaluate(() => {
        const r = document.getElementById("keys-toggle").getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
      });
      await page.touchscreen.tap(p.x, p.y);
    };
    await toggle();
    await waitFor(page, "the keys hidden", () => !zeKeys.shown() && !document.getElementById("keys").offsetHeight);
    check(await page.evaluate(() => zePage.terminal().textarea.getAttribute("inputmode") === null),
      "with the keys hidden, the device's own keyboard may come");
    await toggle();
    await waitFor(page, "the keys shown again", () => zeKeys.shown());
    await waitFor(page, "the screen fitted above the keys again", () => {
      const s = document.querySelector(".xterm-screen").getBoundingClientRect();
      return [...document.querySelectorAll("#keys button")].every((b) => b.getBoundingClientRect().top >= s.bottom - 0.5);
    });
    await page.close();
  }

  // On its side, both fit.
  {
    const page = await open(browser, "/L250000", SIDEWAYS);
    await waitFor(page, "the screen fitted", () => {
      const s = document.querySelector(".xterm-screen").getBoundingClientRect();
      return s.bottom <= innerHeight && s.right <= innerWidth;
    });
    checkLayout(await page.evaluate(layout), "on its side");
    await page.close();
  }

  // The keys play in every switch: in /M and /T a tapped digit takes its
  // cell, and a tapped Esc abandons the game.
  for (const query of ["/M+/L250000", "/T+/L250000", "/F+/L250000"]) {
    const page = await open(browser, query);
    await tapKey(page, "enter");
    await waitFor(page, `the game in ${query}`, () => zeTest.board().every((m) => m === "") && zePage.waitingForUser);
    await waitFor(page, `cell 5 taken by a tap in ${query}`, () => zeTest.board()[5] !== "", undefined,
      async () => {
        if (await page.evaluate(() => zePage.waitingForUser)) await tapKey(page, "k5");
      });
    // The person's turn again, past its drain of waiting keys: one Esc leaves.
    await waitFor(page, `the person's second turn in ${query}`,
      () => zeTest.board().filter((m) => m !== "").length >= 2 && zePage.waitingForUser);
    await tapKey(page, "esc");
    await waitFor(page, `the title after Esc in ${query}`,
      () => zeTest.board().every((m) => m === "") && zeTest.shows("Ｏ．Ｋ＝＝＞") && zePage.waitingForUser);
    check(true, `the keys play in ${query}`);
    await page.close();
  }

  // On a desktop, with a mouse, the keys wait behind the switch list's button.
  {
    // A context of its own: the choice kept by the phone's page is not its.
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.setViewport({ width: 1000, height: 600 });
    await page.evaluateOnNewDocument(installHelpers);
    await page.goto(pathToFileURL(path.resolve(args.page)).href + "?/L250000");
    await waitFor(page, "the settings screen", ...shows("Ｏ．Ｋ＝＝＞"));
    check(!(await page.evaluate(() => zeKeys.shown())), "with a mouse the keys are not shown at first");
    check(await page.evaluate(() => !!document.getElementById("keys-toggle")), "the switch list offers the keys");
    await context.close();
  }
} finally {
  await browser.close();
}

finish();
