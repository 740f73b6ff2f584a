#!/usr/bin/env python3
"""Build the level-select pictures, icons, title and logo from the level SVGs.

Every picture is composed as an SVG here and rendered with rsvg-convert, so the output depends
only on the sources: running it twice gives byte-identical PNGs.

    python3 tools/art/build_select.py [--out DIR]

DIR defaults to assets/textures; files go to DIR/UiButton/... and DIR/Ui/Launch/Logo.webp.
"""
import argparse
import copy
import math
import os
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import svgart  # noqa: E402

LEVELS = range(1, 6)
INK = "#3b2a3a"
FONT = "font-family=\"Comfortaa\" font-weight=\"bold\""

# Three states must read at a glance: done = full colour + gold star, current = colouring-book
# page + glowing border + play badge, locked = faded grey + padlock.
GOLD, GOLD_DARK, GOLD_LIGHT = "#ffc93c", "#f29d1a", "#fff1a8"
PLAY_GREEN, PLAY_GREEN_DARK = "#4cc35e", "#2e9c46"
GLOW = ("#ff8a3d", "#ff5d8f", "#b36bff")  # warm-to-violet ring around the next picture
LOCK, LOCK_DARK, LOCK_LIGHT = "#8f9bd6", "#6b77b8", "#c9d0f0"


# ---------------------------------------------------------------- the level pictures

def picture(level, mode, x, y, w, h, crop_square, line_boost=1.0):
    """A nested <svg> (string) showing the level picture in the box (x, y, w, h).

    mode: "colour" (the finished picture) or "ink" (outlines only, on white).
    crop_square: show the centre 768x768 of the picture, filling a square box.
    line_boost: factor on all line widths, for pictures shown much smaller than drawn.
    """
    view = "128 0 768 768" if crop_square else "0 0 %d %d" % (svgart.WIDTH, svgart.HEIGHT)
    root = ET.Element(svgart.tag("svg"), {"x": fmt(x), "y": fmt(y), "width": fmt(w), "height": fmt(h),
                                          "viewBox": view, "preserveAspectRatio": "xMidYMid slice"})
    for d in level.defs:
        root.append(copy.deepcopy(d))
    if mode == "colour":
        root.append(copy.deepcopy(level.background))
        for step in level.steps:
            root.append(copy.deepcopy(step.fill))
            root.append(copy.deepcopy(step.ink))
    else:
        ET.SubElement(root, svgart.tag("rect"), {"width": "1024", "height": "768", "fill": "#ffffff"})
        for step in level.steps:
            root.append(copy.deepcopy(step.ink))
    if line_boost != 1.0:
        thicken(root, line_boost)
    return ET.tostring(root, encoding="unicode")


def thicken(elem, factor):
    """Scale every stroke width (ink and the grown masks alike) so lines stay bold when small."""
    for e in elem.iter():
        v = e.get("stroke-width")
        if v is not None:
            e.set("stroke-width", fmt(float(v) * factor))
    ink_groups = [e for e in elem.iter() if "ink" in svgart.classes(e)]
    for g in ink_groups:
        if g.get("stroke-width") is None:
            g.set("stroke-width", fmt(factor))


def fmt(v):
    """Number formatting that keeps the SVG text stable."""
    return ("%.2f" % v).rstrip("0").rstrip(".")


# ---------------------------------------------------------------- shared drawing pieces

def svg_doc(w, h, body, defs=""):
    """A complete SVG document of w x h pixels."""
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
            '<defs>%s</defs>%s</svg>' % (w, h, w, h, defs, body))


def shadow_filter(fid, blur):
    return ('<filter id="%s" x="-30%%" y="-30%%" width="160%%" height="160%%">'
            '<feGaussianBlur stdDeviation="%s"/></filter>' % (fid, fmt(blur)))


