#!/usr/bin/env python3
"""Builds the shadow mode's menu pictures: the book's paper (and the mask that wipes away to reveal a
level, drawn as the same fresh paper), the win panel, the fail panel, their round buttons and one
win effect per level. Written as SVG, rendered with rsvg-convert through svgart, saved under
assets/textures/Shadow/Menu/.

Run from anywhere: python3 tools/art/build_menus.py
"""
import math
import os
import random

import svgart

OUT = os.path.join(svgart.ROOT, "assets", "textures", "Shadow", "Menu")


def svg(width, height, body, defs=""):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}"><defs>{defs}</defs>{body}</svg>')


def save(name, width, height, body, defs=""):
    path = os.path.join(OUT, name + ".png")
    svgart.render(svg(width, height, body, defs), path)
    print("wrote", os.path.relpath(svgart.to_webp(path), svgart.ROOT))


def star(cx, cy, outer, inner=None, points=5, turn=-90):
    inner = inner or outer * 0.48
    pts = []
    for i in range(points * 2):
        r = outer if i % 2 == 0 else inner
        a = math.radians(turn + i * 180 / points)
        pts.append(f"{cx + r * math.cos(a):.1f},{cy + r * math.sin(a):.1f}")
    return " ".join(pts)


def heart(cx, cy, s):
    return (f"M{cx},{cy + 0.9 * s} C{cx - 1.3 * s},{cy + 0.1 * s} {cx - 1.0 * s},{cy - 0.95 * s} {cx},{cy - 0.35 * s} "
            f"C{cx + 1.0 * s},{cy - 0.95 * s} {cx + 1.3 * s},{cy + 0.1 * s} {cx},{cy + 0.9 * s} Z")


# --- paper ---

def paper(name, spine_left):
    w, h = 1024, 768
    x1 = "0" if spine_left else "1"
    x2 = "1" if spine_left else "0"
    defs = (f'<radialGradient id="glow" cx="0.5" cy="0.45" r="0.75">'
            f'<stop offset="0" stop-color="#fff8e8"/><stop offset="0.7" stop-color="#fbefd6"/>'
            f'<stop offset="1" stop-color="#f1dfbd"/></radialGradient>'
            f'<linearGradient id="spine" x1="{x1}" x2="{x2}" y1="0" y2="0">'
            f'<stop offset="0" stop-color="#b99a6b" stop-opacity="0.45"/>'
            f'<stop offset="0.08" stop-color="#b99a6b" stop-opacity="0.12"/>'
            f'<stop offset="0.2" stop-color="#b99a6b" stop-opacity="0"/></linearGradient>')
    rnd = random.Random(7 if spine_left else 8)
    fibres = "".join(
        f'<circle cx="{rnd.uniform(0, w):.0f}" cy="{rnd.uniform(0, h):.0f}" r="{rnd.uniform(1, 2.6):.1f}" '
        f'fill="#d9c39a" opacity="{rnd.uniform(0.15, 0.35):.2f}"/>' for _ in range(90))
    body = (f'<rect width="{w}" height="{h}" fill="url(#glow)"/>{fibres}'
            f'<rect width="{w}" height="{h}" fill="url(#spine)"/>')
    save(name, w, h, body, defs)


# --- buttons ---

def round_button(name, top, bottom, rim, icon):
    s = 240
    defs = (f'<linearGradient id="face" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="{top}"/>'
            f'<stop offset="1" stop-color="{bottom}"/></linearGradient>'
            '<linearGradient id="gloss" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#fff" stop-opacity="0.65"/>'
            '<stop offset="1" stop-color="#fff" stop-opacity="0"/></linearGradient>')
    body = (f'<ellipse cx="120" cy="128" rx="106" ry="104" fill="#000" opacity="0.18"/>'
            f'<circle cx="120" cy="118" r="104" fill="{rim}"/>'
            f'<circle cx="120" cy="110" r="98" fill="url(#face)" stroke="#ffffff" stroke-width="8"/>'
            f'<ellipse cx="120" cy="62" rx="66" ry="34" fill="url(#gloss)"/>'
            f'{icon}')
    save(name, s, s, body, defs)


def arrow_icon():
    return ('<path d="M78,110 L150,110 M124,78 L158,110 L124,142" fill="none" stroke="#2b6e2b" stroke-width="30" '
            'stroke-linecap="round" stroke-linejoin="round" opacity="0.35" transform="translate(0,6)"/>'
            '<path d="M78,110 L150,110 M124,78 L158,110 L124,142" fill="none" stroke="#ffffff" stroke-width="28" '
            'stroke-linecap="round" stroke-linejoin="round"/>')


