#!/usr/bin/env python3
"""Build the shadow book's pictures and skeletons from the SVGs in assets/art/shadow/.

Characters are drawn assembled in their rest pose (one SVG each); every top-level <g> with a
data-box is one part, rendered from that box into assets/textures/Shadow/<Char>/<Part>.webp and
hung on the bone named by data-bone. Bone pivots (in the drawing's pixels, y down) are listed
here; from them the skeleton data is written to assets/skeletons/Shadow/<char>.json:
bones placed relative to their parent (y up, origin at the root pivot), slots centred on their
box's middle, and the named animations, keyed every 0.1 s. Props and the book page are sheets
whose groups are rendered the same way into assets/textures/Shadow/Props/ and Shadow/Page.webp.

  python3 tools/art/build_shadow.py                  # pictures and skeletons
  python3 tools/art/build_shadow.py --preview DIR    # also pose sheets of every animation

The preview composes the rendered parts by the skeleton with the runtime's math (bone local =
translate * rotate * scale, parent first; a slot's quad centred at its offset, turned by its
rotation), so what it shows is what the game draws.
"""
import argparse
import base64
import copy
import json
import math
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import svgart  # noqa: E402

ROOT = svgart.ROOT
ART = os.path.join(ROOT, "assets", "art", "shadow")
TEX = os.path.join(ROOT, "assets", "textures")
PNG_OPTS = ["-define", "png:exclude-chunks=date,time", "-define", "png:color-type=6",
            "-define", "png:bit-depth=8"]
STEP = 0.1


# ---------------------------------------------------------------- pictures

def parts_of(svg_path):
    """(root element, [(id, bone, (x, y, w, h), element)]) for each top-level group with a box."""
    tree = ET.parse(svg_path)
    root = tree.getroot()
    out = []
    for g in root:
        if svgart.local_name(g) != "g" or g.get("data-box") is None:
            continue
        box = tuple(float(v) for v in g.get("data-box").split())
        out.append((g.get("id"), g.get("data-bone"), box, g))
    return root, out


def render_part(root, group, box, png):
    """Render one group alone from its box, at one pixel per unit, as 8-bit RGBA; the picture is
    written as the WebP of `png`'s name, whose path is returned."""
    x, y, w, h = box
    doc = ET.Element(svgart.tag("svg"), {"viewBox": "%g %g %g %g" % (x, y, w, h),
                                         "width": "%d" % w, "height": "%d" % h})
    for c in root:
        if svgart.local_name(c) in ("defs", "style"):
            doc.append(copy.deepcopy(c))
    doc.append(copy.deepcopy(group))
    os.makedirs(os.path.dirname(png), exist_ok=True)
    svgart.render(ET.tostring(doc, encoding="unicode"), png)
    subprocess.run(["convert", png] + PNG_OPTS + ["PNG32:" + png], check=True)
    return svgart.to_webp(png)


def texture_name(part):
    return part[0].upper() + part[1:]


# ---------------------------------------------------------------- animation helpers

def times(duration):
    n = int(round(duration / STEP))
    return [round(i * duration / n, 4) for i in range(n + 1)]


def wave(t, duration, cycles=1, phase=0.0):
    """sin over whole cycles of the clip, so the first key equals the last."""
    return math.sin(2 * math.pi * (cycles * t / duration + phase))


def r2(v):
    v = round(v, 2)
    return 0.0 if v == 0 else v


class Clip:
    """Keys of one animation, built from functions of time sampled every STEP seconds."""

    def __init__(self, duration):
        self.duration = duration
        self.bones = {}

    def rotate(self, bone, f, ts=None):
        self.bones.setdefault(bone, {})["rotate"] = [[t, r2(f(t))] for t in ts or times(self.duration)]

    def translate(self, bone, f, ts=None):
        self.bones.setdefault(bone, {})["translate"] = [
            [t] + [r2(v) for v in f(t)] for t in ts or times(self.duration)]

    def scale(self, bone, f, ts=None):
        self.bones.setdefault(bone, {})["scale"] = [
            [t] + [round(v, 3) for v in f(t)] for t in ts or times(self.duration)]

    def hide(self, *bones):
        for bone in bones:
            self.bones.setdefault(bone, {})["scale"] = [[0, 0, 0]]

    def show(self, *bones):
        for bone in bones:
            self.bones.setdefault(bone, {})["scale"] = [[0, 1, 1]]

    def data(self):
        return {"duration": self.duration, "bones": self.bones}


