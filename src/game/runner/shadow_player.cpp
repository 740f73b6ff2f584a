/*
 * Turns the state of the current shadow level into pointer events, one small step a frame.
 * beforeFrame() lets menus() answer a win or fail panel first, then sits out waitUntil_, starts
 * its level state afresh when the owner key changes, and picks a play method by the components the
 * level holds. Apart from playBears(), which taps, the play methods press on one call and drag on
 * later ones; held_ and at_ carry that drag from frame to frame.
 */
#include "game/runner/shadow_player.h"

#include <cmath>

#include "engine/core/maths.h"
#include "engine/graphics/camera.h"
#include "engine/runtime/engine.h"
#include "engine/ui/ui.h"
#include "game/shadow/catch_fruits.h"
#include "game/shadow/drag_move.h"
#include "game/shadow/drag_trun_circle.h"
#include "game/shadow/game_controll.h"
#include "game/shadow/light_control.h"
#include "game/shadow/result_animation.h"
#include "game/shadow/switch_off_on.h"
#include "game/shadow/ui_centre.h"
#include "game/shadow/win_menu.h"

namespace tinto {

namespace {

constexpr float kPi = 3.14159265f;

// The screen point of a UI object: its graphic's centre, else its place on its canvas.
glm::vec2 centreOf(const GameObject& o) {
  // The centre is the mean of opposite corners: a rect of {100, 200, 300, 260} gives (200, 230).
  // Without a graphic or a root canvas the answer is (0, 0).
  if (auto* g = o.getComponent<Graphic>()) {
    const auto r = g->screenRect();
    return {(r[0] + r[2]) * 0.5f, (r[1] + r[3]) * 0.5f};
  }
  const Canvas* canvas = rootCanvasOf(o);
  return canvas ? canvas->worldToScreen(o.transform().position()) : glm::vec2(0);
}

// The screen point of a world object through the main camera.
glm::vec2 onScreen(Engine& engine, const GameObject& o) {
  const Camera* cam = Camera::main(engine.world());
  return cam ? glm::vec2(cam->worldToScreenPoint(o.transform().position())) : glm::vec2(0);
}

// A step of at most `speed` pixels from `from` towards `to`.
glm::vec2 towards(glm::vec2 from, glm::vec2 to, float speed) {
  const glm::vec2 d = to - from;
  const float n = std::sqrt(d.x * d.x + d.y * d.y);
  // Lands exactly on the target when it is within reach, which also keeps a zero distance out of
  // the division. With speed 10, going from (0, 0) to (30, 40) has n = 50 and gives (6, 8).
  return n <= speed ? to : from + d * (speed / n);
}

}  // namespace

// Each entry starts with the engine time in six decimals, as in "12.500000 tap next".
void ShadowPlayer::note(Engine& engine, const std::string& what) {
  actions_.push_back(std::to_string(engine.time()) + " " + what);
}

// Opens a drag: at_ becomes the point from which later steps are measured and where release()
// lifts the pointer.
void ShadowPlayer::press(Engine& engine, glm::vec2 at) {
  engine.pointerDown(aims_.at(engine, at));
  held_ = true;
  at_ = at;
}

void ShadowPlayer::moveTo(Engine& engine, glm::vec2 at) {
  engine.pointerMove(aims_.at(engine, at));
  at_ = at;
}

// Does nothing unless a drag is open, so beforeFrame() can call it on every frame of a stop.
void ShadowPlayer::release(Engine& engine) {
  if (!held_) return;
  engine.pointerUp(at_);
  held_ = false;
}

// Ends any open drag first, so that the down and up queued here form a click of their own; held_
// stays false afterwards.
void ShadowPlayer::tap(Engine& engine, glm::vec2 at, const std::string& what) {
  release(engine);
  engine.pointerDown(aims_.at(engine, at));
  engine.pointerUp(at);
  note(engine, "tap " + what);
}

// The win menu's next button or the fail menu's retry button, once it has been up a moment.
bool ShadowPlayer::menus(Engine& engine) {
  WinMenu* menu = engine.world().findComponent<WinMenu>();
  GameObject* next = menu ? menu->gameObject().findChild("Win/BtnNext") : nullptr;
  GameObject* retry = menu ? menu->gameObject().findChild("BtnFail/BtnFail") : nullptr;
  // An active next button is taken before the retry button. With neither active, menuSince_ goes
  // back to -1, its mark for "no panel seen", and the next panel is timed from zero.
  GameObject* up = next && next->activeInHierarchy() ? next : retry && retry->activeInHierarchy() ? retry : nullptr;
  if (!up) {
    menuSince_ = -1;
    return false;
  }
  release(engine);
  if (menuSince_ < 0) menuSince_ = engine.time();
  const double upFor = engine.time() - menuSince_;
  // The picture is due at 0.85 s, ahead of the press at 1.0 s, while the panel is still up;
  // menuPictured_ keeps it from repeating until the button is pressed. A level of index 1 gives
  // "level-2-won".
  if (up == next && upFor >= 0.85 && !menuPictured_) {
    GameControll* c = GameControll::Instance(engine).get();
    const LevelControl* level = c ? c->levelControl.get() : nullptr;
    moment_ = "level-" + std::to_string(level ? level->index + 1 : 0) + "-won";
    menuPictured_ = true;
  }
  if (upFor < 1.0) return true;  // a child looks at the panel first
  if (up == next) ++won_;
  menuPictured_ = false;
  tap(engine, centreOf(*up), up == next ? "next" : "retry");
  menuSince_ = -1;
  // Holds back level play only: beforeFrame() calls menus() ahead of this wait, so a panel that is
  // still up is timed again from zero.
  waitUntil_ = engine.time() + 0.5;
  return true;
}

void ShadowPlayer::beforeFrame(Engine& engine) {
  moment_.clear();
  GameControll* controller = GameControll::Instance(engine).get();
  if (!controller) return;
  if (menus(engine)) return;
  if (engine.time() < waitUntil_) return;
  LevelControl* level = controller->levelControl.get();
  if (!level) return release(engine);
  // Compares owner keys, not indexes, so a level object with a new key starts over even at the
  // same index. pictured_ does hold the index, so replaying that level straight away brings no
  // second picture.
  if (level->ownerKey() != level_) {
    level_ = level->ownerKey();
    levelSince_ = engine.time();
    phase_ = 0;
  }
  // The page in play, once the start sequence has uncovered it (a level may be won before that).
  if (engine.time() - levelSince_ >= 4.4 && pictured_ != level->index) {
    pictured_ = level->index;
    moment_ = "level-" + std::to_string(level->index + 1);
  }
  // Letting go clears held_, so the first frame of play after a stop presses again where the
  // handle is by then, instead of dragging on from an old at_.
  if (controller->stop) return release(engine);
  GameObject& root = level->gameObject();
  // The first match decides, so the order matters for a level holding several of these components.
  // The lamp drag is the fallback when none is found.
  if (root.getComponentInChildren<CatchFruits>()) return playCatch(engine, *level);
  if (root.getComponent<ResultAnimationLevelBirthday>()) return playDial(engine, *level);
  if (root.getComponent<ResultAnimationLevel5>()) return playBears(engine, *level);
  if (root.getComponentInChildren<ContactShow>()) return playBird(engine, *level);
  playLight(engine, *level);
}

void ShadowPlayer::playLight(Engine& engine, LevelControl& level) {
  LightControl* light = level.lightControl.get();
  GameObject* handle = light ? light->dragPoint.get() : nullptr;
  if (!handle) return;
  if (!held_) {
    // Chosen once for each press and kept for the whole drag. lostOnce_ is set together with it,
    // so the next press heads for the winning shape even if this drag was cut short.
    losing_ = level.index == loseOnce_ && !lostOnce_;
    lostOnce_ = lostOnce_ || losing_;
    press(engine, onScreen(engine, *handle));
    note(engine, std::string("drag the lamp to ") + (losing_ ? "the wrong shape" : "the right shape"));
    return;
  }
  GameObject* target = (losing_ ? light->fail : light->win).get();
  if (!target) return;
  // At most 18 pixels a call. The target's screen point is worked out anew each time, so a shape
  // that moves is still followed.
  moveTo(engine, towards(at_, onScreen(engine, *target), 18));
}

void ShadowPlayer::playDial(Engine& engine, LevelControl& level) {
  GameControll* controller = GameControll::Instance(engine).get();
  UICentre* ui = controller ? controller->uiCentre.get() : nullptr;
  DragTrunCircle* dial = ui ? ui->dragTrun.get() : nullptr;
  auto* anim = level.gameObject().getComponent<ResultAnimationLevelBirthday>();
  GameObject* handle = dial ? dial->dragPoint.get() : nullptr;
  GameObject* centre = dial ? dial->turnPoint.get() : nullptr;
  GameObject* needle = anim ? anim->needle.get() : nullptr;
  if (!handle || !centre || !needle || !dial->gameObject().activeInHierarchy()) return;
  if (!held_) {
    press(engine, centreOf(*handle));
    note(engine, "turn the dial");
    return;
  }
  // Round and round, counter-clockwise, 5 degrees a move: over each turn the needle goes up by
  // about a third of a degree a move, less than its window is wide, so it stops in the window.
  const glm::vec2 c = centreOf(*centre);
  const glm::vec2 r = at_ - c;
  // The floor of 60 pixels keeps the pointer off the pivot, where the angle would be ill-defined.
  // From 100 pixels right of the centre, the next point is about (99.6, 8.7) from it. Nothing here
  // ends the turning; beforeFrame() does, by releasing on a stop or a menu.
  const float radius = std::max(60.0f, std::sqrt(r.x * r.x + r.y * r.y));
  const float a = math::atan2(r.y, r.x) + 5 * kPi / 180;
  moveTo(engine, c + radius * glm::vec2(math::cos(a), math::sin(a)));
}

void ShadowPlayer::playCatch(Engine& engine, LevelControl& level) {
  GameObject& root = level.gameObject();
  auto* mover = root.getComponentInChildren<DragMove>();
  if (!mover) return;
  GameObject& basket = mover->gameObject();
  const glm::vec3 b = basket.transform().position();
  // The lowest fruit still above the basket.
  const GameObject* fruit = nullptr;
  for (FruitItem* f : root.getComponentsInChildren<FruitItem>()) {
    const glm::vec3 p = f->transform().position();
    // With the basket at y = 1, a fruit at 1.2 is passed over as already too low, and one at 2 is
    // preferred to one at 4.
    if (p.y > b.y + 0.3f && (!fruit || p.y < fruit->transform().position().y)) fruit = &f->gameObject();
  }
  if (!held_) {
    press(engine, onScreen(engine, basket));
    note(engine, "hold the basket");
    return;
  }
  if (!fruit) return;
  // Only x follows the fruit; y stays at the height of the press, so the basket is drawn sideways.
  const glm::vec2 goal{onScreen(engine, *fruit).x, at_.y};
  moveTo(engine, towards(at_, goal, 24));
}

void ShadowPlayer::playBears(Engine& engine, LevelControl& level) {
  GameObject* button = level.gameObject().findChild("Canvas/DropBtn");
  if (!button || !button->activeInHierarchy()) return;
  tap(engine, centreOf(*button), "the tree");
  // Spaces the taps 0.7 s apart, as beforeFrame() returns early until then.
  waitUntil_ = engine.time() + 0.7;
}

void ShadowPlayer::playBird(Engine& engine, LevelControl& level) {
  GameObject& root = level.gameObject();
  auto* show = root.getComponentInChildren<ContactShow>();
  auto* mover = root.getComponentInChildren<DragMove>();
  GameObject* house = root.findChild("House");
  if (!show || !mover || !house) return;
  GameObject& bird = mover->gameObject();
  if (!held_) {
    press(engine, onScreen(engine, bird));
    note(engine, "carry the bird");
    return;
  }
  // Into the house until the bird is inside, then out to the sky above it, and again.
  const bool in = show->inside > 0;
  // Even phases head for the house, odd ones for the sky: entering turns 0 into 1, leaving turns 1
  // into 2. The two tests need opposite values of `in`, so a call advances by one at most.
  if (phase_ % 2 == 0 && in) ++phase_;
  if (phase_ % 2 == 1 && !in) ++phase_;
  const glm::vec2 home = onScreen(engine, *house);
  const glm::vec2 sky = home + glm::vec2(-420, 330);
  moveTo(engine, towards(at_, phase_ % 2 == 0 ? home : sky, 30));
}

}  // namespace tinto