def retry_icon():
    arc = "M160,92 A46,46 0 1 0 166,122"
    head = "M168,60 L166,100 L128,92 Z"
    return (f'<g transform="translate(0,6)" opacity="0.35"><path d="{arc}" fill="none" stroke="#a2501a" stroke-width="26" '
            f'stroke-linecap="round"/><path d="{head}" fill="#a2501a" stroke="#a2501a" stroke-width="10" stroke-linejoin="round"/></g>'
            f'<path d="{arc}" fill="none" stroke="#ffffff" stroke-width="24" stroke-linecap="round"/>'
            f'<path d="{head}" fill="#ffffff" stroke="#ffffff" stroke-width="10" stroke-linejoin="round"/>')


# --- panels ---

def win_panel():
    w, h = 1000, 600
    defs = ('<linearGradient id="card" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#fffaf0"/>'
            '<stop offset="1" stop-color="#ffeccc"/></linearGradient>'
            '<linearGradient id="ribbon" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#ff6f8e"/>'
            '<stop offset="1" stop-color="#e0406b"/></linearGradient>'
            '<linearGradient id="gold" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#ffe66b"/>'
            '<stop offset="1" stop-color="#ffb52e"/></linearGradient>')
    stars = ""
    for cx, cy, r, turn in ((330, 150, 74, -100), (500, 112, 100, -90), (670, 150, 74, -80)):
        stars += (f'<polygon points="{star(cx, cy + 8, r)}" fill="#c9761b" opacity="0.35" stroke="#c9761b" stroke-width="14" '
                  f'stroke-linejoin="round"/>'
                  f'<polygon points="{star(cx, cy, r, turn=turn)}" fill="url(#gold)" stroke="#f29a1d" stroke-width="12" '
                  f'stroke-linejoin="round"/>'
                  f'<ellipse cx="{cx - r * 0.2}" cy="{cy - r * 0.25}" rx="{r * 0.22}" ry="{r * 0.12}" fill="#fff" opacity="0.7" '
                  f'transform="rotate(-30 {cx - r * 0.2} {cy - r * 0.25})"/>')
    body = (
        '<rect x="110" y="190" width="780" height="370" rx="70" fill="#000" opacity="0.16" transform="translate(0,14)"/>'
        '<rect x="110" y="190" width="780" height="370" rx="70" fill="url(#card)" stroke="#ffd27a" stroke-width="14"/>'
        # ribbon tails, folds and band
        '<path d="M60,300 L190,300 L190,420 L60,420 L104,360 Z" fill="#c7325a"/>'
        '<path d="M940,300 L810,300 L810,420 L940,420 L896,360 Z" fill="#c7325a"/>'
        '<path d="M150,400 L190,420 L190,400 Z" fill="#8f1f3e"/><path d="M850,400 L810,420 L810,400 Z" fill="#8f1f3e"/>'
        '<path d="M150,270 Q500,230 850,270 L850,400 Q500,360 150,400 Z" fill="url(#ribbon)"/>'
        '<path d="M170,290 Q500,252 830,290" fill="none" stroke="#fff" stroke-width="5" stroke-dasharray="14 12" opacity="0.6"/>'
        '<path d="M170,382 Q500,344 830,382" fill="none" stroke="#fff" stroke-width="5" stroke-dasharray="14 12" opacity="0.6"/>'
        # sparkles on the card
        + "".join(f'<polygon points="{star(x, y, s, s * 0.3, 4)}" fill="#ffc94a"/>'
                  for x, y, s in ((200, 470, 20), (800, 480, 24), (270, 520, 12), (730, 520, 14)))
        + stars)
    save("WinPanel", w, h, body, defs)


