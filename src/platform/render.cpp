/*
 * Draws a scene in software into a pixel buffer, either the whole screen or what one camera sees.
 * A frame runs through State::renderFrame: drawWorld sorts and draws the world objects, drawUi
 * walks the canvases, and the caches are trimmed last. Sprites, graphics, text and provider quads
 * become a Quad holding a mapping, an image and a tint, which draw() sends to the rasteriser,
 * while shapes become dots. State keeps converted textures, text bitmaps and resampled pictures
 * between frames, and a render counter serves as the clock for their age. The background fill is
 * postponed, so code that writes frame pixels has to call flushClear() first.
 */
#include "platform/render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <unordered_map>

#include <glm/gtc/quaternion.hpp>

#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/font.h"
#include "platform/render_raster.h"
#include "platform/sprite.h"
#include "platform/texture.h"
#include "platform/ui.h"

// The font file of the source tree, for engines whose assets folder has no fonts (test fixtures).
#ifndef TINTO_BUILTIN_FONT
#define TINTO_BUILTIN_FONT ""
#endif

namespace tinto {

namespace {

using render::Quad;
using render::SourceImage;
using render::Target;

constexpr const char* kFontFile = "fonts/Comfortaa-Bold.ttf";
// A texture not drawn for this many renders gives its copy back (it is taken in afresh if it
// comes back).
constexpr std::uint64_t kForgetAfterRenders = 3600;

// The fourth component is 1 here, so the matrix translation applies; direction() passes 0 and gets
// rotation and scale alone.
glm::dvec3 point(const glm::mat4& m, float x, float y) { return glm::dvec3(m * glm::vec4(x, y, 0, 1)); }
glm::dvec3 direction(const glm::mat4& m, float x, float y) { return glm::dvec3(m * glm::vec4(x, y, 0, 0)); }

// The inverse rotation turns world offsets into camera axes. unitsPerPixel is constant for an
// orthographic camera: size 5 at height 1000 gives 0.01. For a perspective camera it holds at
// depth 1 and grows with depth: 90 degrees at height 1000 gives 0.002.
render::CameraView viewOf(const Camera& cam, glm::ivec2 size) {
  render::CameraView v;
  const Transform& t = cam.transform();
  v.position = glm::dvec3(t.position());
  v.toCamera = glm::mat3_cast(glm::inverse(glm::dquat(t.rotation())));
  v.orthographic = cam.orthographic;
  const double h = std::max(size.y, 1);
  v.unitsPerPixel = cam.orthographic ? 2.0 * static_cast<double>(cam.orthographicSize) / h
                                     : 2.0 * std::tan(glm::radians(static_cast<double>(cam.fieldOfView)) * 0.5) / h;
  v.half = glm::dvec2(size) * 0.5;
  v.nearClip = static_cast<double>(cam.nearClip);
  v.farClip = static_cast<double>(cam.farClip);
  return v;
}

// Where a canvas (or the world) lives: screen pixels directly, or seen through a camera.
struct Space {
  bool throughCamera = false;
  render::CameraView view;

