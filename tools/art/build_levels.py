#!/usr/bin/env python3
"""Cut the colouring layers of every level picture out of its SVG.

For picture L the layers go to DIR/Ui/Level_L/ (DIR defaults to assets/textures), all 1024x768 RGBA
as lossless WebP. They stack, bottom to top: Bottom00, shaow00, then for each step n shaow0n (its
colour), Top0n (the grey the child rubs away), Bottom0n (its ink) and Line0n (the glowing hint
outline). FinishTex and ResultTex are that stack once every grey is gone. A grey layer is kept as
its alpha alone, Top0n.mask.webp (8-bit grey), and DIR/Ui/GreyTile.webp is the seamless hatch
tile the game colours every mask with when it loads it. The layers are rendered by rsvg-convert,
combined by ImageMagick with PNG time stamps left out and written by cwebp, so running twice gives
identical files.

    python3 tools/art/build_levels.py [--out DIR] [--level N] [--preview DIR]

--preview also writes, per picture, the stack as it looks before each step and when finished, a
montage of those and the largest difference between the composited stack and FinishTex.
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import svgart  # noqa: E402

W, H = svgart.WIDTH, svgart.HEIGHT
INK = "#3b2a3a"
STEPS = {1: 5, 2: 5, 3: 4, 4: 5, 5: 5}

# The grey: where the cover reaches over a neighbour the grey is a veil, so its colour shows.
VEIL_ALPHA = 0.55
# Anti-aliasing leaves a fringe of nearly clear pixels; the game counts every pixel that is not
# fully clear as grey to rub, so the fringe below this alpha (of 255) is cleared.
MIN_ALPHA = 8
GREY = "#e4e1e8"                   # soft light grey with a hint of lilac, lighter than any colour
HATCH = "#a9a2b4"                  # pencil strokes on it
SHADE = "#9a6a48"                  # warm brown for the depth shading, so the paper does not look grubby
GLOW, GLOW_CORE = "#ffc73a", "#fffbe6"   # the hint outline: warm yellow glow, near-white core

# ImageMagick writes creation and modification dates into PNGs unless told not to.
PNG_OPTS = ["-define", "png:exclude-chunks=date,time", "-define", "png:color-type=6",
            "-define", "png:bit-depth=8"]


def magick(*args):
    subprocess.run(["convert", *args], check=True)


def save_args(path):
    """The trailing convert arguments that write an 8-bit RGBA PNG without time stamps."""
    return PNG_OPTS + ["PNG32:" + path]


def fmt(v):
    return ("%.2f" % v).rstrip("0").rstrip(".")


# ---------------------------------------------------------------- shared pictures

def depth_svg():
    """shaow00: a gentle inner shadow at the picture's edges over a faint vignette, clear in the middle."""
    frame = "M -80,-80 L %d,-80 L %d,%d L -80,%d Z M 0,0 L 0,%d L %d,%d L %d,0 Z" % (
        W + 80, W + 80, H + 80, H + 80, H, W, H, W)
    return (
        '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d"><defs>'
        '<radialGradient id="v" cx="0.5" cy="0.5" r="0.72">'
        '<stop offset="0.55" stop-color="%s" stop-opacity="0"/>'
        '<stop offset="1" stop-color="%s" stop-opacity="0.1"/></radialGradient>'
        '<filter id="b" x="-20%%" y="-20%%" width="140%%" height="140%%"><feGaussianBlur stdDeviation="14"/></filter>'
        '</defs>'
        '<rect width="%d" height="%d" fill="url(#v)"/>'
        '<path d="%s" fill-rule="evenodd" fill="%s" opacity="0.2" filter="url(#b)"/>'
        '</svg>' % (W, H, W, H, SHADE, SHADE, W, H, frame, SHADE))


TILE = 256  # the hatch tile's side: 1024 x 768 is four by three of them


