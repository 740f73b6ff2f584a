/*
 * Checks how pointer input finds its target, how button clicks reach their listeners, how the
 * canvas scales to a screen, and how a grid places its children. Scene builds an engine with one
 * canvas at a given screen size, and its box helper adds centred image rectangles for the pointer
 * to hit. A frame has to run after the screen size or canvas settings are set, since that is what
 * fits the canvas; only then do screen positions and canvas units correspond. Pointer tests then
 * feed screen positions in and look at the recorded events, clicks or selection, while canvas
 * tests compare screen rectangles with computed ones.
 */
#include "engine/ui/ui.h"

#include <gtest/gtest.h>

#include "engine/ui/event_system.h"
#include "support/harness.h"

namespace tinto {
namespace {

using testing::Harness;
using testing::Probe;

// Records the pointer events that reach it.
struct Pad : Script, PointerDownHandler, PointerUpHandler, DragHandler {
  TINTO_COMPONENT(Pad)
 public:
  std::vector<std::string> got;
  void onPointerDown(const PointerEvent& e) override { got.push_back("down " + at(e)); }
  void onDrag(const PointerEvent& e) override { got.push_back("drag " + at(e)); }
  void onPointerUp(const PointerEvent& e) override { got.push_back("up " + at(e)); }
  // Truncates the position to whole pixels, so a whole event sequence can be compared as plain
  // strings.
  static std::string at(const PointerEvent& e) {
    return std::to_string(static_cast<int>(e.position.x)) + "," + std::to_string(static_cast<int>(e.position.y));
  }
};

// The harness is declared before the world reference because members initialise in declaration
// order and w is taken from h. The constructor runs no frame, which lets a test change the canvas
// settings before the first fit.
struct Scene {
  Harness h;
  World& w = h.engine.world();
  GameObject* canvas;
  explicit Scene(glm::ivec2 screen = {1920, 1080}) {
    h.engine.setScreenSize(screen);
    canvas = w.createObject("Canvas");
    canvas->addComponent<Canvas>();
  }
  // The position is the box's centre measured from its parent's centre, with y upwards; a null
  // parent means the canvas. The Image is what gives the box something for a raycast to return.
  GameObject* box(const std::string& name, glm::vec2 pos, glm::vec2 size, GameObject* parent = nullptr) {
    GameObject* o = w.createObject(name, parent ? parent : canvas);
    o->transform().setHasRect(true);
    o->transform().setSize(size);
    o->transform().setLocalPosition({pos, 0});
    o->addComponent<Image>();
    return o;
  }
  // Press and release both arrive before the frame runs, so a click has to survive falling within
  // a single frame.
  void tap(glm::vec2 p) {
    h.engine.pointerDown(p);
    h.engine.pointerUp(p);
    h.frame();
  }
};

TEST(EventSystem, PressGoesToTheNearestHandlerAndDragsFollowThePress) {
  Scene s;
  s.h.frame();  // fit the canvas: 1920x1080 screen, canvas centre at (960, 540)
  GameObject* pad = s.box("Pad", {0, 0}, {400, 400});
  auto* p = pad->addComponent<Pad>();
  GameObject* inner = s.box("Inner", {0, 0}, {100, 100}, pad);  // no handler of its own
  (void)inner;
  s.h.engine.pointerDown({960, 540});       // hits Inner, handled by its parent
  s.h.engine.pointerMove({960, 540});       // no movement: no drag
  s.h.engine.pointerMove({1500, 900});      // far outside the pad: still its drag
  s.h.engine.pointerUp({1500, 900});
  s.h.frame();
  EXPECT_EQ(p->got, (std::vector<std::string>{"down 960,540", "drag 1500,900", "up 1500,900"}));
}

TEST(EventSystem, LaterSiblingsAreHitFirstAndScaleZeroHidesFromThePointer) {
  Scene s;
  s.h.frame();
  GameObject* back = s.box("Back", {0, 0}, {600, 600});
  GameObject* front = s.box("Front", {0, 0}, {600, 600});
  EXPECT_EQ(&s.h.engine.eventSystem().raycast({960, 540})->gameObject(), front);
  // No frame runs between these changes and the raycasts, so each raycast has to see the new scale
  // or flag at once.
  front->transform().setLocalScale({0, 0, 0});
  EXPECT_EQ(&s.h.engine.eventSystem().raycast({960, 540})->gameObject(), back);
  // The scale is restored first, so that the next miss can come only from raycastTarget being off.
  front->transform().setLocalScale({1, 1, 1});
  front->getComponent<Image>()->raycastTarget = false;
  EXPECT_EQ(&s.h.engine.eventSystem().raycast({960, 540})->gameObject(), back);
  // The boxes span 660 to 1260 by 240 to 840 on the screen, so this point lies outside both.
  EXPECT_EQ(s.h.engine.eventSystem().raycast({10, 10}), nullptr);
}

TEST(EventSystem, ButtonClicksWhenPressedAndReleasedOverItAndIsSelectedByThePress) {
  Scene s;
  s.h.frame();
  GameObject* b = s.box("LevelBtn_3", {-200, 0}, {200, 200});
  auto* button = b->addComponent<Button>();
  GameObject* other = s.box("Other", {300, 0}, {200, 200});
  std::string selectedAtClick;
  int clicks = 0;
  // The name is read inside the listener to prove that the press selects the button before the
  // click is raised.
  button->onClick.add(&clicks, [&] {
    ++clicks;
    selectedAtClick = s.h.engine.eventSystem().currentSelected()->name();
  });
  s.tap({760, 540});
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(selectedAtClick, "LevelBtn_3");
  // Pressed on the button, released elsewhere: no click.
  s.h.engine.pointerDown({760, 540});
  // The button spans x 660 to 860, and 1260 is the centre of Other, so the release lands on a
  // different box.
  s.h.engine.pointerUp({1260, 540});
  s.h.frame();
  EXPECT_EQ(clicks, 1);
  // Pressing something that is not selectable clears the selection.
  s.tap({1260, 540});
  EXPECT_EQ(s.h.engine.eventSystem().currentSelected(), nullptr);
  (void)other;
  button->interactable = false;
  s.tap({760, 540});
  EXPECT_EQ(clicks, 1);
}

TEST(EventSystem, BoundCallsRunTheNamedMethodWithItsArgument) {
  Scene s;
  s.h.frame();
  GameObject* target = s.w.createObject("Target");
  std::vector<std::string> j;
  auto* probe = target->addComponent<Probe>();
  probe->journal = &j;
  GameObject* b = s.box("Btn", {0, 0}, {200, 200});
  auto* button = b->addComponent<Button>();
  // An empty argument calls the method with none, while the 3 below is passed on; both calls run
  // in the order they were added.
  button->onClickCalls.push_back({target, "Probe", "Ping", {}});
  button->onClickCalls.push_back({target, "Probe", "PingWith", 3});
  s.tap({960, 540});
  std::vector<std::string> pings;
  for (const auto& e : j)
    if (e.find("ping") != std::string::npos) pings.push_back(e);
  EXPECT_EQ(pings, (std::vector<std::string>{"Target:ping", "Target:ping 3"}));
}

TEST(Canvas, PointerMappingHitsTheSameButtonAtEveryScreenSize) {
  for (glm::ivec2 screen : {glm::ivec2(1920, 1080), glm::ivec2(1280, 1024), glm::ivec2(800, 450)}) {
    Scene s(screen);
    GameObject* b = s.box("Btn", {600, -300}, {100, 100});
    s.h.frame();
    // The smaller ratio wins, so the whole reference fits. At 1280x1024 that is 0.667, which puts
    // the button's centre at (640 + 400, 512 - 200) = (1040, 312).
    const float k = std::min(static_cast<float>(screen.x) / 1920.f, static_cast<float>(screen.y) / 1080.f);
    const glm::vec2 centre = glm::vec2(screen) * 0.5f + glm::vec2(600, -300) * k;
    Graphic* hit = s.h.engine.eventSystem().raycast(centre);
    ASSERT_NE(hit, nullptr) << screen.x << "x" << screen.y;
    EXPECT_EQ(&hit->gameObject(), b);
    const auto r = hit->screenRect();
    EXPECT_NEAR(r[2] - r[0], 100 * k, 1e-3);
  }
}

TEST(Canvas, KeepVisibleGrowsTheCanvasUntilItsPartMeetsTheScreenOrTheCanvasFillsIt) {
  // The 1920x1080 reference; `keep` must stay visible (upright: `upright`, when given).
  struct Case {
    // A zero size asks for nothing smaller than the whole reference, or, for upright, falls back
    // to keep.
    glm::vec2 keep, upright;
    glm::ivec2 screen;
    float scale;
    glm::vec2 visible;  // the whole screen in canvas units
  };
  // The scale is the smaller ratio of screen to kept part, capped at the larger ratio of screen to
  // reference. Keeping 1800x900 on 2048x1536 gives min(1.138, 1.707) = 1.138, under the cap of
  // 1.422, so 1800x1350 is visible.
  const Case cases[] = {
      {{0, 0}, {0, 0}, {1080, 2340}, 0.5625f, {1920, 4160}},       // the whole reference
      {{1440, 1080}, {0, 0}, {1920, 1080}, 1, {1920, 1080}},
      {{1440, 1080}, {0, 0}, {2560, 1080}, 1, {2560, 1080}},       // wider: the height binds already
      {{1440, 1080}, {0, 0}, {2048, 1536}, 1536.f / 1080, {1440, 1080}},  // 4:3: exactly the kept part
      {{960, 540}, {0, 0}, {2048, 1536}, 1536.f / 1080, {1440, 1080}},    // no further than filling the screen
      {{1800, 900}, {1160, 900}, {1920, 1080}, 1, {1920, 1080}},
      {{1800, 900}, {1160, 900}, {2048, 1536}, 2048.f / 1800, {1800, 1350}},
      {{1800, 900}, {1160, 900}, {1080, 1080}, 0.6f, {1800, 1800}},  // square is not upright
      {{1800, 900}, {1160, 900}, {1080, 2340}, 1080.f / 1160, {1160, 2340.f * 1160 / 1080}},
      {{0, 0}, {1160, 900}, {2048, 1536}, 2048.f / 1920, {1920, 1440}},  // upright only
      {{0, 0}, {1160, 900}, {1080, 2340}, 1080.f / 1160, {1160, 2340.f * 1160 / 1080}},
  };
  for (const Case& c : cases)
    for (bool onCamera : {false, true}) {
      SCOPED_TRACE(std::to_string(c.screen.x) + "x" + std::to_string(c.screen.y) + " keep " +
                   std::to_string(c.keep.x) + " upright " + std::to_string(c.upright.x) + (onCamera ? " camera" : ""));
      Scene s(c.screen);
      auto* canvas = s.canvas->getComponent<Canvas>();
      canvas->keepVisible = c.keep;
      canvas->keepVisiblePortrait = c.upright;
      if (onCamera) {
        // The camera stands off the origin, so the corners below match only if the canvas is
        // placed relative to it.
        Camera* cam = testing::addMainCamera(s.w, {5, 3, -100});
        cam->fitAspect = 16.0f / 9.0f;
        canvas->renderMode = Canvas::Mode::Camera;
      }
      // A box as large as the visible area spans the screen edge to edge.
      GameObject* whole = s.box("Whole", {0, 0}, {1, 1});
      s.h.frame();
      EXPECT_NEAR(canvas->scaleFactor(), c.scale, 1e-5f);
      EXPECT_NEAR(canvas->visibleSize().x, c.visible.x, 1e-2f);
      EXPECT_NEAR(canvas->visibleSize().y, c.visible.y, 1e-2f);
      // The visible size is known only once the frame has fitted the canvas, so the box is resized
      // afterwards.
      whole->transform().setSize(canvas->visibleSize());
      const auto r = whole->getComponent<Image>()->screenRect();
      const std::array<float, 4> want{0, 0, static_cast<float>(c.screen.x), static_cast<float>(c.screen.y)};
      for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(r[i], want[i], 0.05f) << "corner " << i;
    }
}

TEST(GridLayout, PlacesActiveChildrenRowByRowFromTheTopLeft) {
  Scene s;
  GameObject* grid = s.box("Grid", {0, 0}, {700, 400});
  auto* g = grid->addComponent<GridLayout>();
  g->cellSize = {200, 100};
  g->spacing = {50, 20};
  g->columns = 3;
  std::vector<GameObject*> kids;
  for (int i = 0; i < 5; ++i) kids.push_back(s.w.createObject("c" + std::to_string(i), grid));
  kids[1]->setActive(false);
  g->layout();
  // Four active children in 3 columns: two rows, 3 x 200 + 2 x 50 = 700 wide, 220 high.
  EXPECT_EQ(kids[0]->transform().localPosition(), glm::vec3(-250, 60, 0));
  // The inactive second child takes no cell, so the third moves up into the middle column.
  EXPECT_EQ(kids[2]->transform().localPosition(), glm::vec3(0, 60, 0));
  EXPECT_EQ(kids[3]->transform().localPosition(), glm::vec3(250, 60, 0));
  // Rows are 120 apart and the 220 high block is centred in the 400 high grid, giving centres at
  // 60 and -60. The short last row starts at the left instead of being centred.
  EXPECT_EQ(kids[4]->transform().localPosition(), glm::vec3(-250, -60, 0));
  EXPECT_EQ(kids[4]->transform().size(), glm::vec2(200, 100));
}

}  // namespace
}  // namespace tinto
