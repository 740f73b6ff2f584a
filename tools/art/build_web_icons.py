#!/usr/bin/env python3
"""Build the web page's icons: the title's red T (as build_select.py letters the logo) with gold
sparkles on the level select's sky. Written as SVG, rendered with rsvg-convert through svgart.

    python3 tools/art/build_web_icons.py [--out DIR]

DIR defaults to web/: icon-192.png and icon-512.png (a rounded tile, for the home screen and the
install prompt), icon-maskable-512.png (the sky to the edges, the T inside the middle 80%, for
launchers that cut their own shape) and favicon.png (48x48, the browser's tab).
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import svgart  # noqa: E402
from build_select import GOLD, INK, TITLE_LETTERS, fmt, shadow_filter, star_points, svg_doc  # noqa: E402

SKY_TOP, SKY_BOTTOM = "#b9e3ff", "#fff4e2"


def icon(size, maskable):
    """A square icon of `size` pixels; `maskable` fills it to the edges and keeps the T well inside."""
    s = size / 512.0
    defs = ('<linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">'
            '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/></linearGradient>'
            % (SKY_TOP, SKY_BOTTOM)) + shadow_filter("tshadow", size * 0.012)
    if maskable:
        body = '<rect width="%d" height="%d" fill="url(#sky)"/>' % (size, size)
        scale = 0.5   # the T inside the safe circle of the middle 80%
    else:
        inset = 12 * s
        body = ('<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="url(#sky)" stroke="%s" stroke-width="%s"/>'
                % (fmt(inset), fmt(inset), fmt(size - 2 * inset), fmt(size - 2 * inset), fmt(96 * s), INK,
                   fmt(max(1.5, 10 * s))))
        scale = 0.64
    # a sun peeking in at the top left, as on the level select
    body += '<circle cx="%s" cy="%s" r="%s" fill="#ffe27a" opacity="0.9"/>' % (
        fmt(size * 0.2), fmt(size * 0.2), fmt(size * (0.1 if maskable else 0.12)))
    # The T drawn as the title's letters are: ink shadow, white sticker edge, ink outline, red.
    c, k = size / 2, size * scale / 300.0
    top, bottom, half, bar = c - 118 * k, c + 132 * k, 92 * k, 46 * k
    t = "M %s,%s H %s M %s,%s V %s" % (fmt(c - half), fmt(top), fmt(c + half), fmt(c), fmt(top), fmt(bottom))
    stroke = ('<path d="%s" fill="none" stroke="%%s" stroke-width="%%s" stroke-linecap="round" '
              'stroke-linejoin="round"/>' % t)
    body += '<g transform="translate(0 %s)" opacity="0.3" filter="url(#tshadow)">%s</g>' % (
        fmt(12 * k), stroke % (INK, fmt(bar + 40 * k)))
    body += stroke % ("#ffffff", fmt(bar + 40 * k))
    body += stroke % (INK, fmt(bar + 14 * k))
    body += stroke % (TITLE_LETTERS[0][1], fmt(bar))
    spread = 0.3 if maskable else 0.36
    for sx, sy, r in [(0.5 + spread, 0.5 - spread * 0.8, 0.07), (0.5 + spread * 0.9, 0.5 + spread * 0.75, 0.045)]:
        if size < 64:
            break   # too small to read at a tab's size
        body += '<polygon points="%s" fill="%s" stroke="%s" stroke-width="%s" stroke-linejoin="round"/>' % (
            star_points(size * sx, size * sy, size * r, size * r * 0.45, n=4, rot=-90), GOLD, INK,
            fmt(max(1.0, size * 0.012)))
    return svg_doc(size, size, body, defs)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=os.path.join(svgart.ROOT, "web"))
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for name, size, maskable in [("icon-192.png", 192, False), ("icon-512.png", 512, False),
                                 ("icon-maskable-512.png", 512, True), ("favicon.png", 48, False)]:
        path = os.path.join(args.out, name)
        svgart.render(icon(size, maskable), path)
        print(os.path.relpath(path, svgart.ROOT))
    return 0


if __name__ == "__main__":
    sys.exit(main())
