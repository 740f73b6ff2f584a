#!/usr/bin/env python3
"""Build the shadow book's pencil characters and the writing pencil, drawn here as SVG.

The level pencil is a chubby coloured pencil with a face, arms, little legs and its pink rubber
for a hat, one skeleton per colour (assets/skeletons/Shadow/pencil.json is the red one, the others
pencil_<colour>.json), with the clips Pen_Start (a happy hop and wave, looping), Pen_Write (a
writing wiggle), Pen_Fail (an "oh no": a shake, then a droop that holds) and Pen_Win (a jump for
joy). The writing pencil (write_pencil.json) lies on the page and scribbles ("PencilWrite").

Parts are rendered into assets/textures/Shadow/Pencil/ and the skeletons are written the way the
other characters of the book are (tools/art/build_shadow.py: pivots in drawing pixels, y down).

  python3 tools/art/build_pencils.py                  # pictures and skeletons
  python3 tools/art/build_pencils.py --preview DIR    # also pose sheets of every clip
"""
import argparse
import math
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import build_shadow as bs  # noqa: E402

INK = "#4a2f3a"
COLOURS = [  # (name, body, light facet, dark facet)
    ("red", "#f0524f", "#ff8578", "#cc3840"),
    ("orange", "#ff9d32", "#ffc06a", "#e27b17"),
    ("yellow", "#ffd43f", "#ffe98a", "#e9b41e"),
    ("green", "#5dc96c", "#92e49d", "#3fa553"),
    ("blue", "#4ea5ff", "#8cc7ff", "#2f80dc"),
    ("purple", "#a66ce8", "#c8a0f6", "#844cca"),
]


def part(pid, bone, box, body):
    return '<g id="%s" data-bone="%s" data-box="%s">%s</g>' % (pid, bone, " ".join("%g" % v for v in box), body)


def svg(width, height, parts):
    return ('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 %d %d" width="%d" height="%d">\n%s\n</svg>\n'
            % (width, height, width, height, "\n".join(parts)))


# ---------------------------------------------------------------- the level pencil

def wood_cone(top, tip_y, half, lead):
    """The sharpened end: scalloped wood with a coloured lead tip, pointing down."""
    left, right = 120 - half, 120 + half
    scallops = "".join("Q%g,%g %g,%g " % (left + (i + 0.5) * (2 * half / 5), top + 12, left + (i + 1) * (2 * half / 5), top)
                       for i in range(5))
    lead_y = tip_y - 26
    lead_half = half * (tip_y - lead_y) / (tip_y - top)
    return ('<path d="M%g,%g %sL%g,%g Q120,%g %g,%g Z" fill="#f6cf96" stroke="%s" stroke-width="5" stroke-linejoin="round"/>'
            % (left, top, scallops, 124, tip_y - 3, tip_y + 3, 116, tip_y - 3, INK)
            + '<path d="M%g,%g L%g,%g L124,%g Q120,%g 116,%g Z" fill="%s" stroke="%s" stroke-width="4" stroke-linejoin="round"/>'
            % (120 - lead_half, lead_y, 120 + lead_half, lead_y, tip_y - 3, tip_y + 3, tip_y - 3, lead, INK)
            + '<path d="M%g,%g L%g,%g" stroke="#fff3dc" stroke-width="6" stroke-linecap="round" opacity="0.8"/>'
            % (left + 18, top + 16, 112, tip_y - 36))


