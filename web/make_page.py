#!/usr/bin/env python3
"""Puts the page together in one file: the template with xterm.js and its
style sheet, the font as a data: address, the page's script, the program's
WebAssembly in base64 and the program's script written into it."""
import argparse
import base64
import os


def read(path, mode="r"):
    with open(path, mode, **({} if "b" in mode else {"encoding": "utf-8"})) as f:
        return f.read()


def script(text):
    # Nothing inside a script element may close it.
    if "<!--" in text or "<script" in text.lower():
        raise SystemExit("make_page.py: a script holds <!-- or <script")
    return text.replace("</script", "<\\/script")


def main():
    p = argparse.ArgumentParser()
    for name in ("template", "page-script", "program", "wasm", "font", "xterm", "version", "out"):
        p.add_argument("--" + name, required=True)
    # The page's own keys for touch screens, after the page's script.
    p.add_argument("--keys-script")
    # The font's licence goes with the font, in a comment at the page's end.
    p.add_argument("--font-licence")
    a = p.parse_args()
    parts = {
        "XTERM_CSS": read(os.path.join(a.xterm, "css", "xterm.css")),
        "FONT": base64.b64encode(read(a.font, "rb")).decode("ascii"),
        "XTERM_JS": script(read(os.path.join(a.xterm, "lib", "xterm.js"))),
        "PAGE_JS": script(read(a.page_script).replace("@VERSION@", a.version)
                          + ("\n" + read(a.keys_script) if a.keys_script else "")),
        "PROGRAM_WASM": base64.b64encode(read(a.wasm, "rb")).decode("ascii"),
        "PROGRAM_JS": script(read(a.program)),
    }
    page = read(a.template)
    for key, value in parts.items():
        marker = "/*@" + key + "@*/"
        if page.count(marker) != 1:
            raise SystemExit(f"make_page.py: {marker} must stand once in the template")
        page = page.replace(marker, value)
    if a.font_licence and os.path.exists(a.font_licence):
        licence = read(a.font_licence).replace("--", "- -")
        page = page.replace("</html>", "<!-- The font of this page (Ze Gothic) is a subset of IPA Gothic.\n"
                            + licence + "\n-->\n</html>")
    # xterm.js ends with a source map's address, which would be looked for.
    page = page.replace("//# sourceMappingURL=xterm.js.map", "")
    tmp = a.out + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(page)
    os.replace(tmp, a.out)


if __name__ == "__main__":
    main()
