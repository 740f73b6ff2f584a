#!/usr/bin/env python3
"""Build the move hint's pictures (the hand that shows a child what to do, its trail's dot and its
press ripple) from assets/art/shadow/hint.svg into assets/textures/Shadow/Hint/.

  python3 tools/art/build_hint.py

One PNG per top-level group with a data-box, rendered from that box at one pixel per unit; the
files carry no time stamps, so running it again gives the same files.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import svgart  # noqa: E402
import build_shadow  # noqa: E402  (its part renderer: one group alone from its box)

ROOT = svgart.ROOT
SVG = os.path.join(ROOT, "assets", "art", "shadow", "hint.svg")
OUT = os.path.join(ROOT, "assets", "textures", "Shadow", "Hint")


def main():
    root, parts = build_shadow.parts_of(SVG)
    for pid, _, box, g in parts:
        png = os.path.join(OUT, build_shadow.texture_name(pid) + ".png")
        print(os.path.relpath(build_shadow.render_part(root, g, box, png), ROOT))


if __name__ == "__main__":
    main()