def grey_filter(fid, w, h):
    # no colour, and lifted towards white so the picture reads as "not yet"
    return ('<filter id="%s" filterUnits="userSpaceOnUse" x="0" y="0" width="%d" height="%d" '
            'color-interpolation-filters="sRGB">'
            '<feColorMatrix type="saturate" values="0"/>'
            '<feComponentTransfer>'
            '<feFuncR type="linear" slope="0.42" intercept="0.52"/>'
            '<feFuncG type="linear" slope="0.42" intercept="0.52"/>'
            '<feFuncB type="linear" slope="0.42" intercept="0.56"/>'
            '</feComponentTransfer></filter>' % (fid, w, h))


def star_points(cx, cy, r_out, r_in, n=5, rot=-90.0):
    pts = []
    for i in range(2 * n):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(rot + 180.0 * i / n)
        pts.append("%s,%s" % (fmt(cx + r * math.cos(a)), fmt(cy + r * math.sin(a))))
    return " ".join(pts)


def star_badge(cx, cy, r):
    """A round white badge holding a fat gold star."""
    ink = max(2.5, r * 0.09)
    return (
        '<circle cx="{cx}" cy="{cy2}" r="{r}" fill="{inkc}" opacity="0.25"/>'
        '<circle cx="{cx}" cy="{cy}" r="{r}" fill="#ffffff" stroke="{inkc}" stroke-width="{ink}"/>'
        '<polygon points="{pts}" fill="{gold}" stroke="{inkc}" stroke-width="{ink}" stroke-linejoin="round"/>'
        '<polygon points="{pts2}" fill="{goldl}" opacity="0.9"/>'
    ).format(cx=fmt(cx), cy=fmt(cy), cy2=fmt(cy + r * 0.12), r=fmt(r), inkc=INK, ink=fmt(ink),
             gold=GOLD, goldl=GOLD_LIGHT,
             pts=star_points(cx, cy + r * 0.04, r * 0.74, r * 0.36),
             pts2=star_points(cx - r * 0.14, cy - r * 0.12, r * 0.2, r * 0.1))


def play_badge(cx, cy, r):
    """A round green badge with a white play triangle."""
    ink = max(2.5, r * 0.09)
    t = r * 0.42
    tri = "M %s,%s L %s,%s L %s,%s Z" % (fmt(cx - t * 0.6), fmt(cy - t), fmt(cx + t * 0.95), fmt(cy),
                                         fmt(cx - t * 0.6), fmt(cy + t))
    return (
        '<circle cx="{cx}" cy="{cy2}" r="{r}" fill="{inkc}" opacity="0.25"/>'
        '<circle cx="{cx}" cy="{cy}" r="{r}" fill="{g}" stroke="{inkc}" stroke-width="{ink}"/>'
        '<path d="M {ax},{ay} A {r2},{r2} 0 0 1 {bx},{by}" fill="none" stroke="#ffffff" stroke-opacity="0.45" '
        'stroke-width="{hw}" stroke-linecap="round"/>'
        '<path d="{tri}" fill="#ffffff" stroke="#ffffff" stroke-width="{tw}" stroke-linejoin="round"/>'
    ).format(cx=fmt(cx), cy=fmt(cy), cy2=fmt(cy + r * 0.12), r=fmt(r), inkc=INK, ink=fmt(ink), g=PLAY_GREEN,
             tri=tri, tw=fmt(r * 0.18), hw=fmt(r * 0.12), r2=fmt(r * 0.72),
             ax=fmt(cx - r * 0.72 * math.cos(math.radians(40))), ay=fmt(cy - r * 0.72 * math.sin(math.radians(40))),
             bx=fmt(cx - r * 0.72 * math.cos(math.radians(100))), by=fmt(cy - r * 0.72 * math.sin(math.radians(100))))


