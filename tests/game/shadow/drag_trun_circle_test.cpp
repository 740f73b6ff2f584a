// The turn dial: real pointer drags through the event system, the turn step's thresholds, the play
// gate, the handle's rest place and the hub's reset.
#include "game/shadow/drag_trun_circle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "game/shadow/game_controll.h"
#include "game/shadow/global_event.h"
#include "support/harness.h"

namespace tinto {
namespace {

using testing::Harness;

bool near(glm::vec3 a, glm::vec3 b, float eps = 1e-3f) { return glm::all(glm::lessThan(glm::abs(a - b), glm::vec3(eps))); }

// The angle, in degrees, between two turns.
float degreesBetween(glm::quat a, glm::quat b) {
  const float c = std::min(1.0f, std::abs(glm::dot(glm::normalize(a), glm::normalize(b))));
  return glm::degrees(2 * std::acos(c));
}

// What the hub heard, in order: 'd' down, 'v' value, 'g' drag, 'u' up.
struct Heard {
  char kind;
  float value = 0;
  bool operator==(const Heard&) const = default;
};

// A dial in a canvas: a circle of radius 200 around the screen's centre with the turn point at its
// centre, the handle on the circle's right, its rest mark there too (lifted off the canvas in z),
// and a label; the light point is a world object with a turn of its own.
struct DialScene {
  Harness h;
  World& w = h.engine.world();
  GameObject* canvas;
  GameObject* circle;
  GameObject* turn;
  GameObject* handle;
  GameObject* rest;
  GameObject* label;
  GameObject* light;
  DragTrunCircle* dial;
  std::vector<Heard> heard;