def fail_panel():
    w, h = 900, 560
    defs = ('<linearGradient id="sky" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#e6f3ff"/>'
            '<stop offset="1" stop-color="#cfe4fb"/></linearGradient>'
            '<radialGradient id="sun" cx="0.45" cy="0.4" r="0.6"><stop offset="0" stop-color="#fff3a3"/>'
            '<stop offset="1" stop-color="#ffc93c"/></radialGradient>')
    rays = "".join(
        f'<line x1="{560 + 78 * math.cos(math.radians(a)):.1f}" y1="{170 + 78 * math.sin(math.radians(a)):.1f}" '
        f'x2="{560 + 108 * math.cos(math.radians(a)):.1f}" y2="{170 + 108 * math.sin(math.radians(a)):.1f}" '
        f'stroke="#ffc93c" stroke-width="14" stroke-linecap="round"/>' for a in range(-180, 30, 30))
    cloud = ("M250,300 C200,300 190,235 245,225 C250,170 320,160 345,200 C370,150 455,155 465,215 "
             "C520,210 535,290 480,300 Z")
    body = (
        '<rect x="60" y="40" width="780" height="480" rx="80" fill="#000" opacity="0.14" transform="translate(0,14)"/>'
        '<rect x="60" y="40" width="780" height="480" rx="80" fill="url(#sky)" stroke="#a8cdf2" stroke-width="14"/>'
        f'{rays}<circle cx="560" cy="170" r="70" fill="url(#sun)"/>'
        # the sun peeks out smiling behind a soft cloud: there is always another go
        '<circle cx="538" cy="160" r="8" fill="#7a4a12"/><circle cx="586" cy="160" r="8" fill="#7a4a12"/>'
        '<path d="M536,190 Q562,212 588,190" fill="none" stroke="#7a4a12" stroke-width="7" stroke-linecap="round"/>'
        '<circle cx="524" cy="186" r="10" fill="#ff9a8a" opacity="0.6"/><circle cx="600" cy="186" r="10" fill="#ff9a8a" opacity="0.6"/>'
        f'<path d="{cloud}" fill="#9fb8d6" opacity="0.4" transform="translate(8,12)"/>'
        f'<path d="{cloud}" fill="#ffffff"/>'
        '<circle cx="300" cy="262" r="7" fill="#5b6f8c"/><circle cx="350" cy="262" r="7" fill="#5b6f8c"/>'
        '<path d="M305,282 Q325,296 345,282" fill="none" stroke="#5b6f8c" stroke-width="6" stroke-linecap="round"/>'
        + "".join(f'<polygon points="{star(x, y, s, s * 0.3, 4)}" fill="#ffffff" opacity="0.9"/>'
                  for x, y, s in ((150, 120, 18), (740, 110, 14), (700, 300, 12), (160, 330, 10))))
    save("FailPanel", w, h, body, defs)


# --- effects: pictures that sit around the win panel; particles in the scene make them move ---

EFFECT_SIZE = (1400, 800)


def effect_star_burst():
    w, h = EFFECT_SIZE
    cx, cy = w / 2, h / 2
    rays = "".join(
        f'<polygon points="{cx},{cy} {cx + 900 * math.cos(math.radians(a - 6)):.0f},{cy + 900 * math.sin(math.radians(a - 6)):.0f} '
        f'{cx + 900 * math.cos(math.radians(a + 6)):.0f},{cy + 900 * math.sin(math.radians(a + 6)):.0f}" '
        f'fill="#ffe27a" opacity="0.35"/>' for a in range(0, 360, 24))
    rnd = random.Random(1)
    stars = "".join(
        f'<polygon points="{star(rnd.uniform(60, w - 60), rnd.uniform(40, h - 40), rnd.uniform(14, 34), turn=rnd.uniform(0, 72))}" '
        f'fill="{rnd.choice(["#ffd23f", "#ffb347", "#fff2a8"])}" stroke="#f3a712" stroke-width="3"/>' for _ in range(26))
    defs = ('<radialGradient id="fade" cx="0.5" cy="0.5" r="0.5"><stop offset="0" stop-color="#fff" stop-opacity="1"/>'
            '<stop offset="1" stop-color="#fff" stop-opacity="0"/></radialGradient>'
            '<mask id="m"><rect width="100%" height="100%" fill="url(#fade)"/></mask>')
    save("EffectStars", w, h, f'<g mask="url(#m)">{rays}</g>{stars}', defs)


def effect_confetti():
    w, h = EFFECT_SIZE
    rnd = random.Random(2)
    colours = ["#ff5e7e", "#4fc3f7", "#ffd54f", "#81c784", "#ba68c8", "#ff8a65"]
    bits = ""
    for _ in range(90):
        x, y = rnd.uniform(20, w - 20), rnd.uniform(20, h - 20)
        if abs(x - w / 2) < 360 and abs(y - h / 2) < 210:
            continue
        c = rnd.choice(colours)
        if rnd.random() < 0.5:
            bits += (f'<rect x="{x:.0f}" y="{y:.0f}" width="{rnd.uniform(14, 26):.0f}" height="{rnd.uniform(8, 12):.0f}" rx="3" '
                     f'fill="{c}" transform="rotate({rnd.uniform(0, 180):.0f} {x:.0f} {y:.0f})"/>')
        else:
            bits += (f'<path d="M{x:.0f},{y:.0f} q10,-14 20,0 t20,0" fill="none" stroke="{c}" stroke-width="6" '
                     f'stroke-linecap="round" transform="rotate({rnd.uniform(0, 180):.0f} {x:.0f} {y:.0f})"/>')
    save("EffectConfetti", w, h, bits)


