/*
 * Moves the shadow mode's pencils and turns its light with the dial. ShadowControl listens to the
 * global drag, reset and level-over events from creation to destruction. Creation records the rest
 * poses of the writing pencil and the light, which LevelStart and OnReset later return them to, so
 * it must run before anything moves them. LevelStart also picks the level's pencil as nowPencil,
 * the one OnOverLevel flies to pencilStart after a win. PencilControl keeps a pencil's skeleton
 * hidden until an animation is played on it or it is shown outright.
 */
#include "game/shadow/shadow_control.h"

#include <cstddef>

#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "game/shadow/dial_pivot.h"
#include "game/shadow/game_controll.h"
#include "game/shadow/global_event.h"
#include "game/shadow/pencil_parade.h"

namespace tinto {

// --- PencilControl ---

void PencilControl::describe(FieldVisitor& v) {
  v.field("animName", animName);
  v.field("animationV", animationV);
  v.field("startPos", startPos);
}

void PencilControl::onCreate() {
  animationV = gameObject().getComponentInChildren<SkeletonAnimation>();
  if (SkeletonAnimation* anim = animationV.get())
    anim->gameObject().setActive(false);
  else
    log().error("PencilControl on " + gameObject().name() + ": no animationV (no skeleton on it or below it)");
  // Read before anything moves the pencil, since Set(false) brings it back here.
  startPos = transform().localPosition();
}

void PencilControl::PlayAnimation(PencilAnimation pencil) {
  SkeletonAnimation* anim = animationV.get();
  // The enum value is the index into animName, so the table must follow the enum's order. A value
  // past its end, or a pencil with no skeleton, plays nothing.
  const auto at = static_cast<std::size_t>(pencil);
  if (!anim || at >= animName.size()) return;
  anim->gameObject().setActive(true);
  // Start and Write go on until replaced; the other moments play once.
  const bool loops = pencil == PencilAnimation::Start || pencil == PencilAnimation::Write;
  anim->AnimationState().SetAnimation(0, animName[at], loops);
}

void PencilControl::Set(bool show) {
  if (SkeletonAnimation* anim = animationV.get()) anim->gameObject().setActive(show);
  // Hiding also brings the pencil home from where OnOverLevel may have flown it. Showing leaves
  // its position alone.
  if (!show) transform().setLocalPosition(startPos);
}

// --- ShadowControl ---

void ShadowControl::describe(FieldVisitor& v) {
  v.field("pencilStart", pencilStart);
  v.field("writePencil", writePencil);
  v.field("lightPoint", lightPoint);
  v.field("parent", parent);
  v.field("pencils", pencils);
  v.field("nowPencil", nowPencil);
  v.field("rotationObj", rotationObj);
  v.field("startVectorLight", startVectorLight);
  v.field("startPosPen", startPosPen);
  v.field("startRotaPen", startRotaPen);
}

void ShadowControl::onCreate() {
  // Each handler added here is bound to this object and has its matching remove in onDestroy; a
  // new one needs both.
  GlobalEvent::of(engine()).onDrag.add<&ShadowControl::OnDrag>(this);
  GlobalEvent::of(engine()).onDragDown.add<&ShadowControl::OnDragDown>(this);
  GlobalEvent::of(engine()).onDragUp.add<&ShadowControl::OnDragUp>(this);
  GlobalEvent::of(engine()).onReset.add<&ShadowControl::OnReset>(this);
  GlobalEvent::of(engine()).onOverLevel.add<&ShadowControl::OnOverLevel>(this);

  if (const GameObject* pen = writePencil.get()) {
    startPosPen = pen->transform().localPosition();
    startRotaPen = pen->transform().localEulerAngles();
  } else {
    log().error("ShadowControl: writePencil is not set");
  }
  // pencilStart serves as a pose marker: it is hidden, and LevelStart and OnOverLevel read its
  // transform.
  if (GameObject* start = pencilStart.get())
    start->setActive(false);
  else
    log().error("ShadowControl: pencilStart is not set");

  GameObject* light = lightPoint.get();
  GameObject* home = parent.get();
  if (!light || !home) {
    log().error("ShadowControl: lightPoint or parent is not set");
    return;
  }
  // The pivot takes the light's place and angles under `parent`, and OnDrag passes it to
  // turnWithDial together with the light. If either reference is missing, no pivot is made and
  // startVectorLight keeps its value.
  GameObject* pivot = world().createObject("rotationObj", home);
  pivot->transform().setPosition(light->transform().position());
  pivot->transform().setLocalEulerAngles(light->transform().localEulerAngles());
  rotationObj = pivot;
  startVectorLight = light->transform().localEulerAngles();
}

void ShadowControl::onDestroy() {
  GlobalEvent::of(engine()).onDrag.remove<&ShadowControl::OnDrag>(this);
  GlobalEvent::of(engine()).onDragDown.remove<&ShadowControl::OnDragDown>(this);
  GlobalEvent::of(engine()).onDragUp.remove<&ShadowControl::OnDragUp>(this);
  GlobalEvent::of(engine()).onReset.remove<&ShadowControl::OnReset>(this);
  GlobalEvent::of(engine()).onOverLevel.remove<&ShadowControl::OnOverLevel>(this);
}

TweenBuilder ShadowControl::moveTo(GameObject& target, glm::vec3 position, glm::vec3 euler) {
  tweenLocalPosition(*this, target, position, 1);
  // Both tweens last 1 s, so a callback put on the returned rotation tween also marks the end of
  // the move.
  return tweenLocalRotation(*this, target, euler, 1, RotateMode::Fast);
}

void ShadowControl::LevelStart() {
  GameObject* pen = writePencil.get();
  const GameObject* start = pencilStart.get();
  if (pen && start) {
    pen->setActive(true);
    pen->transform().setPosition(start->transform().position());
    pen->transform().setLocalEulerAngles(start->transform().localEulerAngles());
    // The callback keeps its own reference and looks the pen up on arrival, so a pen destroyed
    // during the flight is skipped. Writing starts only then, not while the pen is still coming
    // in.
    const ObjectRef penRef = writePencil;
    moveTo(*pen, startPosPen, startRotaPen).onComplete([penRef] {
      const GameObject* p = penRef.get();
      if (SkeletonAnimation* anim = p ? p->getComponentInChildren<SkeletonAnimation>() : nullptr)
        anim->AnimationState().SetAnimation(0, "PencilWrite", true);
    });
  }

  // The old pencil is hidden before the new one is looked up, so it is put away even when the
  // index selects nothing.
  if (PencilControl* current = nowPencil.get()) current->Set(false);
  const GameControll* controller = GameControll::Instance(engine()).get();
  const std::int32_t index = controller ? controller->index : 0;
  if (pencils.empty()) log().error("ShadowControl: pencils is empty");
  // With three pencils, index 2 selects the last and index 3 returns here. An empty list returns
  // here as well, after its error; a missing controller counts as index 0.
  if (index < 0 || static_cast<std::size_t>(index) >= pencils.size()) return;  // the previous pencil stays
  const Ref<PencilControl>& chosen = pencils[static_cast<std::size_t>(index)];
  if (!chosen) {
    log().error("ShadowControl: pencils[" + std::to_string(index) + "] is not set");
    return;
  }
  // The pencil is only selected here; PlayAnimation or Set(true) makes it visible.
  nowPencil = chosen;
}

void ShadowControl::GameOver(bool /*isWin*/) {
  // LevelStart switches the pen on again.
  if (GameObject* pen = writePencil.get()) pen->setActive(false);
}

void ShadowControl::OnDrag(GameObject& v) { turnWithDial(lightPoint.get(), rotationObj.get(), v); }

void ShadowControl::OnDragDown(GameObject& /*v*/) {}

void ShadowControl::OnDragUp(GameObject& /*v*/) {
  GameObject* light = lightPoint.get();
  GameObject* home = parent.get();
  if (light && home) light->transform().setParent(home, true);
}

void ShadowControl::OnReset(int /*index*/) {
  GameObject* light = lightPoint.get();
  GameObject* home = parent.get();
  if (!light || !home) return;
  // The parent comes first because the angles set next are local to it.
  if (light->transform().parent() != home) light->transform().setParent(home, true);
  light->transform().setLocalEulerAngles(startVectorLight);
}

void ShadowControl::OnOverLevel(int /*index*/, bool result) {
  if (!result) return;
  PencilControl* pencil = nowPencil.get();
  const GameObject* start = pencilStart.get();
  if (!pencil || !start) return;
  // The target is a local pose, so the pencil lands on pencilStart when the two share a parent. A
  // lost level leaves it where it is, and the next LevelStart sends it home through Set(false).
  moveTo(pencil->gameObject(), start->transform().localPosition(), start->transform().localEulerAngles());
}

void registerPencils(ComponentRegistry& registry) {
  registry.add<PencilControl>();
  registry.add<ShadowControl>();
  registry.add<PencilParade>();
}

}  // namespace tinto