  // Maps the parallelogram with origin `o` and edges `u` and `v` to the screen. Callers skip the
  // quad when this returns false, so `out` counts only after true.
  bool map(glm::dvec3 o, glm::dvec3 u, glm::dvec3 v, render::Mapping& out) const {
    return throughCamera ? render::cameraMapping(view, o, u, v, out)
                         : render::affineMapping(glm::dvec2(o), glm::dvec2(u), glm::dvec2(v), out);
  }
  // The z of the result is the depth. Without a camera it is fixed at 1, so the callers' tests for
  // points behind the camera pass.
  glm::dvec3 project(glm::dvec3 world) const {
    return throughCamera ? render::projectPoint(view, world) : glm::dvec3(world.x, world.y, 1);
  }
  // Screen pixels per world unit at a point `depth` in front of the camera.
  double pixelsPerUnit(double depth) const {
    if (!throughCamera) return 1;
    // In perspective, 0.002 units per pixel at depth 10 gives 1 / 0.02 = 50 pixels per unit. The
    // depth must not be zero there; drawShapes() checks the clip range before it asks.
    return view.orthographic ? 1 / view.unitsPerPixel : 1 / (view.unitsPerPixel * depth);
  }
};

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
  // Finds the first pixel whose centre is at or beyond v. A span from 10.2 to 20.7 becomes 10 to
  // 21, that is pixels 10 to 20 with centres 10.5 to 20.5. The clamp keeps the cast, and the slack
  // added afterwards, within the range of int.
  auto px = [](double v) { return static_cast<int>(std::clamp(std::ceil(v - 0.5), -1e9, 1e9)); };
  return {std::max(clip.x0, px(x0) - slack), std::max(clip.y0, px(y0) - slack), std::min(clip.x1, px(x1) + slack),
          std::min(clip.y1, px(y1) + slack)};
}

// The corners go round the rectangle, so 0 and 2, and 1 and 3, are opposite. The area formula in
// textQuad() depends on this order.
std::array<glm::dvec3, 4> rectCorners(const Space& sp, const Transform& t) {
  const glm::mat4 m = t.localToWorld();
  const glm::vec2 lo = t.rectMin(), hi = t.rectMax();
  return {sp.project(point(m, lo.x, lo.y)), sp.project(point(m, lo.x, hi.y)), sp.project(point(m, hi.x, hi.y)),
          sp.project(point(m, hi.x, lo.y))};
}

// Holds what shapes the bitmap: the string, size, fraction of a pixel, box and alignment. Colour
// is left out because it is applied as a tint, so text that fades keeps its bitmap.
std::string textKey(const Text& t, double pixelSize, double offX, double offY, double w, double h) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "|%.4f|%.4f|%.4f|%.4f|%.4f|%d", pixelSize, offX, offY, w, h, static_cast<int>(t.alignment));
  return t.text + buf;
}

}  // namespace

struct Renderer::State {
  struct TextureCopy {
    // Weak, so the cache does not keep a texture alive, yet image() can still tell a new texture
    // at a reused address from the old one.
    std::weak_ptr<Texture> owner;
    std::uint64_t version = 0;
    SourceImage image;
    std::uint64_t lastUsed = 0;
  };
  struct TextBitmap {
    SourceImage image;
    std::uint64_t lastUsed = 0;
  };
  // A scaled, upright picture drawn the same way in consecutive frames is resampled once into a
  // copy at screen resolution, which later frames copy pixel for pixel: a static screen of another
  // size than its pictures costs little more than one at their size. Same pixels either way.
  struct ScaledCopy {
    std::uint64_t serial, generation;
    glm::dvec3 S, T;
    glm::dvec4 uv;
    render::Fill fill;
    IntRect clip;
    // The screen pixels the picture covers within `clip`; the image has exactly this size.
    IntRect box;
    SourceImage image;
    bool built = false;
    std::uint64_t lastUsed = 0;

    // Compares exactly, so the slightest movement counts as a new picture. The tint is not
    // compared because the copy is made in white and tinted when drawn.
    bool matches(const Quad& q, const IntRect& c) const {
      const render::Fill& f = q.fill;
      return serial == q.image->serial && generation == q.image->generation() && S == q.map.S && T == q.map.T &&
             uv == q.uv && f.s0 == fill.s0 && f.s1 == fill.s1 && f.t0 == fill.t0 && f.t1 == fill.t1 &&
             f.radial == fill.radial && f.origin == fill.origin && f.clockwise == fill.clockwise &&
             f.amount == fill.amount && c == clip;
    }
  };
  // Exactly one of sprite, shapes and quads is set, and drawWorld() chooses the drawing path by
  // it. A component that provides both shapes and quads gives two items.
  struct WorldItem {
    std::int32_t order;
    double distance;
    std::size_t sequence;
    GameObject* object;
    SpriteRenderer* sprite;
    ShapeProvider* shapes;
    QuadProvider* quads;
  };

