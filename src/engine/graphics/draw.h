// What a component hands the renderer to draw, besides the pictures and meshes the renderer knows
// itself: simple shapes (round dots with a soft edge, as particle systems make) and textured quads
// (the pieces of a skeletal animation). A component that implements ShapeProvider or QuadProvider
// is asked for them where its object is drawn, so effects produce shapes and never touch pixels.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/blend.h"
#include "engine/core/color.h"

namespace tinto {

class Texture;
using TexturePtr = std::shared_ptr<Texture>;

/// A simple shape: a filled round dot, in the local units of the object that provides it (world
/// units for world objects, canvas units under a canvas).
struct Shape {
  glm::vec2 centre{0};
  float radius = 1;
  float softness = 0;  // 0: a crisp disc; 1: fades all the way from the centre out
  Color color{1, 1, 1, 1};
};

/// Implemented by components that draw simple shapes. Under a canvas the shapes are drawn at the
/// object's place in hierarchy order; in the world they are sorted with the sprites.
class ShapeProvider {
 public:
  virtual ~ShapeProvider() = default;
  /// Appends the shapes to draw now, in the object's local space.
  virtual void appendShapes(std::vector<Shape>& out) const = 0;
  /// The sorting order among world objects (as SpriteRenderer::sortingOrder).
  virtual int shapeSortingOrder() const { return 0; }
};

/// A picture placed on any parallelogram, in the local units of the object that provides it. The
/// corners go lower-left, upper-left, upper-right, lower-right: the picture's bottom-left pixel sits
/// at the first, its left edge runs to the second. The quad is the parallelogram on the first
/// corner and its two neighbours (as any rect placed by turns, scales and moves is), so the third
/// corner only completes it.
struct TexturedQuad {
  TexturePtr texture;  // nullptr: a plain colour
  std::array<glm::vec2, 4> corners{glm::vec2(0), glm::vec2(0), glm::vec2(0), glm::vec2(0)};
  Color color{1, 1, 1, 1};  // the tint, straight alpha
  BlendMode blend = BlendMode::Normal;
};

/// Implemented by components that draw textured quads; drawn where ShapeProvider shapes are.
class QuadProvider {
 public:
  virtual ~QuadProvider() = default;
  /// Appends the quads to draw now, back to front, in the object's local space.
  virtual void appendQuads(std::vector<TexturedQuad>& out) const = 0;
  /// The sorting order among world objects (as SpriteRenderer::sortingOrder).
  virtual int quadSortingOrder() const { return 0; }
};

}  // namespace tinto
