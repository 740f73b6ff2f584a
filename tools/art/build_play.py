#!/usr/bin/env python3
"""Build the pictures of the colouring screen and its finish screen.

Everything is drawn as SVG here and rendered with rsvg-convert (fully opaque pictures are rewritten
as RGBA by ImageMagick without time stamps), so the output depends only on this file: running it
twice gives identical PNGs.

    python3 tools/art/build_play.py [--out DIR]

DIR defaults to assets/textures; files go to DIR/UiButton/... , DIR/Ui/Play/ and DIR/Ui/Finish/.
"""
import argparse
import math
import os
import random
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import svgart  # noqa: E402
from build_select import INK, PLAY_GREEN, PLAY_GREEN_DARK, GOLD, cloud_path, fmt, star_points, svg_doc  # noqa: E402

PNG_OPTS = ["-define", "png:exclude-chunks=date,time", "-define", "png:color-type=6", "-define", "png:bit-depth=8"]
CAMERA_BLUE, CAMERA_BLUE_DARK = "#4dabf7", "#1c7ed6"
PASTELS = ["#ff8fab", "#ffd43b", "#8ce99a", "#74c0fc", "#b197fc", "#ffa94d", "#63e6be"]


def blur(fid, sd):
    return ('<filter id="%s" x="-50%%" y="-50%%" width="200%%" height="200%%">'
            '<feGaussianBlur stdDeviation="%s"/></filter>' % (fid, fmt(sd)))


# ---------------------------------------------------------------- brush footprints

def footprint(w, h, solid):
    """A white ellipse filling w x h whose alpha stays full out to `solid` of the radius, then fades to 0."""
    defs = ('<radialGradient id="f" cx="0.5" cy="0.5" r="0.5">'
            '<stop offset="0" stop-color="#fff" stop-opacity="1"/>'
            '<stop offset="%s" stop-color="#fff" stop-opacity="1"/>'
            '<stop offset="%s" stop-color="#fff" stop-opacity="0.55"/>'
            '<stop offset="1" stop-color="#fff" stop-opacity="0"/></radialGradient>' % (
                fmt(solid), fmt(solid + (1 - solid) * 0.55)))
    return svg_doc(w, h, '<ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="url(#f)"/>' % (
        fmt(w / 2), fmt(h / 2), fmt(w / 2), fmt(h / 2)), defs)


# ---------------------------------------------------------------- the tools in the child's hand

# Both tools are drawn along +x from their tip at the origin, then turned so the tip is at
# (40, 45) counted from the picture's bottom-left, i.e. (40, 155) in SVG's top-down pixels, and the
# body runs up and to the right.
TIP = (40, 155)


def tool_doc(body):
    """The tool turned into place over its own soft shadow."""
    defs = ('<filter id="ts" x="-20%" y="-20%" width="140%" height="140%">'
            '<feFlood flood-color="{ink}" flood-opacity="0.22"/><feComposite in2="SourceAlpha" operator="in"/>'
            '<feGaussianBlur stdDeviation="3"/></filter>').format(ink=INK)
    placed = '<g transform="translate(%d %d) rotate(-45)">%s</g>' % (TIP[0], TIP[1], body)
    return svg_doc(200, 200, '<g transform="translate(5 7)" filter="url(#ts)">%s</g>%s' % (placed, placed), defs)