  std::unordered_map<const Texture*, TextureCopy> textures;
  std::unordered_map<std::string, TextBitmap> texts;
  std::vector<ScaledCopy> scaled;
  std::vector<Color32> captureBuffer;
  // Starts at 1 because draw() keeps images with serial 0 out of the resampled copies.
  std::uint64_t nextSerial = 1;
  std::shared_ptr<Font> font;
  // Set once a font was searched for or given, so a failed search is neither repeated nor logged
  // for each text.
  bool fontLooked = false;
  std::vector<Color32> scratch;
  std::vector<std::vector<std::uint8_t>> masks;  // one per nesting depth, target-sized
  std::vector<Shape> shapes;
  std::vector<TexturedQuad> texturedQuads;
  std::vector<Color32> cameraPixels;
  // Counts screen and camera renders alike; the lastUsed fields are measured against it.
  std::uint64_t renders = 0;
  Stats stats;
  Engine* engine = nullptr;
  // The background is filled only before the first thing that needs it: a plain opaque quad over
  // the whole frame just changes its colour (a full-screen backdrop then costs one fill, not two).
  bool clearPending = false;
  Color32 clearColour{};
  Target frame;

  // Has to run before the first write to the frame's pixels, or the late fill would wipe out what
  // was drawn. Further calls in the same frame do nothing.
  void flushClear() {
    if (!clearPending) return;
    clearPending = false;
    render::fillPixels(frame.pixels, clearColour, static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height));
  }
  bool coversFrame(const Target& tg, const Quad& q) const {
    if (q.image || q.tint.a != 255 || tg.mask || tg.cover || !(tg.clip == frame.clip) || q.fill.radial ||
        q.fill.s0 > 0 || q.fill.s1 < 1 || q.fill.t0 > 0 || q.fill.t1 < 1)
      return false;
    const render::Mapping& m = q.map;
    // Testing the centres of the four corner pixels is enough. With w positive, the conditions are
    // linear inequalities in the pixel position, so if they hold at the corners they hold
    // everywhere between them.
    for (double y : {0.5, tg.height - 0.5})
      for (double x : {0.5, tg.width - 0.5}) {
        const glm::dvec3 p(x, y, 1);
        const double w = glm::dot(m.W, p), s = glm::dot(m.S, p), t = glm::dot(m.T, p), l = glm::dot(m.L, p);
        if (!(w > 0) || s < 0 || s >= w || t < 0 || t >= w) return false;
        if (m.depth && (l < m.nearClip * w || l > m.farClip * w)) return false;
      }
    return true;
  }

  // The renderer's copy of a texture as of its last apply().
  SourceImage* image(const TexturePtr& t) {
    TextureCopy& c = textures[t.get()];
    // Compares ownership, not addresses: a freed texture's address may belong to a new one. A
    // fresh entry has an expired owner and so is filled below.
    const bool same = !c.owner.owner_before(t) && !t.owner_before(c.owner) && !c.owner.expired();
    const IntRect all{0, 0, t->width(), t->height()};
    if (!same || c.image.width() != t->width() || c.image.height() != t->height()) {
      c = TextureCopy{};
      c.owner = t;
      c.image = SourceImage(t->width(), t->height());
      // A new serial stops resampled copies of the previous image from matching this one.
      c.image.serial = nextSerial++;
      c.image.update(t->pixels(), all);
      c.version = t->version();
      stats.convertedPixels += c.image.lastConverted();
    } else if (c.version != t->version()) {
      // Converts just the region uploaded since the version held here, so a small change to a
      // large texture stays cheap.
      c.image.update(t->pixels(), t->uploadedSince(c.version));
      c.version = t->version();
      stats.convertedPixels += c.image.lastConverted();
    }
    c.lastUsed = renders;
    return &c.image;
  }

  // The assets folder comes before the built-in file, and the first font that loads wins. Returns
  // null when neither does, and textQuad() then draws nothing.
  Font* textFont() {
    if (!fontLooked) {
      fontLooked = true;
      std::string tried;
      for (const std::filesystem::path& file :
           {engine->options().assets / kFontFile, std::filesystem::path(TINTO_BUILTIN_FONT)}) {
        if (file.empty()) continue;
        auto loaded = Font::load(file);
        if (loaded) {
          font = *loaded;
          break;
        }
        tried += (tried.empty() ? "" : "; ") + loaded.error();
      }
      if (!font) engine->log().error("no font for text (" + tried + "); text is not drawn");
    }
    return font.get();
  }

  // A buffer of the right size keeps its old contents, so the caller must clear the part it uses.
  // Growing the outer vector moves the inner ones without moving their data, so pointers held for
  // enclosing masks stay valid.
  std::uint8_t* maskBuffer(std::size_t depth, std::size_t size) {
    if (masks.size() <= depth) masks.resize(depth + 1);
    if (masks[depth].size() != size) masks[depth].assign(size, 0);
    return masks[depth].data();
  }

  // While the background is pending, a covering opaque quad replaces its colour and writes no
  // pixels; of several in a row the last wins. The serial is read after isScaledUpright() accepts
  // the quad, so that test must turn away quads without an image.
  void draw(const Target& tg, Quad& q) {
    ++stats.quads;
    if (clearPending && coversFrame(tg, q)) {
      clearColour = q.tint;
      return;
    }
    flushClear();
    if (!render::isScaledUpright(q) || q.image->serial == 0 || !drawScaled(tg, q)) render::drawQuad(tg, q, scratch);
  }

  // Draws through a resampled copy when this quad was drawn the same way before; false otherwise.
  bool drawScaled(const Target& tg, const Quad& q) {
    auto it = std::find_if(scaled.begin(), scaled.end(), [&](const ScaledCopy& c) { return c.matches(q, tg.clip); });
    if (it == scaled.end()) {
      scaled.push_back({q.image->serial, q.image->generation(), q.map.S, q.map.T, q.uv, q.fill, tg.clip, {}, {}, false, renders});
      return false;
    }
    ScaledCopy& c = *it;
    if (!c.built) {
      if (c.lastUsed == renders) return false;  // twice in one frame is not yet a still picture
      c.box = render::quadBox(q, tg.clip);
      // Set even for an empty box, so a picture outside the clip is remembered as having nothing
      // to draw and is not tried again.
      c.built = true;
      if (!c.box.empty()) {
        captureBuffer.assign(static_cast<std::size_t>(c.box.width()) * static_cast<std::size_t>(c.box.height()), Color32{0, 0, 0, 0});
        // The capture target carries no mask. The enclosing mask applies when the copy is drawn to
        // `tg`, so a changing mask does not spoil the copy.
        Target cap;
        cap.width = tg.width;
        cap.height = tg.height;
        cap.clip = c.box;
        cap.capture = captureBuffer.data();
        cap.captureBox = c.box;
        Quad plain = q;
        plain.tint = render::kWhite;
        render::drawQuad(cap, plain, scratch);
        c.image = SourceImage(c.box.width(), c.box.height());
        c.image.update(captureBuffer, {0, 0, c.box.width(), c.box.height()});
      }
    }
    c.lastUsed = renders;
    if (c.box.empty()) return true;
    Quad copy;
    // Spans exactly the captured box, so one pixel of the copy falls on one screen pixel.
    render::affineMapping({c.box.x0, c.box.y0}, {c.box.width(), 0}, {0, c.box.height()}, copy.map);
    copy.image = &c.image;
    copy.tint = q.tint;
    render::drawQuad(tg, copy, scratch);
    return true;
  }

  // The frame: background, the world through `camera`, then the canvases `canvasFilter` accepts.
  void renderFrame(Engine& e, Camera* camera, glm::ivec2 size, Color32* pixels, bool screen);
  void drawWorld(World& world, const Space& sp, const Target& tg);
  void drawUi(GameObject& o, const Space& sp, const Target& tg, std::size_t depth);
  // The quad of a graphic (shifted by `shift` world units); false when there is nothing to draw.
  bool graphicQuad(Graphic& g, const Space& sp, glm::dvec3 shift, Quad& q);
  bool textQuad(Text& t, const Space& sp, glm::dvec3 shift, Quad& q);
  void drawShapes(const ShapeProvider& p, const GameObject& o, const Space& sp, const Target& tg);
  void drawQuads(const QuadProvider& p, const GameObject& o, const Space& sp, const Target& tg);
  void forget();
};