def smooth(u):
    u = min(1.0, max(0.0, u))
    return u * u * (3 - 2 * u)


def lerp_keys(t, keys):
    """Piecewise smooth blend through (time, value) pairs; values may be numbers or tuples."""
    if t <= keys[0][0]:
        return keys[0][1]
    for (t0, v0), (t1, v1) in zip(keys, keys[1:]):
        if t <= t1:
            u = smooth((t - t0) / (t1 - t0)) if t1 > t0 else 1
            if isinstance(v0, tuple):
                return tuple(a + (b - a) * u for a, b in zip(v0, v1))
            return v0 + (v1 - v0) * u
    return keys[-1][1]


def hop_height(t, duration, height, cycles=1):
    """A bounce: up and back to the ground per cycle, resting at t = 0."""
    u = (cycles * t / duration) % 1.0
    return height * math.sin(math.pi * u) ** 1.5


# ---------------------------------------------------------------- shared motions (front-facing biped)

def breathe(c, amount=0.02, cycles=1, body="body", head="head"):
    d = c.duration
    c.scale(body, lambda t: (1 - amount * 0.5 * (1 - math.cos(2 * math.pi * cycles * t / d)),
                             1 + amount * 0.5 * (1 - math.cos(2 * math.pi * cycles * t / d))))
    c.translate(head, lambda t: (0, 2.5 * 0.5 * (1 - math.cos(2 * math.pi * cycles * t / d))))


def walk_legs(c, lift=12, swing=8):
    d = c.duration
    c.translate("legL", lambda t: (0, lift * max(0.0, wave(t, d))))
    c.translate("legR", lambda t: (0, lift * max(0.0, -wave(t, d))))
    c.rotate("legL", lambda t: swing * wave(t, d, phase=0.25))
    c.rotate("legR", lambda t: -swing * wave(t, d, phase=0.25))


def hop(c, height, cycles=1, stretch=0.06, bone="hop"):
    """Jumps `cycles` times: the body rises and stretches, its shadow on the ground shrinks."""
    d = c.duration
    c.translate(bone, lambda t: (0, hop_height(t, d, height, cycles)))
    c.scale(bone, lambda t: (1 - stretch * 0.5 * hop_height(t, d, 1, cycles), 1 + stretch * hop_height(t, d, 1, cycles)))
    c.scale("shadow", lambda t: (1 - 0.35 * hop_height(t, d, 1, cycles),) * 2)


# ---------------------------------------------------------------- characters

class Character:
    def __init__(self, key, svg, folder, bones, root_pivot, animations):
        self.key, self.svg, self.folder = key, svg, folder
        self.bones = bones  # [(name, parent or None, (x, y) pivot in drawing pixels)]
        self.root_pivot = root_pivot
        self.animations = animations  # function returning {name: Clip}

    def skeleton(self):
        rx, ry = self.root_pivot
        pivot = {n: p for n, _, p in self.bones}
        bones = []
        for name, parent, (x, y) in self.bones:
            b = {"name": name}
            if parent:
                px, py = pivot[parent]
                b.update(parent=parent, x=r2(x - px), y=r2(py - y))
            bones.append(b)
        root, parts = parts_of(os.path.join(ART, self.svg))
        slots = []
        for pid, bone, (x, y, w, h), _ in parts:
            bx, by = pivot[bone]
            slots.append({"name": pid, "bone": bone, "texture": "Shadow/%s/%s" % (self.folder, texture_name(pid)),
                          "x": r2(x + w / 2 - bx), "y": r2(by - (y + h / 2)), "width": w, "height": h})
        anims = {name: clip.data() for name, clip in self.animations().items()}
        for name, a in anims.items():
            for bone in a["bones"]:
                assert bone in pivot, (self.key, name, bone)
        return {"bones": bones, "slots": slots, "animations": anims}

    def build(self):
        root, parts = parts_of(os.path.join(ART, self.svg))
        for pid, _, box, g in parts:
            png = os.path.join(TEX, "Shadow", self.folder, texture_name(pid) + ".png")
            print(os.path.relpath(render_part(root, g, box, png), ROOT))
        out = os.path.join(ROOT, "assets", "skeletons", "Shadow", self.key + ".json")
        os.makedirs(os.path.dirname(out), exist_ok=True)
        with open(out, "w") as f:
            f.write(dump_skeleton(self.skeleton()))
        print(os.path.relpath(out, ROOT))


