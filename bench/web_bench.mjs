// The web page's figures, in each browser engine this machine can drive
// headless (Debian's Chromium over the DevTools protocol, Firefox ESR over
// WebDriver BiDi, both through puppeteer-core), on the page loaded from
// file://, printed as one table with each figure beside its target:
// - load to the first screen (/L given), beside a floor page that writes the
//   same bytes with xterm.js, its style sheet and the same font, and nothing
//   else;
// - a key to the frame that shows its answer;
// - processor time on the settings screen and in a demonstration: in
//   Chromium the page's main-thread task time (DevTools performance
//   metrics), in Firefox the processor time of the page's content process
//   (the busiest one), every thread of it;
// - the computer's pause with /L300000, beside the Unix build's with the same
//   switch on this machine (bench/native_pause.py), and after the page's own
//   calibration;
// - the page's size.
//
// usage: node bench/web_bench.mjs [build-web/ze.html] [--native build/ze]
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import zlib from "node:zlib";

import puppeteer from "puppeteer-core";

import { chromiumPath, installHelpers, launchBrowser } from "../tests/web/web_page.mjs";

const argv = process.argv.slice(2);
const option = (name) => {
  const i = argv.indexOf(name);
  return i >= 0 ? argv.splice(i, 2)[1] : null;
};
const native = option("--native");
const file = path.resolve(argv[0] || "build-web/ze.html");
const url = pathToFileURL(file).href;
const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "..");

const rows = [];
const row = (engine, measure, value, target, mark) => rows.push([engine, measure, value, target, mark]);
const mark = (ok) => (ok ? "ok" : "MISSED");
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const spread = (v) => `${Math.min(...v).toFixed(0)}–${Math.max(...v).toFixed(0)}`;

async function waitFor(page, condition, arg, limitMs = 30000) {
  const start = Date.now();
  while (!(await page.evaluate(condition, arg))) {
    if (Date.now() - start > limitMs) {
      console.log((await page.evaluate(() => window.zeTest ? zeTest.rows() : []).catch(() => [])).join("\n"));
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

// The floor: the page's first screen, its bytes written by xterm.js alone
// with the page's style sheet, font and terminal options.
function floorPage(bytes, fontSize) {
  const html = fs.readFileSync(file, "utf8");
  const font = html.match(/url\(data:font\/woff2;base64,([A-Za-z0-9+/=]+)\)/)[1];
  const xterm = path.join(root, "node_modules", "@xterm", "xterm");
  const css = fs.readFileSync(path.join(xterm, "css", "xterm.css"), "utf8");
  const js = fs.readFileSync(path.join(xterm, "lib", "xterm.js"), "utf8").replace("//# sourceMappingURL=xterm.js.map", "");
  const out = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "ze-floor-")), "floor.html");
  fs.writeFileSync(out, `<!DOCTYPE html><html><head><meta charset="utf-8"><style>${css}
@font-face { font-family: "Ze Gothic"; src: url(data:font/woff2;base64,${font}) format("woff2"); }
html, body { margin: 0; height: 100%; background: #000; }
body { display: flex; align-items: center; justify-content: center; }
</style></head><body><div id="terminal"></div>
<script>${js.replace(/<\/script/g, "<\\/script")}</script>
<script>
var floorStats = { firstScreenAt: 0 };
document.fonts.load('16px "Ze Gothic"').then(function () {
  var term = new Terminal({ cols: 80, rows: 24, fontFamily: '"Ze Gothic", monospace', fontSize: ${fontSize},
    lineHeight: 1, letterSpacing: 0, scrollback: 0, cursorBlink: false, allowProposedApi: true,
    drawBoldTextInBrightColors: false, theme: { background: "#000000", foreground: "#aaaaaa" } });
  term.open(document.getElementById("terminal"));
  term.write(new Uint8Array(${JSON.stringify(bytes)}), function () {
    requestAnimationFrame(function () { floorStats.firstScreenAt = performance.now(); });
  });
});
</script></body></html>`);
  return pathToFileURL(out).href;
}

// Processor time in seconds of each process under pid (the pid too) whose
// command line passes test, from each thread's scheduler statistics.
function processCpuSeconds(pid, test = () => true) {
  const children = new Map();
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // Gone meanwhile.
    }
  }
  const seconds = new Map();
  const walk = (p) => {
    try {
      if (test(fs.readFileSync(`/proc/${p}/cmdline`, "utf8").split("\0"))) {
        let ns = 0;
        for (const task of fs.readdirSync(`/proc/${p}/task`)) {
          ns += Number(fs.readFileSync(`/proc/${p}/task/${task}/schedstat`, "utf8").split(" ")[0]);
        }
        seconds.set(p, ns / 1e9);
      }
    } catch {
      // Gone meanwhile.
    }
    for (const c of children.get(p) || []) walk(c);
  };
  walk(pid);
  return seconds;
}

