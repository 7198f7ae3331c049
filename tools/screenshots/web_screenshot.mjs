// The README's picture of the web page (docs/screens/web.png): the page in
// headless Chromium, a game begun by keys, taken once the computer has
// answered the first move.
//
// usage: node tools/screenshots/web_screenshot.mjs build-web/ze.html docs/screens/web.png
import path from "node:path";
import { pathToFileURL } from "node:url";

import { installHelpers, launchBrowser } from "../../tests/web/web_page.mjs";

const [pageFile = "build-web/ze.html", out = "docs/screens/web.png"] = process.argv.slice(2);
const until = async (page, condition) => {
  while (!(await page.evaluate(condition))) await new Promise((r) => setTimeout(r, 50));
};
const browser = await launchBrowser();
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 960, height: 560 });
  await page.evaluateOnNewDocument(installHelpers);
  await page.goto(pathToFileURL(path.resolve(pageFile)).href + "?/L1500000");
  await until(page, () => window.zeTest && zePage.terminal() && zeTest.shows("Ｏ．Ｋ＝＝＞"));
  await page.keyboard.press("Enter");
  await until(page, () => zeTest.shows("おしましょう"));
  await page.keyboard.type("5");
  await until(page, () => zeTest.board().filter((m) => m !== "").length === 2 && zeTest.shows("おしましょう"));
  await page.screenshot({ path: out });
} finally {
  await browser.close();
}
