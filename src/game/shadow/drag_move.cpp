/*
 * Carries an object along with a dragged pointer. A press near enough stores the object's plane
 * and its offset from the pointer, and the same update already moves it, so taking and first move
 * share a frame.
 */
#include "game/shadow/drag_move.h"

#include <cmath>

#include <glm/common.hpp>

#include "engine/graphics/camera.h"
#include "engine/runtime/engine.h"

namespace tinto {

void DragMove::describe(FieldVisitor& v) {
  v.field("onlyX", onlyX);
  v.field("reach", reach);
  v.field("minPosition", minPosition);
  v.field("maxPosition", maxPosition);
  v.field("dragging", dragging);
}

bool DragMove::pointerOnPlane(float planeZ, glm::vec3& out) const {
  const Camera* camera = Camera::main(world());
  if (!camera) return false;
  const Ray ray = camera->screenPointToRay(engine().pointerPosition());
  // A ray nearly parallel to the plane would make the division below blow up.
  if (std::fabs(ray.direction.z) < 1e-6f) return false;
  const float distance = (planeZ - ray.origin.z) / ray.direction.z;
  if (distance < 0) return false;
  out = ray.at(distance);
  return true;
}

void DragMove::onUpdate() {
  Transform& t = transform();
  if (engine().pointerPressedThisFrame() && !dragging) {
    glm::vec3 at;
    const glm::vec3 here = t.position();
    if (pointerOnPlane(here.z, at) && (reach <= 0 || glm::length(glm::vec2(at - here)) <= reach)) {
      dragging = true;
      planeZ_ = here.z;
      // Taken at x = 2.5, an object at x = 3 keeps an offset of 0.5, so a pointer at 4 puts it at
      // 4.5.
      offset_ = here - at;
    }
  }
  if (!dragging) return;
  glm::vec3 at;
  if (pointerOnPlane(planeZ_, at)) {
    glm::vec3 to = at + offset_;
    if (onlyX) to.y = t.position().y;
    to.x = glm::clamp(to.x, minPosition.x, maxPosition.x);
    to.y = glm::clamp(to.y, minPosition.y, maxPosition.y);
    to.z = planeZ_;
    t.setPosition(to);
  }
  // Tested after the move, so the release frame still places the object.
  if (!engine().pointerHeld()) dragging = false;
}

}  // namespace tinto