def padlock(cx, cy, s):
    """A chunky, rounded padlock centred on (cx, cy); s is its body width."""
    ink = s * 0.07
    bw, bh = s, s * 0.78
    bx, by = cx - bw / 2, cy - bh * 0.28
    sw = s * 0.2                              # shackle thickness
    sr = s * 0.3                              # shackle radius
    top = by - sr * 1.45
    shackle = "M %s,%s L %s,%s A %s,%s 0 0 1 %s,%s L %s,%s" % (
        fmt(cx - sr), fmt(by + 2), fmt(cx - sr), fmt(top + sr), fmt(sr), fmt(sr),
        fmt(cx + sr), fmt(top + sr), fmt(cx + sr), fmt(by + 2))
    kh = ('<circle cx="%s" cy="%s" r="%s" fill="%s"/>'
          '<path d="M %s,%s L %s,%s L %s,%s Z" fill="%s" stroke="%s" stroke-width="%s" stroke-linejoin="round"/>'
          % (fmt(cx), fmt(by + bh * 0.45), fmt(s * 0.095), INK,
             fmt(cx - s * 0.045), fmt(by + bh * 0.5), fmt(cx + s * 0.045), fmt(by + bh * 0.5),
             fmt(cx), fmt(by + bh * 0.74), INK, INK, fmt(s * 0.06)))
    return (
        # soft halo so the lock stands out of any picture
        '<circle cx="{cx}" cy="{hy}" r="{hr}" fill="#ffffff" opacity="0.75"/>'
        # shackle: ink, then colour, then a shine
        '<path d="{sh}" fill="none" stroke="{inkc}" stroke-width="{swi}" stroke-linecap="round"/>'
        '<path d="{sh}" fill="none" stroke="{lockl}" stroke-width="{sw}" stroke-linecap="round"/>'
        # body with a lit face
        '<rect x="{bx}" y="{by2}" width="{bw}" height="{bh}" rx="{brx}" fill="{inkc}" opacity="0.25"/>'
        '<rect x="{bx}" y="{by}" width="{bw}" height="{bh}" rx="{brx}" fill="{lockd}" stroke="{inkc}" stroke-width="{ink}"/>'
        '<rect x="{ix}" y="{iy}" width="{iw}" height="{ih}" rx="{irx}" fill="{lock}"/>'
        '<rect x="{gx}" y="{gy}" width="{gw}" height="{gh}" rx="{grx}" fill="#ffffff" opacity="0.45"/>'
        '{kh}'
    ).format(cx=fmt(cx), hy=fmt(cy - s * 0.05), hr=fmt(s * 0.92), sh=shackle, inkc=INK,
             swi=fmt(sw + 2 * ink), sw=fmt(sw), lockl=LOCK_LIGHT, lockd=LOCK_DARK, lock=LOCK,
             bx=fmt(bx), by=fmt(by), by2=fmt(by + s * 0.06), bw=fmt(bw), bh=fmt(bh), brx=fmt(s * 0.2),
             ink=fmt(ink), ix=fmt(bx + ink * 0.5), iy=fmt(by + ink * 0.5), iw=fmt(bw - ink * 2.2),
             ih=fmt(bh - ink * 2.6), irx=fmt(s * 0.17),
             gx=fmt(bx + s * 0.1), gy=fmt(by + s * 0.08), gw=fmt(s * 0.12), gh=fmt(bh * 0.5), grx=fmt(s * 0.06),
             kh=kh)


# ---------------------------------------------------------------- level buttons

