#!/usr/bin/env python3
"""The page's font: IPA Gothic cut down to the characters the game can draw,
as WOFF2. Those are the characters of the game's Shift-JIS table (every text
it shows goes through it), ASCII and the half-width katakana. A font derived
from IPA's may not carry their name, so the subset is renamed; its copyright
and licence entries stay in it.

usage: make_font.py SJIS_CPP FONT OUT   (needs fontTools and brotli)"""
import re
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

FAMILY = "Ze Gothic"


def characters(sjis_cpp):
    with open(sjis_cpp, encoding="utf-8") as f:
        table = re.findall(r"\{U'(.)', 0x[0-9A-Fa-f]{4}\}", f.read())
    if len(table) < 100:
        sys.exit(f"make_font.py: only {len(table)} characters found in {sjis_cpp}")
    codes = {ord(c) for c in table}
    codes.update(range(0x20, 0x7F))
    codes.update(range(0xFF61, 0xFFA0))
    return sorted(codes)


def main():
    sjis_cpp, font_path, out = sys.argv[1:4]
    options = subset.Options()
    options.flavor = "woff2"
    options.layout_features = []
    options.hinting = False
    options.desubroutinize = True
    options.name_IDs = [0, 1, 2, 3, 4, 5, 6, 13, 14]
    options.notdef_outline = True
    font = TTFont(font_path)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=characters(sjis_cpp))
    subsetter.subset(font)
    names = font["name"]
    for record in names.names:
        if record.nameID in (1, 4):
            record.string = FAMILY
        elif record.nameID in (3, 6):
            record.string = FAMILY.replace(" ", "")
    font.flavor = "woff2"
    font.save(out)


if __name__ == "__main__":
    main()
