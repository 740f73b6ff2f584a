#!/usr/bin/env python3
"""Makes the web page's folder from the linked game and the assets.

The assets go into packs, each downloaded when the game first needs it: "base" before the first
frame (the launch, the level select's first screen and everything small and shared), "play" (the
colouring page and its finish panel, which every level needs), "level-N" (Ui/Level_N's pictures),
"gallery" (the level select's gallery, fetched right behind level 1), "shadow" (the shadow mode's
pictures and skeletons). PACKS below is the one place that says which folder goes where; a new
asset lands in a pack by its folder alone.

A pack is its files one after another (the page's manifest says which path has which bytes; a
file that is a copy of one before it in the pack is only named, with where its bytes are), cut
into parts of at most PART bytes; the wasm and tinto.js are cut the same way. Every file served, except the
page's entry points (index.html, sw.js, the web app manifest and the icons), carries the first 8
hex digits of the SHA-256 of its own bytes in its name, so no cache can hand out a stale one. A
file that gzip -9 makes smaller gets a NAME.gz beside it for servers to hand out.

page.js gets the manifest written in at @TINTO_FILES@ and is itself named by its hash; index.html
loads that name; sw.js gets its file lists at @TINTO_KEPT@ (kept when it installs) and
@TINTO_LATER@ (kept as they are fetched); cmake/web_version.cmake writes its version afterwards.

  pack.py --assets DIR --web DIR --linked DIR --page DIR [--part BYTES]
"""
import argparse
import gzip
import hashlib
import json
import os
import re
import shutil
import sys

PART = 512 * 1024

# The packs, by the path under assets/; the first rule that matches wins. "needs": the packs that
# must be here too before this one is of use.
PACKS = [
    (r"^textures/Ui/Level_(\d+)/", lambda m: "level-" + str(int(m.group(1)))),
    (r"^textures/Shadow/", lambda m: "shadow"),
    (r"^textures/Ui/(Play|Finish)/", lambda m: "play"),
    # Only the colouring page draws these: its grey layers' hatch, its "next" arrow.
    (r"^textures/(Ui/GreyTile|UiButton/Icons/Next)\.", lambda m: "play"),
    (r"^textures/UiButton/(big|small)LevelBtn_", lambda m: "gallery"),
    (r"^skeletons/Shadow/", lambda m: "shadow"),
    (r"", lambda m: "base"),
]
NEEDS = {r"^level-\d+$": ["play"]}
# The folders of assets/ the game reads (assets/art holds the pictures' sources).
FOLDERS = ["fonts", "prefabs", "scenes", "skeletons", "sounds", "strings", "textures"]
# Where index.html gets the preload hints for the code and "base".
PRELOAD = "<!--@TINTO_PRELOAD@-->"
# What the page needs besides its packs, and never renamed (the browser asks for these by name).
ENTRY = ["index.html", "manifest.webmanifest", "favicon.png", "icon-192.png", "icon-512.png",
         "icon-maskable-512.png"]


def pack_of(path):
    for pattern, name in PACKS:
        m = re.search(pattern, path)
        if m:
            return name(m)
    raise AssertionError(path)


def needs_of(pack):
    return next((n for p, n in NEEDS.items() if re.search(p, pack)), [])


def order_key(pack):
    """base first, then play, the levels by number, then the rest by name."""
    m = re.match(r"^level-(\d+)$", pack)
    return (0,) if pack == "base" else (1,) if pack == "play" else (2, int(m.group(1))) if m else (3, pack)


def hashed(stem, data, ext):
    return "%s.%s%s" % (stem, hashlib.sha256(data).hexdigest()[:8], ext)


class Page:
    def __init__(self, folder):
        self.folder = folder
        self.sizes = {}  # served name -> (bytes, gzipped bytes or None)

    def write(self, name, data, compress=True):
        with open(os.path.join(self.folder, name), "wb") as f:
            f.write(data)
        small = None
        if compress:
            z = gzip.compress(data, 9, mtime=0)
            if len(z) < len(data) * 0.97:
                with open(os.path.join(self.folder, name + ".gz"), "wb") as f:
                    f.write(z)
                small = len(z)
        self.sizes[name] = (len(data), small)
        return name

    def parts(self, stem, data, ext, part):
        """data cut into parts of at most `part` bytes, each named by its own hash."""
        return [self.write(hashed("%s-%d" % (stem, i), data[at:at + part], ext), data[at:at + part])
                for i, at in enumerate(range(0, max(len(data), 1), part))]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def group(assets):
    packs = {}
    for folder in FOLDERS:
        for root, dirs, files in os.walk(os.path.join(assets, folder)):
            dirs.sort()
            for name in sorted(files):
                path = os.path.relpath(os.path.join(root, name), assets).replace(os.sep, "/")
                packs.setdefault(pack_of(path), []).append(path)
    return packs