def crayon():
    """A chunky red crayon with a cream paper wrap, tip first."""
    w, cone, length = 46.0, 40.0, 176.0
    hw = w / 2
    red, red_dark, red_light = "#ff5a5f", "#d93d4a", "#ff9a9a"
    wrap, wrap_dark = "#fff1d6", "#ffd9a8"
    body = ""
    # back part of the wax, with a rounded end
    body += '<rect x="%s" y="%s" width="%s" height="%s" rx="10" fill="%s" stroke="%s" stroke-width="5"/>' % (
        fmt(cone - 4), fmt(-hw), fmt(length - cone + 4), fmt(w), red, INK)
    # the cone, blunt at the very tip
    tip = "M %s,%s L %s,%s Q 1.5,-6 1.5,0 Q 1.5,6 %s,%s L %s,%s Z" % (
        fmt(cone), fmt(-hw + 3), fmt(7), fmt(-6), fmt(7), fmt(6), fmt(cone), fmt(hw - 3))
    body += '<path d="%s" fill="%s" stroke="%s" stroke-width="5" stroke-linejoin="round"/>' % (tip, red, INK)
    body += '<path d="M %s,%s L 9,-3.5 L 12,-1 L %s,%s Z" fill="%s" opacity="0.8"/>' % (
        fmt(cone - 6), fmt(-hw + 7), fmt(cone - 4), fmt(-hw + 14), red_light)
    # wax ring between tip and wrap
    body += '<rect x="%s" y="%s" width="9" height="%s" fill="%s"/>' % (fmt(cone + 2), fmt(-hw + 2.5), fmt(w - 5), red_dark)
    # paper wrap with zig-zag ends and two stripes
    x0, x1 = cone + 18, length - 18
    zz0 = " ".join("L %s,%s" % (fmt(x0 + (4 if i % 2 else 0)), fmt(-hw + i * w / 6)) for i in range(7))
    zz1 = " ".join("L %s,%s" % (fmt(x1 - (4 if i % 2 else 0)), fmt(hw - i * w / 6)) for i in range(7))
    wrap_d = "M %s,%s %s L %s,%s %s Z" % (fmt(x0), fmt(-hw), zz0, fmt(x1), fmt(hw), zz1)
    body += '<path d="%s" fill="%s" stroke="%s" stroke-width="4" stroke-linejoin="round"/>' % (wrap_d, wrap, INK)
    for sx in (x0 + 14, x1 - 20):
        body += '<rect x="%s" y="%s" width="6" height="%s" fill="%s"/>' % (fmt(sx), fmt(-hw + 2), fmt(w - 4), red)
    # a little star on the wrap
    body += '<polygon points="%s" fill="%s" stroke="%s" stroke-width="3" stroke-linejoin="round" transform="rotate(45 %s 0)"/>' % (
        star_points((x0 + x1) / 2 + 2, 0, 11, 5), GOLD, INK, fmt((x0 + x1) / 2 + 2))
    body += '<rect x="%s" y="%s" width="%s" height="%s" fill="%s" opacity="0.7"/>' % (
        fmt(x0 + 4), fmt(hw - 11), fmt(x1 - x0 - 8), "7", wrap_dark)
    # shine along the top of the wax and the outline again on top
    body += '<rect x="%s" y="%s" width="%s" height="7" rx="3.5" fill="#ffffff" opacity="0.5"/>' % (
        fmt(x1 + 4), fmt(-hw + 6), fmt(length - x1 - 14))
    body += '<rect x="%s" y="%s" width="%s" height="%s" rx="10" fill="none" stroke="%s" stroke-width="5"/>' % (
        fmt(cone - 4), fmt(-hw), fmt(length - cone + 4), fmt(w), INK)
    body += '<path d="%s" fill="none" stroke="%s" stroke-width="5" stroke-linejoin="round"/>' % (tip, INK)
    return tool_doc(body)


def paint_brush():
    """A round paint brush: wooden handle, silver ferrule, bristles dipped in blue paint."""
    paint, paint_dark, paint_light = "#4aa8f0", "#2f86cc", "#a5d8ff"
    bristle, wood, wood_dark = "#f7d9a6", "#ff9f43", "#e07b2a"
    body = ""
    # handle: tapers to a rounded end with a coloured band
    handle = "M 80,-13 L 168,-9 Q 182,-9 182,0 Q 182,9 168,9 L 80,13 Z"
    body += '<path d="%s" fill="%s" stroke="%s" stroke-width="5" stroke-linejoin="round"/>' % (handle, wood, INK)
    body += '<path d="M 84,5 L 166,4 L 166,8 L 84,10 Z" fill="%s" opacity="0.8"/>' % wood_dark
    body += '<path d="M 86,-8 L 150,-6" stroke="#ffffff" stroke-opacity="0.55" stroke-width="4" stroke-linecap="round"/>'
    body += '<rect x="160" y="-9.5" width="8" height="19" fill="%s"/>' % PLAY_GREEN
    body += '<path d="%s" fill="none" stroke="%s" stroke-width="5" stroke-linejoin="round"/>' % (handle, INK)
    # ferrule
    body += '<rect x="46" y="-16" width="38" height="32" rx="5" fill="#cfd6e6" stroke="%s" stroke-width="5"/>' % INK
    body += '<path d="M 58,-14 L 58,14 M 70,-14 L 70,14" stroke="#9aa5bf" stroke-width="3"/>'
    body += '<rect x="50" y="-11" width="30" height="5" rx="2.5" fill="#ffffff" opacity="0.7"/>'
    # bristles: a plump teardrop, the front half wet with paint
    tuft = "M 48,-15 C 30,-17 8,-10 2,0 C 8,10 30,17 48,15 Z"
    body += '<path d="%s" fill="%s" stroke="%s" stroke-width="5" stroke-linejoin="round"/>' % (tuft, bristle, INK)
    body += ('<clipPath id="tuft"><path d="%s"/></clipPath>' % tuft)
    body += ('<g clip-path="url(#tuft)"><path d="M -4,-20 L 22,-20 C 28,-8 18,-2 26,6 C 30,12 24,16 26,22 L -4,22 Z" fill="%s"/>'
             '<path d="M 4,6 C 12,12 22,14 30,12 L 30,22 L 0,22 Z" fill="%s" opacity="0.8"/>'
             '<path d="M 34,-9 L 46,-9 M 34,-2 L 46,-2 M 32,5 L 46,5" stroke="#d9b57a" stroke-width="2.5" stroke-linecap="round"/>'
             '</g>' % (paint, paint_dark))
    body += '<path d="M 10,-5 C 14,-9 20,-10 24,-10" fill="none" stroke="%s" stroke-width="4" stroke-linecap="round"/>' % paint_light
    body += '<path d="%s" fill="none" stroke="%s" stroke-width="5" stroke-linejoin="round"/>' % (tuft, INK)
    return tool_doc(body)


