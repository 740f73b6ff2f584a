#include "game/shadow/move_hint.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

#include "engine/core/maths.h"
#include "engine/graphics/camera.h"
#include "engine/runtime/engine.h"
#include "engine/ui/ui.h"
#include "game/shadow/drag_trun_circle.h"
#include "game/shadow/game_controll.h"
#include "game/shadow/ui_centre.h"

namespace tinto {

namespace {

// A showing, in fractions of loopSeconds: the hand fades in, presses (a press ramps down and up
// over kRamp), carries from kCarry[0] to kCarry[1] while pressed, lifts, fades out and rests.
struct Press {
  float down, up;
};
constexpr float kRamp = 0.08f;
constexpr Press kHold[] = {{0.12f, 0.84f}};
constexpr Press kTaps[] = {{0.12f, 0.34f}, {0.40f, 0.62f}};
constexpr float kCarry[] = {0.22f, 0.72f};
constexpr float kFadeIn = 0.1f;
constexpr float kFadeOut[] = {0.84f, 0.94f};
constexpr float kRippleAge = 0.2f;      // how long a press's ripple spreads
constexpr float kTrailGap = 0.03f;     // between two dots of the trail
constexpr glm::vec2 kLift{10, 16};      // the lifted hand's offset, canvas units
constexpr float kLiftGrow = 0.1f;       // and how much bigger it looks
constexpr int kPathSamples = 16;        // where along the path the hand is checked to stay on screen

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float smooth(float v) {
  v = clamp01(v);
  return v * v * (3 - 2 * v);
}

// How far down the hand is at `u`: 0 lifted, 1 pressed on the page.
float pressedAt(std::span<const Press> presses, float u) {
  float most = 0;
  for (const Press& p : presses) most = std::max(most, std::min(clamp01((u - p.down) / kRamp), clamp01((p.up - u) / kRamp)));
  return most;
}

float alphaAt(float u) { return clamp01(u / kFadeIn) * (1 - clamp01((u - kFadeOut[0]) / (kFadeOut[1] - kFadeOut[0]))); }

// Where an object is on the screen: a UI object through its canvas, a world object through the
// main camera (nothing behind it).
std::optional<glm::vec2> screenOf(const World& world, const GameObject* o) {
  if (!o || !o->activeInHierarchy()) return std::nullopt;
  const glm::vec3 at = o->transform().position();
  if (const Canvas* canvas = rootCanvasOf(*o)) return canvas->worldToScreen(at);
  const Camera* cam = Camera::main(world);
  if (!cam) return std::nullopt;
  const glm::vec3 s = cam->worldToScreenPoint(at);
  if (!(s.z > 0)) return std::nullopt;
  return glm::vec2(s);
}

// Puts a UI object's pivot on a screen point, through its canvas.
void placeAt(GameObject& ui, glm::vec2 screen) {
  const Canvas* canvas = rootCanvasOf(ui);
  if (!canvas) {
    ui.transform().setPosition({screen, 0});
    return;
  }
  const glm::vec3 plane = canvas->transform().position();
  if (const Camera* cam = canvas->eventCamera())
    ui.transform().setPosition(cam->screenToWorldPoint({screen, cam->worldToScreenPoint(plane).z}));
  else
    ui.transform().setPosition({screen, plane.z});
}

// Screen pixels per unit of a UI object's canvas.
float pixelsPerUnit(const GameObject& ui) {
  const Canvas* canvas = rootCanvasOf(ui);
  return canvas ? canvas->scaleFactor() : 1;
}

// A point turned by a quarter turns counter-clockwise.
glm::vec2 quarterTurns(glm::vec2 p, int quarters) {
  for (int i = 0; i < quarters; ++i) p = {-p.y, p.x};
  return p;
}

void setShown(GameObject* o, bool shown) {
  if (o && o->activeSelf() != shown) o->setActive(shown);
}

void setAlpha(GameObject& o, float a) {
  if (auto* g = o.getComponent<Graphic>()) g->setAlpha(a);
}

}  // namespace

void MoveHint::describe(FieldVisitor& v) {
  v.field("kind", kind);
  v.field("path", path);
  v.field("dial", dial);
  v.field("turn", turn);
  v.field("idleDelay", idleDelay);
  v.field("loopSeconds", loopSeconds);
  v.field("hand", hand);
  v.field("trail", trail);
  v.field("ripple", ripple);
  v.field("idle", idle);
  v.field("showing", showing);
}

void MoveHint::onStart() {
  dots_.clear();
  if (GameObject* dot = trail.get()) {
    dots_.emplace_back(dot);
    for (int i = 1; i < kTrailDots; ++i) dots_.emplace_back(instantiate(*dot, dot->transform().parent()));
  }
  hide();
}

bool MoveHint::playOpen() const {
  if (const GameControll* c = GameControll::Instance(engine()).get(); c && c->stop) return false;
  for (const GameObject* o = &gameObject(); o; o = o->transform().parent())
    if (const auto* level = o->getComponent<LevelControl>()) return !level->ended();
  return true;
}

void MoveHint::onUpdate() {
  const Engine& e = engine();
  if (e.pointerHeld() || e.pointerPressedThisFrame() || !playOpen()) {
    idle = 0;
    hide();
    return;
  }
  idle += e.deltaTime();
  if (idle < idleDelay) {
    hide();
    return;
  }
  show(idle - idleDelay);
}

std::optional<glm::vec2> MoveHint::pointAt(float progress) const {
  if (kind == Kind::Circle) {
    const DragTrunCircle* d = dial.get();
    if (!d) {
      const GameControll* c = GameControll::Instance(engine()).get();
      const UICentre* ui = c ? c->uiCentre.get() : nullptr;
      d = ui ? ui->dragTrun.get() : nullptr;
    }
    if (!d || !d->gameObject().activeInHierarchy()) return std::nullopt;
    const auto centre = screenOf(world(), d->turnPoint.get());
    const auto from = screenOf(world(), d->show.get());
    if (!centre || !from) return std::nullopt;
    const glm::vec2 r = *from - *centre;
    const float angle = math::atan2(r.y, r.x) + turn * progress * std::numbers::pi_v<float> / 180;
    return *centre + glm::length(r) * glm::vec2(math::cos(angle), math::sin(angle));
  }
  std::vector<glm::vec2> points;
  for (const ObjectRef& ref : path) {
    const auto p = screenOf(world(), ref.get());
    if (!p) return std::nullopt;
    points.push_back(*p);
    if (kind == Kind::Tap) break;
  }
  if (points.empty()) return std::nullopt;
  float length = 0;
  for (std::size_t i = 1; i < points.size(); ++i) length += glm::length(points[i] - points[i - 1]);
  float left = clamp01(progress) * length;
  for (std::size_t i = 1; i < points.size(); ++i) {
    const float leg = glm::length(points[i] - points[i - 1]);
    if (left <= leg && leg > 0) return points[i - 1] + (points[i] - points[i - 1]) * (left / leg);
    left -= leg;
  }
  return points.back();
}

int MoveHint::handTurn(const GameObject& h) const {
  // The picture about its fingertip, in screen pixels, at its largest (lifted).
  const float size = pixelsPerUnit(h) * (1 + kLiftGrow);
  const glm::vec2 lo = h.transform().rectMin() * size, hi = h.transform().rectMax() * size;
  const glm::vec2 screen(frame().screen);
  for (int quarters = 0; quarters < 4; ++quarters) {
    bool fits = true;
    for (int i = 0; i <= kPathSamples && fits; ++i) {
      const auto tip = pointAt(static_cast<float>(i) / kPathSamples);
      if (!tip) break;
      for (const glm::vec2 corner : {lo, hi, glm::vec2(lo.x, hi.y), glm::vec2(hi.x, lo.y)}) {
        const glm::vec2 p = *tip + quarterTurns(corner, quarters);
        fits = fits && p.x >= 0 && p.y >= 0 && p.x <= screen.x && p.y <= screen.y;
      }
      if (kind == Kind::Tap) break;
    }
    if (fits) return quarters;
  }
  return 0;
}

void MoveHint::hide() {
  showing = false;
  setShown(hand.get(), false);
  setShown(ripple.get(), false);
  for (const ObjectRef& dot : dots_) setShown(dot.get(), false);
}

void MoveHint::show(float seconds) {
  GameObject* h = hand.get();
  const float u = loopSeconds > 0 ? std::fmod(seconds, loopSeconds) / loopSeconds : 0;
  const bool taps = kind == Kind::Tap;
  const std::span<const Press> presses = taps ? std::span<const Press>(kTaps) : std::span<const Press>(kHold);
  auto progress = [&](float at) { return taps ? 0.0f : smooth((at - kCarry[0]) / (kCarry[1] - kCarry[0])); };
  const auto tip = pointAt(progress(u));
  if (!h || !tip) {
    hide();
    return;
  }
  showing = true;
  const float alpha = alphaAt(u);
  const float pressed = pressedAt(presses, u);

  setShown(h, true);
  const int quarters = handTurn(*h);
  placeAt(*h, *tip + quarterTurns(kLift, quarters) * (1 - pressed) * pixelsPerUnit(*h));
  h->transform().setLocalScale(glm::vec3(1 + kLiftGrow * (1 - pressed)));
  h->transform().setLocalEulerAngles({0, 0, 90.0f * static_cast<float>(quarters)});
  setAlpha(*h, alpha);

  // The ripple of the latest press that has landed, where it landed.
  GameObject* ring = ripple.get();
  std::optional<float> age;
  float landed = 0;
  for (const Press& p : presses)
    if (const float a = (u - p.down - kRamp) / kRippleAge; a >= 0 && a < 1) {
      age = a;
      landed = p.down + kRamp;
    }
  const auto at = age ? pointAt(progress(landed)) : std::nullopt;
  setShown(ring, at.has_value());
  if (ring && at) {
    placeAt(*ring, *at);
    ring->transform().setLocalScale(glm::vec3(0.4f + 0.9f * *age));
    setAlpha(*ring, 0.9f * (1 - *age) * alpha);
  }

  // The trail: where the fingertip was a moment ago, fading, while it carries.
  const bool carrying = !taps && u > kCarry[0] && pressed > 0;
  for (std::size_t k = 0; k < dots_.size(); ++k) {
    GameObject* dot = dots_[k].get();
    const float back = u - kTrailGap * static_cast<float>(k + 1);
    const auto p = carrying && back > kCarry[0] ? pointAt(progress(back)) : std::nullopt;
    setShown(dot, p.has_value());
    if (!dot || !p) continue;
    placeAt(*dot, *p);
    const float fade = 1 - static_cast<float>(k + 1) / static_cast<float>(dots_.size() + 1);
    dot->transform().setLocalScale(glm::vec3(0.5f + 0.5f * fade));
    setAlpha(*dot, 0.8f * fade * pressed * alpha);
  }
}

}  // namespace tinto
