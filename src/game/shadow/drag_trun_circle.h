// The shadow mode's turn dial. The child drags a handle (`dragPoint`) around a circle; the turn
// point at the circle's centre is made to face the handle, and every drag event turns the light
// point (a proxy the light control copies onto the level's light) about its x axis by at most
// `maxSpeed` degrees. Everything is told through the hub: onDragDown and onDragUp with the light
// point when a drag begins and ends; onDragValue with the signed step, then onDrag with the light
// point, on every movement while play is open. A hub reset puts the light point back where it was
// before the first frame and the handle back to its rest place (`show`).
//
// The step is read off the turn point's angles as the scene graph reports them (each in [0, 360)).
// Facing a handle in the screen's plane, up out of the screen, x follows the handle round while y
// and z read 90 on the right half of the circle and 270 on the left; they set the step's sign. A
// jump of x across the 0/360 seam (250 degrees or more) or of y by exactly a half turn is no
// movement: the previous step's difference is used again.
//
// The handle rests at `show`'s x and y with z = 0: the dial's canvas lies in the world's z = 0 plane
// (an overlay canvas does; a camera canvas must be placed there). While dragged, the handle follows
// the pointer on its own rect's plane, met through the press's camera.
//
// The dial belongs to the mode's persistent UI: its angles and last step carry over from level to
// level, except what a hub reset restores.
#pragma once

#include <glm/gtc/quaternion.hpp>
#include <optional>

#include "engine/runtime/script.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui.h"

namespace tinto {

class DragTrunCircle : public Script, public BeginDragHandler, public DragHandler, public EndDragHandler {
  TINTO_COMPONENT(DragTrunCircle)
 public:
  // Set in the scene data.
  ObjectRef lightPoint;  // the proxy that is turned
  ObjectRef dragPoint;   // the draggable handle, a rect in the UI
  ObjectRef show;        // marks the handle's rest position
  ObjectRef turnPoint;   // at the circle's centre, made to face the handle
  Ref<Text> text;
  float maxSpeed = 6;    // the largest step, in degrees, one drag event can make

  // Kept while playing.
  ObjectRef rectT;                 // the handle's rect, taken before the first frame
  glm::vec3 offset{0};             // handle minus pointer, in world units, at the start of a drag
  glm::vec3 startV{0};             // the light point's world position before the first frame
  glm::quat startR{1, 0, 0, 0};    // and its world rotation
  float startVe = 0;               // the light point's accumulated x angle, degrees
  glm::vec3 ev{0};                 // the turn point's angles as of the previous step
  glm::vec3 lastvect{0};           // the angle difference used in the previous step
  float speedLast = 0;             // the signed step of the last step that moved

  void describe(FieldVisitor& v) override;
  void onStart() override;
  void onDestroy() override;
  void onBeginDrag(const PointerEvent& e) override;
  void onDrag(const PointerEvent& e) override;
  void onEndDrag(const PointerEvent& e) override;

  /// The hub's reset: the light point back to its first place and turn, the turn point facing the
  /// handle, the angles taken afresh, the handle back to rest. `index` is not used.
  void OnReset(int index);
  /// Puts the handle back to its rest position: `show`'s x and y, z = 0.
  void Reset();
  /// One turn step from the turn point's angles `cur`: turns the light point and raises
  /// onDragValue, then onDrag.
  void turnStep(glm::vec3 cur);

 private:
  /// The pointer on the plane of the handle's rect, through the press's camera; nothing when the
  /// plane cannot be hit (edge-on, or behind the camera).
  std::optional<glm::vec3> pointerWorld(const PointerEvent& e) const;
  void faceHandle();
};

}  // namespace tinto