def pencil_svg(body, light, dark):
    p = []
    p.append(part("shadow", "shadow", (44, 428, 152, 24),
                  '<ellipse cx="120" cy="440" rx="72" ry="10" fill="#3b2a3a" opacity="0.18"/>'))
    for side, sx in (("L", -1), ("R", 1)):
        hx, fx = 120 + sx * 26, 120 + sx * 34
        box = (min(hx, fx) - 26, 356, 54, 84)
        p.append(part("leg" + side, "leg" + side, box,
                      '<path d="M%g,362 L%g,424" stroke="%s" stroke-width="9" stroke-linecap="round"/>' % (hx, fx - sx * 2, INK)
                      + '<ellipse cx="%g" cy="428" rx="19" ry="10" fill="#6a5a8e" stroke="%s" stroke-width="4"/>' % (fx + sx * 5, INK)
                      + '<ellipse cx="%g" cy="424" rx="7" ry="3" fill="#ffffff" opacity="0.55"/>' % (fx + sx * 3)))
    for side, sx in (("L", -1), ("R", 1)):
        shoulder, hand = (120 + sx * 62, 280), (120 + sx * 92, 338)
        box = (min(shoulder[0], hand[0]) - 18, 268, 66, 90)
        p.append(part("arm" + side, "arm" + side, box,
                      '<path d="M%g,%g Q%g,%g %g,%g" fill="none" stroke="%s" stroke-width="9" stroke-linecap="round"/>'
                      % (shoulder[0], shoulder[1], 120 + sx * 90, 292, hand[0], hand[1] - 8, INK)
                      + '<circle cx="%g" cy="%g" r="13" fill="#ffe0c4" stroke="%s" stroke-width="4"/>' % (hand[0], hand[1], INK)))
    body_svg = (wood_cone(358, 434, 62, dark)
                + '<rect x="56" y="146" width="128" height="218" rx="26" fill="%s" stroke="%s" stroke-width="5"/>' % (body, INK)
                + '<path d="M80,150 L80,360" stroke="%s" stroke-width="14" opacity="0.9"/>' % light
                + '<path d="M160,150 L160,360" stroke="%s" stroke-width="14" opacity="0.8"/>' % dark
                + '<rect x="56" y="146" width="128" height="218" rx="26" fill="none" stroke="%s" stroke-width="5"/>' % INK
                + '<path d="M64,330 Q120,342 176,330" fill="none" stroke="#ffffff" stroke-width="6" stroke-linecap="round" opacity="0.5"/>')
    p.append(part("body", "body", (48, 138, 144, 304), body_svg))
    p.append(part("eyes", "face", (60, 196, 120, 84),
                  '<ellipse cx="92" cy="228" rx="19" ry="22" fill="#ffffff" stroke="%s" stroke-width="4"/>' % INK
                  + '<ellipse cx="148" cy="228" rx="19" ry="22" fill="#ffffff" stroke="%s" stroke-width="4"/>' % INK
                  + '<circle cx="95" cy="232" r="11" fill="%s"/><circle cx="145" cy="232" r="11" fill="%s"/>' % (INK, INK)
                  + '<circle cx="99" cy="227" r="4.5" fill="#ffffff"/><circle cx="149" cy="227" r="4.5" fill="#ffffff"/>'
                  + '<ellipse cx="76" cy="264" rx="12" ry="8" fill="#ff8fb0" opacity="0.75"/>'
                  + '<ellipse cx="164" cy="264" rx="12" ry="8" fill="#ff8fb0" opacity="0.75"/>'))
    p.append(part("mouthHappy", "mouthHappy", (94, 252, 52, 40),
                  '<path d="M100,260 Q120,264 140,260 Q138,286 120,286 Q102,286 100,260 Z" fill="#8a2a3c" stroke="%s" stroke-width="4" stroke-linejoin="round"/>' % INK
                  + '<path d="M108,278 Q120,270 132,278 Q126,285 120,285 Q114,285 108,278 Z" fill="#ff7f8e"/>'))
    p.append(part("mouthSad", "mouthSad", (96, 256, 48, 32),
                  '<path d="M104,280 Q120,262 136,280" fill="none" stroke="%s" stroke-width="5" stroke-linecap="round"/>' % INK
                  + '<path d="M104,280 Q120,266 136,280 Q120,276 104,280 Z" fill="#8a2a3c"/>'))
    p.append(part("brows", "brows", (66, 186, 108, 24),
                  '<path d="M74,204 L104,194" stroke="%s" stroke-width="5" stroke-linecap="round"/>' % INK
                  + '<path d="M166,204 L136,194" stroke="%s" stroke-width="5" stroke-linecap="round"/>' % INK))
    p.append(part("tear", "tear", (160, 238, 22, 32),
                  '<path d="M171,242 Q180,258 171,266 Q162,258 171,242 Z" fill="#8fd3ff" stroke="%s" stroke-width="3"/>' % INK))
    hat = ('<rect x="58" y="116" width="124" height="38" rx="8" fill="#cfd6de" stroke="%s" stroke-width="5"/>' % INK
           + '<path d="M60,128 L180,128 M60,142 L180,142" stroke="#9aa5b1" stroke-width="4"/>'
           + '<path d="M72,121 L72,150" stroke="#ffffff" stroke-width="5" opacity="0.7"/>'
           + '<path d="M64,118 L64,90 Q64,54 120,54 Q176,54 176,90 L176,118 Z" fill="#ff9ebd" stroke="%s" stroke-width="5" stroke-linejoin="round"/>' % INK
           + '<path d="M82,98 Q84,72 108,68" fill="none" stroke="#ffffff" stroke-width="7" stroke-linecap="round" opacity="0.75"/>'
           + '<circle cx="150" cy="60" r="14" fill="#ffe066" stroke="%s" stroke-width="4"/>' % INK
           + '<path d="M150,52 L152.5,57.5 L158,58 L154,62 L155,67.5 L150,65 L145,67.5 L146,62 L142,58 L147.5,57.5 Z" fill="#ffffff" opacity="0.9"/>')
    p.append(part("hat", "hat", (50, 40, 140, 120), hat))
    return svg(240, 460, p)


