"""Shared helpers for the art tools: read a level picture's step groups and render parts of it.

A level picture is an SVG with a top-level <g id="background"> and <g id="stepN"> groups, each step
holding <g class="fill">, <g class="ink"> and optionally <g class="cover">. Rendering goes through
rsvg-convert so the tools see the pictures exactly as the asset build does.
"""
import copy
import os
import re
import subprocess
import tempfile
import xml.etree.ElementTree as ET

SVG_NS = "http://www.w3.org/2000/svg"
XLINK_NS = "http://www.w3.org/1999/xlink"
ET.register_namespace("", SVG_NS)
ET.register_namespace("xlink", XLINK_NS)

WIDTH, HEIGHT = 1024, 768
ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
LEVELS_DIR = os.path.join(ROOT, "assets", "art", "levels")

# Subtrees whose paint is data (mask luminance, clip shapes, gradients), not visible colour.
_PAINT_DATA_TAGS = {"defs", "mask", "clipPath", "linearGradient", "radialGradient", "pattern",
                    "filter", "symbol", "marker"}


def tag(name):
    """Qualified SVG element name for ElementTree."""
    return "{%s}%s" % (SVG_NS, name)


def local_name(elem):
    """Element name without its namespace."""
    return elem.tag.rsplit("}", 1)[-1]


def classes(elem):
    """The set of CSS class names on an element."""
    return set(elem.get("class", "").split())


class Step:
    """One colouring step: its number and its fill, ink and optional cover groups."""

    def __init__(self, number, group):
        self.number = number
        self.group = group
        self.fill = self._child("fill")
        self.ink = self._child("ink")
        self.cover = self._child("cover", required=False)

    def _child(self, cls, required=True):
        found = [c for c in self.group if local_name(c) == "g" and cls in classes(c)]
        if len(found) > 1 or (required and not found):
            raise ValueError("step%d needs exactly one <g class=\"%s\">" % (self.number, cls))
        return found[0] if found else None

    def silhouette_group(self):
        """The group whose alpha is the grey layer of this step: the cover if given, else the fill."""
        return self.cover if self.cover is not None else self.fill


class Level:
    """A parsed level picture."""

    def __init__(self, path):
        self.path = path
        self.tree = ET.parse(path)
        self.root = self.tree.getroot()
        top = [c for c in self.root if local_name(c) == "g"]
        self.defs = [c for c in self.root if local_name(c) in ("defs", "style")]
        ids = [c.get("id") for c in top]
        if "background" not in ids:
            raise ValueError("%s: no <g id=\"background\">" % path)
        self.background = top[ids.index("background")]
        self.steps = []
        n = 1
        while "step%d" % n in ids:
            self.steps.append(Step(n, top[ids.index("step%d" % n)]))
            n += 1
        stray = [i for i in ids if i != "background" and not re.fullmatch(r"step\d+", i or "")]
        if stray or len(self.steps) != len(ids) - 1:
            raise ValueError("%s: top-level groups must be background, step1..stepN in order" % path)


def level_path(number):
    """Path of level picture N (1-based)."""
    return os.path.join(LEVELS_DIR, "level_%d.svg" % number)


def document(level, parts, width=WIDTH, height=HEIGHT, before=None):
    """An SVG document (string) of the picture's size holding copies of the given elements.

    before: optional list of extra elements put first (e.g. a white page).
    """
    root = ET.Element(tag("svg"), {"viewBox": "0 0 %d %d" % (WIDTH, HEIGHT),
                                   "width": str(width), "height": str(height)})
    for d in level.defs:
        root.append(copy.deepcopy(d))
    for e in before or []:
        root.append(e)
    for p in parts:
        root.append(copy.deepcopy(p))
    return ET.tostring(root, encoding="unicode")


def solid_black(elem):
    """Copy of elem with every visible paint made opaque black, so its silhouette can be measured."""
    out = copy.deepcopy(elem)
    # covers are hidden in the picture itself; here the shape is what counts
    for k in ("display", "visibility"):
        out.attrib.pop(k, None)

    def walk(e):
        if local_name(e) in _PAINT_DATA_TAGS:
            return
        style = e.get("style")
        if style:
            kept = []
            for decl in style.split(";"):
                if ":" not in decl:
                    continue
                k, v = (s.strip() for s in decl.split(":", 1))
                if k in ("fill", "stroke"):
                    e.set(k, v)
                elif k in ("opacity", "fill-opacity", "stroke-opacity"):
                    pass
                else:
                    kept.append("%s:%s" % (k, v))
            if kept:
                e.set("style", ";".join(kept))
            else:
                del e.attrib["style"]
        for k in ("fill", "stroke"):
            v = e.get(k)
            if v is not None and v != "none":
                e.set(k, "#000")
        for k in ("opacity", "fill-opacity", "stroke-opacity"):
            e.attrib.pop(k, None)
        for c in e:
            walk(c)

    walk(out)
    return out


def render(svg_text, png_path, width=None, height=None):
    """Render SVG text to a PNG with rsvg-convert (transparent background)."""
    cmd = ["rsvg-convert", "-f", "png", "-o", png_path]
    if width:
        cmd += ["-w", str(width)]
    if height:
        cmd += ["-h", str(height)]
    subprocess.run(cmd, input=svg_text.encode("utf-8"), check=True)


def to_webp(png_path, webp_path=None, near_lossless=None, lossy=None):
    """Turn a finished PNG into the WebP the game reads (cwebp, Debian's `webp`), the same bytes on
    every run: lossless, the colour under clear pixels kept. With `near_lossless` (0-99, lower is
    smaller) the pixels of edges and gradients may move by a few levels first (flat colours stay
    exact), still decoded as fast as lossless: for the pictures the page downloads before its
    first touch, where a child cannot see the difference. With `lossy` (a quality, 0-100) it is
    lossy instead, its alpha kept exact: for the large soft backdrops, a fraction of the bytes at
    over 40 dB. The PNG is removed; returns the WebP's
    path (by default the PNG's, ending in .webp)."""
    webp_path = webp_path or os.path.splitext(png_path)[0] + ".webp"
    os.makedirs(os.path.dirname(webp_path) or ".", exist_ok=True)
    near = [] if near_lossless is None else ["-near_lossless", str(near_lossless)]
    how = (["-q", str(lossy), "-m", "6", "-sharp_yuv", "-alpha_q", "100"] if lossy is not None
           else ["-lossless", "-z", "9"] + near + ["-exact"])
    subprocess.run(["cwebp", "-quiet"] + how + ["-metadata", "none", png_path, "-o", webp_path], check=True)
    os.remove(png_path)
    return webp_path


def alpha_share(png_path):
    """Fraction (0..1) of the PNG's pixels whose alpha is above zero."""
    out = subprocess.run(["convert", png_path, "-alpha", "extract", "-threshold", "0",
                          "-format", "%[fx:mean]", "info:"],
                         check=True, capture_output=True, text=True).stdout
    return float(out.strip())


def silhouette_share(level, step, keep_png=None):
    """Share (0..1) of the canvas covered by a step's grey layer."""
    svg = document(level, [solid_black(step.silhouette_group())])
    with tempfile.TemporaryDirectory() as tmp:
        png = keep_png or os.path.join(tmp, "cover.png")
        render(svg, png, WIDTH, HEIGHT)
        return alpha_share(png)
