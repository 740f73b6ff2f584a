/*
 * Aims a lamp at a handle the child drags, and passes the relay's contacts with the right or wrong
 * target on to the level. onFixedUpdate does the dragging, while onUpdate only notes releases that
 * no fixed step has seen; the two share fixedFrame_ and releasePending_. The dial turns the same
 * light by a separate path, through hub callbacks that onCreate adds and onDestroy removes.
 * LevelControl has the last word on a contact: the wrong target shakes only if the level went from
 * open to ended.
 */
#include "game/shadow/light_control.h"

#include <numbers>

#include "engine/audio/audio.h"
#include "engine/core/fields.h"
#include "engine/core/maths.h"
#include "engine/core/tween.h"
#include "engine/physics/physics3d.h"
#include "engine/runtime/engine.h"
#include "game/shadow/dial_pivot.h"
#include "game/shadow/game_controll.h"
#include "game/shadow/global_event.h"
#include "game/shadow/light_shading.h"
#include "game/shadow/switch_off_on.h"

namespace tinto {

namespace {

constexpr glm::vec3 kWorldForward{0, 0, 1};

// Turns `who` to face `what`, when both are there.
void face(const ObjectRef& who, const ObjectRef& what, glm::vec3 up) {
  GameObject* a = who.get();
  const GameObject* b = what.get();
  if (a && b) a->transform().lookAt(b->transform().position(), up);
}

}  // namespace

void LightControl::describe(FieldVisitor& v) {
  v.field("dragPoint", dragPoint);
  v.field("lightPoint", lightPoint);
  v.field("switchOffOn", switchOffOn);
  v.field("show", show);
  v.field("fail", fail);
  v.field("win", win);
  v.field("targetPoint", targetPoint);
  v.field("isRoundSelf", isRoundSelf);
  v.field("clickableLayer", clickableLayer);
  v.field("isClick", isClick);
  v.field("offset", offset);
  v.field("startPos", startPos);
  v.field("targetScreenVec", targetScreenVec);
}

void LightControl::onCreate() {
  // The pivot starts at the light's own place and angles, so the dial has a matching pose to turn
  // from. Without a light it is still made, and keeps the placement it was created with.
  GameObject* pivot = world().createObject("rotationObj", &gameObject());
  if (const GameObject* light = lightPoint.get()) {
    pivot->transform().setPosition(light->transform().position());
    pivot->transform().setLocalEulerAngles(light->transform().localEulerAngles());
  }
  rotationObj = pivot;
  GlobalEvent::of(engine()).onDrag.add<&LightControl::OnDrag>(this);
  GlobalEvent::of(engine()).onDragDown.add<&LightControl::OnDragDown>(this);
  GlobalEvent::of(engine()).onDragUp.add<&LightControl::OnDragUp>(this);
  if (SwitchOffOn* relay = switchOffOn.get()) relay->onTriggerEnt.add<&LightControl::OnRelayEnter>(this);
  GameObject* handle = dragPoint.get();
  if (const GameObject* rest = show.get(); handle && rest) handle->transform().setPosition(rest->transform().position());
  // Taken after the handle has moved to show and before OnReset, which puts the handle back at
  // startPos; read any earlier, it would hold the scene's placement instead of the rest place.
  if (handle) startPos = handle->transform().position();
  OnReset();
}

void LightControl::onDestroy() {
  GlobalEvent::of(engine()).onDrag.remove<&LightControl::OnDrag>(this);
  GlobalEvent::of(engine()).onDragDown.remove<&LightControl::OnDragDown>(this);
  GlobalEvent::of(engine()).onDragUp.remove<&LightControl::OnDragUp>(this);
  if (SwitchOffOn* relay = switchOffOn.get()) relay->onTriggerEnt.remove<&LightControl::OnRelayEnter>(this);
}

void LightControl::aimLight() {
  // The handle's forward axis serves as the up direction, so turning the handle also rolls the
  // light.
  if (const GameObject* handle = dragPoint.get()) face(lightPoint, dragPoint, handle->transform().forward());
}

void LightControl::settle() {
  if (!isRoundSelf) {
    face(show, targetPoint, kWorldForward);
    return;
  }
  GameObject* handle = dragPoint.get();
  if (const GameObject* rest = show.get(); handle && rest) handle->transform().setRotation(rest->transform().rotation());
}

void LightControl::OnReset() {
  if (GameObject* handle = dragPoint.get()) handle->transform().setPosition(startPos);
  aimLight();
  settle();
}

void LightControl::onUpdate() {
  const Engine& e = engine();
  // When fixedFrame_ equals this frame, a fixed step has already handled the release. Keeping it
  // as well would make the next fixed step end a new drag the moment it began.
  if (e.pointerReleasedThisFrame() && fixedFrame_ != e.frameCount()) releasePending_ = true;
}

void LightControl::onFixedUpdate() {
  Engine& e = engine();
  fixedFrame_ = e.frameCount();
  const bool released = e.pointerReleasedThisFrame() || releasePending_;
  // Cleared before the stop test below, so a release kept from before a stop can't end a drag
  // after play opens again.
  releasePending_ = false;
  // Without a controller (a light on its own, as in a test scene) nothing holds play shut.
  const GameControll* controller = GameControll::Instance(engine()).get();
  if (controller && controller->stop) return;
  GameObject* handle = dragPoint.get();
  const Camera* cam = Camera::main(world());
  if (e.pointerHeld() && handle && cam) {
    const glm::vec2 pointer = e.pointerPosition();
    ray = cam->screenPointToRay(pointer);
    hit = e.physics3d().raycast(ray, kRayLength, clickableLayer);
    // The ray matters only for taking the handle. Once isClick is set, the drag goes on even when
    // the pointer leaves the handle or another collider covers it.
    if (hit && hit->object.get() == handle && !isClick) {
      targetScreenVec = cam->worldToScreenPoint(handle->transform().position());
      // Keeps the handle from jumping its centre to the pointer: taken at x = 2.0 with the
      // pointer's world point at 1.8, the offset is 0.2, and a pointer moved to 3.0 puts the
      // handle at 3.2.
      offset = handle->transform().position() - cam->screenToWorldPoint({pointer, targetScreenVec.z});
      isClick = true;
    }
    if (isClick) {
      handle->transform().setPosition(cam->screenToWorldPoint({pointer, targetScreenVec.z}) + offset);
      aimLight();
      face(show, targetPoint, kWorldForward);
    }
  }
  if (released && isClick) {
    settle();  // the light keeps the aim of the last drag step
    const GameObject* rest = show.get();
    if (handle && rest) handle->transform().setPosition(rest->transform().position());
    isClick = false;
  }
}

void LightControl::OnRelayEnter(GameObject& tran, SwitchOffOn&) {
  const bool lost = &tran == fail.get();
  if (!lost && &tran != win.get()) return;
  const GameControll* controller = GameControll::Instance(engine()).get();
  LevelControl* level = controller ? controller->levelControl.get() : nullptr;
  if (!level) return;
  // Read before OverLevel, which may end the level; comparing it with ended() afterwards tells a
  // fresh loss from a repeated or refused one.
  const bool open = !level->ended();
  level->OverLevel(!lost);
  // Only the contact that really loses the level answers: not one refused while play is shut, nor
  // the light touching the wrong one again after the loss (the shake itself can do that).
  if (lost && open && level->ended()) SayNo(tran);
}

void LightControl::SayNo(GameObject& who) {
  audio().play("no");
  TweenEngine& tweens = engine().tweens();
  // This has to come before the rest position is read. Otherwise a second shake would take a point
  // in mid-swing as its rest and leave the target there.
  tweens.kill(shake_, true);  // a shake still running lands at rest first
  const glm::vec3 rest = who.transform().localPosition();
  const ObjectRef ref(&who);
  shake_ = tweens.start(frame().now, kShakeSeconds,
                        [ref, rest](float t) {
                          GameObject* o = ref.get();
                          if (!o) return;
                          if (t >= 1) {
                            o->transform().setLocalPosition(rest);
                            return;
                          }
                          // Side to side, dying away, back at rest at the end.
                          const float swing = math::sin(2 * std::numbers::pi_v<float> * kShakeSwings * t) * (1 - t);
                          o->transform().setLocalPosition(rest + glm::vec3(kShakeReach * swing, 0, 0));
                        },
                        {ownerKey(), who.ownerKey()});
  tweens.setEase(shake_, Ease::Linear);
}

void LightControl::OnDrag(GameObject& v) { turnWithDial(lightPoint.get(), rotationObj.get(), v); }

void LightControl::OnDragDown(GameObject&) {}

void LightControl::OnDragUp(GameObject&) {
  if (GameObject* light = lightPoint.get()) light->transform().setParent(&gameObject(), true);
}

void registerLight(ComponentRegistry& registry) {
  registry.add<LightControl>();
  registerLightShading(registry);
}

}  // namespace tinto
