// The three browser engines the page's tests and bench play it in, behind one
// small interface: Debian's Chromium (puppeteer-core over the DevTools
// protocol), Firefox ESR (puppeteer-core over WebDriver BiDi) and WebKitGTK
// (WebKitWebDriver under its own Xvfb, spoken to in W3C WebDriver over HTTP
// by the small client below).
//
//   const engine = await launchEngine("firefox");  // throws EngineUnavailable
//   const page = await engine.newPage({ width, height, preload: [fn] });
//   await page.goto(url); await page.evaluate(fn, arg); await page.press("Enter");
//   await page.click(x, y); await page.tap(x, y); page.errors(); await page.close();
//   await engine.close();
//
// Every page of every engine keeps the errors it reported: uncaught
// exceptions, rejected promises, console.error and, in Chromium, the
// browser's own messages of level error (an ignored preventDefault()).
import { spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";

export const ENGINE_NAMES = ["chromium", "firefox", "webkit"];

// The engine cannot be run on this machine; the message says why.
export class EngineUnavailable extends Error {}

const onPath = (names) => {
  for (const dir of (process.env.PATH || "").split(":")) {
    for (const name of names) {
      const file = path.join(dir, name);
      if (fs.existsSync(file)) return file;
    }
  }
  return null;
};

export function chromiumPath() {
  return process.env.ZE_CHROMIUM || onPath(["chromium", "chromium-browser"]);
}
export function firefoxPath() {
  return process.env.ZE_FIREFOX || onPath(["firefox-esr", "firefox"]);
}
function miniBrowserPath() {
  if (process.env.ZE_MINIBROWSER) return process.env.ZE_MINIBROWSER;
  for (const dir of ["/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib"]) {
    if (!fs.existsSync(dir)) continue;
    for (const sub of fs.readdirSync(dir).filter((d) => d.startsWith("webkit2gtk-")).sort().reverse()) {
      const file = path.join(dir, sub, "MiniBrowser");
      if (fs.existsSync(file)) return file;
    }
  }
  return null;
}

// Put into every page before its scripts run: the errors it reports.
function catchErrors() {
  window.zeErrors = [];
  window.addEventListener("error", (e) => window.zeErrors.push(`uncaught: ${e.message}`));
  window.addEventListener("unhandledrejection", (e) => window.zeErrors.push(`unhandled rejection: ${e.reason}`));
  const error = console.error.bind(console);
  console.error = (...a) => {
    window.zeErrors.push(`console.error: ${a.join(" ")}`);
    error(...a);
  };
}

async function importPuppeteer() {
  try {
    return (await import("puppeteer-core")).default;
  } catch (e) {
    throw new EngineUnavailable(`puppeteer-core is not installed (npm ci): ${e.message}`);
  }
}

const PUPPETEER_KEYS = { " ": "Space" };

// A page of puppeteer-core, over either protocol.
class PuppeteerPage {
  constructor(engine, page) {
    this.engine = engine;
    this.page = page;
    this.nativeErrors = [];
    page.on("pageerror", (e) => this.nativeErrors.push(`page error: ${e.message}`));
    page.on("console", (m) => {
      if (m.type() === "error") this.nativeErrors.push(`console: ${m.text()}`);
    });
  }
  async init({ width, height, deviceScaleFactor, preload }) {
    await this.setViewport({ width, height, deviceScaleFactor });
    for (const fn of [catchErrors, ...preload]) await this.page.evaluateOnNewDocument(fn);
    if (this.engine.name === "chromium") {
      // The browser's own messages (interventions, violations) come only here.
      this.cdp = await this.page.createCDPSession();
      this.cdp.on("Log.entryAdded", ({ entry }) => {
        if (entry.level === "error") this.nativeErrors.push(`${entry.source}: ${entry.text}`);
      });
      await this.cdp.send("Log.enable");
    }
  }
  goto(url) {
    return this.page.goto(url);
  }
  evaluate(fn, arg) {
    return this.page.evaluate(fn, arg);
  }
  async press(key) {
    const keys = key.split("+").map((k) => PUPPETEER_KEYS[k] || k);
    for (const k of keys) await this.page.keyboard.down(k);
    for (const k of keys.reverse()) await this.page.keyboard.up(k);
  }
  type(text) {
    return this.page.keyboard.type(text);
  }
  sendCharacter(ch) {
    return this.page.keyboard.sendCharacter(ch);
  }
  click(x, y) {
    return this.page.mouse.click(x, y);
  }
  async tap(x, y) {
    if (this.engine.name === "chromium") {
      if (!this.touching) {
        await this.cdp.send("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 1 });
        this.touching = true;
      }
      await this.cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x, y }] });
      await this.cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
    } else {
      await this.page.touchscreen.tap(x, y);
    }
  }
  async setViewport({ width, height, deviceScaleFactor = 1 }) {
    await this.page.setViewport({ width, height, deviceScaleFactor });
    return { width, height };
  }
  screenshot(file) {
    return this.page.screenshot({ path: file });
  }
  async errors() {
    const own = await this.page.evaluate(() => window.zeErrors || []).catch(() => []);
    return [...this.nativeErrors, ...own.filter((e) => !this.nativeErrors.some((n) => n.includes(e.replace(/^console\.error: /, ""))))];
  }
  close() {
    return this.page.close();
  }
}

