// Records a frame as its list of draw commands, walking the world and the canvases. The rules are
// at the top of collect.cpp.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/graphics/draw.h"
#include "engine/render/internal/commands.h"

namespace tinto {

class Camera;
class GameObject;
class Graphic;
class MeshRenderer;
class Text;
class World;

namespace render {

struct Caches;
struct Space;

class Collector {
 public:
  // Records what `camera` sees (its background, then the world) and the canvases over it into
  // `frame` (whose target is set): on the screen all of them, into a camera's target (not
  // `toScreen`) those that face it. Pictures come from `caches`.
  void collect(World& world, Camera* camera, bool toScreen, Frame& frame, Caches& caches);
  // Pictures, colours and texts the last frame asked for (its stats).
  int quads() const { return quads_; }

 private:
  void drawWorld(World& world, const Space& sp, const Target& tg);
  void drawUi(GameObject& o, const Space& sp, const Target& tg, std::size_t depth);
  // The quad of a graphic (shifted by `shift` world units); false when there is nothing to draw.
  bool graphicQuad(Graphic& g, const Space& sp, glm::dvec3 shift, Quad& q);
  bool textQuad(Text& t, const Space& sp, glm::dvec3 shift, Quad& q);
  void drawShapes(const ShapeProvider& p, const GameObject& o, const Space& sp, const Target& tg);
  void drawQuads(const QuadProvider& p, const GameObject& o, const Space& sp, const Target& tg);
  void drawMesh(const MeshRenderer& mesh, const GameObject& o, const Space& sp, const Target& tg);

  bool coversFrame(const Target& tg, const Quad& q) const;
  Command commandFor(Command::Kind kind, const Target& tg, const Quad& q, BlendMode blend) const;
  void record(const Target& tg, Quad& q, BlendMode blend = BlendMode::Normal);
  void recordTriangle(const Target& tg, const Quad& q, const Triangle& tri, BlendMode blend);
  void recordCover(const Target& tg, const Quad& q, int coverIndex);
  void recordDot(const Target& tg, const Dot& d);

  // Of the frame being recorded.
  World* world_ = nullptr;
  Frame* frame_ = nullptr;
  Caches* caches_ = nullptr;
  int quads_ = 0;
  const void* owner_ = nullptr;  // of the commands recorded now
  int maskIndex_ = -1;           // the mask buffer the graphics recorded now are seen through
  // What providers give, kept between frames for their room.
  std::vector<Shape> shapes_;
  std::vector<TexturedQuad> texturedQuads_;
  std::vector<glm::dvec3> projected_;  // a mesh's vertices on the screen
};

}  // namespace render
}  // namespace tinto