Renderer::Renderer() : state_(std::make_unique<State>()) {}
Renderer::~Renderer() = default;

// Marks the search as done, so the given font replaces the lookup. A null font turns text off
// without logging an error.
void Renderer::setFont(std::shared_ptr<Font> font) {
  state_->font = std::move(font);
  state_->fontLooked = true;
}

const Renderer::Stats& Renderer::lastStats() const { return state_->stats; }

// The size is raised to at least 1 by 1. A buffer that already fits is reused without clearing,
// since renderFrame() fills the background itself.
void Renderer::renderScreen(Engine& engine, Framebuffer& out) {
  const glm::ivec2 size = glm::max(engine.screenSize(), glm::ivec2(1));
  if (out.width != size.x || out.height != size.y || out.pixels.size() != static_cast<std::size_t>(size.x) * static_cast<std::size_t>(size.y))
    out.resize(size.x, size.y);
  state_->renderFrame(engine, Camera::main(engine.world()), size, out.pixels.data(), true);
}

// The whole target is marked dirty before apply(), because the drawing wrote straight into its
// pixels.
void Renderer::renderCamera(Engine& engine, Camera& camera, Texture& target) {
  const glm::ivec2 size(target.width(), target.height());
  state_->renderFrame(engine, &camera, size, target.pixels().data(), false);
  target.markDirty({0, 0, size.x, size.y});
  target.apply();
}

