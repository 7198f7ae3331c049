#!/usr/bin/env python3
"""The page carries the notices of what it holds: ze's licence, xterm.js's,
and the font's licence with the way to get the original font back.

usage: check_notices.py PAGE ZE_LICENSE XTERM_LICENSE FONT_LICENCE
Exit 77 (skipped) where the page has not been built."""
import os
import re
import sys


def words(text):
    # The page's comment spells "--" as "- -" and may wrap differently.
    return " ".join(re.sub(r"-\s+-", "--", text).split())


def main():
    page, ze_licence, xterm_licence, font_licence = sys.argv[1:5]
    if not os.path.exists(page):
        print(f"{page} not built: skipped")
        return 77
    with open(page, encoding="utf-8") as f:
        text = f.read()
    start = text.rfind("<!--")
    if start < 0 or not text.rstrip().endswith("-->\n</html>"):
        print("FAIL: the page ends without its notices")
        return 1
    notice = words(text[start:])
    failures = []
    for name, path in (("ze's licence", ze_licence), ("xterm.js's licence", xterm_licence),
                       ("the font's licence", font_licence)):
        with open(path, encoding="utf-8") as f:
            if words(f.read()) not in notice:
                failures.append(f"{name} ({path}) is not in the page's notice")
    for needed in ("Copyright (c) 2017-2019, The xterm.js authors", "IPAフォントライセンスv1.0",
                   "To put the original back", "https://moji.or.jp/ipafont/", "fonts-ipafont-gothic"):
        if needed not in notice:
            failures.append(f'the notice does not say "{needed}"')
    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        print("the page carries ze's, xterm.js's and the font's notices")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
