// The web page's figures, measured in Debian's Chromium, headless, on the
// page loaded from file://, and printed as one table with their targets:
// processor time (DevTools performance metrics: the renderer's task time
// over wall time) on the settings screen and in a demonstration, the
// computer's one-second pause, the time from load to the first screen with
// /L, the time from a key to the frame that shows its answer, and the page's
// size.
//
// usage: node bench/web_bench.mjs [build-web/ze.html]
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import zlib from "node:zlib";

import { installHelpers, launchBrowser } from "../tests/web/web_page.mjs";

const file = path.resolve(process.argv[2] || "build-web/ze.html");
const url = pathToFileURL(file).href;
const rows = [];
const row = (measure, value, target, ok) => rows.push([measure, value, target, ok ? "ok" : "MISSED"]);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

async function waitFor(page, condition, arg, limitMs = 20000) {
  const start = Date.now();
  while (!(await page.evaluate(condition, arg))) {
    if (Date.now() - start > limitMs) {
      console.log((await page.evaluate(() => zeTest.rows())).join("\n"));
      throw new Error(`timed out: ${condition}`);
    }
    await sleep(20);
  }
}

async function open(browser, query) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 600 });
  await page.evaluateOnNewDocument(installHelpers);
  await page.evaluateOnNewDocument(() => { window.zeLogWrites = true; });
  await page.goto(url + (query ? "?" + query : ""));
  await waitFor(page, () => window.zeTest && zePage.terminal() && zeTest.shows("Ｏ．Ｋ＝＝＞"));
  // The text can be read before the frame that shows it has run.
  await waitFor(page, () => zePage.stats.firstScreenAt > 0);
  return page;
}

// Processor time of the page's renderer over seconds of wall time, in %.
async function cpuOver(page, seconds) {
  const before = await page.metrics();
  const t0 = Date.now();
  await sleep(seconds * 1000);
  const after = await page.metrics();
  return (100 * (after.TaskDuration - before.TaskDuration)) / ((Date.now() - t0) / 1000);
}

const size = fs.statSync(file).size;
const gzipped = zlib.gzipSync(fs.readFileSync(file), { level: 9 }).length;