def dump_skeleton(sk):
    """JSON with one bone, slot or key list a line, easy to read and to diff."""
    lines = ["{", ' "bones": [']
    lines.append(",\n".join("  " + json.dumps(b) for b in sk["bones"]))
    lines += [" ],", ' "slots": [']
    lines.append(",\n".join("  " + json.dumps(s) for s in sk["slots"]))
    lines += [" ],", ' "animations": {']
    anims = []
    for name, a in sk["animations"].items():
        body = ['  %s: {"duration": %s, "bones": {' % (json.dumps(name), json.dumps(a["duration"]))]
        bl = []
        for bone, tl in a["bones"].items():
            ch = ",\n".join("    %s: %s" % (json.dumps(k), json.dumps(v)) for k, v in tl.items())
            bl.append("   %s: {\n%s}" % (json.dumps(bone), ch))
        body.append(",\n".join(bl))
        body.append("  }}")
        anims.append("\n".join(body))
    lines.append(",\n".join(anims))
    lines += [" }", "}", ""]
    return "\n".join(lines)


# ---------------------------------------------------------------- preview

def mat_mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]


def mat_trs(x, y, deg, sx, sy):
    a = math.radians(deg)
    c, s = math.cos(a), math.sin(a)
    return [[c * sx, -s * sy, x], [s * sx, c * sy, y], [0, 0, 1]]


def sample(keys, width, t):
    before = after = None
    for i, k in enumerate(keys):
        if k[0] <= t:
            before = i
        elif after is None:
            after = i
    if before is None and after is None:
        return None
    b = keys[before if before is not None else after]
    if before is None or after is None or keys[after][0] <= b[0]:
        return b[1:1 + width]
    a = keys[after]
    u = (t - b[0]) / (a[0] - b[0])
    return [b[1 + i] + (a[1 + i] - b[1 + i]) * u for i in range(width)]


def pose(sk, anim, t):
    """World matrices of the bones at time t of the named animation (None: the setup pose)."""
    lines = sk["animations"][anim]["bones"] if anim else {}
    index, world = {}, []
    for b in sk["bones"]:
        x, y, rot = b.get("x", 0), b.get("y", 0), b.get("rotation", 0)
        sx, sy = b.get("scaleX", 1), b.get("scaleY", 1)
        tl = lines.get(b["name"], {})
        v = sample(tl.get("rotate", []), 1, t)
        if v:
            rot += v[0]
        v = sample(tl.get("translate", []), 2, t)
        if v:
            x, y = x + v[0], y + v[1]
        v = sample(tl.get("scale", []), 2, t)
        if v:
            sx, sy = sx * v[0], sy * v[1]
        m = mat_trs(x, y, rot, sx, sy)
        if "parent" in b:
            m = mat_mul(world[index[b["parent"]]], m)
        index[b["name"]] = len(world)
        world.append(m)
    return index, world


def pose_svg(sk, anim, t, size, origin, images):
    """An SVG of the skeleton posed at t, y up from origin (pixels from the top-left)."""
    w, h = size
    ox, oy = origin
    index, world = pose(sk, anim, t)
    out = ['<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
           'width="%d" height="%d" viewBox="0 0 %d %d">' % (w, h, w, h),
           '<rect width="%d" height="%d" fill="#fbf3e4"/>' % (w, h),
           '<line x1="0" y1="%g" x2="%d" y2="%g" stroke="#e6d6bc" stroke-width="2"/>' % (oy, w, oy)]
    for s in sk["slots"]:
        bm = world[index[s["bone"]]]
        m = mat_mul(bm, mat_trs(s.get("x", 0), s.get("y", 0), s.get("rotation", 0), 1, 1))
        # screen = flip(y) * m * flip(y): the picture's rows run down, the skeleton's y runs up
        a, b, c, d = m[0][0], -m[1][0], -m[0][1], m[1][1]
        e, f = ox + m[0][2], oy - m[1][2]
        sw, sh = s["width"], s["height"]
        out.append('<image xlink:href="%s" x="%g" y="%g" width="%g" height="%g" '
                   'transform="matrix(%g %g %g %g %g %g)"/>'
                   % (images[s["texture"]], -sw / 2, -sh / 2, sw, sh, a, b, c, d, e, f))
    out.append("</svg>")
    return "\n".join(out)