# ---------------------------------------------------------------- the colouring screen

def desk_background():
    """A soft light wooden desk: wide planks, gentle grain, a few crayons resting at the sides."""
    w, h = 1920, 1080
    rnd = random.Random(21)
    defs = ('<radialGradient id="vig" cx="0.5" cy="0.48" r="0.75">'
            '<stop offset="0.55" stop-color="#7a4a2a" stop-opacity="0"/>'
            '<stop offset="1" stop-color="#7a4a2a" stop-opacity="0.28"/></radialGradient>'
            '<linearGradient id="light" x1="0" y1="0" x2="0" y2="1">'
            '<stop offset="0" stop-color="#ffffff" stop-opacity="0.25"/>'
            '<stop offset="0.5" stop-color="#ffffff" stop-opacity="0"/></linearGradient>' + blur("soft", 6))
    body = '<rect width="%d" height="%d" fill="#f2d3a6"/>' % (w, h)
    plank_h = 154
    tones = ["#f4d6aa", "#efcd9c", "#f6dbb2", "#f0d09f", "#f3d4a5", "#eecb98", "#f5d8ad", "#f1d1a2"]
    for i, y in enumerate(range(0, h + plank_h, plank_h)):
        body += '<rect x="0" y="%d" width="%d" height="%d" fill="%s"/>' % (y, w, plank_h, tones[i % len(tones)])
        # grain: long soft waves
        for k in range(5):
            gy = y + 18 + k * 27 + rnd.uniform(-6, 6)
            d = "M -20,%s" % fmt(gy)
            x = -20.0
            while x < w + 20:
                step = rnd.uniform(180, 320)
                d += " Q %s,%s %s,%s" % (fmt(x + step / 2), fmt(gy + rnd.uniform(-7, 7)), fmt(x + step), fmt(gy))
                x += step
            body += '<path d="%s" fill="none" stroke="#d9aa72" stroke-opacity="%s" stroke-width="%s"/>' % (
                d, fmt(rnd.uniform(0.25, 0.45)), fmt(rnd.uniform(1.5, 3)))
        # a knot or two, away from the middle
        for _ in range(2):
            kx = rnd.choice([rnd.uniform(60, 380), rnd.uniform(1540, 1860)])
            ky = y + rnd.uniform(40, plank_h - 40)
            body += '<ellipse cx="%s" cy="%s" rx="22" ry="9" fill="none" stroke="#d9aa72" stroke-opacity="0.5" stroke-width="3"/>' % (
                fmt(kx), fmt(ky))
            body += '<ellipse cx="%s" cy="%s" rx="8" ry="3.5" fill="#d9aa72" opacity="0.5"/>' % (fmt(kx), fmt(ky))
        # the joint between planks
        body += '<rect x="0" y="%d" width="%d" height="4" fill="#c99562" opacity="0.55"/>' % (y + plank_h - 3, w)
        body += '<rect x="0" y="%d" width="%d" height="2" fill="#ffffff" opacity="0.35"/>' % (y + plank_h + 1, w)
    body += '<rect width="%d" height="%d" fill="url(#light)"/>' % (w, h)
    body += '<rect width="%d" height="%d" fill="url(#vig)"/>' % (w, h)
    # crayons and an eraser resting in the margins; the right middle stays clear for the tool in hand
    crayons = [(90, 860, -75, "#ff6b6b", "#e04f55"), (170, 900, -68, "#ffd43b", "#f2b705"),
               (250, 880, -82, "#4dabf7", "#228be6"), (1600, 1010, -14, "#69db7c", "#40c057"),
               (1640, 950, -24, "#b197fc", "#845ef7")]
    for x, y, a, c, d in crayons:
        body += desk_crayon(x, y, a, 230, c, d)
    body += eraser(210, 190, -18)
    return svg_doc(w, h, body, defs)