PENCIL_BONES = [("root", None, (120, 440)), ("shadow", "root", (120, 440)), ("hop", "root", (120, 440)),
                ("legL", "hop", (94, 362)), ("legR", "hop", (146, 362)), ("body", "hop", (120, 360)),
                ("armL", "body", (58, 280)), ("armR", "body", (182, 280)), ("face", "body", (120, 240)),
                ("mouthHappy", "face", (120, 270)), ("mouthSad", "face", (120, 272)), ("brows", "face", (120, 198)),
                ("tear", "face", (171, 242)), ("hat", "body", (120, 150))]
def face(c, happy):
    """Which face a clip wears: the smile, or the frown with worried brows and a tear."""
    c.bones.setdefault("face", {})
    for bone in ("mouthHappy",) if happy else ("mouthSad", "brows", "tear"):
        c.bones[bone] = {"scale": [[0, 1, 1]]}
    for bone in ("mouthSad", "brows", "tear") if happy else ("mouthHappy",):
        c.bones[bone] = {"scale": [[0, 0, 0]]}


def pencil_animations():
    wave, hop_height, lerp = bs.wave, bs.hop_height, bs.lerp_keys
    out = {}
    # Pen_Start: two happy hops while the right arm waves hello above the head
    d = 1.2
    c = bs.Clip(d)
    bs.hop(c, 26, cycles=2, stretch=0.08)
    c.rotate("armR", lambda t: 130 + 22 * wave(t, d, cycles=3))
    c.rotate("armL", lambda t: -18 - 8 * wave(t, d, cycles=2))
    c.rotate("face", lambda t: 5 * wave(t, d))
    c.rotate("hat", lambda t: -6 * wave(t, d, cycles=2, phase=0.1))
    c.rotate("body", lambda t: -3 * wave(t, d))
    face(c, True)
    out["Pen_Start"] = c
    # Pen_Write: leaning on its tip and wiggling side to side, arms busy, as if writing its name
    d = 0.8
    c = bs.Clip(d)
    c.rotate("body", lambda t: 10 * wave(t, d, cycles=2))
    c.translate("hop", lambda t: (6 * wave(t, d, cycles=2), 4 * abs(wave(t, d, cycles=2))))
    c.rotate("armL", lambda t: -60 + 20 * wave(t, d, cycles=4))
    c.rotate("armR", lambda t: 60 + 20 * wave(t, d, cycles=4, phase=0.5))
    c.rotate("hat", lambda t: -8 * wave(t, d, cycles=2, phase=0.15))
    c.translate("face", lambda t: (4 * wave(t, d, cycles=2), 0))
    c.rotate("legL", lambda t: 8 * wave(t, d, cycles=2))
    c.rotate("legR", lambda t: 8 * wave(t, d, cycles=2))
    face(c, True)
    out["Pen_Write"] = c
    # Pen_Fail (once): hands to the cheeks and a shake of the head, then a droop that holds
    d = 1.6
    c = bs.Clip(d)
    shake = lambda t: 7 * math.sin(2 * math.pi * 4 * t / 0.8) * (1 - bs.smooth(t / 0.8)) if t < 0.8 else 0.0
    c.rotate("face", shake)
    c.rotate("hat", lambda t: -1.5 * shake(t) + lerp(t, [(0, 0.0), (0.8, 0.0), (1.3, 14.0)]))
    c.rotate("armL", lambda t: lerp(t, [(0, 0.0), (0.15, -150.0), (0.8, -150.0), (1.3, 6.0)]))
    c.rotate("armR", lambda t: lerp(t, [(0, 0.0), (0.15, 150.0), (0.8, 150.0), (1.3, -6.0)]))
    c.rotate("body", lambda t: lerp(t, [(0, 0.0), (0.8, 0.0), (1.3, 9.0)]))
    c.scale("body", lambda t: (lerp(t, [(0, 1.0), (0.8, 1.0), (1.3, 1.05)]), lerp(t, [(0, 1.0), (0.8, 1.0), (1.3, 0.92)])))
    c.translate("face", lambda t: (lerp(t, [(0, 0.0), (0.8, 0.0), (1.3, -4.0)]), lerp(t, [(0, 0.0), (0.8, 0.0), (1.3, -14.0)])))
    face(c, False)
    c.bones["tear"] = {"scale": [[0, 0, 0], [0.8, 0, 0], [1.1, 1, 1]],
                       "translate": [[0, 0, 0], [1.1, 0, 0], [1.6, 0, -10]]}
    out["Pen_Fail"] = c
    # Pen_Win (once): crouch, a big jump for joy with both arms up and the hat popping, then land
    d = 1.0
    c = bs.Clip(d)
    jump = lambda t: 70 * math.sin(math.pi * (t - 0.2) / 0.6) if 0.2 <= t <= 0.8 else 0.0
    c.translate("hop", lambda t: (0, jump(t)))
    c.scale("hop", lambda t: (lerp(t, [(0, 1.0), (0.18, 1.1), (0.3, 0.94), (0.7, 0.96), (0.85, 1.1), (1.0, 1.0)]),
                              lerp(t, [(0, 1.0), (0.18, 0.86), (0.3, 1.1), (0.7, 1.06), (0.85, 0.88), (1.0, 1.0)])))
    c.scale("shadow", lambda t: (1 - 0.5 * jump(t) / 70,) * 2)
    c.rotate("armL", lambda t: lerp(t, [(0, 0.0), (0.2, -20.0), (0.35, -128.0), (0.85, -128.0), (1.0, -110.0)]))
    c.rotate("armR", lambda t: lerp(t, [(0, 0.0), (0.2, 20.0), (0.35, 128.0), (0.85, 128.0), (1.0, 110.0)]))
    c.translate("hat", lambda t: (0, lerp(t, [(0, 0.0), (0.3, 0.0), (0.5, 22.0), (0.8, 0.0)])))
    c.rotate("hat", lambda t: lerp(t, [(0, 0.0), (0.3, 0.0), (0.5, 12.0), (0.8, -4.0), (1.0, 0.0)]))
    c.rotate("legL", lambda t: -18 * jump(t) / 70)
    c.rotate("legR", lambda t: 18 * jump(t) / 70)
    face(c, True)
    out["Pen_Win"] = c
    return out