def card(level, size, state, square=True):
    """One level button as an SVG document. state: "done", "current", "locked", "colour" (no badge)."""
    w, h = size
    s = min(w, h)
    rx = s * 0.1
    if square:
        m = s * 0.06                           # room for shadow, glow and badges
        pad = s * 0.035                        # white card border
        cx0, cy0, cw, ch = m, m * 0.8, w - 2 * m, h - 2 * m
        drop, blur = s * 0.025, s * 0.02
    else:
        # the whole 4:3 picture, fitted by height
        pad = s * 0.025
        ch = h * 0.9
        cw = (ch - 2 * pad) * svgart.WIDTH / svgart.HEIGHT + 2 * pad
        cx0, cy0 = (w - cw) / 2, h * 0.04
        drop, blur = s * 0.015, s * 0.015
    px, py, pw, ph = cx0 + pad, cy0 + pad, cw - 2 * pad, ch - 2 * pad
    # lines drawn 7 px wide on a 1024 px picture get thin on a small button
    boost = max(1.0, min(2.0, 0.55 * svgart.HEIGHT / ph))
    prx = rx - pad * 0.8
    mode = "ink" if state == "current" else "colour"
    defs = shadow_filter("shadow", blur)
    defs += '<clipPath id="pic"><rect x="%s" y="%s" width="%s" height="%s" rx="%s"/></clipPath>' % (
        fmt(px), fmt(py), fmt(pw), fmt(ph), fmt(prx))
    body = ""
    # drop shadow
    body += '<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="%s" opacity="0.35" filter="url(#shadow)"/>' % (
        fmt(cx0), fmt(cy0 + drop), fmt(cw), fmt(ch), fmt(rx), INK)
    if state == "current":
        # glowing ring: a blurred colour halo under a crisp gradient border
        defs += ('<linearGradient id="ring" x1="0" y1="0" x2="1" y2="1">'
                 '<stop offset="0" stop-color="%s"/><stop offset="0.5" stop-color="%s"/>'
                 '<stop offset="1" stop-color="%s"/></linearGradient>' % GLOW)
        defs += shadow_filter("glow", min(w, h) * 0.03)
        body += '<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="none" stroke="url(#ring)" stroke-width="%s" filter="url(#glow)" opacity="0.9"/>' % (
            fmt(cx0), fmt(cy0), fmt(cw), fmt(ch), fmt(rx), fmt(min(w, h) * 0.06))
    body += '<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="#ffffff"/>' % (
        fmt(cx0), fmt(cy0), fmt(cw), fmt(ch), fmt(rx))
    pic = picture(level, mode, px, py, pw, ph, square, boost)
    if state == "locked":
        defs += grey_filter("grey", w, h)
        body += '<g clip-path="url(#pic)"><g filter="url(#grey)">%s</g></g>' % pic
    else:
        body += '<g clip-path="url(#pic)">%s</g>' % pic
    if state == "current":
        body += '<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="none" stroke="url(#ring)" stroke-width="%s"/>' % (
            fmt(cx0 + pad * 0.3), fmt(cy0 + pad * 0.3), fmt(cw - pad * 0.6), fmt(ch - pad * 0.6), fmt(rx - pad * 0.15),
            fmt(pad * 1.6))
    else:
        body += '<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="none" stroke="%s" stroke-opacity="0.12" stroke-width="%s"/>' % (
            fmt(px), fmt(py), fmt(pw), fmt(ph), fmt(prx), INK, fmt(pad * 0.25))
    if state == "done":
        body += star_badge(w - m - s * 0.07, m + s * 0.07, s * 0.115)
    elif state == "current":
        body += play_badge(w - m - s * 0.1, h - m - s * 0.1, s * 0.14)
    elif state == "locked":
        body += padlock(w / 2, h / 2, s * 0.3)
    return svg_doc(w, h, body, defs)


# ---------------------------------------------------------------- backdrop, icons, title

CRAYONS = [("#ff6b6b", "#e04f55"), ("#ffa94d", "#f08c2e"), ("#ffd43b", "#f2b705"),
           ("#69db7c", "#40c057"), ("#4dabf7", "#228be6"), ("#b197fc", "#845ef7")]


