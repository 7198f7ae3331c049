// What the browser test and the browser bench share: Debian's Chromium
// started headless for a file:// page, and helpers put into the page to read
// its terminal.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import puppeteer from "puppeteer-core";

export function chromiumPath() {
  if (process.env.ZE_CHROMIUM) return process.env.ZE_CHROMIUM;
  for (const dir of (process.env.PATH || "").split(":")) {
    for (const name of ["chromium", "chromium-browser"]) {
      const file = path.join(dir, name);
      if (fs.existsSync(file)) return file;
    }
  }
  return null;
}

// throttled: as a user's browser is, with the timers of hidden pages slowed
// (puppeteer turns that off by default).
export async function launchBrowser({ throttled = false } = {}) {
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), "ze-chromium-"));
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
  ];
  // Chromium's sandbox cannot run as root; no other user goes without it.
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: chromiumPath(), userDataDir, args,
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
  return browser;
}

// Put into every page before its scripts run, as window.zeTest.
export function installHelpers() {
  const rowText = (y) => zePage.terminal().buffer.active.getLine(y - 1).translateToString(true);
  window.zeTest = {
    shows(text) {
      for (let y = 1; y <= 24; y++) if (rowText(y).includes(text)) return true;
      return false;
    },
    rows() {
      const r = [];
      for (let y = 1; y <= 24; y++) r.push(rowText(y));
      return r;
    },
    // The marks on the board by cell 1..9 (index 0 unused): "○" for the
    // circle's glyph, "×" for the cross's, "" for an empty cell.
    board() {
      const b = zePage.terminal().buffer.active;
      const marks = [""];
      for (let k = 1; k <= 9; k++) {
        const top = [17, 11, 5][Math.floor((k - 1) / 3)];
        const left = [35, 49, 63][(k - 1) % 3];
        let mark = "";
        for (let y = top; y < top + 5; y++) {
          const t = b.getLine(y - 1).translateToString(false, left - 1, left + 11);
          if (t.includes("●")) mark = "○";
          if (t.includes("■")) mark = "×";
        }
        marks.push(mark);
      }
      return marks;
    },
    gameOver() {
      return window.zeTest.shows("〔ｴﾝﾀｰ〕をおして") || window.zeTest.shows("マウス左クリック！");
    },
    // The middle of a cell of the board, in the page's pixels.
    cellCentre(k) {
      const rect = document.querySelector(".xterm-screen").getBoundingClientRect();
      const column = [41, 55, 69][(k - 1) % 3];
      const row = [19, 13, 7][Math.floor((k - 1) / 3)];
      return { x: rect.left + (column - 0.5) * rect.width / 80, y: rect.top + (row - 0.5) * rect.height / 24 };
    },
  };
}
