/*
 * Converts between world space, screen pixels and rays for a camera that looks along its local +z
 * axis. The conversions share one measure, the world units covered by a pixel at a given distance,
 * which comes from the projection, the pixel size and the aspect fit. Screen coordinates count
 * from the corner where x and y are lowest, with the camera's axis at the centre. The rest picks
 * the main camera and registers the component kinds.
 */
#include "engine/graphics/camera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/fields.h"
#include "engine/core/maths.h"
#include "engine/core/texture.h"
#include "engine/core/world.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/sprite.h"

namespace tinto {

void Camera::describe(FieldVisitor& v) {
  v.field("orthographic", orthographic);
  v.field("orthographicSize", orthographicSize);
  v.field("fieldOfView", fieldOfView);
  v.field("fitAspect", fitAspect);
  v.field("nearClip", nearClip);
  v.field("farClip", farClip);
  v.field("depth", depth);
  v.field("backgroundColor", backgroundColor);
  v.field("targetTexture", targetTexture);
}

// The first source that applies wins: target texture, override, engine screen, then a fixed size
// for worlds without an engine.
glm::vec2 Camera::pixelSize() const {
  if (targetTexture) return {targetTexture->width(), targetTexture->height()};
  if (screenOverride_.x > 0) return screenOverride_;
  if (world().hasEngine()) return glm::vec2(frame().screen);
  return {1920, 1080};
}

// Widens the view on screens narrower than fitAspect. With fitAspect 1.5, a 1000x1000 screen gives
// 1.5, while 2000x1000 gives 0.75 and so stays at 1. The negated tests also turn away NaN.
float Camera::fitScale(glm::vec2 px) const {
  if (!(fitAspect > 0) || !(px.x > 0) || !(px.y > 0)) return 1;
  const float scale = fitAspect * px.y / px.x;
  return scale > 1.000001f ? scale : 1.0f;  // a screen of just that aspect keeps its exact size
}

// An orthographicSize of 5 on 1000 pixels of height gives 10 / 1000 = 0.01 at any distance. In
// perspective, a 90 degree view at distance 10 gives 20 / 1000 = 0.02.
float Camera::unitsPerPixel(float distance) const {
  const glm::vec2 px = pixelSize();
  const float fit = fitScale(px);
  if (orthographic) return 2 * orthographicSize * fit / px.y;
  return 2 * distance * math::tan(glm::radians(fieldOfView) * 0.5f) * fit / px.y;
}

// The z returned is the depth along the view axis, which screenToWorldPoint needs to get back to
// the same point. It is negative behind the camera.
glm::vec3 Camera::worldToScreenPoint(const glm::vec3& world) const {
  const glm::vec3 local = glm::inverse(transform().rotation()) * (world - transform().position());
  const glm::vec2 half = pixelSize() * 0.5f;
  const float upp = unitsPerPixel(local.z);
  // In perspective, a point level with the camera has no size per pixel; the centre is returned
  // instead of dividing by zero.
  if (upp == 0) return {half.x, half.y, local.z};
  return {half.x + local.x / upp, half.y + local.y / upp, local.z};
}

glm::vec3 Camera::screenToWorldPoint(const glm::vec3& screen) const {
  const glm::vec2 half = pixelSize() * 0.5f;
  const float upp = unitsPerPixel(screen.z);
  const glm::vec3 local((screen.x - half.x) * upp, (screen.y - half.y) * upp, screen.z);
  return transform().position() + transform().rotation() * local;
}

Ray Camera::screenPointToRay(const glm::vec2& screen) const {
  const glm::vec2 half = pixelSize() * 0.5f;
  const glm::quat rot = transform().rotation();
  if (orthographic) {
    // The distance does not matter in an orthographic view. The rays are parallel and differ only
    // in where they start on the near plane.
    const float upp = unitsPerPixel(0);
    const glm::vec3 local((screen.x - half.x) * upp, (screen.y - half.y) * upp, nearClip);
    return {transform().position() + rot * local, rot * glm::vec3(0, 0, 1)};
  }
  // Measured at distance 1 to match the z of 1 in the direction below.
  const float upp = unitsPerPixel(1);
  const glm::vec3 dir((screen.x - half.x) * upp, (screen.y - half.y) * upp, 1);
  const glm::vec3 d = glm::normalize(rot * dir);
  return {transform().position() + d * (nearClip / glm::length(dir)), d};
}

Camera* Camera::main(const World& world) {
  // The tag search returns active objects only, so the second test is there to skip a camera that
  // is itself disabled.
  for (GameObject* o : world.findAllWithTag("MainCamera"))
    if (auto* c = o->getComponent<Camera>(); c && c->isActiveAndEnabled()) return c;
  return nullptr;
}

// Cloning creates components through the registry by type name, so a kind has to be added here
// before objects carrying it can be copied.
void registerGraphicsComponents(ComponentRegistry& registry) {
  registry.add<Camera>();
  registry.add<SpriteRenderer>();
  registry.add<MeshRenderer>();
}

}  // namespace tinto