def hatch_svg(seed=7):
    """The grey sheet as one seamless tile: light grey, faint paper grain and loose diagonal pencil
    hatching, cross-hatched lightly.

    Strokes are laid in short runs of varying weight so it reads as pencil, not as a ruled pattern.
    A diagonal line x +- y = c comes back to itself after one tile, so each line's runs are laid
    round that loop and every stroke is drawn again one tile to each side: what leaves an edge comes
    in at the opposite one. The grain is stitched the same way. A fixed seed keeps it the same on
    every build.
    """
    rnd = random.Random(seed)
    strokes = []

    def spread(total, step, lo, hi):
        # gaps of step * [lo, hi] that add up to exactly `total`
        gaps = []
        while sum(gaps) < total - step * lo:
            gaps.append(step * rnd.uniform(lo, hi))
        scale = total / sum(gaps)
        return [g * scale for g in gaps]

    def lay(direction, spacing, width, opacity):
        c = rnd.uniform(0, spacing)
        for gap in spread(TILE, spacing, 0.8, 1.2):
            c += gap
            # runs and gaps round the loop, y from t to t + TILE
            t = rnd.uniform(0, TILE)
            pieces = spread(TILE, 60.0, 0.3, 3.7)
            for i in range(0, len(pieces) - 1, 2):
                run, skip = pieces[i], pieces[i + 1]
                run, skip = run + skip - min(skip, rnd.uniform(4, 26)), min(skip, rnd.uniform(4, 26))
                y0, y1 = t, t + run
                x0, x1 = c - direction * y0, c - direction * y1
                wob = rnd.uniform(-2.5, 2.5)
                sw = fmt(width * rnd.uniform(0.7, 1.3))
                so = fmt(opacity * rnd.uniform(0.45, 1.0))
                for dx in (-2 * TILE, -TILE, 0, TILE, 2 * TILE):
                    for dy in (-TILE, 0, TILE):
                        ax, ay, bx, by = x0 + dx, y0 + dy, x1 + dx, y1 + dy
                        if max(ax, bx) < -4 or min(ax, bx) > TILE + 4 or max(ay, by) < -4 or min(ay, by) > TILE + 4:
                            continue
                        strokes.append('<path d="M %s,%s Q %s,%s %s,%s" stroke-width="%s" stroke-opacity="%s"/>' % (
                            fmt(ax), fmt(ay), fmt((ax + bx) / 2 + wob), fmt((ay + by) / 2), fmt(bx), fmt(by), sw, so))
                t += run + skip

    lay(1.0, 9.0, 1.6, 0.42)       # "/" strokes, as a right hand shades
    lay(-1.0, 19.0, 1.2, 0.2)      # a lighter "\\" pass
    return (
        '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d"><defs>'
        '<filter id="grain" x="0" y="0" width="1" height="1">'
        '<feTurbulence type="fractalNoise" baseFrequency="0.8" numOctaves="2" seed="3" stitchTiles="stitch"/>'
        '<feColorMatrix type="matrix" values="0 0 0 0 0.45  0 0 0 0 0.42  0 0 0 0 0.5  0 0 0 -0.9 0.6"/>'
        '<feComposite in2="SourceGraphic" operator="in"/></filter>'
        '</defs>'
        '<rect width="%d" height="%d" fill="%s"/>'
        '<rect width="%d" height="%d" fill="#000" filter="url(#grain)" opacity="0.35"/>'
        '<g fill="none" stroke="%s" stroke-linecap="round">%s</g>'
        '</svg>' % (TILE, TILE, TILE, TILE, TILE, TILE, GREY, TILE, TILE, HATCH, "".join(strokes)))


# ---------------------------------------------------------------- one level

def render_part(level, parts, path):
    svgart.render(svgart.document(level, parts), path, W, H)


def as_rgba(path):
    """Rewrite a PNG as 8-bit RGBA: rsvg-convert drops the alpha channel of a fully opaque picture."""
    magick(path, *save_args(path))


def grey_layer(fill_sil, cover_sil, out):
    """Top's mask: opaque over the step's own region and a veil over the rest of its cover, as 8-bit grey.

    The alpha is made as an RGBA picture's and then taken out of it, so it rounds as a layer's
    alpha always has."""
    veil = ["(", cover_sil, "-alpha", "extract", "-evaluate", "multiply", str(VEIL_ALPHA), ")"] if cover_sil else []
    magick("-size", "%dx%d" % (W, H), "xc:" + GREY,
           "(", fill_sil, "-alpha", "extract", *veil,
           *(["-compose", "Lighten", "-composite"] if veil else []),
           "-black-threshold", "%.4f%%" % (100.0 * (MIN_ALPHA - 0.5) / 255.0), ")",
           "-compose", "CopyOpacity", "-composite", *save_args(out))
    magick(out, "-alpha", "extract", "-define", "png:exclude-chunks=date,time", "-define", "png:color-type=0",
           "-define", "png:bit-depth=8", "PNG:" + out)


