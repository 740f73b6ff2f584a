// Recording a frame: the walk of the scene that turns what it shows into the frame's list of draw
// commands (commands.h), in drawing order: the world through the camera (sprites, shape and quad
// providers and meshes, by sorting order, then far before near), then the root canvases by sorting
// order, each in hierarchy order with its shadows, masks and providers.
//
// It owns the list being recorded (frame.commands, frame.clear) and the providers' scratch lists.
// It reads the world (objects, components, transforms, cameras), changing nothing in it, and asks
// the caches for pictures: textures, text bitmaps, resampled copies, the font. It draws no pixel and
// reads nothing of the last frame, the tiles or the drawing.
//
// What must hold for the tile cache to stay right (see commands.h):
//   - Every command gets the pixels it may change as its `box`, within its `clip`, and its clip
//     lies inside the frame (Frame::within).
//   - A picture quad is snapped to whole pixels (snapToPixels) before it is recorded: drawQuad
//     snaps it the same way, so comparing two commands compares what they draw, and a resampled
//     copy serves it wherever it stands.
//   - Every texture drawn is taken through Caches::image while the frame is recorded, so that its
//     updates are counted (generation, changedSince) before the frame is compared.
//   - `owner_` is set to whoever asks for the commands before they are recorded: tiles.cpp lines
//     two frames up by the runs of one owner. A wrong owner costs redrawing, not wrong pixels.
//   - A command seen through a mask (maskIndex_) lies inside the clip of that mask's cover, which
//     is recorded before it (the children of a Mask get its cover's clip); a mask that shows
//     nothing still records its cover, so what lies below it stays hidden.
//   - Only the first command may become the background colour instead (coversFrame): a plain,
//     opaque, unmasked quad of the normal blend over every pixel of the frame.
//   - The same scene records the same list (hierarchy order and stable sorts): a list that changed
//     without the scene would not draw wrong, but would redraw what did not change.
#include "engine/render/internal/collect.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/maths.h"
#include "engine/core/world.h"
#include "engine/graphics/camera.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/sprite.h"
#include "engine/render/internal/caches.h"
#include "engine/text/font.h"
#include "engine/text/strings.h"
#include "engine/ui/ui.h"

namespace tinto::render {

namespace {

glm::dvec3 point(const glm::mat4& m, float x, float y) { return glm::dvec3(m * glm::vec4(x, y, 0, 1)); }
glm::dvec3 direction(const glm::mat4& m, float x, float y) { return glm::dvec3(m * glm::vec4(x, y, 0, 0)); }

// The tint a renderer draws with: its own colour times its material's "_Color" (for renderers
// that have a material; a change to either is a change of the recorded tint, which redraws it).
Color32 tintOf(Color c, const WithMaterial* material) {
  if (!material) return toColor32(c);
  const Color& m = material->material.color;
  return toColor32({c.r * m.r, c.g * m.g, c.b * m.b, c.a * m.a});
}

CameraView viewOf(const Camera& cam, glm::ivec2 size) {
  CameraView v;
  const Transform& t = cam.transform();
  v.position = glm::dvec3(t.position());
  v.toCamera = glm::mat3_cast(glm::inverse(glm::dquat(t.rotation())));
  v.orthographic = cam.orthographic;
  const double h = std::max(size.y, 1) / static_cast<double>(cam.fitScale(glm::vec2(size)));
  v.unitsPerPixel = cam.orthographic ? 2.0 * static_cast<double>(cam.orthographicSize) / h
                                     : 2.0 * math::tan(glm::radians(static_cast<double>(cam.fieldOfView)) * 0.5) / h;
  v.half = glm::dvec2(size) * 0.5;
  v.nearClip = static_cast<double>(cam.nearClip);
  v.farClip = static_cast<double>(cam.farClip);
  return v;
}

}  // namespace

// Where a canvas (or the world) lives: screen pixels directly, or seen through a camera.
struct Space {
  bool throughCamera = false;
  CameraView view;