const browser = await launchBrowser();
try {
  // Load to the first screen, /L given: the frame after the first write.
  const loads = [];
  for (let i = 0; i < 5; i++) {
    const page = await open(browser, "/L300000");
    loads.push(await page.evaluate(() => zePage.stats.firstScreenAt));
    await page.close();
  }
  const load = median(loads);

  // The settings screen, calibrated as on a first start without /L.
  const page = await open(browser, "");
  await sleep(500);
  const idle = await cpuOver(page, 10);

  // Key to the frame that shows its answer: Space changes the first player.
  const answers = [];
  for (let i = 0; i < 10; i++) {
    const before = await page.evaluate(() => zePage.stats.inputAt);
    await page.keyboard.press("Space");
    await waitFor(page, (t) => zePage.stats.inputAt !== t && zePage.stats.answerAt > 0, before);
    answers.push(await page.evaluate(() => zePage.stats.answerAt - zePage.stats.inputAt));
    await sleep(300);
  }

  // The computer's pause: from the write of the human's mark (the first
  // write after the key) to the write of the computer's mark.
  const pauses = [];
  for (let game = 0; game < 3 && pauses.length < 5; game++) {
    // The human moves first: Space gives the first move to the other side.
    while (!(await page.evaluate(() => zeTest.shows("あなた です")))) {
      if (process.env.ZE_BENCH_DEBUG) console.log("space", game);
      await page.keyboard.press("Space");
      await sleep(400);
    }
    if (process.env.ZE_BENCH_DEBUG) console.log("enter", game, pauses);
    await page.keyboard.press("Enter");
    await waitFor(page, () => zeTest.shows("おしましょう"));
    for (let move = 0; move < 5 && pauses.length < 5; move++) {
      const board = await page.evaluate(() => zeTest.board());
      if (await page.evaluate(() => zeTest.gameOver())) break;
      const cell = board.findIndex((m, i) => i > 0 && m === "");
      const taken = board.filter((m) => m !== "").length;
      await page.evaluate(() => { zePage.stats.writeTimes.length = 0; });
      await page.keyboard.type(String(cell));
      await waitFor(page, (n) => zeTest.board().filter((m) => m !== "").length >= n + 2 || zeTest.gameOver(), taken);
      if (await page.evaluate(() => zeTest.gameOver())) break;
      const times = await page.evaluate(() => zePage.stats.writeTimes.slice());
      if (process.env.ZE_BENCH_DEBUG) console.log("times", times.map((t) => (t - times[0]).toFixed(1)).join(" "));
      if (times.length >= 2) pauses.push(times[1] - times[0]);
      await waitFor(page, () => zeTest.shows("おしましょう") || zeTest.gameOver());
    }
    // A game still going is abandoned with Esc.
    await page.keyboard.press(await page.evaluate(() => zeTest.gameOver()) ? "Enter" : "Escape");
    await waitFor(page, () => zeTest.shows("Ｏ．Ｋ＝＝＞"));
  }

  // A demonstration, from the settings screen.
  await page.keyboard.press("d");
  await sleep(1000);
  const demo = await cpuOver(page, 10);
  await page.close();

  row("processor time, settings screen, 10 s", `${idle.toFixed(2)} %`, "< 1 %", idle < 1);
  row("processor time, demonstration, 10 s", `${demo.toFixed(2)} %`, "< 0.5 %", demo < 0.5);
  const worst = Math.max(...pauses.map((p) => Math.abs(p - 1000)));
  row("the computer's pause (median, worst of " + pauses.length + ")",
    `${median(pauses).toFixed(0)} ms, ${worst.toFixed(0)} ms off`, "1 s within 2 %", worst <= 20);
  row("load to the first screen, /L (median of 5)", `${load.toFixed(0)} ms`, "< 300 ms", load < 300);
  row("key to the screen's answer (median, worst of 10)",
    `${median(answers).toFixed(1)} ms, ${Math.max(...answers).toFixed(1)} ms`, "< 16 ms", Math.max(...answers) < 16);
  row("page size", `${(size / 1024).toFixed(0)} KB, ${(gzipped / 1024).toFixed(0)} KB gzipped`,
    "< 1 MB, < 400 KB gzipped", size < 1024 * 1024 && gzipped < 400 * 1024);
} finally {
  await browser.close();
}

// The same pause in a tab in the background, in a browser that slows the
// timers of hidden pages as browsers do for their users.
{
  const throttled = await launchBrowser({ throttled: true });
  try {
    const page = await open(throttled, "");
    await page.keyboard.press("Enter");
    await waitFor(page, () => zeTest.shows("おしましょう"));
    await (await throttled.newPage()).bringToFront();
    const hidden = await page.evaluate(() => document.visibilityState === "hidden");
    await page.evaluate(() => { zePage.stats.writeTimes.length = 0; });
    await page.keyboard.type("5");
    await waitFor(page, () => zeTest.board().filter((m) => m !== "").length >= 2, undefined, 120000);
    const times = await page.evaluate(() => zePage.stats.writeTimes.slice());
    row("the computer's pause, tab hidden" + (hidden ? "" : " (NOT hidden)"),
      `${(times[1] - times[0]).toFixed(0)} ms`, "(no target)", true);
  } finally {
    await throttled.close();
  }
}

const version = (await import("node:child_process")).execFileSync(
  (await import("../tests/web/web_page.mjs")).chromiumPath(), ["--version"]).toString().trim();
console.log(`ze web page: ${file}\n${version}, headless; load average ${fs.readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}\n`);
const widths = [0, 1, 2, 3].map((i) => Math.max(...rows.map((r) => r[i].length), 8));
for (const r of rows) console.log(r.map((c, i) => c.padEnd(widths[i])).join("  "));