// A null camera leaves out the world and gives an opaque black background; the canvases are still
// drawn.
void Renderer::State::renderFrame(Engine& e, Camera* camera, glm::ivec2 size, Color32* pixels, bool screen) {
  engine = &e;
  ++renders;
  stats = {};
  Target tg;
  tg.pixels = pixels;
  tg.width = size.x;
  tg.height = size.y;
  tg.clip = {0, 0, size.x, size.y};
  frame = tg;
  clearPending = true;
  clearColour = camera ? render::toColor32(camera->backgroundColor) : Color32{0, 0, 0, 255};

  if (camera) drawWorld(e.world(), Space{true, viewOf(*camera, size)}, tg);

  // Root canvases in hierarchy order, then stably by sorting order.
  std::vector<Canvas*> canvases;
  std::function<void(GameObject&)> findCanvases = [&](GameObject& o) {
    if (!o.activeInHierarchy()) return;
    if (auto* c = o.getComponent<Canvas>(); c && c->isActiveAndEnabled()) {
      canvases.push_back(c);
      // Does not look below a canvas: drawUi() walks its whole subtree, so a nested canvas would
      // otherwise be drawn twice.
      return;
    }
    for (GameObject* child : o.transform().children()) findCanvases(*child);
  };
  for (GameObject* root : e.world().roots()) findCanvases(*root);
  std::stable_sort(canvases.begin(), canvases.end(),
                   [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });

  for (Canvas* c : canvases) {
    Camera* faces = c->eventCamera();
    // The screen shows all the canvases found, while a camera render takes just those whose event
    // camera is that camera.
    if (!screen && faces != camera) continue;
    // Without an event camera, the canvas's world coordinates are screen pixels.
    const Space sp = faces ? Space{true, viewOf(*faces, size)} : Space{};
    Target ct = tg;
    // The border around a fitted canvas stays the background.
    ct.clip = pixelBox(rectCorners(sp, c->transform()), tg.clip, 0);
    if (!ct.clip.empty()) drawUi(c->gameObject(), sp, ct, 0);
  }
  // Needed when nothing was drawn, or when full-frame quads merely changed the colour. Trimming
  // the caches comes last because quads point into them while drawing.
  flushClear();
  forget();
}