const ENGINES = [
  {
    name: "Chromium",
    available: () => (chromiumPath() ? null : "no chromium on PATH"),
    launch: () => launchBrowser(),
    // The page's renderer: its main thread's task time.
    cpu: async (browser, page, seconds) => {
      const before = await page.metrics();
      const t0 = Date.now();
      await sleep(seconds * 1000);
      const after = await page.metrics();
      return (100 * (after.TaskDuration - before.TaskDuration)) / ((Date.now() - t0) / 1000);
    },
    cpuHow: "the page's main-thread task time",
  },
  {
    name: "Firefox",
    path: () => ["/usr/bin/firefox-esr", "/usr/bin/firefox"].find((f) => fs.existsSync(f)),
    available() { return this.path() ? null : "no firefox-esr"; },
    launch() {
      return puppeteer.launch({ browser: "firefox", executablePath: this.path(), headless: true,
        protocol: "webDriverBiDi", userDataDir: fs.mkdtempSync(path.join(os.tmpdir(), "ze-firefox-")) });
    },
    // The page's content process: the busiest of the browser's content
    // processes over the time measured, all its threads.
    async cpu(browser, page, seconds) {
      // Firefox writes a content process's command line as one string.
      const content = (cmdline) => / -contentproc .*-isForBrowser /.test(cmdline.join(" "));
      const pid = browser.process().pid;
      const before = processCpuSeconds(pid, content);
      const t0 = Date.now();
      await sleep(seconds * 1000);
      const after = processCpuSeconds(pid, content);
      const wall = (Date.now() - t0) / 1000;
      let busiest = 0;
      for (const [p, s] of after) busiest = Math.max(busiest, s - (before.get(p) ?? s));
      return (100 * busiest) / wall;
    },
    cpuHow: "the page's content process, all threads",
  },
];

// The computer's pauses: from the write of the person's mark (the first
// write after the digit) to the write of the computer's mark.
async function pauses(page, count) {
  const found = [];
  for (let game = 0; game < 4 && found.length < count; game++) {
    // The person moves first: Space gives the first move to the other side.
    while (!(await page.evaluate(() => zeTest.shows("あなた です")))) {
      await page.keyboard.press(" ");
      await sleep(400);
    }
    await page.keyboard.press("Enter");
    await waitFor(page, () => zeTest.shows("おしましょう"));
    for (let move = 0; move < 5 && found.length < count; move++) {
      if (await page.evaluate(() => zeTest.gameOver())) break;
      const board = await page.evaluate(() => zeTest.board());
      const cell = board.findIndex((m, i) => i > 0 && m === "");
      const taken = board.filter((m) => m !== "").length;
      await page.evaluate(() => { zePage.stats.writeTimes.length = 0; });
      await page.keyboard.type(String(cell));
      await waitFor(page, (n) => zeTest.board().filter((m) => m !== "").length >= n + 2 || zeTest.gameOver(), taken);
      if (await page.evaluate(() => zeTest.gameOver())) break;
      const times = await page.evaluate(() => zePage.stats.writeTimes.slice());
      if (times.length >= 2) found.push(times[1] - times[0]);
      await waitFor(page, () => zeTest.shows("おしましょう") || zeTest.gameOver());
    }
    // A game still going is abandoned with Esc.
    await page.keyboard.press(await page.evaluate(() => zeTest.gameOver()) ? "Enter" : "Escape");
    await waitFor(page, () => zeTest.shows("Ｏ．Ｋ＝＝＞") && zePage.waitingForUser);
  }
  return found;
}

const size = fs.statSync(file).size;
const gzipped = zlib.gzipSync(fs.readFileSync(file), { level: 9 }).length;

let nativePauses = null;
if (native && fs.existsSync(native)) {
  try {
    nativePauses = execFileSync("python3", [path.join(here, "native_pause.py"), native, "5", "/L300000"])
      .toString().trim().split("\n").map(Number);
  } catch (e) {
    nativePauses = null;
  }
}

