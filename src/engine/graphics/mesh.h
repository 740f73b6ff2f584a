// Triangle meshes: a MeshRenderer draws a picture (or a plain colour) over triangles whose corners
// it lists, in its object's local space: under a canvas in hierarchy order, in the world through
// the main camera (perspective-correct) and sorted with the sprites. A page bent around a cylinder
// is a grid of them; a beam of light a fan with its alpha fading along it, drawn additively.
// Triangles are drawn in the order listed, later over earlier; indices beyond the vertices are
// passed over, and a triangle reaching behind the camera's near plane or past its far plane is not
// drawn. The material's "_Color" multiplies the mesh's colour, as a sprite's does ("materialColor"
// in data).
#pragma once

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/blend.h"
#include "engine/core/color.h"
#include "engine/core/fields.h"
#include "engine/core/object.h"
#include "engine/graphics/material.h"

namespace tinto {

/// A corner of the mesh's triangles: where it is, the picture point shown there (0..1 across the
/// picture, (0, 0) its bottom-left) and a colour that tints the pixels around it.
struct MeshVertex {
  glm::vec3 position{0};
  glm::vec2 uv{0};
  Color color{1, 1, 1, 1};
  friend bool operator==(const MeshVertex&, const MeshVertex&) = default;
};

class MeshRenderer : public Component, public WithMaterial {
  TINTO_COMPONENT(MeshRenderer)
 public:
  TexturePtr texture;  // nullptr: the plain colour
  Color color{1, 1, 1, 1};
  std::vector<MeshVertex> vertices;
  std::vector<std::int32_t> triangles;  // three vertex indices each
  std::int32_t sortingOrder = 0;        // among world objects, as SpriteRenderer::sortingOrder
  BlendMode blend = BlendMode::Normal;

  /// In data, "vertices" is a list of [x, y, z, u, v] or [x, y, z, u, v, r, g, b, a] and
  /// "triangles" a flat list of indices.
  void describe(FieldVisitor& v) override;
  /// Sets the mesh to a grid of columns x rows cells over the rect [lo, hi] (at z = 0), uv from 0
  /// to 1 across it: the start of a page to bend, or a card.
  void setGrid(glm::vec2 lo, glm::vec2 hi, int columns, int rows);
};

}  // namespace tinto