def eraser(x, y, angle):
    """A pink and blue eraser block, centred at (x, y)."""
    return ('<g transform="translate({x} {y}) rotate({a})">'
            '<rect x="-62" y="-22" width="132" height="58" rx="14" fill="{ink}" opacity="0.18" filter="url(#soft)"/>'
            '<rect x="-66" y="-30" width="132" height="60" rx="14" fill="#ff9fb8" stroke="{ink}" stroke-width="4"/>'
            '<path d="M 0,-30 L 52,-30 Q 66,-30 66,-16 L 66,16 Q 66,30 52,30 L 0,30 Z" fill="#74c0fc" stroke="{ink}" '
            'stroke-width="4" stroke-linejoin="round"/>'
            '<rect x="-54" y="-22" width="44" height="8" rx="4" fill="#ffffff" opacity="0.5"/>'
            '</g>').format(x=x, y=y, a=angle, ink=INK)
    return svg_doc(w, h, body, defs)


def desk_crayon(x, y, angle, length, colour, dark):
    """A crayon lying on the desk, its back end at (x, y), pointing along angle degrees, with a soft shadow."""
    wd = length * 0.16
    body_l = length * 0.8
    shape = ('<rect x="0" y="%s" width="%s" height="%s" rx="%s"/>'
             '<path d="M %s,%s L %s,%s Q %s,0 %s,%s Z"/>') % (
        fmt(-wd / 2), fmt(body_l), fmt(wd), fmt(wd * 0.3), fmt(body_l - 2), fmt(-wd / 2 + 2), fmt(length - 4), fmt(-3),
        fmt(length + 2), fmt(length - 4), fmt(3))
    art = ('<g transform="translate(8 10)" fill="%s" opacity="0.2" filter="url(#soft)">%s</g>' % (INK, shape))
    art += ('<path d="M %s,%s L %s,%s Q %s,0 %s,%s L %s,%s Z" fill="%s" stroke="%s" stroke-width="4" stroke-linejoin="round"/>' % (
        fmt(body_l - 4), fmt(-wd / 2 + 2), fmt(length - 4), fmt(-3), fmt(length + 2), fmt(length - 4), fmt(3),
        fmt(body_l - 4), fmt(wd / 2 - 2), colour, INK))
    art += '<rect x="0" y="%s" width="%s" height="%s" rx="%s" fill="%s" stroke="%s" stroke-width="4"/>' % (
        fmt(-wd / 2), fmt(body_l), fmt(wd), fmt(wd * 0.3), colour, INK)
    art += '<rect x="%s" y="%s" width="%s" height="%s" fill="#fff4e2" stroke="%s" stroke-width="3"/>' % (
        fmt(body_l * 0.2), fmt(-wd / 2), fmt(body_l * 0.6), fmt(wd), INK)
    for f in (0.28, 0.72):
        art += '<rect x="%s" y="%s" width="%s" height="%s" fill="%s"/>' % (
            fmt(body_l * f), fmt(-wd / 2 + 1.5), fmt(body_l * 0.05), fmt(wd - 3), dark)
    art += '<rect x="%s" y="%s" width="%s" height="%s" rx="2" fill="#ffffff" opacity="0.5"/>' % (
        fmt(body_l * 0.83), fmt(-wd / 2 + 4), fmt(body_l * 0.14), fmt(wd * 0.18))
    return '<g transform="translate(%d %d) rotate(%s)">%s</g>' % (x, y, fmt(angle), art)