def preview(sk, name, outdir, size, origin, poses=5):
    """One row of poses per animation (evenly through it, its last key included), stacked."""
    images = {}
    for s in sk["slots"]:
        # as PNG: the SVG renderer may not read WebP
        png = subprocess.run(["convert", os.path.join(TEX, s["texture"] + ".webp"), "PNG32:-"],
                             check=True, capture_output=True).stdout
        images[s["texture"]] = "data:image/png;base64," + base64.b64encode(png).decode()
    os.makedirs(outdir, exist_ok=True)
    rows = []
    with tempfile.TemporaryDirectory() as tmp:
        for anim, a in sk["animations"].items():
            d = a["duration"]
            cells = []
            for i in range(poses):
                t = d * i / (poses - 1)
                png = os.path.join(tmp, "%s_%d.png" % (anim, i))
                svgart.render(pose_svg(sk, anim, t, size, origin, images), png)
                cells.append(png)
            row = os.path.join(tmp, "row_%s.png" % anim)
            subprocess.run(["convert"] + cells + ["+append", "-gravity", "NorthWest", "-background", "#fbf3e4",
                            "-splice", "0x28", "-font", "DejaVu-Sans", "-fill", "#3b2a3a", "-pointsize", "22", "-annotate", "+8+4",
                            "%s  (%gs)" % (anim, d), row], check=True)
            rows.append(row)
        out = os.path.join(outdir, name + ".png")
        subprocess.run(["convert"] + rows + ["-append", out], check=True)
    print(out)


# ---------------------------------------------------------------- the cast

def biped_bones(root, hip, legs, shoulders, neck, tail=None, extra=()):
    """root, shadow and hop at the feet; legs on the hop; body at the hips; arms, head (and tail) on it."""
    bones = [("root", None, root), ("shadow", "root", root), ("hop", "root", root),
             ("legL", "hop", legs[0]), ("legR", "hop", legs[1]), ("body", "hop", hip)]
    if tail:
        bones.append(("tail", "body", tail))
    bones += [("armL", "body", shoulders[0]), ("armR", "body", shoulders[1]), ("head", "body", neck)]
    return bones + list(extra)


def fox_animations():
    out = {}
    # fear: crouched low, head pulled in, paws to the chest, tail tucked, shaking all over
    c = Clip(0.6)
    jit = [round(i * 0.05, 2) for i in range(13)]
    shake = lambda t: math.cos(2 * math.pi * 6 * t / 0.6)
    c.translate("hop", lambda t: (2.5 * shake(t), 0), jit)
    c.translate("body", lambda t: (0, -14))
    c.scale("body", lambda t: (1.06, 0.92))
    c.translate("head", lambda t: (0, -26 + 1.5 * shake(t)), jit)
    c.rotate("head", lambda t: 4 * shake(t), jit)
    c.rotate("armL", lambda t: 38 + 4 * shake(t), jit)
    c.rotate("armR", lambda t: -38 - 4 * shake(t), jit)
    c.rotate("tail", lambda t: 28 + 3 * shake(t), jit)
    c.rotate("legL", lambda t: -5)
    c.rotate("legR", lambda t: 5)
    out["fear"] = c
    # sad: head hung low and tilted, shoulders slumped, tail dragging, a slow sigh
    c = Clip(2.0)
    c.translate("head", lambda t: (0, -22 + 2.5 * wave(t, 2.0)))
    c.rotate("head", lambda t: 14 + 2 * wave(t, 2.0))
    c.scale("body", lambda t: (1.03, 0.95 + 0.01 * wave(t, 2.0)))
    c.translate("body", lambda t: (0, -5))
    c.rotate("armL", lambda t: -4 + 3 * wave(t, 2.0, phase=0.1))
    c.rotate("armR", lambda t: 4 - 3 * wave(t, 2.0, phase=0.1))
    c.rotate("tail", lambda t: -45 + 4 * wave(t, 2.0))
    out["sad"] = c
    # stand: calm breathing, a lazy tail swish and a small head tilt
    c = Clip(1.6)
    breathe(c)
    c.rotate("head", lambda t: 3 * wave(t, 1.6, phase=0.25))
    c.rotate("tail", lambda t: 7 * wave(t, 1.6))
    c.rotate("armL", lambda t: 2 * wave(t, 1.6))
    c.rotate("armR", lambda t: -2 * wave(t, 1.6))
    out["stand"] = c
    # walk: legs lift in turn, the body bobs twice a cycle, arms swing, tail bounces
    c = Clip(0.8)
    walk_legs(c)
    c.translate("hop", lambda t: (0, 3 * (1 - math.cos(4 * math.pi * t / 0.8))))
    c.rotate("body", lambda t: 3 * wave(t, 0.8))
    c.rotate("head", lambda t: -4 * wave(t, 0.8))
    c.rotate("armL", lambda t: 16 * wave(t, 0.8, phase=0.5))
    c.rotate("armR", lambda t: 16 * wave(t, 0.8, phase=0.5))
    c.rotate("tail", lambda t: 10 * wave(t, 0.8, cycles=2))
    out["walk"] = c
    # happy_fan: jumps for joy with both paws up, waving
    c = Clip(0.8)
    hop(c, 40)
    c.rotate("armL", lambda t: -150 + 22 * wave(t, 0.8, cycles=2))
    c.rotate("armR", lambda t: 150 - 22 * wave(t, 0.8, cycles=2))
    c.rotate("head", lambda t: 7 * wave(t, 0.8))
    c.rotate("legL", lambda t: -16 * hop_height(t, 0.8, 1))
    c.rotate("legR", lambda t: 16 * hop_height(t, 0.8, 1))
    c.rotate("tail", lambda t: 18 * wave(t, 0.8, cycles=2))
    out["happy_fan"] = c
    return out