  bool map(glm::dvec3 o, glm::dvec3 u, glm::dvec3 v, Mapping& out) const {
    return throughCamera ? cameraMapping(view, o, u, v, out) : affineMapping(glm::dvec2(o), glm::dvec2(u), glm::dvec2(v), out);
  }
  glm::dvec3 project(glm::dvec3 world) const { return throughCamera ? projectPoint(view, world) : glm::dvec3(world.x, world.y, 1); }
  // Screen pixels per world unit at a point `depth` in front of the camera.
  double pixelsPerUnit(double depth) const {
    if (!throughCamera) return 1;
    return view.orthographic ? 1 / view.unitsPerPixel : 1 / (view.unitsPerPixel * depth);
  }
};

namespace {

// The pixels whose centres lie inside the bounding box of screen points, grown by `slack`, within
// `clip`.
IntRect pixelBox(const std::array<glm::dvec3, 4>& c, const IntRect& clip, int slack) {
  double x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
  for (const glm::dvec3& p : c) {
    if (!(p.z > 0)) return clip;  // behind the camera: no useful box
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  auto px = [](double v) { return static_cast<int>(std::clamp(std::ceil(v - 0.5), -1e9, 1e9)); };
  return {std::max(clip.x0, px(x0) - slack), std::max(clip.y0, px(y0) - slack), std::min(clip.x1, px(x1) + slack),
          std::min(clip.y1, px(y1) + slack)};
}

std::array<glm::dvec3, 4> rectCorners(const Space& sp, const Transform& t) {
  const glm::mat4 m = t.localToWorld();
  const glm::vec2 lo = t.rectMin(), hi = t.rectMax();
  return {sp.project(point(m, lo.x, lo.y)), sp.project(point(m, lo.x, hi.y)), sp.project(point(m, hi.x, hi.y)),
          sp.project(point(m, hi.x, lo.y))};
}

struct WorldItem {
  std::int32_t order;
  double distance;
  std::size_t sequence;
  GameObject* object;
  SpriteRenderer* sprite;
  ShapeProvider* shapes;
  QuadProvider* quads;
  MeshRenderer* mesh;
};

}  // namespace

void Collector::collect(World& w, Camera* camera, bool toScreen, Frame& frame, Caches& caches) {
  world_ = &w;
  frame_ = &frame;
  caches_ = &caches;
  quads_ = 0;
  const Target& tg = frame.target;
  const glm::ivec2 size(tg.width, tg.height);
  frame.commands.clear();
  frame.clear = camera ? toColor32(camera->backgroundColor) : Color32{0, 0, 0, 255};

  owner_ = nullptr;
  maskIndex_ = -1;
  if (camera) drawWorld(w, Space{true, viewOf(*camera, size)}, tg);

  // Root canvases in hierarchy order, then stably by sorting order.
  std::vector<Canvas*> canvases;
  std::function<void(GameObject&)> findCanvases = [&](GameObject& o) {
    if (!o.activeInHierarchy()) return;
    if (auto* c = o.getComponent<Canvas>(); c && c->isActiveAndEnabled()) {
      canvases.push_back(c);
      return;
    }
    for (GameObject* child : o.transform().children()) findCanvases(*child);
  };
  for (GameObject* root : w.roots()) findCanvases(*root);
  std::stable_sort(canvases.begin(), canvases.end(),
                   [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });

  for (Canvas* c : canvases) {
    Camera* faces = c->eventCamera();
    if (!toScreen && faces != camera) continue;
    const Space sp = faces ? Space{true, viewOf(*faces, size)} : Space{};
    // A canvas draws on the whole screen: its border shows the pieces laid out there (a backdrop
    // or a dimming that covers the screen, a hint above the page on a screen held upright).
    if (!tg.clip.empty()) drawUi(c->gameObject(), sp, tg, 0);
  }
}

bool Collector::coversFrame(const Target& tg, const Quad& q) const {
  if (q.image || q.tint.a != 255 || maskIndex_ >= 0 || !(tg.clip == frame_->target.clip) || q.fill.radial ||
      q.fill.s0 > 0 || q.fill.s1 < 1 || q.fill.t0 > 0 || q.fill.t1 < 1)
    return false;
  const Mapping& m = q.map;
  for (double y : {0.5, tg.height - 0.5})
    for (double x : {0.5, tg.width - 0.5}) {
      const glm::dvec3 p(x, y, 1);
      const double w = glm::dot(m.W, p), s = glm::dot(m.S, p), t = glm::dot(m.T, p), l = glm::dot(m.L, p);
      if (!(w > 0) || s < 0 || s >= w || t < 0 || t >= w) return false;
      if (m.depth && (l < m.nearClip * w || l > m.farClip * w)) return false;
    }
  return true;
}

// A command that draws `q` within the target's clip, seen through the current mask.
Command Collector::commandFor(Command::Kind kind, const Target& tg, const Quad& q, BlendMode blend) const {
  Command c;
  c.kind = kind;
  c.mask = maskIndex_;
  c.clip = frame_->within(tg.clip);
  c.quad = q;
  if (q.image) {
    c.image = q.image->serial;
    c.generation = q.image->generation();
  }
  c.blend = blend;
  c.owner = owner_;
  return c;
}

void Collector::record(const Target& tg, Quad& q, BlendMode blend) {
  ++quads_;
  std::vector<Command>& commands = frame_->commands;
  if (commands.empty() && blend == BlendMode::Normal && coversFrame(tg, q)) {
    frame_->clear = q.tint;
    return;
  }
  Command c = commandFor(Command::Kind::Quad, tg, q, blend);
  c.box = mappedBox(q.map, q.fill.s0, q.fill.s1, q.fill.t0, q.fill.t1, c.clip);
  if (c.box.empty()) return;
  if (q.image) {
    snapToPixels(c.quad);
    if (q.image->copyable && isScaledUpright(c.quad)) c.scaledCopy = caches_->scaledCopyFor(c.quad);
  }
  commands.push_back(c);
}

void Collector::recordTriangle(const Target& tg, const Quad& q, const Triangle& tri, BlendMode blend) {
  Command c = commandFor(Command::Kind::Triangle, tg, q, blend);
  c.triangle = tri;
  c.box = triangleBox(tri, c.clip);
  if (!c.box.empty()) frame_->commands.push_back(c);
}

void Collector::recordCover(const Target& tg, const Quad& q, int coverIndex) {
  Command c = commandFor(Command::Kind::Cover, tg, q, BlendMode::Normal);
  c.cover = coverIndex;
  c.box = c.clip;
  if (!c.clip.empty()) frame_->commands.push_back(c);
}

void Collector::recordDot(const Target& tg, const Dot& d) {
  Command c;
  c.kind = Command::Kind::Dot;
  c.mask = maskIndex_;
  c.clip = frame_->within(tg.clip);
  const double reach = d.radius + 2;
  auto px = [](double v) { return static_cast<int>(std::clamp(std::floor(v), -1e9, 1e9)); };
  c.box = {std::max(c.clip.x0, px(d.centre.x - reach)), std::max(c.clip.y0, px(d.centre.y - reach)),
           std::min(c.clip.x1, px(d.centre.x + reach) + 1), std::min(c.clip.y1, px(d.centre.y + reach) + 1)};
  if (c.box.empty() || d.colour.a == 0 || !(d.radius > 0)) return;
  c.dot = d;
  c.owner = owner_;
  frame_->commands.push_back(c);
}

void Collector::drawWorld(World& world, const Space& sp, const Target& tg) {
  std::vector<WorldItem> items;
  std::function<void(GameObject&)> collectItems = [&](GameObject& o) {
    if (!o.activeInHierarchy()) return;
    if (auto* c = o.getComponent<Canvas>(); c && c->isActiveAndEnabled()) return;  // drawn with the canvases
    for (auto& comp : o.components()) {
      auto* sprite = dynamic_cast<SpriteRenderer*>(comp.get());
      auto* provider = dynamic_cast<ShapeProvider*>(comp.get());
      auto* quads = dynamic_cast<QuadProvider*>(comp.get());
      auto* mesh = dynamic_cast<MeshRenderer*>(comp.get());
      if ((!sprite && !provider && !quads && !mesh) || !comp->isActiveAndEnabled()) continue;
      const glm::dvec3 rel = sp.view.toCamera * (glm::dvec3(o.transform().position()) - sp.view.position);
      const double distance = sp.view.orthographic ? rel.z : glm::length(rel);
      if (sprite || provider)
        items.push_back({sprite ? sprite->sortingOrder : provider->shapeSortingOrder(), distance, items.size(), &o, sprite,
                         sprite ? nullptr : provider, nullptr, nullptr});
      if (quads) items.push_back({quads->quadSortingOrder(), distance, items.size(), &o, nullptr, nullptr, quads, nullptr});
      if (mesh) items.push_back({mesh->sortingOrder, distance, items.size(), &o, nullptr, nullptr, nullptr, mesh});
    }
    for (GameObject* child : o.transform().children()) collectItems(*child);
  };
  for (GameObject* root : world.roots()) collectItems(*root);
  std::stable_sort(items.begin(), items.end(), [](const WorldItem& a, const WorldItem& b) {
    if (a.order != b.order) return a.order < b.order;
    return a.distance > b.distance;  // far first
  });
  for (const WorldItem& it : items) {
    owner_ = it.sprite ? static_cast<const void*>(it.sprite)
             : it.shapes ? static_cast<const void*>(it.shapes)
             : it.quads  ? static_cast<const void*>(it.quads)
                         : static_cast<const void*>(it.mesh);
    if (it.shapes) {
      drawShapes(*it.shapes, *it.object, sp, tg);
      continue;
    }
    if (it.quads) {
      drawQuads(*it.quads, *it.object, sp, tg);
      continue;
    }
    if (it.mesh) {
      drawMesh(*it.mesh, *it.object, sp, tg);
      continue;
    }
    SpriteRenderer& s = *it.sprite;
    const glm::vec2 size = s.worldSize();
    if (size.x == 0 || size.y == 0) continue;
    Quad q;
    q.tint = tintOf(s.color, &s);
    if (q.tint.a == 0) continue;
    const glm::mat4 m = it.object->transform().localToWorld();
    if (!sp.map(point(m, -size.x * 0.5f, -size.y * 0.5f), direction(m, size.x, 0), direction(m, 0, size.y), q.map))
      continue;
    if (s.sprite) q.image = caches_->image(s.sprite);
    record(tg, q, s.blend);
  }
}

void Collector::drawShapes(const ShapeProvider& p, const GameObject& o, const Space& sp, const Target& tg) {
  shapes_.clear();
  p.appendShapes(shapes_);
  if (shapes_.empty()) return;
  const glm::mat4 m = o.transform().localToWorld();
  const double unit = glm::length(direction(m, 1, 0));
  for (const Shape& s : shapes_) {
    const glm::dvec3 at = sp.project(point(m, s.centre.x, s.centre.y));
    if (sp.throughCamera && !(at.z > sp.view.nearClip && at.z < sp.view.farClip)) continue;
    Dot d;
    d.centre = glm::dvec2(at);
    d.radius = static_cast<double>(s.radius) * unit * sp.pixelsPerUnit(at.z);
    d.softness = static_cast<double>(s.softness);
    d.colour = toColor32(s.color);
    recordDot(tg, d);
  }
}

void Collector::drawQuads(const QuadProvider& p, const GameObject& o, const Space& sp, const Target& tg) {
  texturedQuads_.clear();
  p.appendQuads(texturedQuads_);
  const glm::mat4 m = o.transform().localToWorld();
  const auto* material = dynamic_cast<const WithMaterial*>(&p);
  for (const TexturedQuad& tq : texturedQuads_) {
    Quad q;
    q.tint = tintOf(tq.color, material);
    if (q.tint.a == 0) continue;
    const glm::vec2 at = tq.corners[0], u = tq.corners[3] - at, v = tq.corners[1] - at;
    if (!sp.map(point(m, at.x, at.y), direction(m, u.x, u.y), direction(m, v.x, v.y), q.map)) continue;
    if (tq.texture) q.image = caches_->image(tq.texture);
    record(tg, q, tq.blend);
  }
}

void Collector::drawMesh(const MeshRenderer& mesh, const GameObject& o, const Space& sp, const Target& tg) {
  Quad q;
  q.tint = tintOf(mesh.color, &mesh);
  if (q.tint.a == 0 || mesh.vertices.empty()) return;
  if (mesh.texture) q.image = caches_->image(mesh.texture);
  const glm::mat4 m = o.transform().localToWorld();
  projected_.clear();
  for (const MeshVertex& v : mesh.vertices) projected_.push_back(sp.project(glm::dvec3(m * glm::vec4(v.position, 1))));
  const bool perspective = sp.throughCamera && !sp.view.orthographic;
  for (std::size_t k = 0; k + 2 < mesh.triangles.size(); k += 3) {
    Triangle tri;
    std::array<glm::dvec2, 3> uvs;
    bool drawn = true;
    for (std::size_t i = 0; i < 3 && drawn; ++i) {
      const std::int32_t index = mesh.triangles[k + i];
      drawn = index >= 0 && static_cast<std::size_t>(index) < mesh.vertices.size();
      if (!drawn) break;
      const glm::dvec3& p = projected_[static_cast<std::size_t>(index)];
      drawn = !sp.throughCamera || (p.z >= sp.view.nearClip && p.z <= sp.view.farClip);
      const MeshVertex& v = mesh.vertices[static_cast<std::size_t>(index)];
      tri.corners[i] = glm::dvec2(p);
      tri.weights[i] = perspective ? 1 / p.z : 1;
      tri.colours[i] = toColor32(v.color);
      uvs[i] = glm::dvec2(v.uv);
    }
    if (drawn && triangleMapping(tri, uvs, q.map)) recordTriangle(tg, q, tri, mesh.blend);
  }
}

bool Collector::graphicQuad(Graphic& g, const Space& sp, glm::dvec3 shift, Quad& q) {
  if (auto* text = dynamic_cast<Text*>(&g)) return textQuad(*text, sp, shift, q);
  const Transform& t = g.transform();
  const glm::mat4 m = t.localToWorld();
  const glm::vec2 lo = t.rectMin(), hi = t.rectMax();
  if (!sp.map(point(m, lo.x, lo.y) + shift, direction(m, hi.x - lo.x, 0), direction(m, 0, hi.y - lo.y), q.map))
    return false;
  TexturePtr tex = g.mainTexture();
  if (auto* raw = dynamic_cast<RawImage*>(&g)) q.uv = glm::dvec4(raw->uvRect);
  if (auto* img = dynamic_cast<Image*>(&g); img && img->type == Image::Type::Filled) {
    const double f = std::clamp(static_cast<double>(img->fillAmount), 0.0, 1.0);
    if (f <= 0) return false;
    switch (img->fillMethod) {
      case Image::FillMethod::Horizontal:
        (img->fillOrigin == 1 ? q.fill.s0 : q.fill.s1) = img->fillOrigin == 1 ? 1 - f : f;
        break;
      case Image::FillMethod::Vertical:
        (img->fillOrigin == 1 ? q.fill.t0 : q.fill.t1) = img->fillOrigin == 1 ? 1 - f : f;
        break;
      case Image::FillMethod::Radial360:
        q.fill.radial = true;
        q.fill.origin = img->fillOrigin;
        q.fill.clockwise = img->fillClockwise;
        q.fill.amount = f;
        break;
    }
  }
  q.image = tex ? caches_->image(tex) : nullptr;
  return true;
}

bool Collector::textQuad(Text& text, const Space& sp, glm::dvec3 shift, Quad& q) {
  if (text.text.empty()) return false;
  const Transform& t = text.transform();
  const glm::vec2 lo = t.rectMin(), hi = t.rectMax();
  const double w = static_cast<double>(hi.x - lo.x), h = static_cast<double>(hi.y - lo.y);
  if (!(w > 0) || !(h > 0)) return false;
  const auto c = rectCorners(sp, t);
  for (const glm::dvec3& p : c)
    if (!(p.z > 0)) return false;
  const double area = std::abs((c[2].x - c[0].x) * (c[3].y - c[1].y) - (c[3].x - c[1].x) * (c[2].y - c[0].y)) * 0.5;
  // Screen pixels per local unit; the text is rasterised at the size it appears.
  const double scale = std::sqrt(area / (w * h));
  const double pixelSize = static_cast<double>(text.fontSize) * scale;
  if (!(pixelSize >= 1) || w * scale > 8192 || h * scale > 8192) return false;
  Font* face = caches_->textFont(*world_);
  if (!face) return false;
  // The bitmap starts on a whole screen pixel, so unrotated text lands pixel for pixel.
  const double offX = c[0].x - std::floor(c[0].x), offY = c[0].y - std::floor(c[0].y);
  SourceImage* bitmap = caches_->textImage(text, {pixelSize, offX, offY, w * scale, h * scale}, *face,
                                           world_->services().find<Strings>());
  const int bw = bitmap->width(), bh = bitmap->height();
  const glm::mat4 m = t.localToWorld();
  const auto lx = static_cast<float>(static_cast<double>(lo.x) - offX / scale);
  const auto ly = static_cast<float>(static_cast<double>(lo.y) - offY / scale);
  const glm::dvec3 o = glm::dvec3(m * glm::dvec4(static_cast<double>(lx), static_cast<double>(ly), 0, 1)) + shift;
  const glm::dvec3 u = glm::dvec3(glm::dmat4(m) * glm::dvec4(bw / scale, 0, 0, 0));
  const glm::dvec3 v = glm::dvec3(glm::dmat4(m) * glm::dvec4(0, bh / scale, 0, 0));
  if (!sp.map(o, u, v, q.map)) return false;
  q.image = bitmap;
  return true;
}

void Collector::drawUi(GameObject& o, const Space& sp, const Target& tg, std::size_t depth) {
  if (!o.activeInHierarchy()) return;
  const glm::vec3& scale = o.transform().localScale();
  if (scale.x == 0 || scale.y == 0) return;  // flattened: nothing below it can show
  Graphic* g = nullptr;
  Mask* mask = nullptr;
  Shadow* shadow = nullptr;
  for (auto& comp : o.components()) {
    if (!comp->isActiveAndEnabled()) continue;
    if (auto* gr = dynamic_cast<Graphic*>(comp.get()); gr && !g) g = gr;
    if (auto* mk = dynamic_cast<Mask*>(comp.get()); mk && !mask) mask = mk;
    if (auto* sh = dynamic_cast<Shadow*>(comp.get()); sh && !shadow) shadow = sh;
  }
  maskIndex_ = static_cast<int>(depth) - 1;  // masks[depth - 1] limits what this object draws
  if (g && (!mask || mask->showMaskGraphic)) {
    if (shadow) {
      Quad q;
      Color tint = shadow->effectColor;
      if (shadow->useGraphicAlpha) tint.a *= g->color.a;
      q.tint = toColor32(tint);
      const glm::dvec3 shift = direction(o.transform().localToWorld(), shadow->effectDistance.x, shadow->effectDistance.y);
      owner_ = shadow;
      if (q.tint.a != 0 && toColor32(g->color).a != 0 && graphicQuad(*g, sp, shift, q)) record(tg, q);
    }
    Quad q;
    q.tint = toColor32(g->color);
    owner_ = g;
    if (q.tint.a != 0 && graphicQuad(*g, sp, glm::dvec3(0), q)) record(tg, q);
  }
  for (auto& comp : o.components()) {
    if (!comp->isActiveAndEnabled()) continue;
    owner_ = comp.get();
    if (auto* p = dynamic_cast<ShapeProvider*>(comp.get())) drawShapes(*p, o, sp, tg);
    if (auto* p = dynamic_cast<QuadProvider*>(comp.get())) drawQuads(*p, o, sp, tg);
    if (auto* p = dynamic_cast<MeshRenderer*>(comp.get())) drawMesh(*p, o, sp, tg);
  }

  Target inner = tg;
  std::size_t innerDepth = depth;
  if (mask && g) {
    // The mask graphic's alpha, times the enclosing mask's, limits everything below it.
    // A pixel of slack: the exact edges are the rasteriser's business.
    inner.clip = pixelBox(rectCorners(sp, o.transform()), tg.clip, 1);
    if (inner.clip.empty()) return;
    Quad q;
    q.tint = toColor32(g->color);
    owner_ = mask;
    // A mask that shows nothing still clears its buffer: what is below it stays hidden.
    if (!(q.tint.a != 0 && graphicQuad(*g, sp, glm::dvec3(0), q))) q = Quad{};
    recordCover(inner, q, static_cast<int>(depth));
    innerDepth = depth + 1;
  }
  for (GameObject* child : o.transform().children()) drawUi(*child, sp, inner, innerDepth);
}

}  // namespace tinto::render
