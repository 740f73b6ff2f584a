/*
 * Lists a sprite's data fields and works out its quad size, from `size` or else from the texture's
 * pixels.
 */
#include "engine/graphics/sprite.h"

#include "engine/core/texture.h"

namespace tinto {

void SpriteRenderer::describe(FieldVisitor& v) {
  v.field("sprite", sprite);
  v.field("color", color);
  v.field("size", size);
  v.field("pixelsPerUnit", pixelsPerUnit);
  v.field("sortingOrder", sortingOrder);
  v.field("blend", blend);
  v.field("materialColor", material.color);
}

glm::vec2 SpriteRenderer::worldSize() const {
  // One non-zero side is enough for `size` to be used as it stands.
  if (size.x != 0 || size.y != 0) return size;
  // Written as a negation so that a NaN is turned away along with zero and negatives.
  if (!sprite || !(pixelsPerUnit > 0)) return {0, 0};
  return glm::vec2(static_cast<float>(sprite->width()), static_cast<float>(sprite->height())) / pixelsPerUnit;
}

}  // namespace tinto