def paper_sheet():
    """A sheet of drawing paper, 1100x840 with its drop shadow; the 1024x768 picture covers its middle."""
    w, h = 1100, 840
    sx, sy, sw, sh = 16, 12, 1068, 804
    defs = blur("ps", 7) + (
        '<linearGradient id="sheet" x1="0" y1="0" x2="1" y2="1">'
        '<stop offset="0" stop-color="#fffefb"/><stop offset="1" stop-color="#fbf4e8"/></linearGradient>')
    body = '<rect x="%d" y="%d" width="%d" height="%d" rx="8" fill="%s" opacity="0.3" filter="url(#ps)"/>' % (
        sx + 2, sy + 8, sw, sh, INK)
    body += '<rect x="%d" y="%d" width="%d" height="%d" rx="8" fill="url(#sheet)"/>' % (sx, sy, sw, sh)
    body += '<rect x="%s" y="%s" width="%d" height="%d" rx="7.5" fill="none" stroke="%s" stroke-opacity="0.12" stroke-width="1.5"/>' % (
        fmt(sx + 0.75), fmt(sy + 0.75), sw - 1.5, sh - 1.5, INK)
    return svg_doc(w, h, body, defs)


# ---------------------------------------------------------------- the finish screen

def celebration_backdrop():
    """Pastel sunburst, bunting across the top and confetti in the margins; calm behind the picture."""
    w, h = 1920, 1080
    cx, cy = w / 2, h / 2
    rnd = random.Random(5)
    defs = ('<radialGradient id="calm" cx="0.5" cy="0.5" r="0.5">'
            '<stop offset="0.35" stop-color="#fff8ea" stop-opacity="1"/>'
            '<stop offset="0.62" stop-color="#fff8ea" stop-opacity="0.75"/>'
            '<stop offset="1" stop-color="#fff8ea" stop-opacity="0"/></radialGradient>'
            '<radialGradient id="edge" cx="0.5" cy="0.5" r="0.72">'
            '<stop offset="0.6" stop-color="#ff8fab" stop-opacity="0"/>'
            '<stop offset="1" stop-color="#ff8fab" stop-opacity="0.25"/></radialGradient>')
    body = '<rect width="%d" height="%d" fill="#ffe9c7"/>' % (w, h)
    rays = 24
    for i in range(rays):
        a0 = math.radians(i * 360.0 / rays - 90)
        a1 = math.radians((i + 0.5) * 360.0 / rays - 90)
        r = 1600
        body += '<path d="M %s,%s L %s,%s L %s,%s Z" fill="%s"/>' % (
            fmt(cx), fmt(cy), fmt(cx + r * math.cos(a0)), fmt(cy + r * math.sin(a0)),
            fmt(cx + r * math.cos(a1)), fmt(cy + r * math.sin(a1)), ["#fff3d1", "#ffe0e8", "#e3f4ff", "#e6f9df"][i % 4])
    body += '<rect width="%d" height="%d" fill="url(#edge)"/>' % (w, h)
    body += '<ellipse cx="%s" cy="%s" rx="900" ry="640" fill="url(#calm)"/>' % (fmt(cx), fmt(cy))
    # bunting: two swags of little flags from the top corners, kept above the picture
    for (x0, x1) in [(-20, 700), (1220, 1940)]:
        sag = 110
        pts = []
        n = 9
        for k in range(n + 1):
            t = k / n
            pts.append((x0 + (x1 - x0) * t, 20 + 4 * sag * t * (1 - t)))
        d = "M %s,%s Q %s,%s %s,%s" % (fmt(x0), "20", fmt((x0 + x1) / 2), fmt(20 + 2 * sag), fmt(x1), "20")
        body += '<path d="%s" fill="none" stroke="%s" stroke-opacity="0.55" stroke-width="4"/>' % (d, INK)
        for k in range(n):
            (ax, ay), (bx, by) = pts[k], pts[k + 1]
            mx, my = (ax + bx) / 2, (ay + by) / 2 + 62
            c = PASTELS[(k + (3 if x0 > 0 else 0)) % len(PASTELS)]
            body += '<path d="M %s,%s L %s,%s L %s,%s Z" fill="%s" stroke="%s" stroke-opacity="0.5" stroke-width="3" stroke-linejoin="round"/>' % (
                fmt(ax + 6), fmt(ay + 1), fmt(bx - 6), fmt(by + 1), fmt(mx), fmt(my), c, INK)
    # confetti: ribbons, dots and stars in the margins only
    placed = []
    while len(placed) < 60:
        x, y = rnd.uniform(20, w - 20), rnd.uniform(210, h - 20)
        behind_cloud = y > 900 and (x < 480 or x > w - 480)
        if (abs(x - cx) < 600 and abs(y - cy) < 460) or behind_cloud or any(
                math.hypot(x - px, y - py) < 70 for px, py in placed):
            continue
        placed.append((x, y))
        c = rnd.choice(PASTELS)
        kind = rnd.random()
        if kind < 0.4:
            body += '<rect x="%s" y="%s" width="26" height="11" rx="4" fill="%s" transform="rotate(%s %s %s)"/>' % (
                fmt(x - 13), fmt(y - 5.5), c, fmt(rnd.uniform(0, 180)), fmt(x), fmt(y))
        elif kind < 0.8:
            body += '<circle cx="%s" cy="%s" r="%s" fill="%s"/>' % (fmt(x), fmt(y), fmt(rnd.uniform(6, 11)), c)
        else:
            r = rnd.uniform(12, 20)
            body += '<polygon points="%s" fill="%s" stroke="%s" stroke-opacity="0.35" stroke-width="3" stroke-linejoin="round"/>' % (
                star_points(x, y, r, r * 0.45), GOLD, INK)
    # clouds at the bottom corners
    for x, y, cw, ch in [(-60, 1090, 520, 200), (1460, 1090, 520, 200), (110, 1100, 300, 140), (1580, 1100, 280, 130)]:
        body += '<path d="%s" fill="#ffffff" opacity="0.9" stroke="%s" stroke-opacity="0.15" stroke-width="5"/>' % (
            cloud_path(x, y, cw, ch), INK)
    return svg_doc(w, h, body, defs)


