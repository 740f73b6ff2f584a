#!/usr/bin/env python3
"""Give the shadow mode's pages their move hint: the hand that shows a child without words what to
do (src/game/shadow/move_hint.h). It writes the hint into the level templates LevelNeedle,
LevelCatch, LevelBears and LevelBirdHome under assets/prefabs/Shadow/ and into the test scenes
4-CatchFruits and 7-BirdHome; tools/art/light_level.py puts the same node into the lantern page
(its template and scene 8), and the hand-laid scenes 5-Needle and 6-Bears carry it as written here.

  python3 tools/art/move_hints.py

The script first takes out what it wrote before (the "MoveHint" node and the path's marks), so
running it again gives the same files; the rest of a level is left as it is.
"""
import json
import os

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
KINDS = {"drag": 0, "circle": 1, "tap": 2}
HINT_ORDER = 15   # above the page, its shadows and the mode's UI (10); below the win menu (20)
# The hand's fingertip in its picture (assets/art/shadow/hint.svg: (64, 28) of 256 x 256).
FINGERTIP = [0.25, 0.89]


def image(name, picture, size, **rect):
    return {"name": name, "active": False, "rect": dict({"size": size}, **rect), "components": [
        {"type": "RawImage", "texture": "Shadow/Hint/" + picture, "raycastTarget": False}]}


def hint(r, kind, path=(), **fields):
    """The hint's node for a level whose root is named r: a canvas of its own holding the trail's
    dot, the press ripple and the hand (drawn last), and the MoveHint that moves them along `path`
    (names of objects below the root)."""
    base = r + "/MoveHint"
    move = {"type": "MoveHint", "kind": KINDS[kind]}
    if path:
        move["path"] = [r + "/" + p for p in path]
    move.update(fields)
    move.update({"hand": base + "/HintHand", "trail": base + "/Trail/Dot", "ripple": base + "/Ripple"})
    return {"name": "MoveHint", "layer": 5, "components": [{"type": "Canvas", "sortingOrder": HINT_ORDER}, move],
            "children": [
                {"name": "Trail", "children": [image("Dot", "Trail", [56, 56])]},
                image("Ripple", "Ripple", [120, 120]),
                image("HintHand", "Hand", [170, 170], pivot=FINGERTIP)]}


def mark(name, position):
    """A place on the page the hint's path goes through."""
    return {"name": name, "position": position}


# Per page: the hint's kind, its path, its fields and the marks it needs on the page.
CATCH = dict(kind="drag", path=["Basket", "HintLeft", "HintRight"], fields={"loopSeconds": 2.6},
             marks=[mark("HintLeft", [-2.0, -3.4, 0]), mark("HintRight", [5.6, -3.4, 0])])
BEARS = dict(kind="tap", path=["Tree"], fields={}, marks=[])
BIRD = dict(kind="drag", path=["Bird", "House", "HintOut"], fields={"loopSeconds": 3.2},
            marks=[mark("HintOut", [0.6, 1.8, 0])])
NEEDLE = dict(kind="circle", path=[], fields={}, marks=[])
PAGES = [
    ("assets/prefabs/Shadow/LevelNeedle.json", None, NEEDLE),
    ("assets/prefabs/Shadow/LevelCatch.json", None, CATCH),
    ("assets/prefabs/Shadow/LevelBears.json", None, BEARS),
    ("assets/prefabs/Shadow/LevelBirdHome.json", None, BIRD),
    ("assets/scenes/4-CatchFruits.json", "Level", CATCH),
    ("assets/scenes/7-BirdHome.json", "Level", BIRD),
]
WRITTEN = {"MoveHint", "HintLeft", "HintRight", "HintOut"}


def dress(level, page):
    r = level["name"]
    level["children"] = [c for c in level.get("children", []) if c["name"] not in WRITTEN]
    level["children"] += page["marks"] + [hint(r, page["kind"], page["path"], **page["fields"])]


def write(path, data):
    with open(path, "w") as f:
        json.dump(data, f, indent=1, ensure_ascii=False)
        f.write("\n")
    print(os.path.relpath(path, ROOT))


def main():
    for rel, level_name, page in PAGES:
        path = os.path.join(ROOT, rel)
        with open(path) as f:
            data = json.load(f)
        level = data if level_name is None else next(o for o in data["objects"] if o["name"] == level_name)
        dress(level, page)
        write(path, data)


if __name__ == "__main__":
    main()