class PuppeteerEngine {
  constructor(name, browser, version) {
    this.name = name;
    this.browser = browser;
    this.version = version;
    // What the engine can be asked beyond keys, clicks and taps.
    this.can = { deviceScaleFactor: true, disableJavaScript: name === "chromium", removeWebAssembly: true };
  }
  async newPage({ width = 1000, height = 600, deviceScaleFactor = 1, preload = [] } = {}) {
    const page = new PuppeteerPage(this, await this.browser.newPage());
    await page.init({ width, height, deviceScaleFactor, preload });
    return page;
  }
  // The Chromium-only tests reach the puppeteer browser itself.
  get puppeteerBrowser() {
    return this.browser;
  }
  close() {
    return this.browser.close();
  }
}

// throttled: as a user's browser is, with the timers of hidden pages slowed
// (puppeteer turns that off by default).
export async function launchChromium({ throttled = false } = {}) {
  const puppeteer = await importPuppeteer();
  const executablePath = chromiumPath();
  if (!executablePath) throw new EngineUnavailable("no chromium on PATH");
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), "ze-chromium-"));
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
  ];
  // Chromium's sandbox cannot run as root; no other user goes without it.
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath, userDataDir, args,
    headless: true, ignoreDefaultArgs: ["--enable-automation", ...(throttled ? [
      "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
      "--disable-backgrounding-occluded-windows"] : [])] });
  browser.once("disconnected", () => {
    try {
      fs.rmSync(userDataDir, { recursive: true, force: true, maxRetries: 5 });
    } catch {
      // Chromium's last writes may still be landing; the folder is temporary.
    }
  });
  return new PuppeteerEngine("chromium", browser, await browser.version());
}

async function launchFirefox() {
  const puppeteer = await importPuppeteer();
  const executablePath = firefoxPath();
  if (!executablePath) throw new EngineUnavailable("no firefox-esr on PATH");
  let browser;
  try {
    browser = await puppeteer.launch({ browser: "firefox", protocol: "webDriverBiDi", executablePath,
      headless: true, extraPrefsFirefox: {
        // Touch events as a phone's, for the taps of /T.
        "dom.w3c_touch_events.enabled": 1,
        "browser.shell.checkDefaultBrowser": false,
      } });
  } catch (e) {
    throw new EngineUnavailable(`firefox-esr could not be started over WebDriver BiDi: ${e.message.split("\n")[0]}`);
  }
  return new PuppeteerEngine("firefox", browser, await browser.version());
}

// ---- WebKitGTK over W3C WebDriver -----------------------------------------

const freePort = () => new Promise((resolve, reject) => {
  const server = net.createServer();
  server.once("error", reject);
  server.listen(0, "127.0.0.1", () => {
    const { port } = server.address();
    server.close(() => resolve(port));
  });
});

// Starts Xvfb on a display of its own choosing; gives the process and ":N".
function startXvfb() {
  return new Promise((resolve, reject) => {
    const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "3900x3900x24", "-nolisten", "tcp"],
      { stdio: ["ignore", "ignore", "pipe", "pipe"] });
    let text = "";
    let stderr = "";
    xvfb.stderr.on("data", (d) => { stderr += d; });
    xvfb.once("error", (e) => reject(new EngineUnavailable(`Xvfb could not be started: ${e.message}`)));
    xvfb.once("exit", (code) => reject(new EngineUnavailable(`Xvfb ended (${code}): ${stderr.trim()}`)));
    xvfb.stdio[3].on("data", (d) => {
      text += d;
      if (text.includes("\n")) resolve({ xvfb, display: ":" + text.trim() });
    });
  });
}