def warm_glow():
    w, h = 1400, 1100
    defs = ('<radialGradient id="g" cx="0.5" cy="0.5" r="0.5">'
            '<stop offset="0" stop-color="#fffbe6" stop-opacity="0.95"/>'
            '<stop offset="0.35" stop-color="#fff0b3" stop-opacity="0.75"/>'
            '<stop offset="0.7" stop-color="#ffd66b" stop-opacity="0.3"/>'
            '<stop offset="1" stop-color="#ffc24d" stop-opacity="0"/></radialGradient>')
    return svg_doc(w, h, '<ellipse cx="700" cy="550" rx="700" ry="550" fill="url(#g)"/>', defs)


def rope():
    """A twisted twine V: from the pin at the top centre to the two bottom corners."""
    w, h = 1060, 140
    top = (w / 2, 12)
    ends = [(7, h - 7), (w - 7, h - 7)]
    body = ""
    for ex, ey in ends:
        d = "M %s,%s L %s,%s" % (fmt(top[0]), fmt(top[1]), fmt(ex), fmt(ey))
        body += '<path d="%s" stroke="%s" stroke-width="12" stroke-linecap="round"/>' % (d, "#7a4a2e")
        body += '<path d="%s" stroke="%s" stroke-width="7" stroke-linecap="round"/>' % (d, "#d49a5e")
        # the twist: short light dashes along the strand
        body += '<path d="%s" stroke="%s" stroke-width="7" stroke-dasharray="4 7" stroke-linecap="butt"/>' % (d, "#f2cf9a")
    body += '<circle cx="%s" cy="%s" r="9" fill="%s"/>' % (fmt(top[0]), fmt(top[1] + 1), "#7a4a2e")
    return svg_doc(w, h, '<g fill="none">%s</g>' % body)


def push_pin():
    """A red push-pin seen from the front: a round head with a raised cap and a shine."""
    s = 90
    defs = ('<radialGradient id="head" cx="0.38" cy="0.35" r="0.7">'
            '<stop offset="0" stop-color="#ff8a8a"/><stop offset="0.6" stop-color="#f0353f"/>'
            '<stop offset="1" stop-color="#b8202c"/></radialGradient>' + blur("pb", 2.5))
    body = '<circle cx="47" cy="50" r="36" fill="%s" opacity="0.3" filter="url(#pb)"/>' % INK
    body += '<circle cx="45" cy="45" r="36" fill="url(#head)" stroke="%s" stroke-width="4"/>' % INK
    body += '<circle cx="45" cy="45" r="21" fill="#ff5a5f" stroke="#b8202c" stroke-opacity="0.6" stroke-width="3"/>'
    body += '<ellipse cx="36" cy="32" rx="10" ry="6" fill="#ffffff" opacity="0.75" transform="rotate(-35 36 32)"/>'
    body += '<circle cx="58" cy="57" r="3" fill="#ffffff" opacity="0.4"/>'
    return svg_doc(s, s, body, defs)