def crayon(x, y, angle, length, colour, dark):
    """A crayon lying at (x, y) (the back end), pointing along angle degrees."""
    w = length * 0.17
    body = length * 0.78
    tip = "M %s,%s L %s,0 L %s,%s Z" % (fmt(body - 2), fmt(-w / 2), fmt(length), fmt(body - 2), fmt(w / 2))
    return (
        '<g transform="translate({x} {y}) rotate({a})">'
        '<rect x="6" y="{sy}" width="{bl}" height="{w}" rx="{r}" fill="{ink}" opacity="0.18"/>'
        '<path d="M {b0},{h0} L {b1},{h1} Q {lt},{tq} {lt},0 Q {lt},{tq2} {b1},{h2} L {b0},{h3} Z" fill="#f7e3c2" stroke="{ink}" stroke-width="4" stroke-linejoin="round"/>'
        '<path d="M {p0},{q0} L {lt},0 L {p0},{q1} Z" fill="{c}"/>'
        '<rect x="0" y="{hy}" width="{bl}" height="{w}" rx="{r}" fill="{c}" stroke="{ink}" stroke-width="4"/>'
        '<rect x="{ba}" y="{hy}" width="{bw}" height="{w}" fill="{d}"/>'
        '<rect x="{bb}" y="{hy}" width="{bw}" height="{w}" fill="{d}"/>'
        '<rect x="0" y="{hy}" width="{bl}" height="{w}" rx="{r}" fill="none" stroke="{ink}" stroke-width="4"/>'
        '<rect x="{gx}" y="{gy}" width="{gw}" height="{gh}" rx="{gr}" fill="#ffffff" opacity="0.45"/>'
        '</g>'
    ).format(x=fmt(x), y=fmt(y), a=fmt(angle), ink=INK, c=colour, d=dark, w=fmt(w), r=fmt(w * 0.3),
             bl=fmt(body), hy=fmt(-w / 2), sy=fmt(-w / 2 + 8),
             b0=fmt(body - 6), h0=fmt(-w / 2), b1=fmt(body + (length - body) * 0.2), h1=fmt(-w / 2),
             lt=fmt(length), tq=fmt(-w * 0.12), tq2=fmt(w * 0.12), h2=fmt(w / 2), h3=fmt(w / 2),
             p0=fmt(body + (length - body) * 0.62), q0=fmt(-w * 0.2), q1=fmt(w * 0.2),
             ba=fmt(body * 0.12), bb=fmt(body * 0.8), bw=fmt(body * 0.07),
             gx=fmt(body * 0.22), gy=fmt(-w / 2 + w * 0.16), gw=fmt(body * 0.5), gh=fmt(w * 0.16), gr=fmt(w * 0.08))


def cloud_path(x, y, w, h):
    """A flat-bottomed cartoon cloud between (x, y) and (x + w, y), bumps above."""
    pts = [(x, y), (x + w * 0.18, y - h * 0.5), (x + w * 0.5, y - h * 0.75), (x + w * 0.8, y - h * 0.5), (x + w, y)]
    d = "M %s,%s " % (fmt(x), fmt(y))
    for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
        r = math.hypot(x1 - x0, y1 - y0) * 0.62
        d += "A %s,%s 0 0 1 %s,%s " % (fmt(r), fmt(r), fmt(x1), fmt(y1))
    return d + "Q %s,%s %s,%s Z" % (fmt(x + w / 2), fmt(y + h * 0.18), fmt(x), fmt(y))