# ---------------------------------------------------------------- the writing pencil

def write_pencil_svg():
    p = []
    p.append(part("scribble", "scribble", (0, 66, 150, 64),
                  '<path d="M8,112 C20,80 34,80 32,100 C30,122 50,124 56,100 C62,78 80,80 78,102 C76,124 98,124 104,100 '
                  'C110,78 128,82 124,104 C122,116 132,118 142,110" fill="none" stroke="#5b6bd6" stroke-width="5" '
                  'stroke-linecap="round" stroke-linejoin="round"/>'))
    body = ('<path d="M150,46 L384,46 L384,104 L150,104 L96,80 Z" fill="none"/>'
            + '<path d="M150,46 L150,104 L100,82 Q94,75 100,68 Z" fill="#f6cf96" stroke="%s" stroke-width="5" stroke-linejoin="round"/>' % INK
            + '<path d="M118,60 L118,90 L100,82 Q94,75 100,68 Z" fill="#3b3550" stroke="%s" stroke-width="4" stroke-linejoin="round"/>' % INK
            + '<rect x="148" y="44" width="196" height="62" rx="6" fill="#ffcf3a" stroke="%s" stroke-width="5"/>' % INK
            + '<path d="M152,60 L340,60" stroke="#ffe680" stroke-width="10"/>'
            + '<path d="M152,92 L340,92" stroke="#e9ad16" stroke-width="9"/>'
            + '<rect x="148" y="44" width="196" height="62" rx="6" fill="none" stroke="%s" stroke-width="5"/>' % INK
            + '<rect x="338" y="40" width="40" height="70" rx="6" fill="#cfd6de" stroke="%s" stroke-width="5"/>' % INK
            + '<path d="M352,42 L352,108 M364,42 L364,108" stroke="#9aa5b1" stroke-width="4"/>'
            + '<path d="M374,42 L396,42 Q414,42 414,60 L414,90 Q414,108 396,108 L374,108 Z" fill="#ff9ebd" stroke="%s" stroke-width="5" stroke-linejoin="round"/>' % INK
            + '<path d="M388,52 Q402,52 404,64" fill="none" stroke="#ffffff" stroke-width="6" stroke-linecap="round" opacity="0.75"/>'
            + '<path d="M170,54 L230,54" stroke="#ffffff" stroke-width="4" stroke-linecap="round" opacity="0.7"/>')
    p.append(part("pencil", "pencil", (90, 34, 330, 82), body))
    return svg(420, 140, p)