FOX = Character("fox", "fox.svg", "Fox",
                biped_bones((180, 380), (180, 318), [(161, 318), (199, 318)], [(138, 250), (222, 250)],
                            (180, 232), tail=(210, 300)),
                (180, 380), fox_animations)
FOX.headroom = 60


def bear_bones(extra):
    return biped_bones((190, 400), (190, 318), [(162, 318), (218, 318)], [(134, 258), (246, 258)], (190, 240),
                       extra=[(name, "head", p) for name, p in extra])


def bear1_animations():
    out = {}
    # question_stand: breathing, a thoughtful head tilt, a little question mark bobbing
    c = Clip(1.6)
    breathe(c)
    c.rotate("head", lambda t: 4 + 4 * wave(t, 1.6))
    c.hide("blush")
    c.scale("mark", lambda t: (0.75 + 0.05 * wave(t, 1.6),) * 2)
    c.translate("mark", lambda t: (0, 4 * wave(t, 1.6, phase=0.25)))
    out["question_stand"] = c
    # question: head tipping from side to side, a paw scratching the head, the mark pulsing
    c = Clip(1.2)
    breathe(c, cycles=1)
    c.rotate("head", lambda t: 12 * wave(t, 1.2))
    c.rotate("body", lambda t: -3 * wave(t, 1.2))
    c.rotate("armR", lambda t: 148 + 8 * wave(t, 1.2, cycles=3))
    c.rotate("armL", lambda t: 4 * wave(t, 1.2))
    c.hide("blush")
    c.scale("mark", lambda t: (1 + 0.15 * wave(t, 1.2, cycles=2),) * 2)
    c.rotate("mark", lambda t: -10 * wave(t, 1.2))
    c.translate("mark", lambda t: (0, 5 * wave(t, 1.2, cycles=2, phase=0.25)))
    out["question"] = c
    # Shycall: cheeks glowing, head bowed and tilted, a small shy wave, swaying, a toe tapping
    c = Clip(1.2)
    c.show("blush")
    c.hide("mark")
    c.translate("head", lambda t: (0, -6))
    c.rotate("head", lambda t: 12 + 3 * wave(t, 1.2))
    c.rotate("body", lambda t: 4 * wave(t, 1.2))
    c.rotate("armL", lambda t: -118 + 22 * wave(t, 1.2, cycles=2))
    c.rotate("armR", lambda t: 28)
    c.translate("legR", lambda t: (0, 7 * max(0.0, wave(t, 1.2, cycles=2))))
    c.rotate("legR", lambda t: 6 * max(0.0, wave(t, 1.2, cycles=2)))
    c.scale("blush", lambda t: (1 + 0.08 * wave(t, 1.2, cycles=2),) * 2)
    out["Shycall"] = c
    return out


