#!/usr/bin/env python3
"""Writes assets/scenes/3-ShadowBook.json, the light-and-shadow mode's scene: the persistent
controller tree (the book with one page per level, the level parent riding on the current page,
the start banner, the UI with the book mask and the dial, the pencils and the turning light), the
win menu beside it and the app-events helper. The levels themselves are templates under
assets/prefabs/Shadow/; the lists that go by level (papers, pages, effects, pencils) are made
from LEVELS here so that they always agree. Run it from the repository's root."""
import json

# The levels in play order: template, paper picture, pencil colour, win effect.
LEVELS = [
    ("Shadow/LevelLight", "pencil", "EffectStars"),
    ("Shadow/LevelNeedle", "pencil_blue", "EffectFireflies"),
    ("Shadow/LevelCatch", "pencil_orange", "EffectConfetti"),
    ("Shadow/LevelBears", "pencil_green", "EffectHearts"),
    ("Shadow/LevelBirdHome", "pencil_purple", "EffectBalloons"),
]
N = len(LEVELS)
PAGE = [17.8, 10.0]           # the right page, centred on the screen, in world units
SPINE_X = -PAGE[0] / 2        # the book's spine runs along the page's left edge
PX = 100                      # canvas pixels per world unit (1080 px for 10.8 units)


def comp(kind, **fields):
    return {"type": kind, **fields}


def node(name, components=(), children=(), **extra):
    n = {"name": name}
    n.update(extra)
    if components:
        n["components"] = list(components)
    if children:
        n["children"] = list(children)
    return n


def text(name, words, size, colour, at, box, **extra):
    return node(name, [comp("Text", text=words, fontSize=size, color=colour, raycastTarget=False)],
                position=at, rect={"size": box}, **extra)


def book():
    pages = [f"GameControll/Book/Page{i}" for i in range(N)]
    return node("Book", [
        comp("Book", paperPictures=["Shadow/Menu/Paper"] * N, paperBack="Shadow/Menu/PaperBack",
             contents=pages, pageSize=PAGE, curlRadius=2.6, columns=48, rows=2, boardMargin=0.45,
             sortingOrder=-20, snapshotWidth=890),
        comp("AutoFlip"),
        comp("BookControl", gameContent="GameControll/GameContent", bookMask="GameControll/UI/BookMask",
             pages=pages),
    ], [node(f"Page{i}") for i in range(N)], position=[SPINE_X, 0, 0])


def dial():
    base = "GameControll/UI/UICentre/DragTrunCircle"
    return node("DragTrunCircle", [
        comp("Image", color=[1, 1, 1, 0]),
        comp("DragTrunCircle", lightPoint="GameControll/Shadow/LightParent/LightPoint",
             dragPoint=f"{base}/DragPoint", show=f"{base}/Show", turnPoint=f"{base}/TurnPoint",
             text=f"{base}/DialText"),
    ], [
        node("Ring", [comp("RawImage", texture="Shadow/Props/Dial", raycastTarget=False)],
             euler=[0, 0, -90], rect={"size": [220, 220]}),
        node("TurnPoint"),
        node("Show", position=[84, 0, 0]),
        node("DragPoint", [comp("RawImage", texture="Shadow/Props/Ball")], position=[84, 0, 0],
             rect={"size": [78, 78]}),
        text("DialText", "", 24, [1, 1, 1, 0], [0, 0, 0], [200, 40]),
    ], active=False, position=[720, 40, 0], rect={"size": [220, 220]})


def ui():
    return node("UI", [comp("Canvas", sortingOrder=10)], [
        node("BookMask", [comp("Image", sprite="Shadow/Menu/BookMask", fillMethod=0, fillOrigin=1,
                               fillAmount=1, raycastTarget=False, imageType=1)],
             rect={"size": [PAGE[0] * PX, PAGE[1] * PX]}),
        node("UICentre", [comp("UICentre")], [dial()]),
    ], layer=5)


# On a screen held upright the page is a band across the middle: the menus and the banner grow
# over it (the page stays whole behind them).
UPRIGHT_MENU = 1.7


def start_banner():
    return node("StartAnimation", [comp("Canvas", sortingOrder=12)], [
        node("Title", [comp("Text", text="Look, a new page!", fontSize=96, color="#8a4b2a", raycastTarget=False),
                       comp("ScreenLayout", portrait=True, portraitScale=UPRIGHT_MENU)],
             position=[0, 0, 0], rect={"size": [1400, 140]}),
    ], layer=5)