void Renderer::State::drawWorld(World& world, const Space& sp, const Target& tg) {
  std::vector<WorldItem> items;
  std::function<void(GameObject&)> collect = [&](GameObject& o) {
    if (!o.activeInHierarchy()) return;
    if (auto* c = o.getComponent<Canvas>(); c && c->isActiveAndEnabled()) return;  // drawn with the canvases
    for (auto& comp : o.components()) {
      auto* sprite = dynamic_cast<SpriteRenderer*>(comp.get());
      auto* provider = dynamic_cast<ShapeProvider*>(comp.get());
      auto* quads = dynamic_cast<QuadProvider*>(comp.get());
      if ((!sprite && !provider && !quads) || !comp->isActiveAndEnabled()) continue;
      const glm::dvec3 rel = sp.view.toCamera * (glm::dvec3(o.transform().position()) - sp.view.position);
      // An orthographic view sorts by depth along its axis, a perspective view by straight-line
      // distance from the camera.
      const double distance = sp.view.orthographic ? rel.z : glm::length(rel);
      if (sprite || provider)
        items.push_back({sprite ? sprite->sortingOrder : provider->shapeSortingOrder(), distance, items.size(), &o, sprite,
                         sprite ? nullptr : provider, nullptr});
      if (quads) items.push_back({quads->quadSortingOrder(), distance, items.size(), &o, nullptr, nullptr, quads});
    }
    for (GameObject* child : o.transform().children()) collect(*child);
  };
  for (GameObject* root : world.roots()) collect(*root);
  // With items of order 0 at distance 5, order 1 at 20 and order 0 at 10, the drawing order is 10,
  // 5, 20. Ties keep hierarchy order because the sort is stable.
  std::stable_sort(items.begin(), items.end(), [](const WorldItem& a, const WorldItem& b) {
    if (a.order != b.order) return a.order < b.order;
    return a.distance > b.distance;  // far first
  });
  for (const WorldItem& it : items) {
    if (it.shapes) {
      drawShapes(*it.shapes, *it.object, sp, tg);
      continue;
    }
    if (it.quads) {
      drawQuads(*it.quads, *it.object, sp, tg);
      continue;
    }
    SpriteRenderer& s = *it.sprite;
    const glm::vec2 size = s.worldSize();
    if (size.x == 0 || size.y == 0) continue;
    Quad q;
    q.tint = render::toColor32(s.color);
    if (q.tint.a == 0) continue;
    const glm::mat4 m = it.object->transform().localToWorld();
    // The sprite is centred on the object's origin: a size of 2 by 1 starts at (-1, -0.5) with
    // edges of 2 and 1.
    if (!sp.map(point(m, -size.x * 0.5f, -size.y * 0.5f), direction(m, size.x, 0), direction(m, 0, size.y), q.map))
      continue;
    if (s.sprite) q.image = image(s.sprite);
    draw(tg, q);
  }
}

void Renderer::State::drawShapes(const ShapeProvider& p, const GameObject& o, const Space& sp, const Target& tg) {
  shapes.clear();
  p.appendShapes(shapes);
  if (shapes.empty()) return;
  const glm::mat4 m = o.transform().localToWorld();
  // The scale is taken from the local x axis alone, so dots stay round under uneven scaling.
  const double unit = glm::length(direction(m, 1, 0));
  for (const Shape& s : shapes) {
    const glm::dvec3 at = sp.project(point(m, s.centre.x, s.centre.y));
    // A dot is kept or dropped whole by the depth of its centre.
    if (sp.throughCamera && !(at.z > sp.view.nearClip && at.z < sp.view.farClip)) continue;
    render::Dot d;
    d.centre = glm::dvec2(at);
    // Radius 0.5 on an object scaled by 2, at 50 pixels per unit, gives 50 pixels. Softness is
    // passed on unscaled.
    d.radius = static_cast<double>(s.radius) * unit * sp.pixelsPerUnit(at.z);
    d.softness = static_cast<double>(s.softness);
    d.colour = render::toColor32(s.color);
    // Dots bypass draw(), so the pending background must be filled here.
    flushClear();
    render::drawDot(tg, d, scratch);
  }
}

void Renderer::State::drawQuads(const QuadProvider& p, const GameObject& o, const Space& sp, const Target& tg) {
  texturedQuads.clear();
  p.appendQuads(texturedQuads);
  const glm::mat4 m = o.transform().localToWorld();
  for (const TexturedQuad& tq : texturedQuads) {
    Quad q;
    q.tint = render::toColor32(tq.color);
    if (q.tint.a == 0) continue;
    // Corner 0 is the origin and corners 3 and 1 end the two edges. Corner 2 is not read, so the
    // quad is drawn as a parallelogram.
    const glm::vec2 at = tq.corners[0], u = tq.corners[3] - at, v = tq.corners[1] - at;
    if (!sp.map(point(m, at.x, at.y), direction(m, u.x, u.y), direction(m, v.x, v.y), q.map)) continue;
    if (tq.texture) q.image = image(tq.texture);
    draw(tg, q);
  }
}