def backdrop():
    """The level-select backdrop: pastel sky, soft clouds, hills and crayons; the middle band stays calm."""
    w, h = 1920, 1080
    defs = ('<linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">'
            '<stop offset="0" stop-color="#b9e3ff"/><stop offset="0.55" stop-color="#e4f5ff"/>'
            '<stop offset="1" stop-color="#fff4e2"/></linearGradient>')
    body = '<rect width="%d" height="%d" fill="url(#sky)"/>' % (w, h)
    # a sun peeking in at the top left
    body += '<circle cx="150" cy="110" r="190" fill="#fffbe8" opacity="0.8"/>'
    body += '<circle cx="150" cy="110" r="130" fill="#ffe27a" stroke="%s" stroke-opacity="0.35" stroke-width="5"/>' % INK
    body += ('<path d="M 112,128 q 12,-12 24,0 M 172,128 q 12,-12 24,0 M 124,168 q 30,24 60,0" fill="none" '
             'stroke="%s" stroke-opacity="0.45" stroke-width="6" stroke-linecap="round"/>' % INK)
    # soft clouds, kept above the button row
    for x, y, cw, ch, o in [(330, 230, 300, 140, 0.95), (1380, 190, 360, 160, 0.95), (930, 120, 220, 100, 0.8),
                            (1700, 300, 200, 90, 0.8)]:
        body += '<path d="%s" fill="#ffffff" opacity="%s" stroke="%s" stroke-opacity="0.18" stroke-width="5"/>' % (
            cloud_path(x, y, cw, ch), fmt(o), INK)
    # confetti dots in the corners
    for x, y, r, c in [(80, 420, 10, "#ffb3c7"), (140, 330, 7, "#b197fc"), (1830, 420, 10, "#8ce99a"),
                       (1760, 500, 7, "#ffd43b"), (60, 560, 6, "#74c0fc"), (1870, 600, 6, "#ffa94d"),
                       (620, 120, 8, "#ffd43b"), (1240, 80, 7, "#ffb3c7")]:
        body += '<circle cx="%d" cy="%d" r="%d" fill="%s" opacity="0.8"/>' % (x, y, r, c)
    # hills
    body += ('<path d="M -10,862 C 300,780 620,800 900,850 C 1200,900 1500,780 1930,820 L 1930,1090 L -10,1090 Z" '
             'fill="#d3f0bd" stroke="%s" stroke-opacity="0.2" stroke-width="5"/>' % INK)
    body += ('<path d="M -10,952 C 400,890 760,930 1000,960 C 1300,995 1600,900 1930,930 L 1930,1090 L -10,1090 Z" '
             'fill="#b5e39a" stroke="%s" stroke-opacity="0.25" stroke-width="5"/>' % INK)
    # crayons resting on the grass at both sides
    left = [(60, 1010, -12, 300, 0), (110, 1060, -4, 280, 4), (40, 960, -22, 260, 2)]
    right = [(1860, 1000, 192, 300, 1), (1830, 1058, 184, 280, 3), (1880, 950, 200, 260, 5)]
    for x, y, a, length, ci in left + right:
        body += crayon(x, y, a, length, *CRAYONS[ci])
    # little flowers on the hills
    for x, y, c in [(420, 1000, "#ff8fab"), (520, 1040, "#ffd43b"), (1400, 1010, "#b197fc"), (1500, 1050, "#ff8fab")]:
        body += '<circle cx="%d" cy="%d" r="14" fill="%s" stroke="%s" stroke-opacity="0.35" stroke-width="4"/>' % (x, y, c, INK)
        body += '<circle cx="%d" cy="%d" r="5" fill="#fff4e2"/>' % (x, y)
    return svg_doc(w, h, body, defs)


def round_button(colour, dark, glyph, radius=78):
    """A 180x180 round button: a coloured disc with a pressed edge and a white glyph centred at (90, 86)."""
    cx, cy = 90, 86
    return svg_doc(180, 180, (
        '<circle cx="{cx}" cy="{sy}" r="{r}" fill="{ink}" opacity="0.22"/>'
        '<circle cx="{cx}" cy="{ey}" r="{r}" fill="{d}" stroke="{ink}" stroke-width="6"/>'
        '<circle cx="{cx}" cy="{cy}" r="{r}" fill="{c}" stroke="{ink}" stroke-width="6"/>'
        '<path d="M {ax},{ay} A {hr},{hr} 0 0 1 {bx},{by}" fill="none" stroke="#ffffff" stroke-opacity="0.5" '
        'stroke-width="{hw}" stroke-linecap="round"/>'
        '{glyph}'
    ).format(cx=cx, cy=cy, sy=fmt(cy + radius * 0.16), ey=fmt(cy + radius * 0.08), r=radius, ink=INK,
             c=colour, d=dark, glyph=glyph, hr=fmt(radius * 0.72), hw=fmt(radius * 0.1),
             ax=fmt(cx - radius * 0.72 * math.cos(math.radians(35))), ay=fmt(cy - radius * 0.72 * math.sin(math.radians(35))),
             bx=fmt(cx - radius * 0.72 * math.cos(math.radians(95))), by=fmt(cy - radius * 0.72 * math.sin(math.radians(95)))))


