#!/usr/bin/env python3
"""Give the shadow mode's other levels their lamp: in each template under assets/prefabs/Shadow/
(LevelNeedle, LevelCatch, LevelBears, LevelBirdHome) a LightControl on the root with the same lamp
as the light level (tools/art/light_level.py: pivot, arm, bulb with its beam, lantern, handle), a
soft dusk on the page where the level has no night of its own, and a ShadowCaster on the level's
props and characters, lit from that lamp's bulb. The lamp decides nothing: it has no relay, no win
and no fail. Dragging its handle, or turning the dial, moves the light and every shadow with it.

  python3 tools/art/lamp_levels.py

The script first takes out what it wrote before (the root's LightControl, the lamp's nodes, the
dusk and every caster), so running it again gives the same files; the rest of a level is left as
it is.
"""
import json
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import light_level  # noqa: E402

ROOT = light_level.ROOT
PREFABS = os.path.join(ROOT, "assets", "prefabs", "Shadow")
TEXTURES = os.path.join(ROOT, "assets", "textures")
SHADOW = light_level.SHADOW
PAGE = [-8.8, -4.9, 8.8, 4.9]       # the book's right page (17.8 x 10), a little inside its edge
TOP = 5.6                           # above the screen's top edge: where a hanging cord starts
CARD_Z = -0.5                       # how far in front of the page a prop's shadow card stands
LAMP_NODES = {"LightPoint", "Lantern", "Show", "DragPoint", "Hanger", "Dusk"}

# Per level: the lamp's pivot and the handle's rest (where the lamp first shines), the arm's
# length, whether the pivot hangs from a cord from the top (a pivot on the page), the beam's draw
# order (a level with a night over its characters draws the beam above it), the page's dusk (none
# where the level has its own night), and the casters: (path of the lit object from the root,
# silhouette, depth of its card, the card's centre in the object's units or None for the middle).
LEVELS = {
    "LevelNeedle": dict(
        pivot=[5.3, 3.0, -6.0], rest=[5.3, -1.0, 0], arm=1.8, hang=True, order=6, dusk=None,
        beam={"color": [1, 0.86, 0.5, 0.55], "spotColor": [1, 0.84, 0.46, 0.6], "radius": 1.5},
        casters=[("Owl", "OwlShadow", -0.8, [0, 180]), ("Clock/SunMoon/Picture", "SunMoonShadow", -0.5, None),
                 ("Clock/Needle/Picture", "NeedleShadow", -0.6, None)]),
    "LevelCatch": dict(
        pivot=[5.4, TOP, -7.0], rest=[4.0, 1.4, 0], arm=3.8, hang=False, order=5, dusk=[0.86, 0.82, 0.94, 1],
        casters=[("Tree", "TreeShadow", CARD_Z, None), ("Hedgehog", "HedgehogShadow", CARD_Z, [0, 170]),
                 ("Basket", "BasketShadow", CARD_Z, None)]
        + [("Fruits/" + f, f + "Shadow", -0.7, None) for f in ("Apple", "Pear", "Orange", "Cherries")]),
    "LevelBears": dict(
        pivot=[5.4, TOP, -7.0], rest=[3.4, 1.0, 0], arm=4.0, hang=False, order=5, dusk=[0.86, 0.82, 0.94, 1],
        casters=[("Tree", "TreeShadow", CARD_Z, None), ("House", "HouseShadow", CARD_Z, None),
                 ("Path/Bear1", "Bear1Shadow", CARD_Z, [0, 190]), ("Bear2", "Bear2Shadow", CARD_Z, [0, 190]),
                 ("Dropper/Ball", "BallShadow", -0.7, None)]),
    "LevelBirdHome": dict(
        pivot=[-4.6, TOP, -7.0], rest=[-7.6, 0.8, 0], arm=4.0, hang=False, order=5, dusk=[0.86, 0.82, 0.94, 1],
        casters=[("Tree", "TreeShadow", CARD_Z, None), ("House", "HouseShadow", CARD_Z, None),
                 ("FoxPath/Fox", "FoxShadow", CARD_Z, [0, 180]), ("Bird", "BirdShadow", -0.8, None)]),
}