def bear2_animations():
    out = {}
    # angry_stand: frowning, huffing hard, arms held stiffly out, a small cross cloud
    c = Clip(1.2)
    breathe(c, amount=0.035, cycles=2)
    c.show("brows")
    c.hide("heart")
    c.rotate("armL", lambda t: -26 + 2 * wave(t, 1.2, cycles=2))
    c.rotate("armR", lambda t: 26 - 2 * wave(t, 1.2, cycles=2))
    c.scale("puff", lambda t: (0.8 + 0.12 * wave(t, 1.2, cycles=2),) * 2)
    out["angry_stand"] = c
    # angry: stamping one foot and the other, shaking, fists pumping, the cloud puffing big
    c = Clip(0.6)
    c.show("brows")
    c.hide("heart")
    c.translate("legL", lambda t: (0, 18 * max(0.0, wave(t, 0.6))))
    c.translate("legR", lambda t: (0, 18 * max(0.0, -wave(t, 0.6))))
    c.translate("hop", lambda t: (0, -3 * abs(math.cos(2 * math.pi * t / 0.6))))
    c.rotate("body", lambda t: 5 * wave(t, 0.6))
    c.rotate("head", lambda t: -6 * wave(t, 0.6, cycles=2))
    c.rotate("armL", lambda t: -18 + 14 * wave(t, 0.6, cycles=2))
    c.rotate("armR", lambda t: 18 - 14 * wave(t, 0.6, cycles=2))
    c.scale("puff", lambda t: (1.1 + 0.25 * abs(wave(t, 0.6)),) * 2)
    c.translate("puff", lambda t: (0, 6 * abs(wave(t, 0.6))))
    out["angry"] = c
    # girlH: happy hops with paws up, a heart beating over her bow
    c = Clip(0.8)
    hop(c, 36)
    c.hide("brows", "puff")
    c.rotate("armL", lambda t: -140 + 18 * wave(t, 0.8, cycles=2))
    c.rotate("armR", lambda t: 140 - 18 * wave(t, 0.8, cycles=2))
    c.rotate("head", lambda t: 8 * wave(t, 0.8))
    c.scale("heart", lambda t: (1 + 0.2 * abs(wave(t, 0.8, cycles=1)),) * 2)
    c.translate("heart", lambda t: (0, 10 * hop_height(t, 0.8, 1)))
    c.rotate("legL", lambda t: -14 * hop_height(t, 0.8, 1))
    c.rotate("legR", lambda t: 14 * hop_height(t, 0.8, 1))
    out["girlH"] = c
    return out


BEAR1 = Character("bear1", "bear1.svg", "Bear1", bear_bones([("blush", (190, 198)), ("mark", (276, 88))]),
                  (190, 400), bear1_animations)
BEAR2 = Character("bear2", "bear2.svg", "Bear2",
                  bear_bones([("brows", (190, 145)), ("puff", (104, 96)), ("heart", (272, 74))]),
                  (190, 400), bear2_animations)
BEAR1.headroom = BEAR2.headroom = 50


def owl_animations():
    out = {}
    zzz_ts = None
    # sleep_stand: fast asleep, slow deep breaths, a small Z bobbing
    c = Clip(2.0)
    breathe(c, amount=0.03)
    c.rotate("head", lambda t: 3 * wave(t, 2.0))
    c.hide("eyes")
    c.scale("zzz", lambda t: (0.7 + 0.05 * wave(t, 2.0),) * 2)
    c.translate("zzz", lambda t: (0, 5 * wave(t, 2.0)))
    out["sleep_stand"] = c
    # sleep: nodding off, the head sinking and sighing back, wings drooping, Zs floating up
    c = Clip(2.0)
    breathe(c, amount=0.03)
    nod = lambda t: 0.5 - 0.5 * math.cos(2 * math.pi * t / 2.0)
    c.translate("head", lambda t: (0, -12 * nod(t)))
    c.rotate("head", lambda t: 9 * nod(t))
    c.rotate("body", lambda t: 3 * wave(t, 2.0))
    c.rotate("wingL", lambda t: 6 * nod(t))
    c.rotate("wingR", lambda t: -6 * nod(t))
    c.hide("eyes")
    c.translate("zzz", lambda t: lerp_keys(t, [(0, (-20.0, -30.0)), (1.8, (20.0, 30.0)), (2.0, (-20.0, -30.0))]))
    c.scale("zzz", lambda t: (lerp_keys(t, [(0, 0.0), (0.5, 1.0), (1.4, 1.0), (1.8, 0.0), (2.0, 0.0)]),) * 2)
    out["sleep"] = c
    # sleepH: wide awake and glad, hopping and flapping both wings
    c = Clip(1.0)
    hop(c, 30)
    c.show("eyes")
    c.hide("zzz")
    c.scale("eyes", lambda t: (1, 1 + 0.08 * wave(t, 1.0, cycles=2)))
    c.rotate("wingL", lambda t: -55 + 30 * wave(t, 1.0, cycles=2))
    c.rotate("wingR", lambda t: 55 - 30 * wave(t, 1.0, cycles=2))
    c.rotate("head", lambda t: 8 * wave(t, 1.0))
    out["sleepH"] = c
    return out


