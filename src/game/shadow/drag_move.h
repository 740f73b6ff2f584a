// A drag helper for the shadow mode's test scenes: the child moves a world object with the primary
// pointer. A press within `reach` world units of the object (anywhere when `reach` is 0) takes it;
// while the pointer is held the object follows it on the world plane z = the object's z at the
// press, seen through the main camera, keeping the offset it was taken at; the release lets go.
// With `onlyX` it moves along x only. Optional bounds keep it on the page. Setting the transform
// is all it does: a kinematic 2D body on the object travels there in the next fixed step, pushing
// what is in its way.
#pragma once

#include <glm/glm.hpp>

#include "engine/runtime/script.h"

namespace tinto {

class DragMove : public Script {
  TINTO_COMPONENT(DragMove)
 public:
  bool onlyX = false;
  float reach = 0;                 // world units around the object that a press must land in; 0: anywhere
  glm::vec2 minPosition{-1e6f};    // world x, y bounds of the object
  glm::vec2 maxPosition{1e6f};
  bool dragging = false;

  void describe(FieldVisitor& v) override;
  void onUpdate() override;

 private:
  /// The pointer's point on the plane z = `planeZ`, or nothing when the camera cannot see it.
  bool pointerOnPlane(float planeZ, glm::vec3& out) const;

  glm::vec3 offset_{0};
  float planeZ_ = 0;
};

}  // namespace tinto