def effect_hearts():
    w, h = EFFECT_SIZE
    rnd = random.Random(3)
    hearts = ""
    for _ in range(30):
        x, y = rnd.uniform(60, w - 60), rnd.uniform(60, h - 60)
        if abs(x - w / 2) < 380 and abs(y - h / 2) < 220:
            continue
        s = rnd.uniform(16, 40)
        c = rnd.choice(["#ff6b9a", "#ff8fb3", "#ff4d7d", "#ffb3c9"])
        hearts += (f'<path d="{heart(x, y, s)}" fill="{c}" stroke="#e0356a" stroke-width="3" '
                   f'transform="rotate({rnd.uniform(-25, 25):.0f} {x:.0f} {y:.0f})"/>'
                   f'<ellipse cx="{x - s * 0.45:.0f}" cy="{y - s * 0.3:.0f}" rx="{s * 0.18:.0f}" ry="{s * 0.1:.0f}" fill="#fff" opacity="0.7"/>')
    save("EffectHearts", w, h, hearts)


def effect_balloons():
    w, h = EFFECT_SIZE
    rnd = random.Random(4)
    balloons = ""
    spots = [(110, 300), (230, 180), (180, 520), (1290, 290), (1170, 170), (1230, 520), (330, 650), (1070, 660)]
    for x, y in spots:
        c = rnd.choice(["#ff5e7e", "#4fc3f7", "#ffd54f", "#81c784", "#ba68c8"])
        rx, ry = rnd.uniform(48, 60), rnd.uniform(60, 72)
        balloons += (f'<path d="M{x},{y + ry} q-14,40 6,80 t-4,70" fill="none" stroke="#8d7b6a" stroke-width="3"/>'
                     f'<ellipse cx="{x}" cy="{y}" rx="{rx:.0f}" ry="{ry:.0f}" fill="{c}"/>'
                     f'<polygon points="{x - 9},{y + ry + 12} {x + 9},{y + ry + 12} {x},{y + ry - 2}" fill="{c}"/>'
                     f'<ellipse cx="{x - rx * 0.35:.0f}" cy="{y - ry * 0.4:.0f}" rx="{rx * 0.2:.0f}" ry="{ry * 0.28:.0f}" fill="#fff" opacity="0.55"/>')
    save("EffectBalloons", w, h, balloons)


def effect_fireflies():
    w, h = EFFECT_SIZE
    rnd = random.Random(5)
    defs = ('<radialGradient id="glow"><stop offset="0" stop-color="#fffbd0" stop-opacity="1"/>'
            '<stop offset="0.35" stop-color="#f6ff7a" stop-opacity="0.8"/>'
            '<stop offset="1" stop-color="#c8ff5a" stop-opacity="0"/></radialGradient>')
    flies = ""
    for _ in range(34):
        x, y = rnd.uniform(40, w - 40), rnd.uniform(40, h - 40)
        if abs(x - w / 2) < 370 and abs(y - h / 2) < 215:
            continue
        r = rnd.uniform(18, 42)
        flies += f'<circle cx="{x:.0f}" cy="{y:.0f}" r="{r:.0f}" fill="url(#glow)"/><circle cx="{x:.0f}" cy="{y:.0f}" r="4" fill="#fffde8"/>'
    save("EffectFireflies", w, h, flies, defs)


def main():
    os.makedirs(OUT, exist_ok=True)
    paper("Paper", spine_left=True)
    paper("BookMask", spine_left=True)
    paper("PaperBack", spine_left=False)
    round_button("BtnNext", "#8be36b", "#3fae3a", "#2f8a2e", arrow_icon())
    round_button("BtnRetry", "#ffc36b", "#ff8a2e", "#d8681c", retry_icon())
    win_panel()
    fail_panel()
    effect_star_burst()
    effect_confetti()
    effect_hearts()
    effect_balloons()
    effect_fireflies()


if __name__ == "__main__":
    main()