OWL = Character("owl", "owl.svg", "Owl",
                [("root", None, (180, 380)), ("shadow", "root", (180, 380)), ("hop", "root", (180, 380)),
                 ("body", "hop", (180, 300)), ("wingL", "body", (126, 254)), ("wingR", "body", (234, 254)),
                 ("head", "body", (180, 236)), ("eyes", "head", (180, 176)), ("zzz", "root", (250, 100))],
                (180, 380), owl_animations)
OWL.headroom = 40


def hedgehog_animations():
    out = {}
    # fruit_stand: breathing, looking up and about for fruit
    c = Clip(1.6)
    breathe(c)
    c.translate("head", lambda t: (0, 3 + 2 * wave(t, 1.6, phase=0.25)))
    c.rotate("head", lambda t: 6 * wave(t, 1.6))
    c.scale("spikes", lambda t: (1 + 0.02 * wave(t, 1.6),) * 2)
    out["fruit_stand"] = c
    # fruit: on tiptoe, both paws stretching up in turn, head tipped back
    c = Clip(1.0)
    c.translate("hop", lambda t: (0, 7 + 4 * wave(t, 1.0, cycles=2)))
    c.translate("legL", lambda t: (0, -7 - 4 * wave(t, 1.0, cycles=2)))
    c.translate("legR", lambda t: (0, -7 - 4 * wave(t, 1.0, cycles=2)))
    c.rotate("armL", lambda t: -158 + 14 * wave(t, 1.0))
    c.rotate("armR", lambda t: 158 + 14 * wave(t, 1.0))
    c.translate("head", lambda t: (0, 5))
    c.rotate("head", lambda t: 6 * wave(t, 1.0))
    c.rotate("body", lambda t: -3 * wave(t, 1.0))
    out["fruit"] = c
    # happy: jumping for joy, paws out, spikes fluffing up in the air
    c = Clip(0.8)
    hop(c, 34)
    c.rotate("armL", lambda t: -115 + 25 * wave(t, 0.8, cycles=2))
    c.rotate("armR", lambda t: 115 - 25 * wave(t, 0.8, cycles=2))
    c.scale("spikes", lambda t: (1 + 0.07 * hop_height(t, 0.8, 1),) * 2)
    c.rotate("head", lambda t: 8 * wave(t, 0.8))
    c.rotate("legL", lambda t: -14 * hop_height(t, 0.8, 1))
    c.rotate("legR", lambda t: 14 * hop_height(t, 0.8, 1))
    out["happy"] = c
    return out


HEDGEHOG = Character("hedgehog", "hedgehog.svg", "Hedgehog",
                     biped_bones((180, 360), (180, 330), [(156, 336), (204, 336)], [(136, 258), (224, 258)],
                                 (180, 230), extra=[("spikes", "body", (180, 300))]),
                     (180, 360), hedgehog_animations)
HEDGEHOG.headroom = 50

PARTY_BALLOONS = [("balloon1", (100, 300)), ("balloon2", (380, 290)), ("balloon3", (320, 270))]
PARTY_CONFETTI = [("conf1", (70, 150)), ("conf2", (410, 130)), ("conf3", (150, 80)), ("conf4", (330, 70)),
                  ("conf5", (60, 260)), ("conf6", (425, 250)), ("conf7", (240, 40))]


