#!/usr/bin/env python3
"""Puts the page together in one file: the template with xterm.js and its
style sheet, the font as a data: address, the page's scripts, the program's
WebAssembly in base64 and the program's script written into it. With
--service-worker, also what a web host serves beside it so that a phone can
add the page to its home screen and play offline: the web app manifest, the
service worker with the list of files it keeps, and an index page."""
import argparse
import base64
import hashlib
import json
import os


def read(path, mode="r"):
    with open(path, mode, **({} if "b" in mode else {"encoding": "utf-8"})) as f:
        return f.read()


def script(text):
    # Nothing inside a script element may close it.
    if "<!--" in text or "<script" in text.lower():
        raise SystemExit("make_page.py: a script holds <!-- or <script")
    return text.replace("</script", "<\\/script")


# The IPA Font License asks that a changed font come with the way to put the
# original back.
FONT_NOTICE = """The font of this page, Ze Gothic, is IPA Gothic changed: cut down to the
characters the game draws (by web/make_font.py of ze's sources) and renamed,
as the IPA Font License below asks; it is licensed under that licence. It is
the data: address in the @font-face rule "Ze Gothic" at the top of this page.
To put the original back, take IPA Gothic (ipag.ttf) from
https://moji.or.jp/ipafont/ or from Debian's package fonts-ipafont-gothic
(/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf), and give that rule the
original file instead: src: url(ipag.ttf) format("truetype").
"""


def notice(a):
    """The page's notices: the program's licence, xterm.js's, the font's."""
    parts = ["ze " + a.version + ", under the MIT (Expat) licence:\n\n" + read(a.licence),
             "xterm.js (its script and style sheet in this page), under the MIT licence:\n\n"
             + read(os.path.join(a.xterm, "LICENSE"))]
    parts.append(FONT_NOTICE + "\n" + read(a.font_licence))
    return "\n\n".join(part.rstrip("\n") for part in parts) + "\n"


def main():
    p = argparse.ArgumentParser()
    for name in ("template", "page-script", "program", "wasm", "font", "xterm", "version", "out"):
        p.add_argument("--" + name, required=True)
    # The licences go with what they cover, in a comment at the page's end:
    # the program's, xterm.js's (from its package) and the font's.
    p.add_argument("--licence", required=True)
    p.add_argument("--font-licence", required=True)
    # More of the page's own scripts, after the page's script, in order.
    p.add_argument("--more-script", action="append", default=[])
    # The service worker's source; the icons, already beside --out.
    p.add_argument("--service-worker")
    p.add_argument("--icon", action="append", default=[], help="FILE:SIZES:TYPE")
    a = p.parse_args()
    parts = {
        "XTERM_CSS": read(os.path.join(a.xterm, "css", "xterm.css")),
        "FONT": base64.b64encode(read(a.font, "rb")).decode("ascii"),
        "XTERM_JS": script(read(os.path.join(a.xterm, "lib", "xterm.js"))),
        "PAGE_JS": script("\n".join([read(a.page_script).replace("@VERSION@", a.version)]
                                     + [read(more) for more in a.more_script])),
        "PROGRAM_WASM": base64.b64encode(read(a.wasm, "rb")).decode("ascii"),
        # Run only where the page can run it: in a browser without
        # WebAssembly it would stop at once, with an error.
        "PROGRAM_JS": "if (zePage.canRun) {\n" + script(read(a.program)) + "\n}",
    }
    page = read(a.template)
    for key, value in parts.items():
        marker = "/*@" + key + "@*/"
        if page.count(marker) != 1:
            raise SystemExit(f"make_page.py: {marker} must stand once in the template")
        page = page.replace(marker, value)
    text = notice(a)
    while "--" in text:
        text = text.replace("--", "- -")
    page = page.replace("</html>", "<!--\n" + text + "-->\n</html>")
    # xterm.js ends with a source map's address, which would be looked for.
    page = page.replace("//# sourceMappingURL=xterm.js.map", "")
    write(a.out, page)
    if a.service_worker:
        write_site(a, page)


def write(path, text):
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def write_site(a, page):
    folder = os.path.dirname(os.path.abspath(a.out))
    name = os.path.basename(a.out)
    icons = []
    for icon in a.icon:
        path, sizes, kind = icon.split(":")
        icons.append({"src": os.path.basename(path), "sizes": sizes, "type": kind})
    manifest = {
        "name": "ＺＥ ○×ゲーム",
        "short_name": "ＺＥ",
        "description": "○×ゲーム (noughts and crosses)",
        "lang": "ja",
        "start_url": name,
        "scope": "./",
        "display": "fullscreen",
        "orientation": "landscape",
        "background_color": "#000000",
        "theme_color": "#000000",
        "icons": icons,
    }
    write(os.path.join(folder, "ze.webmanifest"), json.dumps(manifest, ensure_ascii=False, indent=2) + "\n")
    write(os.path.join(folder, "index.html"),
          '<!DOCTYPE html>\n<html lang="ja">\n<head>\n<meta charset="utf-8">\n'
          f'<meta http-equiv="refresh" content="0; url={name}">\n<title>ＺＥ ○×ゲーム</title>\n</head>\n'
          f'<body style="background:#000"><a href="{name}" style="color:#5ff">ＺＥ ○×ゲーム</a></body>\n</html>\n')
    files = ["./", "index.html", name, "ze.webmanifest"] + [icon["src"] for icon in icons]
    digest = hashlib.sha256(page.encode("utf-8")).hexdigest()[:16]
    worker = (read(a.service_worker).replace("@VERSION@", a.version).replace("@DIGEST@", digest)
              .replace("@FILES@", json.dumps(files)))
    write(os.path.join(folder, "sw.js"), worker)


if __name__ == "__main__":
    main()