# ---------------------------------------------------------------- round buttons

def round_button(size, colour, dark, glyph, halo=None):
    """A round button in the icon style: ink-edged disc on a darker pressed rim, shine arc, white glyph.

    The glyph is drawn for a 180 px button with its centre at (90, 86) and scaled to `size`.
    halo: optional colour of a soft ring behind the button, to make it the one to press.
    """
    k = size / 180.0
    radius = 78 if halo is None else 72
    cx, cy = 90, 86
    defs = blur("halo", 6)
    body = ""
    if halo:
        body += '<circle cx="90" cy="88" r="84" fill="%s" opacity="0.7" filter="url(#halo)"/>' % halo
        body += '<circle cx="90" cy="88" r="84" fill="none" stroke="#ffffff" stroke-opacity="0.9" stroke-width="3"/>'
    body += (
        '<circle cx="{cx}" cy="{sy}" r="{r}" fill="{ink}" opacity="0.22"/>'
        '<circle cx="{cx}" cy="{ey}" r="{r}" fill="{d}" stroke="{ink}" stroke-width="6"/>'
        '<circle cx="{cx}" cy="{cy}" r="{r}" fill="{c}" stroke="{ink}" stroke-width="6"/>'
        '<path d="M {ax},{ay} A {hr},{hr} 0 0 1 {bx},{by}" fill="none" stroke="#ffffff" stroke-opacity="0.5" '
        'stroke-width="{hw}" stroke-linecap="round"/>'
    ).format(cx=cx, cy=cy, sy=fmt(cy + radius * 0.16), ey=fmt(cy + radius * 0.08), r=radius, ink=INK,
             c=colour, d=dark, hr=fmt(radius * 0.72), hw=fmt(radius * 0.1),
             ax=fmt(cx - radius * 0.72 * math.cos(math.radians(35))), ay=fmt(cy - radius * 0.72 * math.sin(math.radians(35))),
             bx=fmt(cx - radius * 0.72 * math.cos(math.radians(95))), by=fmt(cy - radius * 0.72 * math.sin(math.radians(95))))
    body += glyph
    return svg_doc(size, size, '<g transform="scale(%s)">%s</g>' % (fmt(k) if k != int(k) else str(int(k)), body), defs)


def home_button():
    house = "M 56,84 L 90,54 L 124,84 L 114,84 L 114,118 L 66,118 L 66,84 Z"
    # chimney first so the roof covers its foot; the door takes the button's colour
    glyph = ('<rect x="103" y="52" width="12" height="24" rx="2" fill="#ffffff" stroke="{ink}" stroke-width="4"/>'
             '<path d="{h}" fill="#ffffff" stroke="{ink}" stroke-width="16" stroke-linejoin="round"/>'
             '<path d="{h}" fill="#ffffff" stroke="#ffffff" stroke-width="8" stroke-linejoin="round"/>'
             '<rect x="80" y="94" width="20" height="26" rx="6" fill="{door}"/>').format(h=house, ink=INK, door="#f08c2e")
    return round_button(220, "#ffa94d", "#f08c2e", glyph)


def next_button():
    arrow = "M 58,86 L 112,86 M 92,62 L 118,86 L 92,110"
    glyph = ('<path d="%s" fill="none" stroke="%s" stroke-width="30" stroke-linecap="round" stroke-linejoin="round"/>'
             '<path d="%s" fill="none" stroke="#ffffff" stroke-width="20" stroke-linecap="round" stroke-linejoin="round"/>'
             % (arrow, INK, arrow))
    return round_button(260, PLAY_GREEN, PLAY_GREEN_DARK, glyph, halo="#fff3a0")


def camera_button():
    """A small sky-blue round button with a white camera: keep the finished picture."""
    body = "M 50,70 Q 50,62 58,62 L 72,62 L 78,52 L 102,52 L 108,62 L 122,62 Q 130,62 130,70 L 130,114 Q 130,122 122,122 L 58,122 Q 50,122 50,114 Z"
    glyph = ('<path d="{b}" fill="#ffffff" stroke="{ink}" stroke-width="14" stroke-linejoin="round"/>'
             '<path d="{b}" fill="#ffffff" stroke="#ffffff" stroke-width="6" stroke-linejoin="round"/>'
             '<circle cx="90" cy="92" r="21" fill="{dark}" stroke="{ink}" stroke-width="5"/>'
             '<circle cx="90" cy="92" r="11" fill="{c}"/>'
             '<circle cx="84" cy="86" r="5" fill="#ffffff" opacity="0.85"/>'
             '<circle cx="117" cy="74" r="4.5" fill="{gold}" stroke="{ink}" stroke-width="2.5"/>'
             ).format(b=body, ink=INK, c=CAMERA_BLUE, dark=CAMERA_BLUE_DARK, gold=GOLD)
    return round_button(180, CAMERA_BLUE, CAMERA_BLUE_DARK, glyph)