def shadow_control():
    pencils = [node(f"Pencil{i}", [comp("PencilControl")], [
        node("Anim", [comp("SkeletonAnimation", skeletonData=f"Shadow/{colour}", initialAnimation="Pen_Start",
                           loop=True, sortingOrder=40)], scale=[0.0056, 0.0056, 1]),
    ], position=[7.75, -3.55, -0.5]) for i, (_, colour, _) in enumerate(LEVELS)]
    return node("Shadow", [
        comp("ShadowControl", pencilStart="GameControll/Shadow/PencilStart",
             writePencil="GameControll/Shadow/WritePencil",
             lightPoint="GameControll/Shadow/LightParent/LightPoint", parent="GameControll/Shadow/LightParent",
             pencils=[f"GameControll/Shadow/Pencils/Pencil{i}" for i in range(N)]),
    ], [
        node("PencilStart", position=[10.9, -3.4, -0.5]),
        node("WritePencil", [comp("SkeletonAnimation", skeletonData="Shadow/write_pencil", loop=True,
                                  sortingOrder=41)], position=[7.2, 3.55, -0.6], euler=[0, 0, 0],
             scale=[0.0072, 0.0072, 1]),
        node("LightParent", [], [node("LightPoint")], position=[0, 4.6, -3]),
        node("Pencils", [], pencils),
    ])


def controller():
    return node("GameControll", [
        comp("GameControll", levelControls=[{"template": t} for t, _, _ in LEVELS]),
    ], [
        book(),
        node("GameContent", [], [node("LevelParent")]),
        start_banner(),
        ui(),
        shadow_control(),
    ])


def win_menu():
    effects = [e for _, _, e in LEVELS]
    return node("MenuCanvas", [comp("Canvas", sortingOrder=20)], [
        node("WinMenu", [comp("WinMenu", effects=[f"MenuCanvas/WinMenu/Effects/{e}" for e in effects])], [
            node("Effects", [], [effect(e) for e in effects]),
            node("Win", [comp("ScreenLayout", portrait=True, portraitScale=UPRIGHT_MENU)], [
                node("Dim", [comp("Image", color=[0.18, 0.1, 0.05, 0.35], raycastTarget=False),
                             comp("ScreenLayout", fill=1)], rect={"size": [1920, 1080]}),
                node("Panel", [comp("RawImage", texture="Shadow/Menu/WinPanel", raycastTarget=False)],
                     position=[0, 60, 0], rect={"size": [1000, 600]}),
                node("Title", [comp("Text", text="Well done!", fontSize=84, color="#ffffff", raycastTarget=False),
                               comp("Shadow", effectColor=[0.55, 0.1, 0.25, 0.6], effectDistance=[3, -4])],
                     position=[0, 38, 0], rect={"size": [700, 110]}),
                node("BtnNext", [comp("RawImage", texture="Shadow/Menu/BtnNext"), comp("Button"), comp("PressScale")],
                     position=[0, -250, 0], rect={"size": [210, 210]}),
            ], rect={"size": [1920, 1080]}),
            node("BtnFail", [comp("ScreenLayout", portrait=True, portraitScale=UPRIGHT_MENU)], [
                node("Dim", [comp("Image", color=[0.18, 0.1, 0.05, 0.35], raycastTarget=False),
                             comp("ScreenLayout", fill=1)], rect={"size": [1920, 1080]}),
                node("Panel", [comp("RawImage", texture="Shadow/Menu/FailPanel", raycastTarget=False)],
                     position=[0, 70, 0], rect={"size": [900, 560]}),
                node("Title", [comp("Text", text="Let's try again!", fontSize=72, color="#3f6fa8", raycastTarget=False)],
                     position=[0, -60, 0], rect={"size": [760, 100]}),
                node("BtnFail", [comp("RawImage", texture="Shadow/Menu/BtnRetry"), comp("Button"), comp("PressScale")],
                     position=[0, -250, 0], rect={"size": [210, 210]}),
            ], rect={"size": [1920, 1080]}),
        ], rect={"size": [1920, 1080]}),
    ], layer=5)


EFFECTS = {}  # filled from the win menu's own scene when present


def effect(name):
    return EFFECTS[name]


def load_effects():
    """The win effects, as the menu's art defines them in its try-out scene."""
    src = json.load(open("assets/scenes/10-Book.json"))
    def walk(o):
        if o["name"].startswith("Effect") and o["name"] != "Effects":
            EFFECTS[o["name"]] = o
        for c in o.get("children", []):
            walk(c)
    for o in src["objects"]:
        walk(o)


def main():
    load_effects()
    scene = {"name": "ShadowBook", "objects": [
        node("Main Camera", [comp("Camera", orthographic=True, orthographicSize=5.4, fitAspect=1.7777778, backgroundColor="#6e4a33")],
             tag="MainCamera", position=[0, 0, -10]),
        controller(),
        win_menu(),
        node("FacebookEventHelper", [comp("FacebookEventHelper")]),
    ]}
    with open("assets/scenes/3-ShadowBook.json", "w") as f:
        json.dump(scene, f, indent=1, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    main()