# The squiggle waits far off the page in the rest pose and comes down only while the pencil writes,
# so the pencil flying in does not carry it through the air.
SCRIBBLE_AWAY = 5000
WRITE_BONES = [("root", None, (98, 76)), ("scribble", "root", (98, 76)), ("pencil", "root", (98, 76))]


def write_pencil_animations():
    d = 0.9
    c = bs.Clip(d)
    # little loops of the tip along the scribble, the pencil rocking on the page as it goes
    c.translate("pencil", lambda t: (-28 + 44 * math.sin(2 * math.pi * t / d) + 10 * math.cos(2 * math.pi * 4 * t / d),
                                     -26 + 11 * math.sin(2 * math.pi * 4 * t / d)))
    c.rotate("pencil", lambda t: 4 * bs.wave(t, d, cycles=4, phase=0.25))
    c.scale("scribble", lambda t: (1 + 0.02 * bs.wave(t, d, cycles=2),) * 2)
    c.translate("scribble", lambda t: (0, -SCRIBBLE_AWAY), ts=[0])
    return {"PencilWrite": c}


# ---------------------------------------------------------------- build

def characters(tmp):
    out = []
    for i, (name, body, light, dark) in enumerate(COLOURS):
        path = os.path.join(tmp, "pencil_%s.svg" % name)
        with open(path, "w") as f:
            f.write(pencil_svg(body, light, dark))
        key = "pencil" if i == 0 else "pencil_" + name
        ch = bs.Character(key, path, "Pencil", PENCIL_BONES, (120, 440), pencil_animations)
        ch.rename = {"body": "Body_" + name.capitalize()}
        out.append(ch)
    path = os.path.join(tmp, "write_pencil.svg")
    with open(path, "w") as f:
        f.write(write_pencil_svg())
    ch = bs.Character("write_pencil", path, "Pencil", WRITE_BONES, (98, 76), write_pencil_animations)
    ch.rename = {"pencil": "WritePencil", "scribble": "Scribble"}
    out.append(ch)
    return out


def texture_of(ch, pid):
    return "Shadow/Pencil/" + ch.rename.get(pid, bs.texture_name(pid))


def skeleton(ch):
    sk = ch.skeleton()
    for s in sk["slots"]:
        s["texture"] = texture_of(ch, s["name"])
    for b in sk["bones"]:
        if b["name"] == "scribble":
            b["y"] = b.get("y", 0) + SCRIBBLE_AWAY
    return sk


def build(ch):
    root, parts = bs.parts_of(ch.svg)
    for pid, _, box, g in parts:
        png = os.path.join(bs.TEX, texture_of(ch, pid) + ".png")
        if png in built:
            continue  # the parts every colour shares are rendered once
        built.add(png)
        print(os.path.relpath(bs.render_part(root, g, box, png), bs.ROOT))
    out = os.path.join(bs.ROOT, "assets", "skeletons", "Shadow", ch.key + ".json")
    with open(out, "w") as f:
        f.write(bs.dump_skeleton(skeleton(ch)))
    print(os.path.relpath(out, bs.ROOT))


built = set()


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--preview", metavar="DIR", help="also write pose sheets of every clip")
    ap.add_argument("--poses", type=int, default=6)
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        for ch in characters(tmp):
            build(ch)
            if args.preview and ch.key in ("pencil", "write_pencil"):
                root, _ = bs.parts_of(ch.svg)
                vb = [float(v) for v in root.get("viewBox").split()]
                size = (int(vb[2]) + 100, int(vb[3]) + 90)
                origin = (ch.root_pivot[0] - vb[0] + 50, ch.root_pivot[1] - vb[1] + 90)
                bs.preview(skeleton(ch), ch.key, args.preview, size, origin, args.poses)


if __name__ == "__main__":
    main()
