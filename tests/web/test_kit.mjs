// What every page test script shares: its arguments, its skips (exit 77,
// saying why), its checks and their count, the page's own errors counted as
// failures, and the wait for a condition in the page.
import fs from "node:fs";

// --name value pairs.
export const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, a, i, all) => (a.startsWith("--") ? [...pairs, [a.slice(2), all[i + 1]]] : pairs), []));

export function skip(name, why) {
  console.log(`${name}: ${why}; skipped`);
  process.exit(77);
}

export function requirePage(name) {
  if (!args.page || !fs.existsSync(args.page)) skip(name, `no page at ${args.page}`);
}

// The Chromium launcher and the page's helpers, where Chromium can be run.
export async function chromiumKit(name) {
  const kit = await import("./web_page.mjs");
  if (!kit.chromiumPath()) skip(name, "no chromium on PATH");
  return kit;
}

let passed = 0;
let failed = 0;
export function check(ok, what) {
  if (ok) {
    passed++;
  } else {
    failed++;
    console.log(`FAILED: ${what}`);
  }
}

// A script error or an error on a puppeteer page's console fails the test.
export function failOnPageErrors(page) {
  page.on("pageerror", (e) => check(false, `a script error on the page: ${e.message}`));
  page.on("console", (m) => {
    if (m.type() === "error") check(false, `an error on the page's console: ${m.text()}`);
  });
}

export function finish(label = "") {
  console.log(`${label}${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}

// A wait for condition(arg), run in the page, to give a true value: looked at
// every everyMs, with retry (a key typed again until its effect shows) run
// between looks. onTimeout, given the page, says what the page showed. With
// tolerateErrors a look that fails (a page being loaded again) counts as not
// yet.
export function makeWaitFor({ everyMs = 50, tolerateErrors = false, onTimeout } = {}) {
  return async function waitFor(page, what, condition, arg, retry, limitMs = 60000) {
    const start = Date.now();
    for (;;) {
      const look = page.evaluate(condition, arg);
      const value = await (tolerateErrors ? look.catch(() => false) : look);
      if (value) return value;
      if (Date.now() - start > limitMs) {
        if (onTimeout) await onTimeout(page);
        throw new Error(`timed out waiting for ${what}`);
      }
      if (retry) await retry();
      await new Promise((r) => setTimeout(r, everyMs));
    }
  };
}

// What the page's terminal shows, row by row, for a report.
export async function printRows(page) {
  console.log((await page.evaluate(() => zeTest.rows())).join("\n"));
}

// A whole game: each turn the first empty cell, made by move(cell) again
// until the cell is taken or the game is over, but only while the program
// waits for the user (a key in the end-of-game wait would end it unseen).
// how names the move in a report ("by a tap").
export async function playGame(page, waitFor, move, how = "") {
  const over = () => zeTest.gameOver();
  for (;;) {
    if (await page.evaluate(over)) return;
    const cell = (await page.evaluate(() => zeTest.board())).findIndex((m, i) => i > 0 && m === "");
    if (cell < 0) {
      await waitFor(page, "the end of the game", over);
      return;
    }
    await waitFor(page, `cell ${cell} taken${how ? " " + how : ""}`,
      (c) => zeTest.board()[c] !== "" || zeTest.gameOver(), cell, async () => {
        if (await page.evaluate(() => zePage.waitingForUser && !zeTest.gameOver())) await move(cell);
      });
  }
}