const KEYS = { Enter: "\uE007", Escape: "\uE00C", Tab: "\uE004", Control: "\uE009", Shift: "\uE008",
  Backspace: "\uE003", Space: " " };

class WebDriverPage {
  constructor(engine) {
    this.engine = engine;
  }
  async init({ width, height, preload }) {
    this.preload = [catchErrors, ...preload];
    await this.engine.command("POST", "/url", { url: "about:blank" });
    await this.setViewport({ width, height });
  }
  // WebDriver has no script that runs before a page's own: the page is read
  // from a copy that begins with them.
  async goto(url) {
    const u = new URL(url);
    const file = decodeURIComponent(u.pathname);
    const text = fs.readFileSync(file, "utf8");
    const head = `<script>${this.preload.map((fn) => `(${fn})();`).join("\n")}</script>`;
    const at = text.search(/<meta charset[^>]*>/i);
    const end = at < 0 ? 0 : text.indexOf(">", at) + 1;
    // The page is one file that loads nothing else, so its copy may be anywhere.
    if (!this.engine.copies) this.engine.copies = fs.mkdtempSync(path.join(os.tmpdir(), "ze-webkit-"));
    const copy = path.join(this.engine.copies, path.basename(file));
    fs.writeFileSync(copy, text.slice(0, end) + head + text.slice(end));
    await this.engine.command("POST", "/url", { url: "file://" + copy + u.search + u.hash });
  }
  async evaluate(fn, arg) {
    const script = `const done = arguments[arguments.length - 1];
      Promise.resolve().then(() => (${fn})(arguments[0])).then(
        (value) => done({ value: value === undefined ? null : value }),
        (e) => done({ error: String(e && e.stack || e) }));`;
    const result = await this.engine.command("POST", "/execute/async", { script, args: [arg === undefined ? null : arg] });
    if (result && result.error) throw new Error(`in the page: ${result.error}`);
    return result ? result.value : result;
  }
  keyActions(actions) {
    return this.engine.command("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
  }
  async press(key) {
    const keys = key.split("+").map((k) => KEYS[k] || k);
    await this.keyActions([...keys.map((value) => ({ type: "keyDown", value })),
      ...[...keys].reverse().map((value) => ({ type: "keyUp", value }))]);
  }
  async type(text) {
    for (const ch of text) await this.press(ch);
  }
  // As an input method gives it: text without a key.
  sendCharacter(ch) {
    return this.evaluate((c) => { document.execCommand("insertText", false, c); }, ch);
  }
  pointer(pointerType, x, y) {
    return this.engine.command("POST", "/actions", { actions: [{ type: "pointer", id: pointerType,
      parameters: { pointerType }, actions: [
        { type: "pointerMove", x: Math.round(x), y: Math.round(y), origin: "viewport", duration: 0 },
        { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }] }] });
  }
  click(x, y) {
    return this.pointer("mouse", x, y);
  }
  tap(x, y) {
    return this.pointer("touch", x, y);
  }
  // The window is sized so that its page, not its frame, has the size
  // asked; a window cannot be narrower than its toolbar, so the size the
  // page got is given back.
  async setViewport({ width, height, deviceScaleFactor = 1 }) {
    if (deviceScaleFactor !== 1) throw new Error("WebKitWebDriver cannot set a pixel ratio");
    const frame = await this.evaluate(() => [window.outerWidth - window.innerWidth, window.outerHeight - window.innerHeight]);
    await this.engine.command("POST", "/window/rect", { width: width + frame[0], height: height + frame[1] });
    const inner = await this.evaluate(() => ({ width: window.innerWidth, height: window.innerHeight }));
    return inner;
  }
  async screenshot(file) {
    const png = Buffer.from(await this.engine.command("GET", "/screenshot"), "base64");
    fs.writeFileSync(file, png);
    return png;
  }
  async errors() {
    return (await this.evaluate(() => window.zeErrors || []).catch(() => [])) || [];
  }
  async close() {
    await this.engine.command("DELETE", "/actions").catch(() => {});
    await this.engine.command("POST", "/url", { url: "about:blank" });
    this.engine.open = null;
  }
}

class WebDriverEngine {
  constructor() {
    this.name = "webkit";
    this.can = { deviceScaleFactor: false, disableJavaScript: false, removeWebAssembly: true };
    this.copies = null;  // the folder of the pages' copies
    this.processes = [];
  }
  async start() {
    const driver = onPath(["WebKitWebDriver"]);
    if (!driver) throw new EngineUnavailable("no WebKitWebDriver on PATH (webkit2gtk-driver)");
    const binary = miniBrowserPath();
    if (!binary) throw new EngineUnavailable("no WebKitGTK MiniBrowser (libwebkit2gtk-4.1-0)");
    if (!onPath(["Xvfb"])) throw new EngineUnavailable("no Xvfb on PATH (xvfb)");
    const { xvfb, display } = await startXvfb();
    this.processes.push(xvfb);
    const port = await freePort();
    const log = [];
    const webdriver = spawn(driver, [`--port=${port}`, "--host=local"],
      { env: { ...process.env, DISPLAY: display, WAYLAND_DISPLAY: "" }, stdio: ["ignore", "pipe", "pipe"] });
    webdriver.stdout.on("data", (d) => log.push(String(d)));
    webdriver.stderr.on("data", (d) => log.push(String(d)));
    this.processes.push(webdriver);
    this.base = `http://127.0.0.1:${port}`;
    // The driver is ready when it answers.
    for (let start = Date.now(); ;) {
      try {
        const status = await (await fetch(`${this.base}/status`)).json();
        if (status.value && status.value.ready !== false) break;
      } catch {
        // Not listening yet.
      }
      if (webdriver.exitCode !== null || Date.now() - start > 60000) {
        throw new EngineUnavailable(`WebKitWebDriver did not answer: ${log.join("").trim()}`);
      }
      await new Promise((r) => setTimeout(r, 50));
    }
    const session = await this.request("POST", "/session", { capabilities: { alwaysMatch: {
      "webkitgtk:browserOptions": { binary, args: ["--automation"] } } } });
    if (session.error) throw new EngineUnavailable(`WebKitWebDriver gave no session: ${session.message}`);
    this.session = session.sessionId;
    this.version = `WebKitGTK ${session.capabilities.browserVersion}`;
    await this.command("POST", "/timeouts", { script: 300000, pageLoad: 300000 });
  }
  async request(method, url, body) {
    const response = await fetch(this.base + url, { method, headers: { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body) });
    const answer = await response.json();
    return answer.value;
  }
  async command(method, url, body) {
    const value = await this.request(method, `/session/${this.session}${url}`, body);
    if (value && value.error) throw new Error(`WebDriver ${method} ${url}: ${value.error}: ${value.message}`);
    return value;
  }
  // One page at a time: the session's one window.
  async newPage({ width = 1000, height = 600, deviceScaleFactor = 1, preload = [] } = {}) {
    if (this.open) throw new Error("the WebKit engine has a page open already");
    if (deviceScaleFactor !== 1) throw new Error("WebKitWebDriver cannot set a pixel ratio");
    this.open = new WebDriverPage(this);
    await this.open.init({ width, height, preload });
    return this.open;
  }
  async close() {
    try {
      if (this.session) await this.request("DELETE", `/session/${this.session}`);
    } finally {
      for (const p of this.processes.reverse()) p.kill();
      if (this.copies) fs.rmSync(this.copies, { recursive: true, force: true });
    }
  }
}

async function launchWebKit() {
  const engine = new WebDriverEngine();
  try {
    await engine.start();
  } catch (e) {
    await engine.close().catch(() => {});
    throw e instanceof EngineUnavailable ? e : new EngineUnavailable(`WebKitGTK could not be driven: ${e.message}`);
  }
  return engine;
}

export function launchEngine(name) {
  switch (name) {
    case "chromium": return launchChromium();
    case "firefox": return launchFirefox();
    case "webkit": return launchWebKit();
    default: throw new Error(`no engine ${name}; there are ${ENGINE_NAMES.join(", ")}`);
  }
}