def white_glyph(d, width):
    """A glyph path drawn as a white stroke with an ink edge, so it reads on any colour."""
    return ('<path d="%s" fill="none" stroke="%s" stroke-width="%s" stroke-linecap="round" stroke-linejoin="round"/>'
            '<path d="%s" fill="none" stroke="#ffffff" stroke-width="%s" stroke-linecap="round" stroke-linejoin="round"/>'
            % (d, INK, fmt(width + 8), d, fmt(width)))


def icons():
    """The round icon buttons, keyed by file name."""
    play = ('<path d="M 72,52 L 124,86 L 72,120 Z" fill="#ffffff" stroke="%s" stroke-width="22" stroke-linejoin="round"/>'
            '<path d="M 72,52 L 124,86 L 72,120 Z" fill="#ffffff" stroke="#ffffff" stroke-width="14" stroke-linejoin="round"/>' % INK)
    back = white_glyph("M 118,86 L 62,86 M 84,62 L 60,86 L 84,110", 16)
    # start again: a small, quiet grey button with a thin circular arrow
    reset = white_glyph("M 114,86 A 24,24 0 1 1 90,62", 9) + (
        '<path d="M 90,50 L 106,62 L 90,74 Z" fill="#ffffff" stroke="%s" stroke-width="4" stroke-linejoin="round"/>'
        '<path d="M 88,58 L 88,66" stroke="#ffffff" stroke-width="9" stroke-linecap="butt"/>' % INK)
    tiles = ""
    for i, (c, x, y) in enumerate([("#ff8fab", 52, 48), ("#ffd43b", 92, 48), ("#8ce99a", 52, 88), ("#74c0fc", 92, 88)]):
        tiles += ('<rect x="%d" y="%d" width="36" height="36" rx="9" fill="#ffffff" stroke="%s" stroke-width="5"/>'
                  '<circle cx="%d" cy="%d" r="9" fill="%s"/>' % (x, y, INK, x + 18, y + 18, c))
    # sound on and off: a speaker with its waves, or with a cross where the waves would be
    cone = ('<path d="M 46,72 L 64,72 L 88,50 L 88,122 L 64,100 L 46,100 Z" fill="#ffffff" stroke="%s" '
            'stroke-width="16" stroke-linejoin="round"/>'
            '<path d="M 46,72 L 64,72 L 88,50 L 88,122 L 64,100 L 46,100 Z" fill="#ffffff" stroke="#ffffff" '
            'stroke-width="8" stroke-linejoin="round"/>' % INK)
    waves = white_glyph("M 104,70 A 22,22 0 0 1 104,102 M 116,56 A 40,40 0 0 1 116,116", 9)
    cross = white_glyph("M 106,70 L 134,102 M 134,70 L 106,102", 10)
    return {
        "SoundOn.png": round_button("#ffa62b", "#e8891a", cone + waves),
        "SoundOff.png": round_button("#c3bfcf", "#a7a2b6", cone + cross),
        "Play.png": round_button(PLAY_GREEN, PLAY_GREEN_DARK, play),
        "Back.png": round_button("#4aa8f0", "#2f86cc", back),
        "Reset.png": round_button("#c3bfcf", "#a7a2b6", reset, radius=54),
        "Gallery.png": round_button("#b57be6", "#9257c9", tiles),
    }


TITLE_LETTERS = [("T", "#ff5a5f", 0), ("i", "#ffa62b", -16), ("n", "#ffd23f", 10), ("t", "#4cc35e", -12), ("o", "#4aa8f0", 8)]