// The caller sets the tint beforehand. The shift moves the origin but not the edges, so a shadow
// keeps the graphic's shape.
bool Renderer::State::graphicQuad(Graphic& g, const Space& sp, glm::dvec3 shift, Quad& q) {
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
      // With amount 0.25, origin 1 sets s0 to 0.75 and keeps the last quarter; another origin sets
      // s1 to 0.25 and keeps the first. Vertical does the same along t.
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
  q.image = tex ? image(tex) : nullptr;
  return true;
}

bool Renderer::State::textQuad(Text& text, const Space& sp, glm::dvec3 shift, Quad& q) {
  if (text.text.empty()) return false;
  const Transform& t = text.transform();
  const glm::vec2 lo = t.rectMin(), hi = t.rectMax();
  const double w = static_cast<double>(hi.x - lo.x), h = static_cast<double>(hi.y - lo.y);
  if (!(w > 0) || !(h > 0)) return false;
  // The corners ignore `shift`, so a text and its shadow produce the same key and share one
  // bitmap.
  const auto c = rectCorners(sp, t);
  for (const glm::dvec3& p : c)
    if (!(p.z > 0)) return false;
  // Half the cross product of the diagonals. For 200 by 50 pixels it gives 10000; with a local
  // rectangle of 100 by 25 the scale is sqrt(10000 / 2500) = 2, so font size 12 is rasterised at
  // 24 pixels.
  const double area = std::abs((c[2].x - c[0].x) * (c[3].y - c[1].y) - (c[3].x - c[1].x) * (c[2].y - c[0].y)) * 0.5;
  // Screen pixels per local unit; the text is rasterised at the size it appears.
  const double scale = std::sqrt(area / (w * h));
  const double pixelSize = static_cast<double>(text.fontSize) * scale;
  // Drops text smaller than one pixel and limits the size of a bitmap. The negated test also
  // rejects a size that is not a number.
  if (!(pixelSize >= 1) || w * scale > 8192 || h * scale > 8192) return false;
  Font* face = textFont();
  if (!face) return false;
  // The bitmap starts on a whole screen pixel, so unrotated text lands pixel for pixel.
  const double offX = c[0].x - std::floor(c[0].x), offY = c[0].y - std::floor(c[0].y);
  const double bwf = offX + w * scale, bhf = offY + h * scale;
  const int bw = static_cast<int>(std::ceil(bwf)), bh = static_cast<int>(std::ceil(bhf));
  TextBitmap& bitmap = texts[textKey(text, pixelSize, offX, offY, w * scale, h * scale)];
  // Width 0 marks an entry the lookup has just created; a finished bitmap is at least one pixel
  // wide.
  if (bitmap.image.width() == 0) {
    CoverageBitmap cover;
    cover.resize(bw, bh);
    face->draw(cover, text.text, static_cast<float>(pixelSize),
               {static_cast<float>(offX), static_cast<float>(offY), static_cast<float>(bwf), static_cast<float>(bhf)},
               static_cast<TextAlign>(text.alignment));
    std::vector<Color32> px(cover.alpha.size());
    // White with the coverage as alpha, so the quad's tint supplies the text colour.
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = {255, 255, 255, cover.alpha[i]};
    bitmap.image = SourceImage(bw, bh);
    bitmap.image.update(px, {0, 0, bw, bh});
  }
  bitmap.lastUsed = renders;
  const glm::mat4 m = t.localToWorld();
  // Moves the origin back by the offset in local units, 0.3 / 2 = 0.15 in the example. The edges
  // below use the bitmap size over the scale, which keeps one texel to one pixel.
  const auto lx = static_cast<float>(static_cast<double>(lo.x) - offX / scale);
  const auto ly = static_cast<float>(static_cast<double>(lo.y) - offY / scale);
  const glm::dvec3 o = glm::dvec3(m * glm::dvec4(static_cast<double>(lx), static_cast<double>(ly), 0, 1)) + shift;
  const glm::dvec3 u = glm::dvec3(glm::dmat4(m) * glm::dvec4(bw / scale, 0, 0, 0));
  const glm::dvec3 v = glm::dvec3(glm::dmat4(m) * glm::dvec4(0, bh / scale, 0, 0));
  if (!sp.map(o, u, v, q.map)) return false;
  q.image = &bitmap.image;
  return true;
}

