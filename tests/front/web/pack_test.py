#!/usr/bin/env python3
"""tools/web/pack.py on a small tree of assets, with parts of 1000 bytes: each asset lands in its
folder's pack (a new level's folder in a new level's pack), the parts of each pack and of the wasm
join back to exactly the files the manifest names, no part is larger than a part, a part's name is
its bytes' hash, the page and the worker load the names the build gave, and the folder is made
afresh (nothing of an older build stays).

  pack_test.py SOURCE_DIR WORK_DIR
"""
import gzip
import hashlib
import json
import os
import random
import re
import shutil
import subprocess
import sys

src, work = sys.argv[1], sys.argv[2]
shutil.rmtree(work, ignore_errors=True)
assets, linked, page = (os.path.join(work, d) for d in ("assets", "linked", "page"))
rng = random.Random(7)
finish = bytes(rng.randrange(256) for _ in range(600))
tree = {
    "scenes/0-Launch.json": b'{"objects": []}' * 40,            # compressible: gets a .gz
    "fonts/Font.ttf": bytes(rng.randrange(256) for _ in range(2500)),
    "textures/UiButton/Play.png": bytes(rng.randrange(256) for _ in range(1500)),
    "textures/Ui/Launch/Logo.png": bytes(rng.randrange(256) for _ in range(10)),
    "textures/Ui/Play/Brush.png": bytes(rng.randrange(256) for _ in range(700)),
    "textures/Ui/Finish/Pin.png": b"",
    "textures/Ui/Level_1/Top01.png": bytes(rng.randrange(256) for _ in range(3100)),
    "textures/Ui/Level_1/Bottom00.png": bytes(rng.randrange(256) for _ in range(999)),
    "textures/Ui/Level_1/Result.png": b"",                    # empty: not a copy of Finish.png
    "textures/Ui/Level_1/Finish.png": finish,
    "textures/Ui/Level_1/FinishToo.png": finish,               # the same bytes: sent once
    "textures/Ui/Level_1/Shadow.png": b"",
    "textures/Ui/Level_12/Top01.png": bytes(rng.randrange(256) for _ in range(1000)),
    "textures/Shadow/Fox/Fox.png": bytes(rng.randrange(256) for _ in range(1200)),
    "skeletons/Shadow/Fox.json": b"{}",
    "textures/Ui/GreyTile.webp": bytes(rng.randrange(256) for _ in range(300)),
    "textures/UiButton/Icons/Next.webp": bytes(rng.randrange(256) for _ in range(200)),
    "textures/UiButton/Icons/NextLevel.webp": bytes(rng.randrange(256) for _ in range(210)),
    "textures/UiButton/bigLevelBtn_1.webp": bytes(rng.randrange(256) for _ in range(400)),
    "textures/UiButton/smallLevelBtn_2_mask.webp": bytes(rng.randrange(256) for _ in range(100)),
    "textures/UiButton/WelcomeUI/SelectLevel_1.webp": bytes(rng.randrange(256) for _ in range(500)),
    "art/source.svg": b"<svg/>",                                 # a picture's source: not served
}
expected = {"scenes/0-Launch.json": "base", "fonts/Font.ttf": "base", "textures/UiButton/Play.png": "base",
            "textures/Ui/Launch/Logo.png": "base", "textures/Ui/Play/Brush.png": "play",
            "textures/Ui/Finish/Pin.png": "play", "textures/Ui/Level_1/Top01.png": "level-1",
            "textures/Ui/Level_1/Bottom00.png": "level-1", "textures/Ui/Level_1/Result.png": "level-1",
            "textures/Ui/Level_1/Finish.png": "level-1", "textures/Ui/Level_1/FinishToo.png": "level-1",
            "textures/Ui/Level_1/Shadow.png": "level-1", "textures/Ui/Level_12/Top01.png": "level-12",
            "textures/Shadow/Fox/Fox.png": "shadow", "skeletons/Shadow/Fox.json": "shadow",
            "textures/Ui/GreyTile.webp": "play", "textures/UiButton/Icons/Next.webp": "play",
            "textures/UiButton/Icons/NextLevel.webp": "base",
            "textures/UiButton/bigLevelBtn_1.webp": "gallery",
            "textures/UiButton/smallLevelBtn_2_mask.webp": "gallery",
            "textures/UiButton/WelcomeUI/SelectLevel_1.webp": "base"}
for path, data in tree.items():
    os.makedirs(os.path.dirname(os.path.join(assets, path)), exist_ok=True)
    with open(os.path.join(assets, path), "wb") as f:
        f.write(data)
os.makedirs(linked)
wasm = b"\0asm" + bytes(rng.randrange(256) for _ in range(4000))
for name, data in (("tinto.wasm", wasm), ("tinto.js", b"var Module;\n" * 100)):
    with open(os.path.join(linked, name), "wb") as f:
        f.write(data)