def title(w, h):
    """The word Tinto in bouncy, outlined, rainbow letters, centred in a w x h picture."""
    size = h * 0.74
    base = h * 0.72
    spans, prev = [], 0.0
    for ch, colour, off in TITLE_LETTERS:
        dy = (off - prev) * h / 300.0
        prev = off
        spans.append((ch, colour, dy))

    def text(fill, stroke, width, extra=""):
        parts = "".join('<tspan dy="%s"%s>%s</tspan>' % (fmt(dy), ' fill="%s"' % c if fill is None else "", ch)
                        for ch, c, dy in spans)
        return ('<text x="%s" y="%s" %s font-size="%s" text-anchor="middle" letter-spacing="%s" '
                'fill="%s" stroke="%s" stroke-width="%s" stroke-linejoin="round" paint-order="stroke"%s>%s</text>'
                % (fmt(w / 2), fmt(base), FONT, fmt(size), fmt(size * 0.02), fill or "#000", stroke, fmt(width), extra, parts))

    defs = shadow_filter("tshadow", h * 0.02)
    body = ('<g transform="translate(0 %s)" opacity="0.3" filter="url(#tshadow)">%s</g>' % (
        fmt(h * 0.035), text(INK, INK, h * 0.13)))
    body += text("#ffffff", "#ffffff", h * 0.13)          # white sticker edge
    body += text(None, INK, h * 0.05)                     # coloured letters, ink outline
    # sparkles
    for sx, sy, r in [(0.1, 0.2, 0.06), (0.9, 0.18, 0.05), (0.93, 0.78, 0.035)]:
        body += '<polygon points="%s" fill="%s" stroke="%s" stroke-width="%s" stroke-linejoin="round"/>' % (
            star_points(w * sx, h * sy, h * r, h * r * 0.45, n=4, rot=-90), GOLD, INK, fmt(h * 0.012))
    return svg_doc(w, h, body, defs)


# ---------------------------------------------------------------- everything else

# The level select's pictures come before the page's first touch: near-lossless at this level,
# a third smaller, the same to the eye even zoomed in, and decoded as fast as lossless (lossy
# WebP of the same size takes twice as long to decode, in the launch's longest frame).
NEAR_LOSSLESS = 20


def write(svg, out_png):
    os.makedirs(os.path.dirname(out_png), exist_ok=True)
    svgart.render(svg, out_png)
    print(os.path.relpath(svgart.to_webp(out_png, near_lossless=NEAR_LOSSLESS), svgart.ROOT))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=os.path.join(svgart.ROOT, "assets", "textures"))
    ap.add_argument("--level", type=int, help="build only this level's buttons")
    args = ap.parse_args()
    ui = os.path.join(args.out, "UiButton")
    for a in [args.level] if args.level else LEVELS:
        level = svgart.Level(svgart.level_path(a))
        write(card(level, (340, 340), "done"), os.path.join(ui, "WelcomeUI", "SelectLevel_%d.png" % a))
        write(card(level, (340, 340), "current"), os.path.join(ui, "WelcomeUI", "SelectLevel_%d_mask.png" % a))
        write(card(level, (340, 340), "locked"), os.path.join(ui, "WelcomeUI", "SelectLevel_%d_graymask.png" % a))
        write(card(level, (200, 200), "colour"), os.path.join(ui, "smallLevelBtn_%d.png" % a))
        write(card(level, (200, 200), "locked"), os.path.join(ui, "smallLevelBtn_%d_mask.png" % a))
        write(card(level, (800, 600), "colour", square=False), os.path.join(ui, "bigLevelBtn_%d.png" % a))
        write(card(level, (800, 600), "locked", square=False), os.path.join(ui, "bigLevelBtn_%d_mask.png" % a))
    if args.level:
        return 0
    write(backdrop(), os.path.join(ui, "WelcomeUI", "Background.png"))
    for name, svg in sorted(icons().items()):
        write(svg, os.path.join(ui, "Icons", name))
    write(title(900, 300), os.path.join(ui, "WelcomeUI", "Title.png"))
    write(title(1200, 400), os.path.join(args.out, "Ui", "Launch", "Logo.png"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