// Draws the shadow, the graphic, then shapes and quads, then the children, so later things lie on
// top. `depth` counts the enclosing masks and selects the mask buffer.
void Renderer::State::drawUi(GameObject& o, const Space& sp, const Target& tg, std::size_t depth) {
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
  if (g && (!mask || mask->showMaskGraphic)) {
    if (shadow) {
      Quad q;
      Color tint = shadow->effectColor;
      // A shadow alpha of 0.5 on a graphic of alpha 0.5 gives 0.25.
      if (shadow->useGraphicAlpha) tint.a *= g->color.a;
      q.tint = render::toColor32(tint);
      const glm::dvec3 shift = direction(o.transform().localToWorld(), shadow->effectDistance.x, shadow->effectDistance.y);
      if (q.tint.a != 0 && render::toColor32(g->color).a != 0 && graphicQuad(*g, sp, shift, q)) draw(tg, q);
    }
    Quad q;
    q.tint = render::toColor32(g->color);
    if (q.tint.a != 0 && graphicQuad(*g, sp, glm::dvec3(0), q)) draw(tg, q);
  }
  // These use `tg`, so the object's own mask does not limit them, though an enclosing one does.
  for (auto& comp : o.components()) {
    if (!comp->isActiveAndEnabled()) continue;
    if (auto* p = dynamic_cast<ShapeProvider*>(comp.get())) drawShapes(*p, o, sp, tg);
    if (auto* p = dynamic_cast<QuadProvider*>(comp.get())) drawQuads(*p, o, sp, tg);
  }

  Target inner = tg;
  std::size_t innerDepth = depth;
  // A mask without an active graphic limits nothing.
  if (mask && g) {
    // The mask graphic's alpha, times the enclosing mask's, limits everything below it.
    // A pixel of slack: the exact edges are the rasteriser's business.
    inner.clip = pixelBox(rectCorners(sp, o.transform()), tg.clip, 1);
    if (inner.clip.empty()) return;
    std::uint8_t* cover = maskBuffer(depth, static_cast<std::size_t>(tg.width) * static_cast<std::size_t>(tg.height));
    // Clears just the clip area. Old values remain outside it, but the children inherit the same
    // clip and do not reach them.
    for (int y = inner.clip.y0; y < inner.clip.y1; ++y)
      std::fill_n(cover + static_cast<std::size_t>(y) * static_cast<std::size_t>(tg.width) + static_cast<std::size_t>(inner.clip.x0),
                  inner.clip.width(), std::uint8_t{0});
    Target ct = inner;
    ct.cover = cover;
    Quad q;
    q.tint = render::toColor32(g->color);
    // `ct` still carries the enclosing mask, which is how nested masks multiply. If the graphic is
    // transparent or gives no quad, the cover stays zero and hides the children.
    if (q.tint.a != 0 && graphicQuad(*g, sp, glm::dvec3(0), q)) render::drawQuad(ct, q, scratch);
    inner.mask = cover;
    // A mask further down gets its own buffer and cannot overwrite this one while it is in use;
    // sibling masks share a buffer in turn.
    innerDepth = depth + 1;
  }
  for (GameObject* child : o.transform().children()) drawUi(*child, sp, inner, innerDepth);
}

// Text bitmaps and scaled copies survive one render without use: last used in render 10, they are
// kept after 11 and dropped after 12. That lets a screen render and one camera render alternate
// without rebuilding them.
void Renderer::State::forget() {
  for (auto it = textures.begin(); it != textures.end();)
    it = it->second.owner.expired() || it->second.lastUsed + kForgetAfterRenders < renders ? textures.erase(it) : std::next(it);
  for (auto it = texts.begin(); it != texts.end();) it = it->second.lastUsed + 1 < renders ? texts.erase(it) : std::next(it);
  std::erase_if(scaled, [&](const ScaledCopy& c) { return c.lastUsed + 1 < renders; });
}

}  // namespace tinto
