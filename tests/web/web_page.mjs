// What the page's tests and bench share: the engines they play it in
// (engines.mjs), and helpers put into the page to read its terminal.
import { chromiumPath, launchChromium } from "./engines.mjs";

export { chromiumPath };
export { ENGINE_NAMES, EngineUnavailable, launchEngine } from "./engines.mjs";

// Debian's Chromium, headless, as a puppeteer-core browser.
export async function launchBrowser(options) {
  return (await launchChromium(options)).puppeteerBrowser;
}

// Put into every page before its scripts run, as window.zeTest.
export function installHelpers() {
  // Nothing shows before the page has made its terminal: on a busy machine a
  // look may come that early.
  const rowText = (y) => {
    const term = window.zePage && zePage.terminal();
    return term ? term.buffer.active.getLine(y - 1).translateToString(true) : "";
  };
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
    // How far the glyphs the page draws stand from their cells' columns, in
    // cells: the worst, and where it is. Each character of each row's text
    // is measured where the browser laid it out.
    async columnDrift() {
      // Measured when the rows drawn show the buffer: every write parsed,
      // and two frames on with no write meanwhile.
      const term = zePage.terminal();
      for (;;) {
        const writes = zePage.stats.writes;
        await new Promise((r) => term.write("", r));
        for (let i = 0; i < 2; i++) await new Promise((r) => requestAnimationFrame(r));
        if (zePage.stats.writes === writes) break;
      }
      const b = term.buffer.active;
      const screen = document.querySelector(".xterm-screen").getBoundingClientRect();
      const cw = screen.width / 80;
      const rows = document.querySelectorAll(".xterm-rows > div");
      const range = document.createRange();
      let worst = { drift: 0, at: "", glyphs: 0, cell: cw };
      const cell = b.getNullCell();
      rows.forEach((div, y) => {
        // The columns of the row's characters, in the order they are drawn.
        const columns = [];
        const line = b.getLine(b.viewportY + y);
        for (let x = 0; x < 80; x++) {
          line.getCell(x, cell);
          if (cell.getWidth() === 0) continue;
          for (const ch of cell.getChars() || " ") columns.push([x, ch]);
        }
        let i = 0;
        const walker = document.createTreeWalker(div, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          for (let k = 0; k < node.data.length; k++, i++) {
            const ch = node.data[k];
            if (ch === " " || ch === "\u3000" || i >= columns.length) continue;
            range.setStart(node, k);
            range.setEnd(node, k + 1);
            const left = range.getBoundingClientRect().left;
            // xterm.js rounds the screen's width to a whole pixel, so a
            // column's place is known to within half a pixel across the row.
            const known = 0.5 * columns[i][0] / 80;
            const drift = Math.max(0, Math.abs(left - (screen.left + columns[i][0] * cw)) - known) / cw;
            worst.glyphs++;
            if (drift > worst.drift) worst = { ...worst, drift, at: `${JSON.stringify(ch)} at (${y + 1},${columns[i][0] + 1})` };
          }
        }
      });
      return worst;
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