os.makedirs(page)
with open(os.path.join(page, "tinto-9.0badbeef.wasm"), "wb") as f:
    f.write(b"an older build's")


def fail(why):
    sys.exit("pack_test: FAIL: " + why)


subprocess.run([sys.executable, os.path.join(src, "tools/web/pack.py"), "--assets", assets, "--web",
                os.path.join(src, "web"), "--linked", linked, "--page", page, "--part", "1000"], check=True)
served = sorted(os.listdir(page))
if "tinto-9.0badbeef.wasm" in served:
    fail("a file of an older build stayed in the page")
index = open(os.path.join(page, "index.html")).read()
script = re.search(r'src="(page\.[0-9a-f]{8}\.js)"', index)
if not script:
    fail("index.html loads no hashed page.js")
text = open(os.path.join(page, script.group(1))).read()
found = re.search(r"const files = (\{.*?\});\n", text)
if not found:
    fail("the manifest is not written into " + script.group(1))
manifest = json.loads(found.group(1))

for name in served:
    data = open(os.path.join(page, name), "rb").read()
    if name.endswith(".gz"):
        if gzip.decompress(data) != open(os.path.join(page, name[:-3]), "rb").read():
            fail(name + " does not unpack to its file")
        continue
    m = re.search(r"\.([0-9a-f]{8})\.[a-z]+$", name)
    if m and hashlib.sha256(data).hexdigest()[:8] != m.group(1):
        fail(name + " is not named by its bytes' hash")
    if m and len(data) > 1000 and name != script.group(1):  # the page's script and entry points are whole
        fail("%s is %d bytes, over a part" % (name, len(data)))
if not any(n.endswith(".gz") for n in served) or any(n.startswith("level-") and n.endswith(".gz") for n in served):
    fail("a .gz is written for what shrinks and only for that: %s" % served)


def joined(entry):
    data = b"".join(open(os.path.join(page, p), "rb").read() for p in entry["parts"])
    if len(data) != entry["size"]:
        fail("the parts hold %d bytes, not %d" % (len(data), entry["size"]))
    return data


if joined(manifest["wasm"]) != wasm:
    fail("the wasm's parts do not join to the wasm")
packed = {}
for name, entry in manifest["packs"].items():
    data, at = joined(entry), 0
    for path, size, *copy in entry["files"]:
        packed[path] = name
        start = copy[0] if copy else at
        if data[start:start + size] != tree[path[len("/assets/"):]] or (copy and start + size > at):
            fail("%s in %s does not hold its bytes" % (path, name))
        if not copy:
            at += size
    if at != len(data):
        fail(name + " holds bytes no file has")
copies = [f[0] for f in manifest["packs"]["level-1"]["files"] if len(f) > 2]
if copies != ["/assets/textures/Ui/Level_1/FinishToo.png"]:
    fail("the copies sent once are %s, not the one copy of Finish.png" % copies)
if packed != {"/assets/" + p: n for p, n in expected.items()}:
    fail("the assets landed in other packs: %s" % packed)
if manifest["order"][:2] != ["base", "play"] or manifest["packs"]["level-12"]["needs"] != ["play"] \
        or manifest["order"].index("level-1") > manifest["order"].index("level-12"):
    fail("the packs' order or needs: %s" % manifest["order"])

worker = open(os.path.join(work, "sw.js.in")).read()
kept = json.loads(re.search(r"const files = (\[.*?\]);", worker).group(1))
later = json.loads(re.search(r'const later = new Set\((\[.*?\])\.', worker).group(1))
base = manifest["packs"]["base"]["parts"] + manifest["wasm"]["parts"] + manifest["js"]["parts"] + [script.group(1)]
if not set(base + ["index.html", "./"]) <= set(kept) or set(kept) & set(later):
    fail("the worker keeps at install what the first frame needs and only that: %s" % kept)
if sorted(later) != sorted(p for n, e in manifest["packs"].items() if n != "base" for p in e["parts"]):
    fail("the worker does not know every other pack's parts: %s" % later)
if not set(kept + later) - {"./"} <= set(served):
    fail("the worker names files the page has not")
# index.html asks for the code and "base" at once, as page.js will (a preload it would not take
# over, by another name or without crossorigin, would be a second download).
preloads = re.findall(r'<link rel="preload" href="([^"]+)" as="([a-z]+)"( crossorigin)?>', index)
first = manifest["js"]["parts"] + manifest["wasm"]["parts"] + manifest["packs"]["base"]["parts"]
if preloads != [(script.group(1), "script", "")] + [(p, "fetch", " crossorigin") for p in first]:
    fail("index.html preloads %s, not page.js, the code and base" % preloads)
print("pack_test: passed (%d files served)" % len(served))