def packed(assets, paths):
    """The pack of `paths`: its bytes, and its files as [path, bytes] in the order their bytes
    follow one another, or [path, bytes, at] for a file whose bytes an earlier one of the pack
    holds already, at that offset (a level's finished picture and its result are one picture)."""
    data, files, seen = bytearray(), [], {}
    for path in paths:
        b = read(os.path.join(assets, path))
        if b and b in seen:
            files.append(["/assets/" + path, len(b), seen[b]])
            continue
        seen[b] = len(data)
        files.append(["/assets/" + path, len(b)])
        data += b
    return bytes(data), files


def main():
    args = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    args.add_argument("--assets", required=True)
    args.add_argument("--web", required=True, help="the page's sources (web/)")
    args.add_argument("--linked", required=True, help="where tinto.js and tinto.wasm were linked")
    args.add_argument("--page", required=True, help="the folder to serve, made afresh")
    args.add_argument("--part", type=int, default=PART, help="the most bytes of one part")
    a = args.parse_args()

    if os.path.isdir(a.page):
        shutil.rmtree(a.page)
    os.makedirs(a.page)
    page = Page(a.page)
    manifest = {"part": a.part, "packs": {}, "order": []}
    wasm = read(os.path.join(a.linked, "tinto.wasm"))
    manifest["wasm"] = {"parts": page.parts("tinto", wasm, ".wasm", a.part), "size": len(wasm)}
    script = read(os.path.join(a.linked, "tinto.js"))
    manifest["js"] = {"parts": page.parts("tinto", script, ".js", a.part), "size": len(script)}
    for name, paths in sorted(group(a.assets).items(), key=lambda p: order_key(p[0])):
        data, files = packed(a.assets, paths)
        manifest["packs"][name] = {"parts": page.parts(name, data, ".pack", a.part), "size": len(data),
                                   "files": files, "needs": needs_of(name)}
        manifest["order"].append(name)

    script = read(os.path.join(a.web, "page.js")).decode()
    if "/*@TINTO_FILES@*/null" not in script:
        sys.exit("pack.py: web/page.js has no /*@TINTO_FILES@*/null to write the manifest into")
    script = script.replace("/*@TINTO_FILES@*/null", json.dumps(manifest, separators=(",", ":")))
    page_js = page.write(hashed("page", script.encode(), ".js"), script.encode())
    index = read(os.path.join(a.web, "index.html")).decode()
    if '"page.js"' not in index:
        sys.exit('pack.py: web/index.html does not load "page.js"')
    if PRELOAD not in index:
        sys.exit("pack.py: web/index.html has no %s to write the preloads into" % PRELOAD)
    # The browser fetches the code and "base" while page.js still comes; page.js's own fetches
    # take those answers over (the same address, mode and credentials).
    first = manifest["js"]["parts"] + manifest["wasm"]["parts"] + manifest["packs"]["base"]["parts"]
    hints = ['<link rel="preload" href="%s" as="script">' % page_js]
    hints += ['<link rel="preload" href="%s" as="fetch" crossorigin>' % name for name in first]
    index = index.replace(PRELOAD, "\n".join(hints)).replace('"page.js"', '"%s"' % page_js)
    page.write("index.html", index.encode())
    for name in ENTRY[1:]:
        page.write(name, read(os.path.join(a.web, name)), compress=name.endswith(".webmanifest"))

    base = manifest["packs"]["base"]["parts"]
    kept = ["./"] + ENTRY + [page_js] + manifest["js"]["parts"] + manifest["wasm"]["parts"] + base
    later = [p for n in manifest["order"] if n != "base" for p in manifest["packs"][n]["parts"]]
    worker = read(os.path.join(a.web, "sw.js")).decode()
    for mark, names in (("@TINTO_KEPT@", kept), ("@TINTO_LATER@", later)):
        if '["%s"]' % mark not in worker:
            sys.exit('pack.py: web/sw.js has no ["%s"] to write its list into' % mark)
        worker = worker.replace('["%s"]' % mark, json.dumps(names))
    # The worker before its version is written in (web_version.cmake), beside the page.
    with open(os.path.join(os.path.dirname(os.path.abspath(a.page)), "sw.js.in"), "w") as f:
        f.write(worker)

    sizes = {"packs": {}, "files": page.sizes}
    for name in manifest["order"] + ["code"]:
        parts = manifest["packs"][name]["parts"] if name != "code" else manifest["wasm"]["parts"] + manifest["js"]["parts"]
        sizes["packs"][name] = {"parts": len(parts), "bytes": sum(page.sizes[p][0] for p in parts),
                                "gzipped": sum(page.sizes[p][1] or page.sizes[p][0] for p in parts)}
    with open(os.path.join(os.path.dirname(os.path.abspath(a.page)), "page-sizes.json"), "w") as f:
        json.dump(sizes, f, indent=1)


if __name__ == "__main__":
    main()