const versions = [];
for (const engine of ENGINES) {
  const why = engine.available();
  if (why) {
    row(engine.name, "(all)", "not measured", "", why);
    continue;
  }
  let browser;
  try {
    browser = await engine.launch();
  } catch (e) {
    row(engine.name, "(all)", "not measured", "", `cannot start it: ${e.message.split("\n")[0]}`);
    continue;
  }
  const E = engine.name;
  try {
    versions.push(`${E}: ${await browser.version()}`);
    // Load to the first screen, /L given, against the floor page, in turns.
    const loads = [];
    const floors = [];
    let floorUrl = null;
    for (let i = 0; i < 5; i++) {
      const page = await open(browser, "/L300000");
      loads.push(await page.evaluate(() => zePage.stats.firstScreenAt));
      if (!floorUrl) {
        const [bytes, fontSize] = await page.evaluate(() => [zePage.stats.firstBytes, zePage.terminal().options.fontSize]);
        floorUrl = floorPage(bytes, fontSize);
      }
      await page.close();
      const floor = await browser.newPage();
      await floor.setViewport({ width: 1000, height: 600 });
      await floor.goto(floorUrl);
      await waitFor(floor, () => window.floorStats && floorStats.firstScreenAt > 0);
      floors.push(await floor.evaluate(() => floorStats.firstScreenAt));
      await floor.close();
    }
    const load = median(loads);
    const floor = median(floors);
    row(E, "load to the first screen, /L300000 (median of 5)",
      `${load.toFixed(0)} ms (${spread(loads)}); floor ${floor.toFixed(0)} ms (${spread(floors)}): ${(load / floor).toFixed(2)}×`,
      "≤ 1.3× the floor", mark(load <= 1.3 * floor));

    // The computer's pause with /L300000, beside the Unix build's.
    {
      const page = await open(browser, "/L300000");
      const found = await pauses(page, 5);
      await page.close();
      const m = median(found);
      if (nativePauses) {
        const n = median(nativePauses);
        const ratio = m / n;
        row(E, "the computer's pause, /L300000 (median of 5)",
          `${m.toFixed(0)} ms (${spread(found)}); ze /L300000 on Unix ${n.toFixed(0)} ms: ${ratio.toFixed(2)}×`,
          "within 1.5× of Unix", mark(ratio <= 1.5 && ratio >= 1 / 1.5));
      } else {
        row(E, "the computer's pause, /L300000 (median of 5)", `${m.toFixed(0)} ms (${spread(found)})`,
          "within 1.5× of Unix", "Unix not measured (--native build/ze)");
      }
    }

    // Calibrated as on a first start without /L: the settings screen idle,
    // keys, the pause, then a demonstration.
    const page = await open(browser, "");
    await sleep(500);
    const idle = await engine.cpu(browser, page, 10);
    row(E, `processor time, settings screen, 10 s (${engine.cpuHow})`, `${idle.toFixed(2)} %`, "< 0.2 %", mark(idle < 0.2));

    // Key to the frame that shows its answer: Space changes the first player.
    const answers = [];
    for (let i = 0; i < 10; i++) {
      const before = await page.evaluate(() => zePage.stats.inputAt);
      await page.keyboard.press(" ");
      await waitFor(page, (t) => zePage.stats.inputAt !== t && zePage.stats.answerAt > 0, before);
      answers.push(await page.evaluate(() => zePage.stats.answerAt - zePage.stats.inputAt));
      await sleep(300);
    }
    row(E, "key to the screen's answer (median, worst of 10)",
      `${median(answers).toFixed(1)} ms, ${Math.max(...answers).toFixed(1)} ms`, "< 16 ms", mark(Math.max(...answers) < 16));

    const calibrated = await pauses(page, 5);
    const worst = Math.max(...calibrated.map((p) => Math.abs(p - 1000)));
    const passNs = await page.evaluate(() => zePage.stats.passNs);
    row(E, `the computer's pause, calibrated (median, worst of ${calibrated.length})`,
      `${median(calibrated).toFixed(0)} ms, ${worst.toFixed(0)} ms off; a pass charged ${passNs.toFixed(3)} ns`,
      "1 s within 2 %", mark(worst <= 20));

    await page.keyboard.press("d");
    await sleep(1000);
    const demo = await engine.cpu(browser, page, 10);
    row(E, `processor time, demonstration, 10 s (${engine.cpuHow})`, `${demo.toFixed(2)} %`,
      "< 1 %; < 0.5 % once pauses sleep once", `${mark(demo < 1)}; ${demo < 0.5 ? "ok" : "not yet"} < 0.5 %`);
    await page.close();
  } catch (e) {
    row(E, "(the rest)", "not measured", "", `failed: ${e.message.split("\n")[0]}`);
  } finally {
    await browser.close();
  }
}

row("(any)", "page size", `${(size / 1024).toFixed(0)} KB, ${(gzipped / 1024).toFixed(0)} KB gzipped`,
  "< 400 KB gzipped", mark(gzipped < 400 * 1024));
if (!fs.existsSync("/usr/bin/WebKitWebDriver")) {
  row("WebKit", "(all)", "not measured", "", "no WebKitWebDriver (webkit2gtk-driver)");
} else {
  row("WebKit", "(all)", "not measured", "",
    "puppeteer-core cannot drive WebKitGTK, and this bench does not drive it through WebKitWebDriver");
}

// The same pause in a tab in the background, in a Chromium that slows the
// timers of hidden pages as browsers do for their users.
if (chromiumPath()) {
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
    row("Chromium", "the computer's pause, tab hidden" + (hidden ? "" : " (NOT hidden)"),
      `${(times[1] - times[0]).toFixed(0)} ms`, "(no target)", "");
  } finally {
    await throttled.close();
  }
}

console.log(`ze web page: ${file}\n${versions.join("; ")}; headless; ${os.cpus().length} cores, ` +
  `load average ${fs.readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}\n`);
const widths = [0, 1, 2, 3, 4].map((i) => Math.max(...rows.map((r) => r[i].length), 4));
for (const r of rows) console.log(r.map((c, i) => c.padEnd(widths[i])).join("  ").trimEnd());