  explicit DialScene(bool cameraCanvas = false) {
    h.engine.setScreenSize({1920, 1080});
    registerShadowComponents(h.engine.registry());
    canvas = w.createObject("Canvas");
    auto* c = canvas->addComponent<Canvas>();
    if (cameraCanvas) {
      GameObject* eye = w.createObject("Main Camera");
      eye->setTag("MainCamera");
      eye->transform().setPosition({0, 1, -10});
      auto* cam = eye->addComponent<Camera>();
      cam->orthographic = false;
      cam->fieldOfView = 40;
      c->renderMode = Canvas::Mode::Camera;
      c->worldCamera = cam;
      c->planeDistance = 10;  // the canvas in the world's z = 0 plane, where the handle rests
    }
    circle = rect("DragTrunCircle", canvas, {0, 0, 0}, {600, 600});
    circle->addComponent<Image>();
    turn = w.createObject("TurnPoint", circle);
    handle = rect("DragPoint", circle, {200, 0, 0}, {80, 80});
    handle->addComponent<Image>();
    rest = w.createObject("Show", circle);
    rest->transform().setLocalPosition({200, 0, 50});
    label = rect("Text", circle, {0, -250, 0}, {300, 60});
    label->addComponent<Text>()->raycastTarget = false;
    label->getComponent<Text>()->text = "idle";
    light = w.createObject("LightPoint");
    light->transform().setPosition({1, 2, 3});
    light->transform().setEulerAngles({30, 90, 90});  // the turn the dial gives it, at 30
    dial = circle->addComponent<DragTrunCircle>();
    dial->lightPoint = light;
    dial->dragPoint = handle;
    dial->show = rest;
    dial->turnPoint = turn;
    dial->text = label->getComponent<Text>();
    GlobalEvent& hub = GlobalEvent::of(h.engine);
    EXPECT_TRUE(hub.onReset.empty() && hub.onDrag.empty() && hub.onDragValue.empty());
    EXPECT_FALSE(GameControll::Instance(h.engine)) << "no controller: play is open";
    hub.onDragDown.add(&heard, [this](GameObject&) { heard.push_back({'d'}); });
    hub.onDragValue.add(&heard, [this](float v) { heard.push_back({'v', v}); });
    hub.onDrag.add(&heard, [this](GameObject&) { heard.push_back({'g'}); });
    hub.onDragUp.add(&heard, [this](GameObject&) { heard.push_back({'u'}); });
  }
  ~DialScene() {
    GlobalEvent& hub = GlobalEvent::of(h.engine);
    hub.onDragDown.remove(&heard);
    hub.onDragValue.remove(&heard);
    hub.onDrag.remove(&heard);
    hub.onDragUp.remove(&heard);
    w.clear();
    // The dial went with its scene and took its reset handler along.
    EXPECT_TRUE(hub.onReset.empty() && hub.onDragDown.empty() && hub.onDragUp.empty() && hub.onDrag.empty() &&
                hub.onDragValue.empty());
    EXPECT_FALSE(GameControll::Instance(h.engine));
  }
  GameObject* rect(const std::string& name, GameObject* parent, glm::vec3 at, glm::vec2 size) {
    GameObject* o = w.createObject(name, parent);
    o->transform().setHasRect(true);
    o->transform().setSize(size);
    o->transform().setLocalPosition(at);
    return o;
  }
  glm::vec2 screenOf(const GameObject* o) const {
    return canvas->getComponent<Canvas>()->worldToScreen(o->transform().position());
  }
  /// The screen point at `degrees` round the circle (counter-clockwise from the right).
  glm::vec2 onCircle(float degrees) const {
    const glm::vec2 centre = screenOf(circle);
    const Canvas& c = *canvas->getComponent<Canvas>();
    const float radius = glm::distance(c.worldToScreen(circle->transform().transformPoint({200, 0, 0})), centre);
    return centre + radius * glm::vec2(std::cos(glm::radians(degrees)), std::sin(glm::radians(degrees)));
  }
  void input(void (Engine::*send)(glm::vec2), glm::vec2 at) {
    (h.engine.*send)(at);
    h.frame();
  }
};

class Dial : public ::testing::Test {};

TEST_F(Dial, TakesItsStartBeforeTheFirstFrameAndFacesTheHandle) {
  DialScene s;
  EXPECT_TRUE(GlobalEvent::of(s.h.engine).onReset.empty()) << "subscribed before the first frame, not when added";
  s.h.frame();
  EXPECT_EQ(GlobalEvent::of(s.h.engine).onReset.count(), 1u);
  EXPECT_EQ(s.dial->rectT.get(), s.handle);
  EXPECT_TRUE(near(s.dial->startV, {1, 2, 3}));
  EXPECT_FLOAT_EQ(s.dial->startVe, 30);
  EXPECT_TRUE(near(s.turn->transform().forward(), {1, 0, 0})) << "facing the handle on the right";
  EXPECT_NEAR(wrapDegrees(s.dial->ev.x + 180) - 180, 0, 1e-2f) << "x may read just under 360";
  EXPECT_NEAR(s.dial->ev.y, 90, 1e-2f);
  EXPECT_NEAR(s.dial->ev.z, 90, 1e-2f);
  EXPECT_TRUE(near(s.handle->transform().position(), {1160, 540, 0})) << "at rest: show's x and y, z = 0";
}

// One whole turn in 10-degree moves: every move raises the step and then the drag, the light
// point turns by that step and never by more than 6 degrees; counter-clockwise steps are negative,
// clockwise ones positive. The same on an overlay canvas and on one in front of a perspective
// camera, where the pointer meets the handle's plane through the press's camera.
TEST_F(Dial, ADragAroundTheCircleTurnsTheLightPointInBoundedSteps) {
  for (const bool cameraCanvas : {false, true}) {
    for (const float direction : {1.0f, -1.0f}) {
      SCOPED_TRACE(std::string(cameraCanvas ? "camera canvas" : "overlay canvas") +
                   (direction > 0 ? ", counter-clockwise" : ", clockwise"));
      DialScene s(cameraCanvas);
      s.h.frame();
      const glm::vec2 press = s.onCircle(0) + glm::vec2(6, -4);  // a little off the handle's centre
      s.input(&Engine::pointerDown, press);
      const glm::vec2 grabbed = s.screenOf(s.handle);
      const int moves = 40;
      int full = 0;
      for (int k = 1; k <= moves; ++k) {
        const glm::quat before = s.light->transform().rotation();
        const float startVe = s.dial->startVe;
        const std::size_t n = s.heard.size();
        const glm::vec2 p = s.onCircle(direction * 10.0f * static_cast<float>(k)) + glm::vec2(6, -4);
        s.input(&Engine::pointerMove, p);
        if (k == 1) {
          ASSERT_EQ(s.heard.at(n).kind, 'd') << "the first move begins the drag";
          s.heard.erase(s.heard.begin() + static_cast<std::ptrdiff_t>(n));
        }
        ASSERT_EQ(s.heard.size(), n + 2) << "move " << k;
        EXPECT_EQ(s.heard[n], (Heard{'v', s.dial->speedLast})) << "move " << k;
        EXPECT_EQ(s.heard[n + 1].kind, 'g') << "move " << k;
        EXPECT_LE(std::abs(s.dial->speedLast), 6.0f);
        const float turned = s.dial->startVe - startVe;
        if (turned != 0) {
          EXPECT_NEAR(turned, s.dial->speedLast, 1e-4f) << "move " << k;
        }
        const glm::quat after = s.light->transform().rotation();
        EXPECT_LE(degreesBetween(before, after), 6.01f) << "move " << k;
        EXPECT_NEAR(degreesBetween(quatFromEuler({s.dial->startVe, 90, -270}), after), 0, 0.1f);
        if (s.dial->speedLast == -6 * direction) ++full;
        // The handle follows the pointer, kept where it was grabbed relative to it.
        const glm::vec2 firstMove = s.onCircle(direction * 10) + glm::vec2(6, -4);
        EXPECT_LT(glm::distance(s.screenOf(s.handle), p + (grabbed - firstMove)), 0.05f) << "move " << k;
      }
      // Only the moves at the crossings of the circle's top, bottom and 0/360 seam are not full steps.
      EXPECT_GE(full, moves - 6);
      EXPECT_LE(direction * (s.dial->startVe - 30), -6.0f * static_cast<float>(moves - 6));
      s.input(&Engine::pointerUp, s.onCircle(direction * 10 * static_cast<float>(moves)));
      EXPECT_EQ(s.heard.back().kind, 'u');
      EXPECT_TRUE(near(s.handle->transform().position(), s.rest->transform().position() * glm::vec3(1, 1, 0)));
    }
  }
}

struct StepCase {
  const char* what;
  glm::vec3 ev, cur, lastvect;
  float speedLast;  // before the step
  float step;       // what the light point turns by, and the value raised
  glm::vec3 used;   // the difference kept for the next step
};

TEST_F(Dial, TheTurnStepTakesItsSignFromTheHalvesAndSkipsTheSeams) {
  const glm::vec3 none(0);
  const StepCase cases[] = {
      {"right half, x falling", {10, 90, 90}, {6, 90, 90}, none, 0, -4, {4, 0, 0}},
      {"capped at 6", {30, 90, 90}, {10, 90, 90}, none, 0, -6, {20, 0, 0}},
      {"right half, x rising", {6, 90, 90}, {10, 90, 90}, none, 0, 4, {-4, 0, 0}},
      {"left half, x rising", {6, 270, 270}, {10, 270, 270}, none, 0, -4, {-4, 0, 0}},
      {"left half, x falling", {10, 270, 270}, {6, 270, 270}, none, 0, 4, {4, 0, 0}},
      {"95 still counts as the right half", {10, 95, 95}, {6, 95, 95}, none, 0, -4, {4, 0, 0}},
      {"96 does not", {10, 96, 90}, {6, 90, 90}, none, 0, 4, {4, 6, 0}},
      {"265 still counts as the left half", {6, 265, 265}, {10, 265, 265}, none, 0, -4, {-4, 0, 0}},
      {"264 does not", {6, 270, 270}, {10, 270, 264}, none, 0, 4, {-4, 0, 6}},
      {"halves mixed: positive", {10, 90, 90}, {7, 260, 260}, none, 0, 3, {3, -170, -170}},
      {"x across the seam at -250: the last difference", {10, 90, 90}, {260, 90, 90}, {3, 0, 0}, 0, -3, {3, 0, 0}},
      {"x across the seam at 250", {260, 90, 90}, {10, 90, 90}, {-2, 0, 0}, 0, 2, {-2, 0, 0}},
      {"249 is a movement", {259, 90, 90}, {10, 90, 90}, {-2, 0, 0}, 0, -6, {249, 0, 0}},
      {"y by a half turn", {10, 270, 270}, {12, 90, 90}, {5, 0, 0}, 0, 5, {5, 0, 0}},
      {"y by minus a half turn", {10, 90, 90}, {12, 270, 270}, {5, 0, 0}, 0, 5, {5, 0, 0}},
      {"no movement raises the last step again", {10, 90, 90}, {10, 90, 90}, {1, 0, 0}, 2.5f, 0, none},
      {"a seam with no last difference: no movement", {10, 90, 90}, {260, 90, 90}, none, -1.5f, 0, none},
  };
  DialScene s;
  for (const StepCase& c : cases) {
    s.dial->ev = c.ev;
    s.dial->lastvect = c.lastvect;
    s.dial->speedLast = c.speedLast;
    s.dial->startVe = 40;
    s.heard.clear();
    s.dial->turnStep(c.cur);
    const float raised = c.step == 0 ? c.speedLast : c.step;
    EXPECT_EQ(s.heard, (std::vector<Heard>{{'v', raised}, {'g'}})) << c.what;
    EXPECT_FLOAT_EQ(s.dial->speedLast, raised) << c.what;
    EXPECT_FLOAT_EQ(s.dial->startVe, 40 + c.step) << c.what;
    EXPECT_EQ(s.dial->lastvect, c.used) << c.what;
    EXPECT_EQ(s.dial->ev, c.cur) << c.what;
    EXPECT_NEAR(degreesBetween(s.light->transform().localRotation(), quatFromEuler({40 + c.step, 90, -270})), 0, 0.01f)
        << c.what;
  }
}

TEST_F(Dial, WhilePlayIsStoppedAMoveOnlyWritesEnter) {
  DialScene s;
  GameObject* controller = s.w.createObject("GameControll");
  controller->addComponent<GameControll>()->stop = true;
  s.h.frame();
  ASSERT_TRUE(GameControll::Instance(s.h.engine) && GameControll::Instance(s.h.engine)->stop);
  s.dial->speedLast = 2;
  const glm::vec3 handleAt = s.handle->transform().position();
  const glm::quat lightTurn = s.light->transform().rotation();
  const glm::quat turnPointTurn = s.turn->transform().rotation();
  const glm::vec3 ev = s.dial->ev;
  s.input(&Engine::pointerDown, s.onCircle(0));
  for (float a : {10.0f, 20.0f, 30.0f}) s.input(&Engine::pointerMove, s.onCircle(a));
  EXPECT_EQ(s.label->getComponent<Text>()->text, "enter");
  EXPECT_EQ(s.heard, (std::vector<Heard>{{'d'}})) << "the drag's beginning is still told; the moves are not";
  EXPECT_EQ(s.handle->transform().position(), handleAt);
  EXPECT_EQ(s.light->transform().rotation(), lightTurn);
  EXPECT_EQ(s.turn->transform().rotation(), turnPointTurn);
  EXPECT_EQ(s.dial->ev, ev);
  EXPECT_EQ(s.dial->lastvect, glm::vec3(0));
  EXPECT_FLOAT_EQ(s.dial->speedLast, 2);
  EXPECT_FLOAT_EQ(s.dial->startVe, 30);
  s.input(&Engine::pointerUp, s.onCircle(30));
  EXPECT_EQ(s.heard.back(), Heard{'u'});
}

TEST_F(Dial, TheHandleComesBackToRestAndAHubResetRestoresTheLightPoint) {
  DialScene s;
  s.h.frame();
  const glm::quat firstTurn = s.light->transform().rotation();
  s.input(&Engine::pointerDown, s.onCircle(0));
  for (float a : {-10.0f, -20.0f, -30.0f, -40.0f, -50.0f}) s.input(&Engine::pointerMove, s.onCircle(a));
  EXPECT_GE(s.dial->startVe, 30 + 6 + 6) << "clockwise: positive steps";
  s.rest->transform().setLocalPosition({150, 30, 70});  // the rest mark may move; its z never counts
  s.input(&Engine::pointerUp, s.onCircle(-50));
  EXPECT_TRUE(near(s.handle->transform().position(), {960 + 150, 540 + 30, 0}));

  s.light->transform().setPosition({9, 9, 9});
  s.rest->transform().setLocalPosition({-100, 0, 0});
  GlobalEvent::of(s.h.engine).onReset.raise(3);
  EXPECT_TRUE(near(s.handle->transform().position(), {960 - 100, 540, 0})) << "the reset also puts the handle to rest";
  EXPECT_TRUE(near(s.light->transform().position(), {1, 2, 3}));
  EXPECT_NEAR(degreesBetween(s.light->transform().rotation(), firstTurn), 0, 1e-3f);
  EXPECT_FLOAT_EQ(s.dial->startVe, 30);
  // The turn point faces where the handle was when the reset began, and so do the angles.
  EXPECT_TRUE(near(s.turn->transform().forward(), glm::normalize(glm::vec3(150, 30, 0))));
  EXPECT_TRUE(near(s.dial->ev, s.turn->transform().eulerAngles()));
  EXPECT_FLOAT_EQ(s.dial->speedLast, 6) << "the last step carries over a reset";

  // A dial destroyed takes its handler off the hub (checked again when the scene goes).
  s.w.destroy(s.circle);
  s.h.frame();
  EXPECT_TRUE(GlobalEvent::of(s.h.engine).onReset.empty());
}

}  // namespace
}  // namespace tinto
