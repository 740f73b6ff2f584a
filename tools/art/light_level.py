#!/usr/bin/env python3
"""Write the light level: the template assets/prefabs/Shadow/LevelLight.json and the stand-alone
scene assets/scenes/8-Light.json that plays the same level content with a stand-in controller.

  python3 tools/art/light_level.py

The level is described once here, with references written from the root's name, so the two
files cannot drift apart (a test compares them). The child drags the spot of light (the handle,
on the clickable layer) across the page; the hanging lantern swings after it, its beam follows,
and the shadows of the cut-outs slide and stretch. Lighting the grapes wins (the fox goes to eat
them); lighting the sleeping owl loses.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import svgart  # noqa: E402
import move_hints  # noqa: E402

ROOT = svgart.ROOT
CLICKABLE = 8            # the handle's layer
ARM = 5.0                # from the lamp's pivot to its bulb, along the pivot's forward axis
SHADOW = "Shadow/Light/"


def sprite(picture, size, order):
    return {"type": "SpriteRenderer", "sprite": picture, "size": size, "sortingOrder": order}


PAGE = [-8.8, -4.9, 8.8, 4.9]       # the book's right page (17.8 x 10), a little inside: shadows stop at its edge


def caster(r, silhouette):
    return {"type": "ShadowCaster", "light": r + "/LightPoint/Bulb", "picture": SHADOW + silhouette, "clip": PAGE}


def lamp(r, pivot, rest, arm, spot=None, beam=None, order=5):
    """The lamp's nodes for a level whose root is named r: a pivot above the page that aims at the
    handle, the bulb at the end of its arm (so aiming swings the bulb and the shadows with it), the
    lantern's picture kept at the bulb, and the handle resting at `rest` on the clickable layer.
    `spot`, when given, is the node the beam moves to where it lands (the level's relay); `beam`
    holds more LightBeam fields; the cord and the lantern draw at `order` and above."""
    bulb = {"type": "LightBeam", **({"spot": r + "/" + spot["name"]} if spot else {}),
            "lamp": r + "/Lantern", "arm": r + "/LightPoint", "picture": SHADOW + "Glow", **(beam or {})}
    return [
        {"name": "LightPoint", "position": pivot, "children": [
            {"name": "Cord", "components": [
                {"type": "MeshRenderer", "color": "#3b2a3a", "sortingOrder": order,
                 "vertices": [[-0.04, 0, 0, 0, 0], [0.04, 0, 0, 1, 0], [0.04, 0, arm, 1, 1], [-0.04, 0, arm, 0, 1]],
                 "triangles": [0, 1, 2, 0, 2, 3]}]},
            {"name": "Bulb", "position": [0, 0, arm], "components": [bulb]}]},
        {"name": "Lantern", "components": [sprite("Shadow/Props/Lamp", [1.5, 1.5], order + 1)]},
        *([spot] if spot else []),
        {"name": "Show", "position": rest},
        {"name": "DragPoint", "layer": CLICKABLE, "position": rest, "components": [
            {"type": "SphereCollider", "radius": 0.9}],
         "children": [{"name": "Ring", "position": [0, 0, -0.05], "components": [
             sprite(SHADOW + "Ring", [1.1, 1.1], order - 1)]}]},
    ]


def level(r):
    """The level's node, its root named r."""
    return {
        "name": r,
        "components": [
            {"type": "LevelControl", "winShow": r + "/Won", "failShow": r + "/Lost"},
            {"type": "ResultAnimationLevel1"},
            {"type": "LightControl", "dragPoint": r + "/DragPoint", "lightPoint": r + "/LightPoint",
             "switchOffOn": r + "/Spot", "show": r + "/Show", "fail": r + "/Owl", "win": r + "/Grapes",
             "isRoundSelf": True, "clickableLayer": 1 << CLICKABLE},
        ],
        "children": [
            # The fox first: the result animation takes the first skeleton of the level.
            {"name": "FoxPath", "position": [-11.2, -4.3, -0.4], "children": [
                {"name": "Fox", "position": [6.0, 0, 0], "scale": [0.011, 0.011, 1], "components": [
                    {"type": "SkeletonAnimation", "skeletonData": "Shadow/fox", "initialAnimation": "fear",
                     "loop": True, "sortingOrder": 3}],
                 "children": [
                     {"name": "FoxShadow", "position": [0, 180, 0], "components": [
                         dict(caster(r, "FoxShadow"), size=[392, 432])]}]}]},
            # Everything on the page lies under a dusk that the lamp's light cuts through.
            {"name": "Dusk", "position": [0, 0, -0.01], "components": [
                {"type": "MeshRenderer", "color": [0.7, 0.66, 0.86, 1], "blend": 1, "sortingOrder": -9,
                 "vertices": [[PAGE[0], PAGE[1], 0, 0, 0], [PAGE[2], PAGE[1], 0, 1, 0], [PAGE[2], PAGE[3], 0, 1, 1], [PAGE[0], PAGE[3], 0, 0, 1]],
                 "triangles": [0, 1, 2, 0, 2, 3]}]},
            {"name": "Tree", "position": [-1.7, -0.9, -0.7], "components": [
                sprite("Shadow/Props/Tree", [3.2, 4.48], 0), caster(r, "TreeShadow")]},
            {"name": "Fence", "position": [4.6, -3.0, -0.5], "components": [
                sprite(SHADOW + "Fence", [3.6, 1.8], 1), caster(r, "FenceShadow")]},
            {"name": "Rabbit", "position": [2.4, -2.6, -0.6], "components": [
                sprite("Shadow/Props/Rabbit", [1.6, 1.92], 2), caster(r, "RabbitShadow")]},
            {"name": "Grapes", "position": [4.9, 2.3, -0.6], "components": [
                sprite(SHADOW + "Grapes", [1.5, 1.875], 2), caster(r, "GrapesShadow"),
                {"type": "BoxCollider", "size": [1.3, 1.6, 2]}]},
            {"name": "Owl", "position": [-4.2, 0.9, -0.5], "scale": [0.008, 0.008, 1], "components": [
                {"type": "SkeletonAnimation", "skeletonData": "Shadow/owl", "initialAnimation": "sleep",
                 "loop": True, "sortingOrder": 2},
                {"type": "BoxCollider", "center": [0, 190, 0], "size": [260, 330, 200]},
                {"type": "LitReaction", "relay": r + "/Spot", "animation": "sleepH"}],
             "children": [
                 {"name": "OwlShadow", "position": [0, 180, 0], "components": [
                     dict(caster(r, "OwlShadow"), size=[392, 432])]}]},
            *lamp(r, pivot=[6.4, 6.6, -6.0], rest=[0.8, 0.2, 0], arm=ARM, spot={"name": "Spot", "components": [
                {"type": "SphereCollider", "radius": 0.35, "isTrigger": True}, {"type": "SwitchOffOn"}]}),
            {"name": "Won", "active": False},
            {"name": "Lost", "active": False},
            # What to do, at the top left: the lantern hangs to the right of it.
            {"name": "Canvas", "layer": 5, "components": [{"type": "Canvas"}], "children": [
                {"name": "Hint", "position": [-320, 445, 0], "rect": {"size": [1120, 90]}, "components": [
                    {"type": "Text", "text": "Shine the light on the grapes for the fox!", "fontSize": 52,
                     "color": "#6b3d1f", "raycastTarget": False},
                    # held upright, the hint stands large above the page, light on the board
                    {"type": "ScreenLayout", "portrait": True, "portraitPosition": [0, 840, 0],
                     "portraitSize": [741, 173], "portraitScale": 2.538, "portraitColor": "#fff4e0"}]}]},
            # Without words: a hand takes the spot of light to the grapes when the child waits.
            move_hints.hint(r, "drag", ["DragPoint", "Grapes"]),
        ],
    }


def scene():
    return {"name": "Light", "objects": [
        {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10], "components": [
            {"type": "Camera", "orthographic": True, "orthographicSize": 5.4, "fitAspect": 1.7777778, "backgroundColor": "#3d3452"}]},
        {"name": "Page", "position": [0, 0, 0.05], "components": [sprite("Shadow/Page", [17.8, 10.0], -10)]},
        {"name": "GameControll", "components": [{"type": "GameControll", "levelControl": "Level"}]},
        level("Level"),
    ]}


write = move_hints.write  # the same file format as the other templates


def main():
    os.makedirs(os.path.join(ROOT, "assets", "prefabs", "Shadow"), exist_ok=True)
    write(os.path.join(ROOT, "assets", "prefabs", "Shadow", "LevelLight.json"), level("LevelLight"))
    write(os.path.join(ROOT, "assets", "scenes", "8-Light.json"), scene())


if __name__ == "__main__":
    main()
