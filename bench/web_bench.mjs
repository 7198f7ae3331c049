// The web page's figures, in each browser engine this machine can drive
// (Debian's Chromium over the DevTools protocol and Firefox ESR over
// WebDriver BiDi, both headless through puppeteer-core; WebKitGTK, below), on
// the page loaded from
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
// WebKitGTK is driven through WebKitWebDriver (W3C WebDriver) under an Xvfb
// of its own, and its processor time is its page's web process's.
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
  // WebDriver has no script that runs before the page's: the helpers come
  // after it, and the writes are timed from then on.
  await waitFor(page, () => !!(window.zePage && zePage.terminal()));
  await page.evaluate(`(${installHelpers.toString()})(), window.zeLogWrites = true`);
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

// WebKitGTK through WebKitWebDriver (W3C WebDriver over HTTP) under an Xvfb
// of its own: just what this bench asks of a puppeteer browser and page. The
// window is one page; a page's helpers are put in after it has loaded.
const WEBKIT_BROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const WEBKIT_KEYS = { Enter: "\uE007", Escape: "\uE00C" };
async function launchWebKit() {
  const { spawn } = await import("node:child_process");
  const net = await import("node:net");
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
    { stdio: ["ignore", "ignore", "ignore", "pipe"] });
  const display = await new Promise((resolve, reject) => {
    xvfb.once("error", reject);
    xvfb.stdio[3].once("data", (d) => resolve(":" + d.toString().trim()));
  });
  const port = await new Promise((resolve) => {
    const probe = net.createServer();
    probe.listen(0, "127.0.0.1", () => {
      const free = probe.address().port;
      probe.close(() => resolve(free));
    });
  });
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], { env: { ...process.env, DISPLAY: display }, stdio: "ignore" });
  const base = `http://127.0.0.1:${port}`;
  const call = async (method, where, body) => {
    const response = await fetch(base + where, { method, headers: { "content-type": "application/json" },
      body: body ? JSON.stringify(body) : undefined });
    const { value } = await response.json();
    if (value && value.error) throw new Error(`${value.error}: ${value.message}`);
    return value;
  };
  const stop = () => {
    driver.kill();
    xvfb.kill();
  };
  try {
    for (let i = 0; ; i++) {
      try {
        await call("GET", "/status");
        break;
      } catch (e) {
        if (i > 100) throw e;
        await sleep(100);
      }
    }
    const session = await call("POST", "/session", { capabilities: { alwaysMatch: {
      "webkitgtk:browserOptions": { binary: WEBKIT_BROWSER, args: ["--automation"] } } } });
    const id = session.sessionId;
    const s = (where) => `/session/${id}${where}`;
    const keys = (values) => call("POST", s("/actions"), { actions: [{ type: "key", id: "keys",
      actions: values.flatMap((v) => [{ type: "keyDown", value: v }, { type: "keyUp", value: v }]) }] });
    const page = {
      async setViewport({ width, height }) { await call("POST", s("/window/rect"), { width, height }); },
      async goto(url) { await call("POST", s("/url"), { url }); },
      async evaluateOnNewDocument() {},
      async evaluate(fn, arg) {
        return call("POST", s("/execute/async"), { args: [arg === undefined ? null : arg],
          script: `const done = arguments[arguments.length - 1];
            const arg = arguments[0] === null ? undefined : arguments[0];
            Promise.resolve(${typeof fn === "string" ? fn : `(${fn.toString()})(arg)`}).then(done, () => done(null));` });
      },
      keyboard: {
        press: (key) => keys([WEBKIT_KEYS[key] || key]),
        type: (text) => keys([...text]),
      },
      async close() { await call("POST", s("/url"), { url: "about:blank" }); },
    };
    return {
      page,
      process: () => driver,
      version: async () => `WebKitGTK ${session.capabilities.browserVersion}`,
      newPage: async () => page,
      close: async () => {
        await call("DELETE", s("")).catch(() => {});
        stop();
      },
    };
  } catch (e) {
    stop();
    throw e;
  }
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
  {
    name: "WebKit",
    available: () => (fs.existsSync(WEBKIT_BROWSER) && fs.existsSync("/usr/bin/WebKitWebDriver")
      ? null : "no WebKitWebDriver or MiniBrowser (webkit2gtk-driver)"),
    launch: () => launchWebKit(),
    // The page's web process: the busiest of the browser's, all its threads.
    cpu: async (browser, page, seconds) => {
      const web = (cmdline) => cmdline.some((a) => a.endsWith("WebKitWebProcess"));
      const before = processCpuSeconds(browser.process().pid, web);
      const t0 = Date.now();
      await sleep(seconds * 1000);
      const after = processCpuSeconds(browser.process().pid, web);
      let busiest = 0;
      for (const [p, c] of after) busiest = Math.max(busiest, c - (before.get(p) ?? c));
      return (100 * busiest) / ((Date.now() - t0) / 1000);
    },
    cpuHow: "the page's web process, all threads, under Xvfb",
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
let firstScreenBytes = null;
// ZE_BENCH_ENGINES=Firefox,WebKit measures only those.
const only = process.env.ZE_BENCH_ENGINES ? process.env.ZE_BENCH_ENGINES.split(",") : null;
for (const engine of ENGINES.filter((e) => !only || only.includes(e.name))) {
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
    try {
      const loads = [];
      const floors = [];
      let floorUrl = null;
      for (let i = 0; i < 5; i++) {
        const page = await open(browser, "/L300000");
        loads.push(await page.evaluate(() => zePage.stats.firstScreenAt));
        if (!floorUrl) {
          const [bytes, fontSize] = await page.evaluate(() => [zePage.stats.firstBytes, zePage.terminal().options.fontSize]);
          // An engine whose helpers came late takes the first screen's bytes
          // from the engine before it, at its own font size.
          if (bytes) firstScreenBytes = bytes;
          if (!firstScreenBytes) throw new Error("no first screen's bytes for the floor page");
          floorUrl = floorPage(firstScreenBytes, fontSize);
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
    } catch (e) {
      row(E, "load to the first screen, /L300000", "not measured", "≤ 1.3× the floor", e.message.split("\n")[0]);
    }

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
      "< 0.5 %", mark(demo < 0.5));
    await page.close();
  } catch (e) {
    row(E, "(the rest)", "not measured", "", `failed: ${e.message.split("\n")[0]}`);
  } finally {
    await browser.close();
  }
}

row("(any)", "page size", `${(size / 1024).toFixed(0)} KB, ${(gzipped / 1024).toFixed(0)} KB gzipped`,
  "< 400 KB gzipped", mark(gzipped < 400 * 1024));

// The same pause in a tab in the background, in a Chromium that slows the
// timers of hidden pages as browsers do for their users.
if (chromiumPath() && (!only || only.includes("Chromium"))) {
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

console.log(`ze web page: ${file}\n${versions.join("; ")} (Chromium and Firefox headless, WebKit under Xvfb); ` +
  `${os.cpus().length} cores, ` +
  `load average ${fs.readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}\n`);
const widths = [0, 1, 2, 3, 4].map((i) => Math.max(...rows.map((r) => r[i].length), 4));
for (const r of rows) console.log(r.map((c, i) => c.padEnd(widths[i])).join("  ").trimEnd());
