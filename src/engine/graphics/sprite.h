// World-space pictures and picture pieces. A SpriteRenderer draws a texture as a flat quad in the
// world, centred on its object and turned and scaled with it, seen through the main camera (either
// projection); sprites are drawn far to near within each sorting order. `Sprite` names a
// rectangle of a texture with a pivot, as camera captures hand them back. A sprite may blend by
// multiplying (a shadow) or adding (a light) instead of over what is below. Its material's "_Color"
// multiplies its colour (in data: "materialColor": [r, g, b, a], opaque white when left out).
#pragma once

#include <cstdint>

#include <glm/glm.hpp>

#include "engine/core/blend.h"
#include "engine/core/color.h"
#include "engine/core/fields.h"
#include "engine/core/object.h"
#include "engine/graphics/material.h"

namespace tinto {

/// A rectangle in pixels: lower-left corner, width and height.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
};

/// A piece of a texture: the picture, the rectangle of it shown and the pivot within that rectangle.
struct Sprite {
  TexturePtr texture;
  Rect rect;
  glm::vec2 pivot{0, 0};
};

class SpriteRenderer : public Component, public WithMaterial {
  TINTO_COMPONENT(SpriteRenderer)
 public:
  TexturePtr sprite;
  Color color{1, 1, 1, 1};
  glm::vec2 size{0, 0};  // world units; {0, 0}: the texture's pixels / pixelsPerUnit
  float pixelsPerUnit = 100;
  std::int32_t sortingOrder = 0;
  BlendMode blend = BlendMode::Normal;

  void describe(FieldVisitor& v) override;
  /// The quad's size in world units (before the object's scale); {0, 0} when there is nothing to draw.
  glm::vec2 worldSize() const;
};

}  // namespace tinto
