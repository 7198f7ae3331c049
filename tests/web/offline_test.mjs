// The page served from a web host, as a phone would add it to its home
// screen: a static server of build-web/ on this machine (127.0.0.1, a free
// port), headless Chromium loads the page once, then the network goes
// (DevTools' offline emulation, and the server is stopped too), the page is
// loaded again from its service worker, and a game is played. The web app
// manifest is checked as Chromium reads it: the name, the icon, the black
// background, the landscape.
//
// usage: node offline_test.mjs --page build-web/ze.html
import fs from "node:fs";
import http from "node:http";
import path from "node:path";

import { args, check, chromiumKit, failOnPageErrors, finish, makeWaitFor, playGame, requirePage, skip } from "./test_kit.mjs";

requirePage("offline_test");
const site = path.dirname(path.resolve(args.page));
for (const file of ["sw.js", "ze.webmanifest", "index.html"]) {
  if (!fs.existsSync(path.join(site, file))) {
    skip("offline_test", `no ${file} beside the page (make web writes it)`);
  }
}
const { installHelpers, launchBrowser } = await chromiumKit("offline_test");

const waitFor = makeWaitFor({ tolerateErrors: true });

// The static host: the files of build-web/ as they are, a folder's index.
const TYPES = { ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".png": "image/png",
  ".svg": "image/svg+xml", ".webmanifest": "application/manifest+json" };
const served = [];
const server = http.createServer((request, response) => {
  let name = decodeURIComponent(new URL(request.url, "http://host").pathname);
  if (name.endsWith("/")) name += "index.html";
  const file = path.join(site, path.normalize(name));
  served.push(name);
  if (!file.startsWith(site + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
    console.log(`offline_test: no ${name} to serve`);
    response.writeHead(404);
    response.end();
    return;
  }
  response.writeHead(200, { "Content-Type": TYPES[path.extname(file)] || "application/octet-stream" });
  fs.createReadStream(file).pipe(response);
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

const browser = await launchBrowser();
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 600 });
  failOnPageErrors(page);
  await page.evaluateOnNewDocument(installHelpers);
  await page.goto(`${origin}/ze.html?/L250000`);
  await waitFor(page, "the settings screen, served", () => window.zeTest && zePage.terminal() && zeTest.shows("Ｏ．Ｋ＝＝＞"));
  await waitFor(page, "the service worker in charge of the page", () => !!navigator.serviceWorker.controller);

  // The manifest as Chromium reads it.
  const session = await page.createCDPSession();
  const { url, errors, data } = await session.send("Page.getAppManifest");
  check(url === `${origin}/ze.webmanifest`, `the page names its manifest (${url})`);
  check(errors.length === 0, `the manifest reads without errors (${JSON.stringify(errors)})`);
  const manifest = JSON.parse(data);
  check(manifest.name === "ＺＥ ○×ゲーム", `the manifest names the game (${manifest.name})`);
  check(manifest.background_color === "#000000", "the manifest's background is black");
  check(manifest.orientation === "landscape", "the manifest prefers landscape");
  check(["fullscreen", "standalone"].includes(manifest.display), "the game opens as an app of its own");
  check(manifest.icons.some((i) => i.src === "ze.svg") && manifest.icons.some((i) => i.sizes === "512x512"),
    "the manifest's icons are the game's, the SVG and a PNG");
  for (const icon of manifest.icons) {
    const status = await page.evaluate(async (src) => (await fetch(src)).status, icon.src);
    check(status === 200, `the icon ${icon.src} is served`);
  }
  const { installabilityErrors } = await session.send("Page.getInstallabilityErrors");
  check(installabilityErrors.length === 0,
    `Chromium finds the page installable (${JSON.stringify(installabilityErrors)})`);

  // No network at all: the page comes from the worker's copy.
  await session.send("Network.enable");
  await session.send("Network.emulateNetworkConditions",
    { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
  await new Promise((resolve) => server.close(resolve));
  server.closeAllConnections?.();
  const before = served.length;
  await page.reload();
  await waitFor(page, "the settings screen, offline", () => window.zeTest && zePage.terminal() && zeTest.shows("Ｏ．Ｋ＝＝＞"));
  check(served.length === before, "nothing reached the server after it went");
  check(await page.evaluate(() => !!navigator.serviceWorker.controller), "offline, the worker serves the page");
  // Another switch is the same page.
  await page.goto(`${origin}/ze.html?/M+/L250000`);
  await waitFor(page, "the settings screen in /M, offline", () => window.zeTest && zePage.terminal() && zeTest.shows("Ｏ．Ｋ＝＝＞"));
  await page.goto(`${origin}/ze.html?/F+/L250000`);
  await waitFor(page, "the settings screen in /F, offline", () => window.zeTest && zePage.terminal() && zeTest.shows("Ｏ．Ｋ＝＝＞"));
  await page.keyboard.press("Enter");
  await waitFor(page, "the game, offline", () => zeTest.shows("おしましょう"));
  await playGame(page, waitFor, (cell) => page.keyboard.type(String(cell)));
  check(true, "a whole game played offline");
  await page.keyboard.press("Enter");
  await waitFor(page, "the settings screen after the game, offline", () => zeTest.shows("Ｏ．Ｋ＝＝＞"));
  // The site's root is the page too.
  await page.goto(`${origin}/`);
  await waitFor(page, "the page from the site's root, offline", () => window.zeTest && zePage.terminal() && zeTest.shows("Ｏ．Ｋ＝＝＞"));
  await page.close();
} finally {
  await browser.close();
  server.close();
}

finish();
