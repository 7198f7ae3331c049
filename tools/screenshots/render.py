#!/usr/bin/env python3
"""Renders a screen dump of ze_screenshots (JSON, one object per cell) to PNG.

Each cell takes the columns libvterm gave it: a wide character two, anything
else one. A character that the console shows two columns wide but the
terminal drew narrow (○ ● ■ ★ ...) is followed by the blank the program pads
it with, and its glyph is drawn across both, as a DOS console shows it.
Colours are the standard 16-colour palette of the PC's VGA text mode, which
the game was made for, on a black screen with light grey text; bold is shown
as the bright colour, also for the default text colour.

Needs python3-pil and a CJK font (fonts-ipafont-gothic on Debian).

Usage: render.py [--font FILE] [--size PIXELS] DUMP.json OUTPUT.png
"""

import argparse
import json
import subprocess
import sys

from PIL import Image, ImageDraw, ImageFont

PALETTE = [
    (0x00, 0x00, 0x00), (0xAA, 0x00, 0x00), (0x00, 0xAA, 0x00), (0xAA, 0x55, 0x00),
    (0x00, 0x00, 0xAA), (0xAA, 0x00, 0xAA), (0x00, 0xAA, 0xAA), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0xFF, 0x55, 0x55), (0x55, 0xFF, 0x55), (0xFF, 0xFF, 0x55),
    (0x55, 0x55, 0xFF), (0xFF, 0x55, 0xFF), (0x55, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
DEFAULT_FG = 7
DEFAULT_BG = 0
FONT_FILES = [
    "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
    "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf",
]


def find_font():
    for path in FONT_FILES:
        try:
            open(path, "rb").close()
            return path
        except OSError:
            pass
    try:
        out = subprocess.run(["fc-match", "-f", "%{file}", "monospace:lang=ja"],
                             capture_output=True, text=True, check=True)
        return out.stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        sys.exit("render.py: no Japanese font found; install fonts-ipafont-gothic or pass --font")


def colours(cell):
    """The cell's foreground and background as RGB."""
    fg = DEFAULT_FG if cell["fg"] < 0 else cell["fg"]
    bg = DEFAULT_BG if cell["bg"] < 0 else cell["bg"]
    if cell["bold"] and fg < 8:
        fg += 8
    if cell["reverse"]:
        fg, bg = bg, fg
    return PALETTE[fg], PALETTE[bg]


def blank(cell):
    return cell is not None and cell["char"] in ("", " ")


def render(screen, font, cell_w, cell_h, baseline):
    rows, columns = screen["rows"], screen["columns"]
    image = Image.new("RGB", (columns * cell_w, rows * cell_h), PALETTE[DEFAULT_BG])
    draw = ImageDraw.Draw(image)
    cells = screen["cells"]

    # Backgrounds first, so that a glyph drawn over its padding stays whole.
    for r in range(rows):
        for c in range(columns):
            cell = cells[r][c]
            if cell["char"] is None:
                continue
            _, bg = colours(cell)
            x, y = c * cell_w, r * cell_h
            draw.rectangle([x, y, x + cell["width"] * cell_w - 1, y + cell_h - 1], fill=bg)

    for r in range(rows):
        for c in range(columns):
            cell = cells[r][c]
            text = cell["char"]
            if text is None or text.strip() == "":
                continue
            fg, _ = colours(cell)
            span = cell["width"]
            advance = round(font.getlength(text))
            following = cells[r][c + 1] if c + 1 < columns else None
            if span == 1 and advance > cell_w and blank(following):
                span = 2
            glyph = Image.new("L", (max(advance, 1), cell_h), 0)
            ImageDraw.Draw(glyph).text((0, baseline), text, font=font, fill=255, anchor="ls")
            box_w = span * cell_w
            if advance > box_w:
                glyph = glyph.resize((box_w, cell_h), Image.LANCZOS)
            x = c * cell_w + (box_w - glyph.width) // 2
            image.paste(fg, (x, r * cell_h), glyph)

    # The cursor as the DOS console draws it: an underline in the text colour.
    row, column = screen["cursor"]
    if 1 <= row <= rows and 1 <= column <= columns:
        fg, _ = colours(cells[row - 1][column - 1])
        x, y = (column - 1) * cell_w, row * cell_h
        draw.rectangle([x, y - max(2, cell_h // 10), x + cell_w - 1, y - 1], fill=fg)
    return image


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--font", help="a TrueType font with Japanese characters")
    parser.add_argument("--size", type=int, default=20, help="font size in pixels (default 20)")
    parser.add_argument("dump")
    parser.add_argument("output")
    args = parser.parse_args()

    font = ImageFont.truetype(args.font or find_font(), args.size)
    ascent, descent = font.getmetrics()
    cell_w = round(font.getlength("M"))
    cell_h = ascent + descent
    with open(args.dump, encoding="utf-8") as f:
        screen = json.load(f)
    image = render(screen, font, cell_w, cell_h, ascent)
    # A few colours cover antialiased text on flat backgrounds; a palette
    # keeps the file small.
    image.quantize(colors=48, method=Image.Quantize.MEDIANCUT).save(args.output, optimize=True)


if __name__ == "__main__":
    main()