def saved_note():
    """The note under the camera button: a white pill with a little framed picture and a green tick.

    The word ("Saved!") is the game's own text, drawn over the pill's right part."""
    w, h = 340, 120
    defs = blur("ns", 4)
    body = '<rect x="10" y="14" width="320" height="96" rx="48" fill="%s" opacity="0.25" filter="url(#ns)"/>' % INK
    body += '<rect x="8" y="8" width="320" height="96" rx="48" fill="#ffffff" stroke="%s" stroke-width="5"/>' % INK
    # the framed picture: sky, sun and a green hill, tilted a little like a snapshot
    pic = ('<rect x="-30" y="-24" width="60" height="48" rx="6" fill="#ffffff" stroke="{ink}" stroke-width="4"/>'
           '<rect x="-23" y="-17" width="46" height="34" rx="3" fill="#a5d8ff"/>'
           '<circle cx="11" cy="-7" r="6" fill="{gold}"/>'
           '<path d="M -23,17 L -23,6 Q -10,-6 4,6 Q 13,0 23,8 L 23,17 Z" fill="#69db7c"/>'
           '<rect x="-23" y="-17" width="46" height="34" rx="3" fill="none" stroke="{ink}" stroke-width="2.5"/>'
           ).format(ink=INK, gold=GOLD)
    body += '<g transform="translate(66 56) rotate(-6)">%s</g>' % pic
    # the tick badge on the picture's corner
    body += '<circle cx="96" cy="80" r="15" fill="%s" stroke="%s" stroke-width="4"/>' % (PLAY_GREEN, INK)
    body += ('<path d="M 89,80 L 94,86 L 104,74" fill="none" stroke="#ffffff" stroke-width="5" '
             'stroke-linecap="round" stroke-linejoin="round"/>')
    return svg_doc(w, h, body, defs)


# ---------------------------------------------------------------- output

LOSSY_BACKDROP = 80  # the backdrops' WebP quality

def write(svg, out_png, rgba=False, lossy=None):
    os.makedirs(os.path.dirname(out_png), exist_ok=True)
    svgart.render(svg, out_png)
    if rgba:
        subprocess.run(["convert", out_png] + PNG_OPTS + ["PNG32:" + out_png], check=True)
    print(os.path.relpath(svgart.to_webp(out_png, lossy=lossy), svgart.ROOT))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=os.path.join(svgart.ROOT, "assets", "textures"))
    args = ap.parse_args()
    ui, play, fin = (os.path.join(args.out, p) for p in ("UiButton", os.path.join("Ui", "Play"), os.path.join("Ui", "Finish")))
    write(footprint(88, 78, 0.72), os.path.join(ui, "BurinTex.png"))
    write(footprint(88, 78, 0.5), os.path.join(ui, "BrushTex.png"))
    write(crayon(), os.path.join(play, "Crayon.png"))
    write(paint_brush(), os.path.join(play, "Brush.png"))
    # The two full-screen backdrops are soft gradients and grain: lossy, a quarter of their bytes.
    write(desk_background(), os.path.join(play, "Background.png"), rgba=True, lossy=LOSSY_BACKDROP)
    write(paper_sheet(), os.path.join(play, "Paper.png"))
    write(celebration_backdrop(), os.path.join(fin, "Backdrop.png"), rgba=True, lossy=LOSSY_BACKDROP)
    write(warm_glow(), os.path.join(fin, "Glow.png"))
    write(rope(), os.path.join(fin, "Rope.png"))
    write(push_pin(), os.path.join(fin, "Pin.png"))
    write(home_button(), os.path.join(ui, "Icons", "Home.png"))
    write(next_button(), os.path.join(ui, "Icons", "Next.png"))
    write(camera_button(), os.path.join(ui, "Icons", "Camera.png"))
    write(saved_note(), os.path.join(fin, "Saved.png"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