def grey_preview(tile, mask, out):
    """A grey layer as the game composes it: the tile repeated from the top-left, the mask as alpha."""
    magick("-size", "%dx%d" % (W, H), "tile:" + tile, "(", mask, "-colorspace", "gray", ")", "-alpha", "off",
           "-compose", "CopyOpacity", "-composite", *save_args(out))


def line_layer(silhouette, out, tmp):
    """Line: a warm glow with a bright core along the silhouette's outline.

    The outline is dilated minus eroded silhouette; eroding with a white border keeps the canvas
    edge from counting as outline, so a region reaching the edge glows only where it meets others.
    """
    b = 24

    def band(r, name):
        d = os.path.join(tmp, name + "_d.png")
        e = os.path.join(tmp, name + "_e.png")
        o = os.path.join(tmp, name + ".png")
        magick(silhouette, "-alpha", "extract", "-threshold", "50%", "-bordercolor", "black", "-border", str(b),
               "-morphology", "Dilate", "Disk:%s" % r, "-shave", "%dx%d" % (b, b), d)
        magick(silhouette, "-alpha", "extract", "-threshold", "50%", "-bordercolor", "white", "-border", str(b),
               "-morphology", "Erode", "Disk:%s" % r, "-shave", "%dx%d" % (b, b), e)
        magick(d, e, "-compose", "Difference", "-composite", o)
        return o

    glow = band(6.5, "glow")
    core = band(2.2, "core")
    magick("-size", "%dx%d" % (W, H), "xc:" + GLOW,
           "(", glow, "-blur", "0x3.5", "-level", "0,70%", ")", "-alpha", "off", "-compose", "CopyOpacity",
           "-composite",
           "(", "-size", "%dx%d" % (W, H), "xc:" + GLOW_CORE, "(", core, "-blur", "0x0.8", ")", "-alpha", "off",
           "-compose", "CopyOpacity", "-composite", ")",
           "-compose", "Over", "-composite", *save_args(out))


def stack(layers, out):
    """Composite PNG layers bottom to top into one picture."""
    magick(*layers, "-background", "none", "-compose", "Over", "-flatten", *save_args(out))


def layer_folder(out_root, number):
    return os.path.join(out_root, "Ui", "Level_%d" % number)


def build_level(number, out_root, tmp):
    level = svgart.Level(svgart.level_path(number))
    if len(level.steps) != STEPS[number]:
        raise ValueError("level %d has %d steps, the game expects %d" % (number, len(level.steps), STEPS[number]))
    folder = layer_folder(out_root, number)
    os.makedirs(folder, exist_ok=True)
    work = os.path.join(tmp, "Level_%d" % number)
    os.makedirs(work, exist_ok=True)

    def path(name):
        return os.path.join(work, name + ".png")

    render_part(level, [level.background], path("Bottom00"))
    as_rgba(path("Bottom00"))
    svgart.render(depth_svg(), path("shaow00"))
    finished = [path("Bottom00"), path("shaow00")]
    masks = set()
    for step in level.steps:
        n = step.number
        render_part(level, [step.fill], path("shaow0%d" % n))
        render_part(level, [step.ink], path("Bottom0%d" % n))
        fill_sil = os.path.join(tmp, "fill_%d_%d.png" % (number, n))
        render_part(level, [svgart.solid_black(step.fill)], fill_sil)
        cover_sil = None
        outline = fill_sil
        if step.cover is not None:
            cover_sil = os.path.join(tmp, "cover_%d_%d.png" % (number, n))
            # the cover, with any fill edge poking past it, so no colour shows before it is rubbed
            render_part(level, [svgart.solid_black(step.cover), svgart.solid_black(step.fill)], cover_sil)
            outline = cover_sil
        grey_layer(fill_sil, cover_sil, path("Top0%d" % n))
        masks.add("Top0%d" % n)
        line_layer(outline, path("Line0%d" % n), tmp)
        finished += [path("shaow0%d" % n), path("Bottom0%d" % n)]
    stack(finished, path("FinishTex"))
    shutil.copyfile(path("FinishTex"), path("ResultTex"))
    for f in sorted(os.listdir(work)):
        name = f[:-len(".png")]
        # the game reads NAME.webp, then NAME.png: an older PNG left beside would shadow a mask
        for stale in (name + ".png", name + ".webp") if name in masks else (name + ".png",):
            if os.path.exists(os.path.join(folder, stale)):
                os.remove(os.path.join(folder, stale))
        out = os.path.join(folder, name + (".mask.webp" if name in masks else ".webp"))
        svgart.to_webp(os.path.join(work, f), out)
        print(os.path.relpath(out, svgart.ROOT))
    return level


