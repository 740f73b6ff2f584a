/*
 * Switches a level's characters between animations held in a table of names, where an entry's
 * index decides the moment it serves. The skeleton is found and the table filled at creation or
 * start; Reset, StartGame and PlayAnim then pick entries by index, so the table has to be in place
 * before they run. The variant with two bears checks a position in onUpdate and the one with the
 * needle listens to the dial's drag event, and both end the level through reportWin. Reporting
 * plays no animation here: the winning one starts when PlayAnim is called with the outcome.
 */
#include "game/shadow/result_animation.h"

#include <algorithm>
#include <cmath>

#include "engine/core/ease.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/graphics/material.h"
#include "engine/physics/physics2d.h"
#include "game/shadow/game_controll.h"
#include "game/shadow/global_event.h"

namespace tinto {

namespace {

/// Ends the current level as won, through the shared handle.
void reportWin(Engine& engine) {
  // With no controller or no current level the win is dropped without a log.
  GameControll* controller = GameControll::Instance(engine).get();
  if (LevelControl* level = controller ? controller->levelControl.get() : nullptr) level->OverLevel(true);
}

/// The skeletal animation carried by `object` (on it or below it); nullptr when there is none.
SkeletonAnimation* skeletonOn(const ObjectRef& object) {
  GameObject* o = object.get();
  return o ? o->getComponentInChildren<SkeletonAnimation>(true) : nullptr;
}

}  // namespace

// --- ResultAnimation ---

void ResultAnimation::describe(FieldVisitor& v) {
  v.field("skeletonAnimation", skeletonAnimation);
  v.field("animName", animName);
}

void ResultAnimation::onCreate() { skeletonAnimation = gameObject().getComponentInChildren<SkeletonAnimation>(); }

// Variants that inherit Reset and StartGame must keep their rest animation at index 0 and their
// play animation at index 1.
void ResultAnimation::Reset() { Play(0, true, true); }

void ResultAnimation::StartGame() { Play(1, true, true); }

void ResultAnimation::PlayAnim(bool /*res*/, std::function<void()> /*Back*/) {}

void ResultAnimation::Play(int index, bool isloop, bool rightAway) {
  // The index is checked before the skeleton, so a bad one is logged even where there is no
  // skeleton, while a missing skeleton passes silently. The message says that the play index
  // exceeds the number of animations; a negative index logs it too.
  if (index < 0 || static_cast<std::size_t>(index) >= animName.size()) {
    log().error("播放索引超过了动画数量");
    return;
  }
  SkeletonAnimation* skeleton = skeletonAnimation.get();
  if (!skeleton) return;
  const std::string& name = animName[static_cast<std::size_t>(index)];
  if (rightAway)
    skeleton->AnimationState().SetAnimation(0, name, isloop);
  else
    skeleton->AnimationState().AddAnimation(0, name, isloop, 0);
}

// --- ResultAnimationLevel1 ---

void ResultAnimationLevel1::describe(FieldVisitor& v) {
  ResultAnimation::describe(v);
  v.field("startVector", startVector);
}

void ResultAnimationLevel1::onStart() {
  // "fear" stands twice so that Reset (0) and StartGame (1) show the same animation. The table and
  // startVector must both be set before Reset, which reads them.
  animName = {"fear", "fear", "sad", "stand", "walk", "happy_fan"};
  if (SkeletonAnimation* skeleton = skeletonAnimation.get()) startVector = skeleton->transform().localPosition();
  Reset();
}

void ResultAnimationLevel1::Reset() {
  Play(0, true, true);
  // A skeleton that stood at the origin is left where it is.
  if (SkeletonAnimation* skeleton = skeletonAnimation.get(); skeleton && startVector != glm::vec3(0))
    skeleton->transform().setLocalPosition(startVector);
}

void ResultAnimationLevel1::PlayAnim(bool res, std::function<void()> /*Back*/) {
  if (!res) {
    // "sad" replaces what plays and runs once; "stand" is queued behind it and loops. Swapping the
    // two calls would let "sad" wipe out the queued entry.
    Play(2, false, true);
    Play(3, true, false);
    return;
  }
  Play(4, true, true);
  SkeletonAnimation* skeleton = skeletonAnimation.get();
  if (!skeleton) return;
  // The callback holds a Ref and looks it up when the walk ends, so a component gone by then is
  // skipped. The walk takes 2 s whatever the distance: from x = 1 the skeleton covers 10 units at
  // 5 a second.
  const Ref<ResultAnimationLevel1> self(this);
  tweenLocalX(*this, skeleton->gameObject(), 11, 2).ease(Ease::Linear).onComplete([self] {
    if (ResultAnimationLevel1* me = self.get()) me->Play(5, true, true);
  });
}

// --- ResultAnimationLevel5 ---

void ResultAnimationLevel5::describe(FieldVisitor& v) {
  ResultAnimation::describe(v);
  v.field("bear1", bear1);
  v.field("bear2", bear2);
  v.field("startPoint", startPoint);
  v.field("isWin", isWin);
}

void ResultAnimationLevel5::onCreate() {
  ResultAnimation::onCreate();
  // Entries go in pairs, bear1's first: 0 and 1 at rest, 2 and 3 in play, 4 and 5 for the win. The
  // methods below index the table directly rather than through Play, so it needs all six.
  animName = {"question_stand", "angry_stand", "question", "angry", "Shycall", "girlH"};
  if (GameObject* bear = bear1.get()) startPoint = bear->transform().localPosition();
}

void ResultAnimationLevel5::onUpdate() {
  if (isWin) return;
  GameObject* bear = bear1.get();
  if (!bear) return;
  Transform& t = bear->transform();
  // The goal counts only once play is open: balls dropped under the start banner win nothing.
  const GameControll* controller = GameControll::Instance(engine()).get();
  // The position is tested anew on every update until the win, so a bear already past the line
  // while `stop` holds wins on the first update after it clears. Exactly -25 counts, and a missing
  // controller counts as open play.
  if (t.localPosition().x >= -25 && !(controller && controller->stop)) {
    // Set before the report, so later updates return at the top and the win is reported once. That
    // return also ends the hold on the bear's line, which is why its body is taken out of the
    // simulation below.
    isWin = true;
    reportWin(engine());
    if (auto* body = bear->getComponent<Rigidbody2D>()) body->simulated = false;
  }
  // Whatever the physics does, bear1 moves only along its line.
  t.setLocalPosition({t.localPosition().x, startPoint.y, startPoint.z});
  t.setLocalEulerAngles({0, 0, 0});
}

void ResultAnimationLevel5::Reset() {
  // Unlike the base's Reset, this queues behind what is on the track instead of replacing it, and
  // so does StartGame. PlayS replaces at once.
  if (SkeletonAnimation* s = skeletonOn(bear1)) s->AnimationState().AddAnimation(0, animName[0], true, 0);
  if (SkeletonAnimation* s = skeletonOn(bear2)) s->AnimationState().AddAnimation(0, animName[1], true, 0);
}

void ResultAnimationLevel5::StartGame() {
  if (SkeletonAnimation* s = skeletonOn(bear1)) s->AnimationState().AddAnimation(0, animName[2], true, 0);
  if (SkeletonAnimation* s = skeletonOn(bear2)) s->AnimationState().AddAnimation(0, animName[3], true, 0);
}

void ResultAnimationLevel5::PlayAnim(bool res, std::function<void()> /*Back*/) {
  if (res) PlayS(true);
}

void ResultAnimationLevel5::PlayS(bool win) {
  if (!win) return;
  if (SkeletonAnimation* s = skeletonOn(bear1)) s->AnimationState().SetAnimation(0, animName[4], true);
  if (SkeletonAnimation* s = skeletonOn(bear2)) s->AnimationState().SetAnimation(0, animName[5], true);
}

// --- ResultAnimationLevelBirthday ---

void ResultAnimationLevelBirthday::describe(FieldVisitor& v) {
  ResultAnimation::describe(v);
  v.field("needle", needle);
  v.field("sunAndMoon", sunAndMoon);
  v.field("winAnimation", winAnimation);
  v.componentField("meshRenderer", meshRenderer, &FieldVisitor::isA<WithMaterial>);
  v.field("startVe", startVe);
  v.field("startMoon", startMoon);
}

Material* ResultAnimationLevelBirthday::material() const {
  // The handle may hold any component kind, so the cast finds the material part; an empty handle
  // gives nullptr. The returned pointer leads into the renderer, which keeps the material.
  auto* renderer = dynamic_cast<WithMaterial*>(meshRenderer.get());
  return renderer ? &renderer->material : nullptr;
}

void ResultAnimationLevelBirthday::onCreate() {
  ResultAnimation::onCreate();
  if (Material* m = material()) m->SetColor(Material::kColor, {1, 1, 1, 1});
  // Bound to this object, so onDestroy must remove it, or a later drag would call a destroyed
  // component.
  GlobalEvent::of(engine()).onDragValue.add<&ResultAnimationLevelBirthday::OnDragValue>(this);
  animName = {"sleep_stand", "sleep", "sleepH"};
  if (GameObject* n = needle.get()) startVe = n->transform().localEulerAngles().z;
  if (GameObject* d = sunAndMoon.get()) startMoon = d->transform().localEulerAngles().z;
  if (SkeletonAnimation* win = winAnimation.get()) win->gameObject().setActive(false);
}

void ResultAnimationLevelBirthday::onDestroy() {
  GlobalEvent::of(engine()).onDragValue.remove<&ResultAnimationLevelBirthday::OnDragValue>(this);
}

void ResultAnimationLevelBirthday::OnDragValue(float v) {
  // A drag of 30 turns the needle by -2 degrees and the disc by -1.5. Both totals run on without
  // wrapping, so the win window below is tested on the angle read back from the transform.
  startVe -= v / 15;
  startMoon -= v / 20;
  if (GameObject* d = sunAndMoon.get()) d->transform().setLocalEulerAngles({0, 0, startMoon});
  if (GameObject* n = needle.get()) {
    n->transform().setLocalEulerAngles({0, 0, startVe});
    const float readBack = n->transform().localEulerAngles().z;
    // No won flag: in play the dial stops raising once the first report has closed the gate.
    if (readBack >= 4.5f && readBack <= 5) {
      reportWin(engine());
      // At -100 the fade below works out at 1 - min(160 * 0.008, 1) = 0, so the material vanishes
      // with the win. The disc itself has already been turned and takes up this angle on the next
      // drag.
      startMoon = -100;
    }
  }
  // At 10 degrees, for example, the disc is 50 away from 60, which gives 1 - 0.4 = 0.6.
  const float alpha = 1 - std::clamp(std::fabs(startMoon - 60) * 0.008f, 0.0f, 1.0f);
  if (Material* m = material()) m->SetColor(Material::kColor, {1, 1, 1, alpha});
}

void ResultAnimationLevelBirthday::PlayAnim(bool res, std::function<void()> /*Back*/) {
  if (!res) {
    Play(1, false, true);
    return;
  }
  Play(2, true, true);
  if (SkeletonAnimation* win = winAnimation.get()) {
    win->gameObject().setActive(true);
    // The win skeleton has names of its own, outside animName. Its object is switched on first,
    // then "all" plays once and "all_stand" loops after it.
    win->AnimationState().SetAnimation(0, "all", false);
    win->AnimationState().AddAnimation(0, "all_stand", true, 0);
  }
}

// --- ResultAnimationLevelFrults ---

void ResultAnimationLevelFrults::onCreate() {
  ResultAnimation::onCreate();
  animName = {"fruit_stand", "fruit", "happy"};
}

void ResultAnimationLevelFrults::PlayAnim(bool res, std::function<void()> /*Back*/) {
  if (!res) {
    Play(1, false, true);
    return;
  }
  if (SkeletonAnimation* skeleton = skeletonAnimation.get()) {
    // The slide takes half a second, while the half turn about y and the looped "happy" start at
    // once, without waiting for it.
    tweenLocalX(*this, skeleton->gameObject(), -7.25f, 0.5f);
    skeleton->transform().setLocalEulerAngles({0, 180, 0});
  }
  Play(2, true, true);
}

void registerResultAnimations(ComponentRegistry& registry) {
  // A new variant needs its own line here before scene data can use it.
  registry.add<ResultAnimation>();
  registry.add<ResultAnimationLevel1>();
  registry.add<ResultAnimationLevel5>();
  registry.add<ResultAnimationLevelBirthday>();
  registry.add<ResultAnimationLevelFrults>();
}

}  // namespace tinto