def png_size(name):
    """A texture's width and height, from its lossless WebP header (14 bits each, less one)."""
    with open(os.path.join(TEXTURES, name + ".webp"), "rb") as f:
        head = f.read(25)
    assert head[0:4] == b"RIFF" and head[8:16] == b"WEBPVP8L" and head[20] == 0x2f, name
    bits = struct.unpack("<I", head[21:25])[0]
    return (bits & 0x3fff) + 1, ((bits >> 14) & 0x3fff) + 1


def quad(x0, y0, x1, y1, z=0):
    return {"vertices": [[x0, y0, z, 0, 0], [x1, y0, z, 1, 0], [x1, y1, z, 1, 1], [x0, y1, z, 0, 1]],
            "triangles": [0, 1, 2, 0, 2, 3]}


def find(node, path):
    """The node at `path` below `node` and the sum of the z of the nodes on the way there."""
    z = node.get("position", [0, 0, 0])[2]
    for name in path.split("/"):
        node = next(c for c in node.get("children", []) if c["name"] == name)
        z += node.get("position", [0, 0, 0])[2]
    return node, z


def strip(level):
    """Takes out the lamp and the casters a previous run wrote."""
    level["components"] = [c for c in level.get("components", []) if c["type"] != "LightControl"]
    strip_casters(level)
    level["children"] = [c for c in level["children"] if c["name"] not in LAMP_NODES]


def strip_casters(node):
    if "children" not in node:
        return
    node["children"] = [c for c in node["children"]
                        if not any(k["type"] == "ShadowCaster" for k in c.get("components", []))]
    for c in node["children"]:
        strip_casters(c)


def caster_node(r, target, silhouette, depth, centre, target_z):
    """A child of `target` holding the card whose shadow falls on the page."""
    sprite = next((c for c in target.get("components", []) if c["type"] == "SpriteRenderer"), None)
    sw, sh = png_size(SHADOW + silhouette)
    if centre is None:
        # A prop: the card is the sprite grown by the silhouette's margin, in world units.
        pw, ph = png_size(sprite["sprite"])
        size = [round(sprite["size"][0] * sw / pw, 4), round(sprite["size"][1] * sh / ph, 4)]
        centre = [0, 0]
    else:
        size = [sw, sh]   # a character: its drawing's own pixels, as its skeleton is scaled
    return {"name": silhouette, "position": [centre[0], centre[1], round(depth - target_z, 4)], "components": [
        {"type": "ShadowCaster", "light": r + "/LightPoint/Bulb", "picture": SHADOW + silhouette,
         "size": size, "clip": PAGE}]}


def hanger(pivot, order):
    """A cord from above the screen down to a pivot that hangs over the page."""
    x, y = pivot[0], pivot[1]
    return {"name": "Hanger", "position": [0, 0, pivot[2]], "components": [
        dict({"type": "MeshRenderer", "color": "#3b2a3a", "sortingOrder": order}, **quad(x - 0.04, y, x + 0.04, TOP))]}


def dress(level, layout):
    r = level["name"]
    strip(level)
    level["components"].append(
        {"type": "LightControl", "dragPoint": r + "/DragPoint", "lightPoint": r + "/LightPoint", "show": r + "/Show",
         "isRoundSelf": True, "clickableLayer": 1 << light_level.CLICKABLE})
    for path, silhouette, depth, centre in layout["casters"]:
        target, z = find(level, path)
        target.setdefault("children", []).append(caster_node(r, target, silhouette, depth, centre, z))
    extra = []
    if layout["dusk"]:
        extra.append({"name": "Dusk", "position": [0, 0, -0.01], "components": [
            dict({"type": "MeshRenderer", "color": layout["dusk"], "blend": 1, "sortingOrder": -9},
                 **quad(-8.9, -5.0, 8.9, 5.0))]})
    if layout["hang"]:
        extra.append(hanger(layout["pivot"], layout["order"]))
    beam = dict(layout.get("beam", {}), **({"sortingOrder": layout["order"]} if layout["order"] > 0 else {}))
    extra += light_level.lamp(r, layout["pivot"], layout["rest"], layout["arm"], beam=beam, order=layout["order"])
    # Before the level's canvas, so the UI stays last.
    at = next((i for i, c in enumerate(level["children"]) if c["name"] == "Canvas"), len(level["children"]))
    level["children"][at:at] = extra


def main():
    for name, layout in LEVELS.items():
        path = os.path.join(PREFABS, name + ".json")
        with open(path) as f:
            level = json.load(f)
        dress(level, layout)
        light_level.write(path, level)


if __name__ == "__main__":
    main()
