// Cameras: the view through which world objects are drawn and pointer positions become world
// positions. A camera looks along its forward axis (+z); screen positions are pixels with the
// origin at the bottom-left. An orthographic camera shows `orthographicSize` world units above and
// below its centre; a perspective one has a vertical field of view in degrees. With `fitAspect`
// set, a screen narrower than that aspect (width / height) shows more above and below instead of
// less at the sides: the width of a `fitAspect` screen stays whole, as a page is letterboxed.
#pragma once

#include <glm/glm.hpp>

#include "engine/core/color.h"
#include "engine/core/fields.h"
#include "engine/core/object.h"

namespace tinto {

struct Ray {
  glm::vec3 origin{0};
  glm::vec3 direction{0, 0, 1};
  glm::vec3 at(float distance) const { return origin + direction * distance; }
};

class Camera : public Component {
  TINTO_COMPONENT(Camera)
 public:
  bool orthographic = true;
  float orthographicSize = 5;
  float fieldOfView = 60;
  float fitAspect = 0;  // 0: the height is kept on every screen
  float nearClip = 0.3f;
  float farClip = 1000;
  float depth = 0;
  Color backgroundColor{0.19f, 0.3f, 0.47f, 1};
  /// Where the camera draws: the screen when empty, else this texture's pixels.
  TexturePtr targetTexture;

  void describe(FieldVisitor& v) override;

  /// The pixel size of what the camera draws into (the screen, or its target).
  glm::vec2 pixelSize() const;
  /// A world point to screen pixels; z is the distance in front of the camera.
  glm::vec3 worldToScreenPoint(const glm::vec3& world) const;
  /// Screen pixels with z = distance in front of the camera to a world point.
  glm::vec3 screenToWorldPoint(const glm::vec3& screen) const;
  /// The ray from the camera through a screen point.
  Ray screenPointToRay(const glm::vec2& screen) const;
  /// How much more than its size says the view shows vertically on a screen of `px` pixels
  /// (1, unless the screen is narrower than `fitAspect`).
  float fitScale(glm::vec2 px) const;
  /// World units per screen pixel at a distance in front of the camera.
  float unitsPerPixel(float distance) const;

  /// The first active camera tagged "MainCamera", in hierarchy order.
  static Camera* main(const World& world);
  /// Overrides the screen size (tests without an engine); {0,0} uses the engine's screen.
  void setScreenOverride(glm::vec2 size) { screenOverride_ = size; }

 private:
  glm::vec2 screenOverride_{0};
};

/// Registers the cameras, sprites and meshes.
void registerGraphicsComponents(ComponentRegistry& registry);

}  // namespace tinto