def party_animations():
    out = {}
    # all (played once): the cake pops up, the candles light, balloons float in, confetti bursts out;
    # it ends in the pose all_stand starts from
    c = Clip(1.6)
    c.scale("cake", lambda t: (lerp_keys(t, [(0, 0.0), (0.35, 1.15), (0.55, 0.95), (0.7, 1.0)]),) * 2)
    c.scale("flames", lambda t: (lerp_keys(t, [(0, 0.0), (0.6, 0.0), (0.8, 1.25), (0.95, 1.0)]),) * 2)
    for i, (name, _) in enumerate(PARTY_BALLOONS):
        t0 = 0.2 + 0.2 * i
        c.translate(name, lambda t, t0=t0: (0, lerp_keys(t, [(0, -160.0), (t0, -160.0), (t0 + 0.8, 0.0)])))
        c.scale(name, lambda t, t0=t0: (lerp_keys(t, [(0, 0.0), (t0, 0.0), (t0 + 0.3, 1.0)]),) * 2)
        c.rotate(name, lambda t, t0=t0: lerp_keys(t, [(0, 0.0), (t0, 12.0), (t0 + 0.5, -6.0), (t0 + 0.8, 0.0)]))
    for i, (name, (x, y)) in enumerate(PARTY_CONFETTI):
        t0, dx, dy = 0.3 + 0.05 * i, 240.0 - x, y - 250.0
        c.translate(name, lambda t, t0=t0, dx=dx, dy=dy: lerp_keys(t, [(0, (dx, dy)), (t0, (dx, dy)), (t0 + 0.6, (0.0, 0.0))]))
        c.scale(name, lambda t, t0=t0: (lerp_keys(t, [(0, 0.0), (t0, 0.0), (t0 + 0.2, 1.3), (t0 + 0.6, 1.0)]),) * 2)
        c.rotate(name, lambda t, t0=t0: lerp_keys(t, [(0, 360.0), (t0, 360.0), (t0 + 0.6, 0.0)]))
    out["all"] = c
    # all_stand (loops): balloons bob and sway, confetti flutters, the candles flicker
    c = Clip(2.0)
    c.scale("flames", lambda t: (1 + 0.08 * wave(t, 2.0, cycles=5), 1 + 0.14 * wave(t, 2.0, cycles=4)))
    for i, (name, _) in enumerate(PARTY_BALLOONS):
        sign, cyc = (1, -1, 1)[i], (1, 1, 2)[i]
        c.translate(name, lambda t, sign=sign, cyc=cyc: (0, sign * 7 * wave(t, 2.0, cycles=cyc)))
        c.rotate(name, lambda t, sign=sign: -sign * 5 * wave(t, 2.0))
    for i, (name, _) in enumerate(PARTY_CONFETTI):
        sign = 1 if i % 2 else -1
        c.translate(name, lambda t, sign=sign: (3 * wave(t, 2.0, cycles=2), sign * 6 * wave(t, 2.0)))
        c.rotate(name, lambda t, sign=sign: sign * 20 * wave(t, 2.0))
    out["all_stand"] = c
    return out


PARTY = Character("party", "party.svg", "Party",
                  [("root", None, (240, 380)), ("shadow", "root", (240, 380)), ("cake", "root", (240, 374)),
                   ("flames", "cake", (240, 210))]
                  + [(n, "root", p) for n, p in PARTY_BALLOONS + PARTY_CONFETTI],
                  (240, 380), party_animations)
PARTY.headroom = 20

CHARACTERS = [FOX, BEAR1, BEAR2, OWL, HEDGEHOG, PARTY]
SHEETS = [("props.svg", "Props"), ("page.svg", None)]


def build_sheet(svg, folder):
    root, parts = parts_of(os.path.join(ART, svg))
    for pid, _, box, g in parts:
        png = os.path.join(TEX, "Shadow", folder, texture_name(pid) + ".png") if folder else \
            os.path.join(TEX, "Shadow", texture_name(pid) + ".png")
        print(os.path.relpath(render_part(root, g, box, png), ROOT))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--preview", metavar="DIR", help="also write pose sheets of every animation")
    ap.add_argument("--only", metavar="NAME", help="build one character or sheet")
    ap.add_argument("--poses", type=int, default=5)
    args = ap.parse_args()
    for svg, folder in SHEETS:
        if args.only and args.only != svg.split(".")[0]:
            continue
        build_sheet(svg, folder)
    for ch in CHARACTERS:
        if args.only and args.only != ch.key:
            continue
        ch.build()
        if args.preview:
            root, _ = parts_of(os.path.join(ART, ch.svg))
            vb = [float(v) for v in root.get("viewBox").split()]
            room, side = getattr(ch, "headroom", 0), 50
            size = (int(vb[2]) + 2 * side, int(vb[3]) + room)
            origin = (ch.root_pivot[0] - vb[0] + side, ch.root_pivot[1] - vb[1] + room)
            preview(ch.skeleton(), ch.key, args.preview, size, origin, args.poses)


if __name__ == "__main__":
    main()
