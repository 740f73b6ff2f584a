#!/usr/bin/env python3
"""Build the light-and-shadow pictures: the lamp's soft glow, what the light level's lamp lights, and the soft
silhouettes that the shadow casters throw on the page.

  python3 tools/art/build_light.py

Pictures come from assets/art/shadow/light.svg (one PNG per top-level group with a data-box,
into assets/textures/Shadow/Light/). Silhouettes are white shapes whose alpha is the picture's own,
widened by a margin and blurred, so the shadow's edge is soft; ShadowCaster scales its card by the
margin (the silhouette's size over the picture's). Characters' silhouettes are their whole rest-pose
drawing without the ground shadow; the card is centred MARGIN pixels beyond the drawing.
"""
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import svgart  # noqa: E402
import build_shadow  # noqa: E402  (its part renderer: one group alone from its box)

ROOT = svgart.ROOT
ART = os.path.join(ROOT, "assets", "art", "shadow")
OUT = os.path.join(ROOT, "assets", "textures", "Shadow", "Light")
PROPS = os.path.join(ROOT, "assets", "textures", "Shadow", "Props")
MARGIN = 16   # pixels added on every side of a silhouette
BLUR = 5      # its softness, in pixels

# (silhouette name, source picture)
PICTURE_SILHOUETTES = [
    ("TreeShadow", os.path.join(PROPS, "Tree.webp")),
    ("RabbitShadow", os.path.join(PROPS, "Rabbit.webp")),
    ("HouseShadow", os.path.join(PROPS, "House.webp")),
    ("FenceShadow", os.path.join(OUT, "Fence.webp")),
    ("GrapesShadow", os.path.join(OUT, "Grapes.webp")),
] + [(name + "Shadow", os.path.join(PROPS, name + ".webp"))
     for name in ("Apple", "Pear", "Orange", "Cherries", "Basket", "Ball", "Bird", "SunMoon", "Needle")]
# (silhouette name, character drawing, groups left out)
CHARACTER_SILHOUETTES = [
    ("FoxShadow", "fox.svg", {"shadow"}),
    ("OwlShadow", "owl.svg", {"shadow", "zzz"}),
    ("HedgehogShadow", "hedgehog.svg", {"shadow"}),
    ("Bear1Shadow", "bear1.svg", {"shadow", "mark"}),
    ("Bear2Shadow", "bear2.svg", {"shadow", "puff", "heart"}),
]


def silhouette(src_png, out_png):
    subprocess.run(["convert", src_png, "-bordercolor", "none", "-border", str(MARGIN), "-alpha", "extract",
                    "-blur", "0x%d" % BLUR, "-background", "white", "-alpha", "shape"]
                   + build_shadow.PNG_OPTS + [out_png], check=True)
    print(os.path.relpath(svgart.to_webp(out_png), ROOT))


def character_png(svg_name, leave_out, png):
    tree = ET.parse(os.path.join(ART, svg_name))
    root = tree.getroot()
    for g in list(root):
        if svgart.local_name(g) == "g" and g.get("id") in leave_out:
            root.remove(g)
    svgart.render(ET.tostring(root, encoding="unicode"), png)


def main():
    os.makedirs(OUT, exist_ok=True)
    build_shadow.ART = ART
    build_shadow.TEX = os.path.join(ROOT, "assets", "textures")
    root, parts = build_shadow.parts_of(os.path.join(ART, "light.svg"))
    for pid, _, box, g in parts:
        png = os.path.join(OUT, build_shadow.texture_name(pid) + ".png")
        print(os.path.relpath(build_shadow.render_part(root, g, box, png), ROOT))
    for name, src in PICTURE_SILHOUETTES:
        silhouette(src, os.path.join(OUT, name + ".png"))
    with tempfile.TemporaryDirectory() as tmp:
        for name, svg, leave_out in CHARACTER_SILHOUETTES:
            whole = os.path.join(tmp, name + ".png")
            character_png(svg, leave_out, whole)
            silhouette(whole, os.path.join(OUT, name + ".png"))


if __name__ == "__main__":
    main()
