// The light of a light-and-shadow level. The child drags a handle (`dragPoint`, a collider on a
// layer of `clickableLayer`) through the 3D scene; while it is dragged the light (`lightPoint`)
// keeps turning to face it and `show` keeps facing `targetPoint`. On release the handle snaps back
// to its rest place while the light keeps its last aim. The turn dial can also turn the light:
// through the hub's onDrag the light hangs under a pivot (`rotationObj`) that copies the dial's
// angles, and onDragUp lets it go where it stands.
//
// The drag runs in the fixed steps, and only while play is open (GameControll's stop): the main
// camera's ray through the pointer is cast against the clickable layers on every held step, so a
// press that starts off the handle takes it as soon as the ray meets it. The pointer is followed at
// the depth from the camera that the handle had when it was taken. A release in a frame that has
// no fixed step (frames come faster than fixed steps) is kept for the next fixed step, so that it
// is never lost; while play is stopped a release is dropped, as it would be in a fixed step.
//
// The level is decided by a trigger relay (`switchOffOn`): a contact that begins with `fail` loses
// the level, one with `win` wins it, anything else is ignored. A light without a relay, or whose
// relay meets neither, is only for show: aimable, deciding nothing. The contact that loses answers
// the child at once, before the level's result comes: the gentle "no" sound plays and the wrong
// target gives a small sideways shake (SayNo), once per loss.
//
// Adding a lamp to a level (see also LightBeam and ShadowCaster in light_shading.h):
//   LightControl           on the level (or a child), with dragPoint, lightPoint, show, clickableLayer
//   "LightPoint"           the lamp's pivot, above the page; it aims at the handle
//     "Bulb"               a child along the pivot's forward axis (the arm): aiming swings it, and it
//                          is the point the shadows are cast from; it carries a LightBeam
//   "DragPoint"            a SphereCollider on a clickable layer, resting on the page at `show`
//   "Show"                 the handle's rest place
//   the relay              a SwitchOffOn with a trigger collider, where the beam lands (LightBeam's
//                          `spot`), and `win` / `fail` colliders on the page to be lit
//   casters                a ShadowCaster with `light` = the bulb on each cut-out that throws a shadow
#pragma once

#include <cstdint>
#include <optional>

#include <glm/glm.hpp>

#include "engine/core/fields.h"
#include "engine/core/tween.h"
#include "engine/graphics/camera.h"
#include "engine/physics/physics3d.h"
#include "engine/runtime/script.h"

namespace tinto {

class SwitchOffOn;

class LightControl : public Script {
  TINTO_COMPONENT(LightControl)
 public:
  // Set in the scene data.
  ObjectRef dragPoint;        // the handle, with a collider on a clickable layer
  ObjectRef lightPoint;       // the light that aims at the handle
  Ref<SwitchOffOn> switchOffOn; // the relay whose contacts decide the level (may be absent)
  ObjectRef show;             // the handle's rest placement; it faces targetPoint
  ObjectRef fail;             // touching it loses the level
  ObjectRef win;              // touching it wins the level
  ObjectRef targetPoint;      // what show faces (may be absent with isRoundSelf)
  bool isRoundSelf = false;   // release and reset: the handle takes show's rotation (else show turns)
  std::int32_t clickableLayer = 0;  // layer mask (bit n: layer n) of what the pointer ray meets

  // Kept while playing.
  Ray ray;                        // the latest pointer ray
  std::optional<RaycastHit> hit;  // its nearest hit
  bool isClick = false;           // the handle is being dragged
  glm::vec3 offset{0};            // handle minus the pointer's world point when it was taken
  glm::vec3 startPos{0};          // the handle's rest position
  glm::vec3 targetScreenVec{0};   // the handle's screen point when taken; z is the drag's depth
  ObjectRef rotationObj;          // the pivot the dial turns the light about

  static constexpr float kRayLength = 10000;
  // The wrong target's shake: how long, how many swings to each side, how far (local units).
  static constexpr float kShakeSeconds = 0.4f;
  static constexpr float kShakeSwings = 3;
  static constexpr float kShakeReach = 0.12f;

  void describe(FieldVisitor& v) override;
  void onCreate() override;
  void onDestroy() override;
  void onFixedUpdate() override;
  void onUpdate() override;

  /// The handle back at rest, the light facing it, show (or the handle) turned as on a release.
  void OnReset();
  /// The hub's dial events, with the dial's light point.
  void OnDrag(GameObject& v);
  void OnDragDown(GameObject& v);
  void OnDragUp(GameObject& v);
  /// A collider began to touch the relay.
  void OnRelayEnter(GameObject& tran, SwitchOffOn& relay);
  /// The answer to a wrong move: the "no" sound, and `who` shakes a little and comes back to rest.
  void SayNo(GameObject& who);

 private:
  void aimLight();
  /// What release and reset do to show or the handle's rotation.
  void settle();

  std::int64_t fixedFrame_ = -1;   // the frame whose fixed step ran last
  bool releasePending_ = false;    // a release came in a frame without a fixed step
  TweenId shake_;                  // the wrong target's shake
};

void registerLight(ComponentRegistry& registry);

}  // namespace tinto