def preview(number, level, out_root, preview_dir):
    """The page as the child sees it when each step starts (hint outline lit) and at the end, and a montage."""
    folder = layer_folder(out_root, number)
    greys = os.path.join(preview_dir, "greys")
    os.makedirs(greys, exist_ok=True)

    def path(name):
        if name.startswith("Top"):
            out = os.path.join(greys, "level_%d_%s.png" % (number, name))
            grey_preview(os.path.join(out_root, "Ui", "GreyTile.webp"), os.path.join(folder, name + ".mask.webp"), out)
            return out
        return os.path.join(folder, name + ".webp")

    steps = len(level.steps)
    frames = []
    for done in range(steps + 1):
        # the game slides in one step's grey and ink at a time; later steps are not shown yet
        layers = [path("Bottom00"), path("shaow00")]
        for n in range(1, min(done + 1, steps) + 1):
            layers.append(path("shaow0%d" % n))
            if n > done:
                layers.append(path("Top0%d" % n))
            layers.append(path("Bottom0%d" % n))
            if n > done:
                layers.append(path("Line0%d" % n))
        frame = os.path.join(preview_dir, "level_%d_after_%d.png" % (number, done))
        stack(layers, frame)
        frames.append(frame)
    montage = os.path.join(preview_dir, "level_%d_stack.png" % number)
    labels = ["step %d to rub" % (d + 1) for d in range(steps)] + ["finished"]
    args = ["montage"]
    for f, label in zip(frames, labels):
        args += ["-label", label, f]
    subprocess.run(args + ["-tile", "3x", "-geometry", "512x384+6+6", "-font", "DejaVu-Sans", "-pointsize", "22", montage],
                   check=True)
    # the stack against FinishTex, and FinishTex against the artist's whole picture (which has no
    # depth shading, so a few pixels in the gaps between outlines may differ a little)
    whole = os.path.join(preview_dir, "level_%d_svg.png" % number)
    svgart.render(open(level.path, encoding="utf-8").read(), whole, W, H)
    stacked = compare(frames[-1], path("FinishTex"), "0")
    off = compare(path("FinishTex"), whole, "2%")
    print("level %d: finished stack vs FinishTex: %s pixels differ; FinishTex vs the SVG: %s pixels off by more "
          "than 2%%; montage %s" % (number, stacked, off, montage))


def compare(a, b, fuzz):
    """How many pixels of two pictures differ by more than fuzz (ImageMagick prints it on stderr)."""
    return subprocess.run(["compare", "-metric", "AE", "-fuzz", fuzz, a, b, "null:"],
                          capture_output=True, text=True).stderr.strip()


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=os.path.join(svgart.ROOT, "assets", "textures"))
    ap.add_argument("--level", type=int, choices=sorted(STEPS), help="build only this picture")
    ap.add_argument("--preview", metavar="DIR", help="also write stack previews and a montage per picture")
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        tile = os.path.join(tmp, "GreyTile.png")
        svgart.render(hatch_svg(), tile)
        as_rgba(tile)
        out = svgart.to_webp(tile, os.path.join(args.out, "Ui", "GreyTile.webp"))
        print(os.path.relpath(out, svgart.ROOT))
        for number in [args.level] if args.level else sorted(STEPS):
            level = build_level(number, args.out, tmp)
            if args.preview:
                os.makedirs(args.preview, exist_ok=True)
                preview(number, level, args.out, args.preview)
    return 0


if __name__ == "__main__":
    sys.exit(main())
