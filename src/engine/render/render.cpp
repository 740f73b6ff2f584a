#include "engine/render/render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <unordered_map>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/log.h"
#include "engine/core/maths.h"
#include "engine/core/parallel.h"
#include "engine/core/texture.h"
#include "engine/core/world.h"
#include "engine/graphics/camera.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/sprite.h"
#include "engine/io/resources.h"
#include "engine/render/internal/render_raster.h"
#include "engine/text/font.h"
#include "engine/ui/ui.h"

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
// comes back): pictures kept alive elsewhere (a cache of recent ones, a hidden layer) should not
// also keep the renderer's copy.
constexpr std::uint64_t kForgetAfterRenders = 180;
// A texture's filtering copy (a full premultiplied picture) not read for this many renders goes.
constexpr std::uint64_t kDropFilterCopyAfter = 120;

glm::dvec3 point(const glm::mat4& m, float x, float y) { return glm::dvec3(m * glm::vec4(x, y, 0, 1)); }
glm::dvec3 direction(const glm::mat4& m, float x, float y) { return glm::dvec3(m * glm::vec4(x, y, 0, 0)); }

// The tint a renderer draws with: its own colour times its material's "_Color" (for renderers
// that have a material; a change to either is a change of the recorded tint, which redraws it).
Color32 tintOf(Color c, const WithMaterial* material) {
  if (!material) return render::toColor32(c);
  const Color& m = material->material.color;
  return render::toColor32({c.r * m.r, c.g * m.g, c.b * m.b, c.a * m.a});
}

render::CameraView viewOf(const Camera& cam, glm::ivec2 size) {
  render::CameraView v;
  const Transform& t = cam.transform();
  v.position = glm::dvec3(t.position());
  v.toCamera = glm::mat3_cast(glm::inverse(glm::dquat(t.rotation())));
  v.orthographic = cam.orthographic;
  const double h = std::max(size.y, 1);
  v.unitsPerPixel = cam.orthographic ? 2.0 * static_cast<double>(cam.orthographicSize) / h
                                     : 2.0 * math::tan(glm::radians(static_cast<double>(cam.fieldOfView)) * 0.5) / h;
  v.half = glm::dvec2(size) * 0.5;
  v.nearClip = static_cast<double>(cam.nearClip);
  v.farClip = static_cast<double>(cam.farClip);
  return v;
}

// Where a canvas (or the world) lives: screen pixels directly, or seen through a camera.
struct Space {
  bool throughCamera = false;
  render::CameraView view;

  bool map(glm::dvec3 o, glm::dvec3 u, glm::dvec3 v, render::Mapping& out) const {
    return throughCamera ? render::cameraMapping(view, o, u, v, out)
                         : render::affineMapping(glm::dvec2(o), glm::dvec2(u), glm::dvec2(v), out);
  }
  glm::dvec3 project(glm::dvec3 world) const {
    return throughCamera ? render::projectPoint(view, world) : glm::dvec3(world.x, world.y, 1);
  }
  // Screen pixels per world unit at a point `depth` in front of the camera.
  double pixelsPerUnit(double depth) const {
    if (!throughCamera) return 1;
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

std::string textKey(const Text& t, double pixelSize, double offX, double offY, double w, double h) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "|%.4f|%.4f|%.4f|%.4f|%.4f|%d", pixelSize, offX, offY, w, h, static_cast<int>(t.alignment));
  return t.text + buf;
}

}  // namespace

struct Renderer::State {
  struct TextureCopy {
    std::weak_ptr<Texture> owner;
    std::uint64_t version = 0;
    SourceImage image;
    std::uint64_t lastUsed = 0;
    std::uint64_t reads = 0, lastRead = 0;  // of its premultiplied copy: how many, and the render of the last
  };
  struct TextBitmap {
    SourceImage image;
    std::uint64_t lastUsed = 0;
  };
  // A scaled, upright picture drawn at the same size in consecutive frames is resampled once into a
  // copy at screen resolution, which later frames copy pixel for pixel wherever the picture stands
  // (pictures snap to whole pixels, so moving one changes no sample): a static screen of another
  // size than its pictures, or a picture sliding across it, costs little more than one at their
  // size. Same pixels either way.
  struct ScaledCopy {
    std::uint64_t serial, generation;
    double scaleX, scaleY;
    glm::dvec4 uv;
    render::Fill fill;
    IntRect box;        // the copy's pixels, the picture's first texel at `origin` within it
    glm::ivec2 origin{0};
    SourceImage image;
    std::vector<std::uint8_t> bands;  // which bands of kBand rows are resampled yet
    bool built = false;
    std::uint64_t lastUsed = 0;
    std::uint64_t since = 0;  // the render that first drew it at this size
    int uses = 0;             // in the render `lastUsed`

    bool matches(const Quad& q) const {
      return serial == q.image->serial && generation == q.image->generation() && scaleX == q.map.S.x &&
             scaleY == q.map.T.y && uv == q.uv && fill == q.fill;
    }
  };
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

  // One thing the frame draws. A frame is first recorded as a list of these, then compared with the
  // frame before, command by command, and only the tiles where the two differ are drawn again: a
  // still screen costs the walk and nothing else, and a stroke costs the pixels it touched.
  struct Command {
    enum class Kind : std::uint8_t { Quad, Cover, Dot, Triangle };
    Kind kind = Kind::Quad;
    int mask = -1;   // the mask buffer it is seen through (-1: none)
    int cover = -1;  // Cover: the mask buffer it writes, cleared over `clip` first
    IntRect clip;    // where it may draw
    IntRect box;     // the pixels it may touch, inside clip
    Quad quad;       // its picture pointer holds for this frame only
    std::uint64_t image = 0, generation = 0;  // which picture, as of which update
    render::Dot dot;
    render::Triangle triangle;  // Triangle: the pixels it covers, the quad its picture
    BlendMode blend = BlendMode::Normal;
    int scaledCopy = -1;          // drawn through this resampled copy
    const void* owner = nullptr;  // who asked for it, to line two frames up

    // Same pixels from both, the picture's updates aside.
    bool drawsLike(const Command& o) const {
      const Quad &a = quad, &b = o.quad;
      return kind == o.kind && mask == o.mask && cover == o.cover && clip == o.clip && box == o.box &&
             image == o.image && a.map == b.map && a.uv == b.uv && a.tint == b.tint && a.fill == b.fill &&
             dot.centre == o.dot.centre && dot.radius == o.dot.radius && dot.softness == o.dot.softness &&
             dot.colour == o.dot.colour && triangle == o.triangle && blend == o.blend;
    }
  };
  static constexpr int kTile = 32;
  static constexpr int kBand = 32;  // rows of a resampled copy made at a time

  std::unordered_map<const Texture*, TextureCopy> textures;
  std::unordered_map<std::string, TextBitmap> texts;
  std::vector<ScaledCopy> scaled;
  std::uint64_t nextSerial = 1;
  std::shared_ptr<Font> font;
  bool fontLooked = false;
  // The threads that draw a frame's rows, and each one's buffer for sampled rows.
  std::unique_ptr<WorkerPool> pool = std::make_unique<WorkerPool>(1);
  std::vector<std::vector<Color32>> lanes{1};
  std::vector<std::vector<std::uint8_t>> masks;  // one per nesting depth, target-sized
  std::vector<Shape> shapes;
  std::vector<TexturedQuad> texturedQuads;
  std::uint64_t renders = 0;
  Stats stats;
  World* frameWorld = nullptr;  // of the frame being drawn
  Target frame;
  // The background fills the frame first; a plain opaque quad over the whole frame before
  // anything else just changes its colour (a full-screen backdrop then costs one fill, not two).
  Color32 clearColour{};
  std::vector<Command> commands;
  const void* owner = nullptr;  // of the commands recorded now
  int maskIndex = -1;           // the mask buffer the graphics recorded now are seen through
  // The last frame drawn into a framebuffer, to compare the next one with.
  struct Previous {
    std::vector<Command> commands;
    std::uint64_t stamp = 0;
    glm::ivec2 size{0};
    const Color32* pixels = nullptr;
    Color32 clear{};
  } previous;
  std::uint64_t nextStamp = 1;
  bool changesOnly = true;
  std::vector<std::uint8_t> dirty;  // per tile of the frame
  std::size_t firstShift = 0;            // the first command of this frame that moved in the list
  std::vector<std::uint32_t> tileFirst;  // per tile: the first command that changed there
  std::vector<std::uint8_t> splits;
  // Per tile, the frame as the commands below the tile's first change draw it, kept while those
  // commands stay as they are: the pictures below something that moves or is painted are drawn
  // once, and each frame after copies them and draws only what lies above.
  struct Underlay {
    Pixels pixels;  // untouched until a tile is first drawn into it
    std::vector<std::uint32_t> count;      // per tile: the commands it holds
    std::vector<std::uint32_t> lastFirst;  // per tile: where the changes began the frame before
    std::vector<std::uint8_t> valid;       // per tile
  } under;

  bool coversFrame(const Target& tg, const Quad& q) const {
    if (q.image || q.tint.a != 255 || maskIndex >= 0 || !(tg.clip == frame.clip) || q.fill.radial ||
        q.fill.s0 > 0 || q.fill.s1 < 1 || q.fill.t0 > 0 || q.fill.t1 < 1)
      return false;
    const render::Mapping& m = q.map;
    for (double y : {0.5, tg.height - 0.5})
      for (double x : {0.5, tg.width - 0.5}) {
        const glm::dvec3 p(x, y, 1);
        const double w = glm::dot(m.W, p), s = glm::dot(m.S, p), t = glm::dot(m.T, p), l = glm::dot(m.L, p);
        if (!(w > 0) || s < 0 || s >= w || t < 0 || t >= w) return false;
        if (m.depth && (l < m.nearClip * w || l > m.farClip * w)) return false;
      }
    return true;
  }

  // Texture pixels that the renderer's copies take in before the frame is drawn, a band of rows
  // at a time on every thread: the update is counted at once (the frame's comparison needs it).
  struct Update {
    SourceImage* image;
    std::shared_ptr<const Texture> texture;  // read only: a write would copy its pixels
    IntRect rect;
  };
  std::vector<Update> updates;

  // Queues the rows of an update begun (beginUpdate or beginShare gave `begun`).
  void takeLater(SourceImage& image, const TexturePtr& t, const IntRect& begun) {
    stats.convertedPixels += image.lastConverted();
    if (!begun.empty()) updates.push_back({&image, t, begun});
  }

  // Splits the work on each picture in `list` into bands of kBand rows of `height(item)` and
  // runs `fn(item, y0, y1, lane)` for all of them on the pool.
  template <typename T, typename Height, typename Fn>
  void inBands(const std::vector<T>& list, Height height, Fn fn) {
    std::vector<std::pair<std::size_t, int>> bands;
    for (std::size_t i = 0; i < list.size(); ++i)
      for (int y = 0; y < height(list[i]); y += kBand) bands.emplace_back(i, y);
    pool->run(static_cast<int>(bands.size()), [&](int k, int lane) {
      const auto [i, y] = bands[static_cast<std::size_t>(k)];
      fn(list[i], y, y + kBand, lane);
    });
  }

  void takeUpdates() {
    inBands(updates, [](const Update& u) { return u.rect.height(); }, [&](const Update& u, int y0, int y1, int lane) {
      u.image->takeRows(u.texture->pixels().data(), u.rect, u.rect.y0 + y0, u.rect.y0 + y1, lines[static_cast<std::size_t>(lane)]);
    });
    updates.clear();
  }

  // Pictures whose premultiplied copy the frame's drawing reads and that do not have one yet.
  std::vector<SourceImage*> toPremultiply;

  void readFiltered(SourceImage* image) {
    if (image->premultipliedMade()) {
      image->premultiplied();  // counted as read
    } else if (std::find(toPremultiply.begin(), toPremultiply.end(), image) == toPremultiply.end()) {
      toPremultiply.push_back(image);
    }
  }

  void premultiplyAll() {
    std::erase_if(toPremultiply, [](SourceImage* image) { return !image->startPremultiplied(); });
    inBands(toPremultiply, [](const SourceImage* image) { return image->height(); },
            [](SourceImage* image, int y0, int y1, int) { image->premultiplyRows(y0, y1); });
    for (SourceImage* image : toPremultiply) image->premultiplied();  // counted as read
    toPremultiply.clear();
  }

  // The renderer's copy of a texture as of its last apply(). A texture with no writes pending is
  // shown from its own pixels, shared (the texture copies them before it is written again); once
  // it changes, the renderer copies the shared pixels in and takes what each apply() uploads.
  SourceImage* image(const TexturePtr& t) {
    TextureCopy& c = textures[t.get()];
    const bool same = !c.owner.owner_before(t) && !t.owner_before(c.owner) && !c.owner.expired();
    const IntRect all{0, 0, t->width(), t->height()};
    const bool fresh = !same || c.image.width() != t->width() || c.image.height() != t->height();
    if (fresh) {
      const bool shares = t->pendingDirty().empty();
      c = TextureCopy{};
      c.owner = t;
      c.image = SourceImage(t->width(), t->height());
      c.image.serial = nextSerial++;
      takeLater(c.image, t, shares ? c.image.beginShare(t->sharePixels()) : c.image.beginUpdate(all));
      c.version = t->version();
    } else if (c.version != t->version()) {
      takeLater(c.image, t, c.image.beginUpdate(t->uploadedSince(c.version)));
      c.version = t->version();
    }
    c.lastUsed = renders;
    return &c.image;
  }

  Font* textFont() {
    if (!fontLooked) {
      fontLooked = true;
      std::string tried;
      const Resources* resources = frameWorld->services().find<Resources>();
      for (const std::filesystem::path& file :
           {resources ? resources->root() / kFontFile : std::filesystem::path(), std::filesystem::path(TINTO_BUILTIN_FONT)}) {
        if (file.empty()) continue;
        auto loaded = Font::load(file);
        if (loaded) {
          font = *loaded;
          break;
        }
        tried += (tried.empty() ? "" : "; ") + loaded.error();
      }
      if (Log* log = frameWorld->services().find<Log>(); !font && log)
        log->error("no font for text (" + tried + "); text is not drawn");
    }
    return font.get();
  }

  // The frame-sized mask buffer of a nesting depth; `make` it when it is missing or of another
  // size (only while preparing: drawing finds it made).
  std::uint8_t* maskBuffer(std::size_t depth, bool make) {
    const std::size_t size = static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
    if (make && masks.size() <= depth) masks.resize(depth + 1);
    if (make && masks[depth].size() != size) masks[depth].assign(size, 0);
    return masks[depth].data();
  }

  // Fills `r` of a frame-sized buffer with the background.
  void clear(Color32* pixels, const IntRect& r) const {
    for (int y = r.y0; y < r.y1; ++y)
      render::fillPixels(pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width) + static_cast<std::size_t>(r.x0),
                         clearColour, static_cast<std::size_t>(r.width()));
  }

  IntRect within(const IntRect& clip) const {
    return {std::max(clip.x0, 0), std::max(clip.y0, 0), std::min(clip.x1, frame.width), std::min(clip.y1, frame.height)};
  }

  // A command that draws `q` within the target's clip, seen through the current mask.
  Command commandFor(Command::Kind kind, const Target& tg, const Quad& q, BlendMode blend) const {
    Command c;
    c.kind = kind;
    c.mask = maskIndex;
    c.clip = within(tg.clip);
    c.quad = q;
    if (q.image) {
      c.image = q.image->serial;
      c.generation = q.image->generation();
    }
    c.blend = blend;
    c.owner = owner;
    return c;
  }

  void record(const Target& tg, Quad& q, BlendMode blend = BlendMode::Normal) {
    ++stats.quads;
    if (commands.empty() && blend == BlendMode::Normal && coversFrame(tg, q)) {
      clearColour = q.tint;
      return;
    }
    Command c = commandFor(Command::Kind::Quad, tg, q, blend);
    c.box = render::mappedBox(q.map, q.fill.s0, q.fill.s1, q.fill.t0, q.fill.t1, c.clip);
    if (c.box.empty()) return;
    if (q.image) {
      render::snapToPixels(c.quad);
      if (q.image->copyable && render::isScaledUpright(c.quad)) c.scaledCopy = scaledCopyFor(c.quad);
    }
    commands.push_back(c);
  }

  void recordTriangle(const Target& tg, const Quad& q, const render::Triangle& tri, BlendMode blend) {
    Command c = commandFor(Command::Kind::Triangle, tg, q, blend);
    c.triangle = tri;
    c.box = render::triangleBox(tri, c.clip);
    if (!c.box.empty()) commands.push_back(c);
  }

  void recordCover(const Target& tg, const Quad& q, int coverIndex) {
    Command c = commandFor(Command::Kind::Cover, tg, q, BlendMode::Normal);
    c.cover = coverIndex;
    c.box = c.clip;
    if (!c.clip.empty()) commands.push_back(c);
  }

  void recordDot(const Target& tg, const render::Dot& d) {
    Command c;
    c.kind = Command::Kind::Dot;
    c.mask = maskIndex;
    c.clip = within(tg.clip);
    const double reach = d.radius + 2;
    auto px = [](double v) { return static_cast<int>(std::clamp(std::floor(v), -1e9, 1e9)); };
    c.box = {std::max(c.clip.x0, px(d.centre.x - reach)), std::max(c.clip.y0, px(d.centre.y - reach)),
             std::min(c.clip.x1, px(d.centre.x + reach) + 1), std::min(c.clip.y1, px(d.centre.y + reach) + 1)};
    if (c.box.empty() || d.colour.a == 0 || !(d.radius > 0)) return;
    c.dot = d;
    c.owner = owner;
    commands.push_back(c);
  }

  // The resampled copy this quad may be drawn through. It is made when the picture is drawn at this
  // size in two frames running, or twice in one frame (a picture and its drop shadow).
  int scaledCopyFor(const Quad& q) {
    auto it = std::find_if(scaled.begin(), scaled.end(), [&](const ScaledCopy& c) { return c.matches(q); });
    if (it == scaled.end()) {
      ScaledCopy c{q.image->serial, q.image->generation(), q.map.S.x, q.map.T.y, q.uv, q.fill, {}, {}, {}, {}, false, renders};
      c.since = renders;
      scaled.push_back(std::move(c));
      it = scaled.end() - 1;
    } else if (it->lastUsed != renders) {
      it->uses = 0;
    }
    ++it->uses;
    it->lastUsed = renders;
    return static_cast<int>(it - scaled.begin());
  }

  // Draws a command's pixels inside `region`, with `scratch` for sampled rows. With `prepare` it
  // draws nothing but makes what drawing it there will read (mask buffers, premultiplied pictures,
  // resampled bands): drawing then changes nothing but the pixels and masks inside `region`, so
  // regions that do not overlap can be drawn at the same time.
  void run(const Command& c, const IntRect& region, const Target& base, std::vector<Color32>& scratch, bool prepare) {
    Target t = base;
    auto direct = [&] {
      if (prepare) {
        if (render::readsFiltered(c.quad)) readFiltered(c.quad.image);
        return;
      }
      Quad q = c.quad;  // drawQuad may snap its copy
      render::drawQuad(t, q, scratch);
    };
    t.clip = {std::max(c.clip.x0, region.x0), std::max(c.clip.y0, region.y0), std::min(c.clip.x1, region.x1),
              std::min(c.clip.y1, region.y1)};
    if (t.clip.empty()) return;
    t.blend = c.blend;
    if (c.mask >= 0) t.mask = maskBuffer(static_cast<std::size_t>(c.mask), prepare);
    if (c.kind == Command::Kind::Cover) {
      std::uint8_t* cover = maskBuffer(static_cast<std::size_t>(c.cover), prepare);
      if (!prepare)
        for (int y = t.clip.y0; y < t.clip.y1; ++y)
          std::fill_n(cover + static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width) + static_cast<std::size_t>(t.clip.x0),
                      t.clip.width(), std::uint8_t{0});
      t.cover = cover;
      direct();
      return;
    }
    if (t.clip.x0 >= c.box.x1 || t.clip.x1 <= c.box.x0 || t.clip.y0 >= c.box.y1 || t.clip.y1 <= c.box.y0) return;
    if (c.kind == Command::Kind::Dot) {
      if (!prepare) render::drawDot(t, c.dot, scratch);
      return;
    }
    if (c.kind == Command::Kind::Triangle) {
      if (!prepare)
        render::drawTriangle(t, c.quad, c.triangle, scratch);
      else if (render::triangleReadsFiltered(c.quad, c.triangle))
        readFiltered(c.quad.image);
      return;
    }
    if (c.scaledCopy < 0) {
      direct();
      return;
    }
    ScaledCopy& sc = scaled[static_cast<std::size_t>(c.scaledCopy)];
    const glm::ivec2 at = render::pictureOrigin(c.quad);
    if (!sc.built && sc.since == renders && sc.uses < 2) {
      direct();  // once so far: not worth a copy yet
      return;
    }
    if (!sc.built && prepare) {
      sc.built = true;
      // The whole picture's place, wherever it is now, unless it is far larger than the frame; its
      // pixels are resampled band by band as drawing first needs them.
      constexpr int kFar = 1 << 20;
      const IntRect box = render::quadBox(c.quad, {-kFar, -kFar, kFar, kFar});
      const double area = static_cast<double>(box.width()) * box.height();
      if (!box.empty() && area <= 4.0 * frame.width * frame.height) {
        sc.box = {0, 0, box.width(), box.height()};
        sc.origin = at - glm::ivec2(box.x0, box.y0);
        sc.image = SourceImage(box.width(), box.height());
        sc.image.premultipliedPixels = true;  // the resampled samples, as they come
        sc.bands.assign(static_cast<std::size_t>((box.height() + kBand - 1) / kBand), 0);
      }
    }
    if (sc.box.empty()) {
      direct();
      return;
    }
    const glm::ivec2 corner = at - sc.origin;
    if (prepare) {
      askBands(sc, c, corner, std::max(t.clip.y0, c.box.y0) - corner.y, std::min(t.clip.y1, c.box.y1) - corner.y);
      return;
    }
    Quad copy;
    render::affineMapping({corner.x, corner.y}, {sc.box.width(), 0}, {0, sc.box.height()}, copy.map);
    copy.image = &sc.image;
    copy.tint = c.quad.tint;
    render::drawQuad(t, copy, scratch);
  }

  // A band of a resampled copy to make before drawing: the copy, the band, and the command whose
  // picture it shows with the copy's corner at `corner`.
  struct BandToFill {
    ScaledCopy* copy;
    int band;
    const Command* command;
    glm::ivec2 corner;
  };
  std::vector<BandToFill> bandsToFill;
  std::vector<std::vector<Color32>> captures{1};  // per lane: one band's pixels
  std::vector<std::vector<Color32>> lines{1};     // per lane: one picture row

  // Asks for the copy's bands that rows [y0, y1) of it meet and that are not there yet.
  void askBands(ScaledCopy& sc, const Command& c, glm::ivec2 corner, int y0, int y1) {
    const int h = sc.box.height();
    y0 = std::max(y0, 0);
    y1 = std::min(y1, h);
    for (int b = y0 / kBand; y0 < y1 && b <= (y1 - 1) / kBand; ++b) {
      if (sc.bands[static_cast<std::size_t>(b)]) continue;
      sc.bands[static_cast<std::size_t>(b)] = 1;
      readFiltered(c.quad.image);  // by the resampling
      bandsToFill.push_back({&sc, b, &c, corner});
    }
  }

  // Resamples one band of a copy.
  void fillBand(const BandToFill& f, int lane) {
    ScaledCopy& sc = *f.copy;
    const int w = sc.box.width(), from = f.band * kBand, count = std::min(kBand, sc.box.height() - from);
    std::vector<Color32>& buffer = captures[static_cast<std::size_t>(lane)];
    buffer.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(count), Color32{0, 0, 0, 0});
    Target cap;
    cap.width = w;
    cap.height = count;
    cap.clip = cap.captureBox = {0, 0, w, count};
    cap.capture = buffer.data();
    Quad plain = f.command->quad;
    plain.tint = render::kWhite;
    render::shiftMapping(plain.map, -f.corner.x, -f.corner.y - from);
    render::drawQuad(cap, plain, lanes[static_cast<std::size_t>(lane)]);
    sc.image.setRows(from, count, buffer.data());
  }

  // Pixels that change because of the command at `at` of this frame (where a command of the last
  // frame went missing, the place it would have had): their tiles are dirty, and the tile's
  // underlay cannot hold commands from `at` on.
  void markDirty(const IntRect& r, std::size_t at) {
    const int tilesX = (frame.width + kTile - 1) / kTile;
    const IntRect b = within(r);
    if (b.empty()) return;
    const auto k = static_cast<std::uint32_t>(at);
    for (int ty = b.y0 / kTile; ty <= (b.y1 - 1) / kTile; ++ty)
      for (int tx = b.x0 / kTile; tx <= (b.x1 - 1) / kTile; ++tx) {
        const std::size_t t = static_cast<std::size_t>(ty) * static_cast<std::size_t>(tilesX) + static_cast<std::size_t>(tx);
        dirty[t] = 1;
        tileFirst[t] = std::min(tileFirst[t], k);
      }
  }
  void markShift(std::size_t at) { firstShift = std::min(firstShift, at); }

  // The pixels where a picture's updates since `generation` show through the command.
  IntRect updatedPart(const Command& c, std::uint64_t generation) const {
    const SourceImage& img = *c.quad.image;
    const IntRect r = img.changedSince(generation);
    if (r.empty()) return {};
    const glm::dvec4& uv = c.quad.uv;
    if (uv.z == 0 || uv.w == 0) return c.box;
    // A sample reaches one texel beyond its own; two keep rounding out of it.
    auto s = [&](int x) { return (static_cast<double>(x) / img.width() - uv.x) / uv.z; };
    auto t = [&](int y) { return (static_cast<double>(y) / img.height() - uv.y) / uv.w; };
    const double s0 = s(r.x0 - 2), s1 = s(r.x1 + 2), t0 = t(r.y0 - 2), t1 = t(r.y1 + 2);
    return render::mappedBox(c.quad.map, std::min(s0, s1), std::max(s0, s1), std::min(t0, t1), std::max(t0, t1), c.box);
  }

  // Where this frame's commands differ from the last frame's, as tiles. The two lists are lined up
  // by who drew what, in order: a command with no partner (an object that came or went) dirties
  // its pixels, and so does a partner that draws differently. Pixels outside every dirty box are
  // drawn by the same commands in the same order as before, so they keep their values.
  void compare() {
    const std::vector<Command>& was = previous.commands;
    firstShift = commands.size();
    // The runs of commands of one owner, as [first, end) in `was`, by owner.
    std::unordered_multimap<const void*, std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = 0; i < was.size();) {
      std::size_t e = i;
      while (e < was.size() && was[e].owner == was[i].owner) ++e;
      runs.emplace(was[i].owner, std::make_pair(i, e));
      i = e;
    }
    std::size_t i = 0;  // the first command of `was` not yet lined up
    for (std::size_t j = 0; j < commands.size();) {
      const void* who = commands[j].owner;
      std::size_t j1 = j;
      while (j1 < commands.size() && commands[j1].owner == who) ++j1;
      // Its partner: the first run of the same owner not before `i` (so the order is kept).
      std::size_t i0 = was.size(), i1 = was.size();
      auto [lo, hi] = runs.equal_range(who);
      for (auto it = lo; it != hi; ++it)
        if (it->second.first >= i && it->second.first < i0) std::tie(i0, i1) = it->second;
      if (i0 == was.size()) {
        markShift(j);
        for (; j < j1; ++j) markDirty(commands[j].box, j);
        continue;
      }
      if (i < i0) markShift(j);
      for (; i < i0; ++i) markDirty(was[i].box, j);  // gone
      for (; i < i1 || j < j1; ++i, ++j) {
        if (i >= i1) {
          markShift(j);
          markDirty(commands[j].box, j);
          --i;
          continue;
        }
        if (j >= j1) {
          markShift(j);
          markDirty(was[i].box, j);
          --j;
          continue;
        }
        const Command &a = was[i], &b = commands[j];
        if (!a.drawsLike(b)) {
          markDirty(a.box, j);
          markDirty(b.box, j);
        } else if (a.generation != b.generation) {
          markDirty(updatedPart(b, a.generation), j);
        }
      }
      i = i1;
      j = j1;
    }
    if (i < was.size()) markShift(commands.size());
    for (; i < was.size(); ++i) markDirty(was[i].box, commands.size());
  }

  // splits[k]: whether the commands from k on can be drawn over an underlay of the ones before:
  // none of them may be seen through a mask that a command before k wrote.
  void findSplits() {
    splits.assign(commands.size() + 1, 1);
    // For each command seen through a mask, the cover it reads: no split between the two.
    std::vector<std::size_t> lastCover;
    for (std::size_t j = 0; j < commands.size(); ++j) {
      const Command& c = commands[j];
      if (c.mask >= 0) {
        const auto d = static_cast<std::size_t>(c.mask);
        const std::size_t from = d < lastCover.size() ? lastCover[d] : 0;
        for (std::size_t k = from + 1; k <= j; ++k) splits[k] = 0;
      }
      if (c.kind == Command::Kind::Cover) {
        const auto d = static_cast<std::size_t>(c.cover);
        if (lastCover.size() <= d) lastCover.resize(d + 1, 0);
        lastCover[d] = j;
      }
    }
  }

  // A piece of a frame's drawing: commands [from, to) inside `region`, either over the background
  // in the frame (Whole), over the background in the underlay (Underlay), or over the underlay's
  // pixels copied into the frame (Over). A row of tiles has its pieces in order; rows are drawn
  // side by side.
  struct Piece {
    enum class Kind : std::uint8_t { Whole, Underlay, Over };
    Kind kind;
    IntRect region;
    std::uint32_t from, to;
  };
  std::vector<std::vector<Piece>> tileRows;  // per row of tiles
  std::vector<std::uint32_t> runStart;       // per command: the first of its owner's run
  std::vector<int> rowOrder;                 // the rows of tiles in the order they are drawn
  std::vector<std::uint64_t> rowCost;

  IntRect tileRect(int tx0, int tx1, int ty) const {
    return IntRect{tx0 * kTile, ty * kTile, std::min(tx1 * kTile, frame.width), std::min((ty + 1) * kTile, frame.height)};
  }

  // Which dirty tiles draw what: each from its underlay (the commands below its first change,
  // drawn again only when they changed there) and then the commands above it.
  void planTiles() {
    const int tilesX = (frame.width + kTile - 1) / kTile, tilesY = (frame.height + kTile - 1) / kTile;
    const auto n = static_cast<std::uint32_t>(commands.size());
    tileRows.assign(static_cast<std::size_t>(tilesY), {});
    runStart.resize(commands.size() + 1);
    for (std::size_t j = 0; j <= commands.size(); ++j)
      runStart[j] = j > 0 && j < commands.size() && commands[j].owner == commands[j - 1].owner ? runStart[j - 1]
                                                                                             : static_cast<std::uint32_t>(j);
    for (int ty = 0; ty < tilesY; ++ty) {
      const std::size_t row = static_cast<std::size_t>(ty) * static_cast<std::size_t>(tilesX);
      std::vector<Piece>& pieces = tileRows[static_cast<std::size_t>(ty)];
      // Where each dirty tile starts drawing, and which underlays must be drawn afresh first.
      for (int tx = 0; tx < tilesX; ++tx) {
        const std::size_t t = row + static_cast<std::size_t>(tx);
        if (!dirty[t]) continue;
        // From the first command of the owner whose commands changed: a particle system's dots
        // change from frame to frame, and so would the first of them to touch a tile.
        std::uint32_t k = runStart[std::min(tileFirst[t], n)];
        while (k > 0 && !splits[k]) --k;
        // It must hold less when a command it holds changed; it may hold more once the changes
        // have begun at the same command for two frames running (a picture moving or painted).
        const bool raise = k > under.count[t] && k == under.lastFirst[t];
        under.lastFirst[t] = k;
        if (!under.valid[t] || under.count[t] > k || raise) {
          under.count[t] = k;
          under.valid[t] = 2;  // to draw
        }
      }
      for (int tx = 0; tx < tilesX;) {
        const std::size_t t = row + static_cast<std::size_t>(tx);
        if (under.valid[t] != 2) {
          ++tx;
          continue;
        }
        int end = tx;
        while (end < tilesX && under.valid[row + static_cast<std::size_t>(end)] == 2 &&
               under.count[row + static_cast<std::size_t>(end)] == under.count[t])
          under.valid[row + static_cast<std::size_t>(end++)] = 1;
        pieces.push_back({Piece::Kind::Underlay, tileRect(tx, end, ty), 0, under.count[t]});
        tx = end;
      }
      for (int tx = 0; tx < tilesX;) {
        const std::size_t t = row + static_cast<std::size_t>(tx);
        if (!dirty[t]) {
          ++tx;
          continue;
        }
        int end = tx;
        while (end < tilesX && dirty[row + static_cast<std::size_t>(end)] && under.count[row + static_cast<std::size_t>(end)] == under.count[t])
          ++end;
        const IntRect r = tileRect(tx, end, ty);
        pieces.push_back({Piece::Kind::Over, r, under.count[t], n});
        stats.redrawnPixels += static_cast<std::size_t>(r.width()) * static_cast<std::size_t>(r.height());
        stats.changed = stats.changed.united(r);
        tx = end;
      }
    }
  }

  // Draws the planned pieces: first, in order, whatever they will read is made; then the rows of
  // tiles are drawn, on as many threads as the pool has.
  void drawPieces() {
    Target below = frame;
    below.pixels = under.pixels.data();
    for (const std::vector<Piece>& pieces : tileRows)
      for (const Piece& p : pieces)
        for (std::uint32_t j = p.from; j < p.to; ++j) {
          const Command& c = commands[j];
          if (c.kind == Command::Kind::Dot && c.mask < 0) continue;  // reads nothing to be made
          run(c, p.region, p.kind == Piece::Kind::Underlay ? below : frame, lanes[0], true);
        }
    premultiplyAll();
    pool->run(static_cast<int>(bandsToFill.size()), [&](int i, int lane) { fillBand(bandsToFill[static_cast<std::size_t>(i)], lane); });
    bandsToFill.clear();
    // The costliest rows first (by the pixels their commands may touch), so that no thread is
    // left with a heavy row at the end while the others wait.
    rowOrder.resize(tileRows.size());
    rowCost.assign(tileRows.size(), 0);
    for (std::size_t r = 0; r < tileRows.size(); ++r) {
      rowOrder[r] = static_cast<int>(r);
      if (pool->lanes() == 1) continue;
      for (const Piece& p : tileRows[r])
        for (std::uint32_t j = p.from; j < p.to; ++j) {
          const IntRect& b = commands[j].box;
          const int w = std::min(b.x1, p.region.x1) - std::max(b.x0, p.region.x0);
          const int h = std::min(b.y1, p.region.y1) - std::max(b.y0, p.region.y0);
          if (w > 0 && h > 0) rowCost[r] += static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
        }
    }
    if (pool->lanes() > 1)
      std::stable_sort(rowOrder.begin(), rowOrder.end(), [&](int a, int b) {
        return rowCost[static_cast<std::size_t>(a)] > rowCost[static_cast<std::size_t>(b)];
      });
    pool->run(static_cast<int>(tileRows.size()), [&](int k, int lane) {
      const std::size_t row = static_cast<std::size_t>(rowOrder[static_cast<std::size_t>(k)]);
      for (const Piece& p : tileRows[row]) {
        const Target& t = p.kind == Piece::Kind::Underlay ? below : frame;
        if (p.kind == Piece::Kind::Over) {
          for (int y = p.region.y0; y < p.region.y1; ++y) {
            const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width) + static_cast<std::size_t>(p.region.x0);
            std::memcpy(frame.pixels + at, below.pixels + at, static_cast<std::size_t>(p.region.width()) * sizeof(Color32));
          }
        } else {
          clear(t.pixels, p.region);
        }
        for (std::uint32_t j = p.from; j < p.to; ++j) {
          // Most of a frame's dots and pictures miss most pieces: a cheap test before the call.
          const Command& c = commands[j];
          const IntRect& b = c.box;  // a mask's cover: its clip
          if (b.x0 >= p.region.x1 || b.x1 <= p.region.x0 || b.y0 >= p.region.y1 || b.y1 <= p.region.y0) continue;
          run(c, p.region, t, lanes[static_cast<std::size_t>(lane)], false);
        }
      }
    });
  }

  // The frame: background, the world through `camera`, then the canvases (on the screen, all of
  // them; into a camera's target, those that face it). Into a framebuffer that still holds the
  // last frame, only what changed is drawn.
  void renderFrame(World& w, Camera* camera, glm::ivec2 size, Color32* pixels, Framebuffer* screen);
  void drawCommands(Framebuffer* screen);
  void drawWorld(World& world, const Space& sp, const Target& tg);
  void drawUi(GameObject& o, const Space& sp, const Target& tg, std::size_t depth);
  // The quad of a graphic (shifted by `shift` world units); false when there is nothing to draw.
  bool graphicQuad(Graphic& g, const Space& sp, glm::dvec3 shift, Quad& q);
  bool textQuad(Text& t, const Space& sp, glm::dvec3 shift, Quad& q);
  void drawShapes(const ShapeProvider& p, const GameObject& o, const Space& sp, const Target& tg);
  void drawQuads(const QuadProvider& p, const GameObject& o, const Space& sp, const Target& tg);
  void drawMesh(const MeshRenderer& mesh, const GameObject& o, const Space& sp, const Target& tg);
  std::vector<glm::dvec3> projected;  // a mesh's vertices on the screen
  void forget();
};

Renderer::Renderer() : state_(std::make_unique<State>()) {}
Renderer::~Renderer() = default;

void Renderer::setFont(std::shared_ptr<Font> font) {
  state_->font = std::move(font);
  state_->fontLooked = true;
}

void Renderer::setRedrawChangesOnly(bool on) { state_->changesOnly = on; }

void Renderer::setThreads(int threads) {
  threads = std::max(threads, 1);
  if (threads == state_->pool->lanes()) return;
  state_->pool = std::make_unique<WorkerPool>(threads);
  state_->lanes.resize(static_cast<std::size_t>(state_->pool->lanes()));
  state_->captures.resize(state_->lanes.size());
  state_->lines.resize(state_->lanes.size());
}

int Renderer::threads() const { return state_->pool->lanes(); }

const Renderer::Stats& Renderer::lastStats() const { return state_->stats; }

void Renderer::renderScreen(World& world, Framebuffer& out) {
  const glm::ivec2 size = glm::max(world.frame().screen, glm::ivec2(1));
  const std::size_t n = static_cast<std::size_t>(size.x) * static_cast<std::size_t>(size.y);
  if (out.width != size.x || out.height != size.y || out.pixels.size() != n) {
    // Every pixel is drawn next, so the new buffer is left untouched (its pages are first written
    // by the threads that draw them) rather than filled first.
    out.width = size.x;
    out.height = size.y;
    out.pixels = Pixels(n);
    out.stamp = 0;
  }
  state_->renderFrame(world, Camera::main(world), size, out.pixels.data(), &out);
}

void Renderer::renderCamera(World& world, Camera& camera, Texture& target) {
  const glm::ivec2 size(target.width(), target.height());
  state_->renderFrame(world, &camera, size, target.pixels().data(), nullptr);
  target.markDirty({0, 0, size.x, size.y});
  target.apply();
}

void Renderer::State::renderFrame(World& w, Camera* camera, glm::ivec2 size, Color32* pixels, Framebuffer* screen) {
  frameWorld = &w;
  ++renders;
  stats = {};
  Target tg;
  tg.pixels = pixels;
  tg.width = size.x;
  tg.height = size.y;
  tg.clip = {0, 0, size.x, size.y};
  frame = tg;
  commands.clear();
  clearColour = camera ? render::toColor32(camera->backgroundColor) : Color32{0, 0, 0, 255};

  owner = nullptr;
  maskIndex = -1;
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
    if (!screen && faces != camera) continue;
    const Space sp = faces ? Space{true, viewOf(*faces, size)} : Space{};
    Target ct = tg;
    // The border around a fitted canvas stays the background.
    ct.clip = pixelBox(rectCorners(sp, c->transform()), tg.clip, 0);
    if (!ct.clip.empty()) drawUi(c->gameObject(), sp, ct, 0);
  }
  drawCommands(screen);
  forget();
}

void Renderer::State::drawCommands(Framebuffer* screen) {
  takeUpdates();
  const bool follows = changesOnly && screen && screen->stamp != 0 && screen->stamp == previous.stamp &&
                       previous.size == glm::ivec2(frame.width, frame.height) && previous.pixels == frame.pixels &&
                       previous.clear == clearColour;
  const std::size_t tiles = static_cast<std::size_t>((frame.width + kTile - 1) / kTile) *
                            static_cast<std::size_t>((frame.height + kTile - 1) / kTile);
  const std::size_t size = static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
  if (follows) {
    if (under.valid.size() != tiles || under.pixels.size() != size) {
      under.pixels = Pixels(size);
      under.count.assign(tiles, 0);
      under.lastFirst.assign(tiles, 0);
      under.valid.assign(tiles, 0);
    }
    dirty.assign(tiles, 0);
    tileFirst.assign(tiles, std::numeric_limits<std::uint32_t>::max());
    compare();
    // Commands that moved in the list: an underlay holding them no longer says which they are.
    for (std::size_t t = 0; t < tiles; ++t)
      if (under.count[t] > firstShift) under.valid[t] = 0;
    findSplits();
    planTiles();
    drawPieces();
  } else {
    const int tilesY = (frame.height + kTile - 1) / kTile;
    tileRows.assign(static_cast<std::size_t>(tilesY), {});
    for (int ty = 0; ty < tilesY; ++ty)
      tileRows[static_cast<std::size_t>(ty)].push_back(
          {Piece::Kind::Whole, tileRect(0, (frame.width + kTile - 1) / kTile, ty), 0, static_cast<std::uint32_t>(commands.size())});
    drawPieces();
    stats.redrawnPixels = size;
    stats.changed = frame.clip;
    if (screen) std::fill(under.valid.begin(), under.valid.end(), 0);
  }
  if (screen) {
    screen->stamp = nextStamp++;
    previous.stamp = screen->stamp;
    previous.size = {frame.width, frame.height};
    previous.pixels = frame.pixels;
    previous.clear = clearColour;
    std::swap(previous.commands, commands);
  }
  commands.clear();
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
    for (GameObject* child : o.transform().children()) collect(*child);
  };
  for (GameObject* root : world.roots()) collect(*root);
  std::stable_sort(items.begin(), items.end(), [](const WorldItem& a, const WorldItem& b) {
    if (a.order != b.order) return a.order < b.order;
    return a.distance > b.distance;  // far first
  });
  for (const WorldItem& it : items) {
    owner = it.sprite ? static_cast<const void*>(it.sprite)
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
    if (s.sprite) q.image = image(s.sprite);
    record(tg, q, s.blend);
  }
}

void Renderer::State::drawShapes(const ShapeProvider& p, const GameObject& o, const Space& sp, const Target& tg) {
  shapes.clear();
  p.appendShapes(shapes);
  if (shapes.empty()) return;
  const glm::mat4 m = o.transform().localToWorld();
  const double unit = glm::length(direction(m, 1, 0));
  for (const Shape& s : shapes) {
    const glm::dvec3 at = sp.project(point(m, s.centre.x, s.centre.y));
    if (sp.throughCamera && !(at.z > sp.view.nearClip && at.z < sp.view.farClip)) continue;
    render::Dot d;
    d.centre = glm::dvec2(at);
    d.radius = static_cast<double>(s.radius) * unit * sp.pixelsPerUnit(at.z);
    d.softness = static_cast<double>(s.softness);
    d.colour = render::toColor32(s.color);
    recordDot(tg, d);
  }
}

void Renderer::State::drawQuads(const QuadProvider& p, const GameObject& o, const Space& sp, const Target& tg) {
  texturedQuads.clear();
  p.appendQuads(texturedQuads);
  const glm::mat4 m = o.transform().localToWorld();
  const auto* material = dynamic_cast<const WithMaterial*>(&p);
  for (const TexturedQuad& tq : texturedQuads) {
    Quad q;
    q.tint = tintOf(tq.color, material);
    if (q.tint.a == 0) continue;
    const glm::vec2 at = tq.corners[0], u = tq.corners[3] - at, v = tq.corners[1] - at;
    if (!sp.map(point(m, at.x, at.y), direction(m, u.x, u.y), direction(m, v.x, v.y), q.map)) continue;
    if (tq.texture) q.image = image(tq.texture);
    record(tg, q, tq.blend);
  }
}

void Renderer::State::drawMesh(const MeshRenderer& mesh, const GameObject& o, const Space& sp, const Target& tg) {
  Quad q;
  q.tint = tintOf(mesh.color, &mesh);
  if (q.tint.a == 0 || mesh.vertices.empty()) return;
  if (mesh.texture) q.image = image(mesh.texture);
  const glm::mat4 m = o.transform().localToWorld();
  projected.clear();
  for (const MeshVertex& v : mesh.vertices) projected.push_back(sp.project(glm::dvec3(m * glm::vec4(v.position, 1))));
  const bool perspective = sp.throughCamera && !sp.view.orthographic;
  for (std::size_t k = 0; k + 2 < mesh.triangles.size(); k += 3) {
    render::Triangle tri;
    std::array<glm::dvec2, 3> uvs;
    bool drawn = true;
    for (std::size_t i = 0; i < 3 && drawn; ++i) {
      const std::int32_t index = mesh.triangles[k + i];
      drawn = index >= 0 && static_cast<std::size_t>(index) < mesh.vertices.size();
      if (!drawn) break;
      const glm::dvec3& p = projected[static_cast<std::size_t>(index)];
      drawn = !sp.throughCamera || (p.z >= sp.view.nearClip && p.z <= sp.view.farClip);
      const MeshVertex& v = mesh.vertices[static_cast<std::size_t>(index)];
      tri.corners[i] = glm::dvec2(p);
      tri.weights[i] = perspective ? 1 / p.z : 1;
      tri.colours[i] = render::toColor32(v.color);
      uvs[i] = glm::dvec2(v.uv);
    }
    if (drawn && render::triangleMapping(tri, uvs, q.map)) recordTriangle(tg, q, tri, mesh.blend);
  }
}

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
  const auto c = rectCorners(sp, t);
  for (const glm::dvec3& p : c)
    if (!(p.z > 0)) return false;
  const double area = std::abs((c[2].x - c[0].x) * (c[3].y - c[1].y) - (c[3].x - c[1].x) * (c[2].y - c[0].y)) * 0.5;
  // Screen pixels per local unit; the text is rasterised at the size it appears.
  const double scale = std::sqrt(area / (w * h));
  const double pixelSize = static_cast<double>(text.fontSize) * scale;
  if (!(pixelSize >= 1) || w * scale > 8192 || h * scale > 8192) return false;
  Font* face = textFont();
  if (!face) return false;
  // The bitmap starts on a whole screen pixel, so unrotated text lands pixel for pixel.
  const double offX = c[0].x - std::floor(c[0].x), offY = c[0].y - std::floor(c[0].y);
  const double bwf = offX + w * scale, bhf = offY + h * scale;
  const int bw = static_cast<int>(std::ceil(bwf)), bh = static_cast<int>(std::ceil(bhf));
  TextBitmap& bitmap = texts[textKey(text, pixelSize, offX, offY, w * scale, h * scale)];
  if (bitmap.image.width() == 0) {
    CoverageBitmap cover;
    cover.resize(bw, bh);
    face->draw(cover, text.text, static_cast<float>(pixelSize),
               {static_cast<float>(offX), static_cast<float>(offY), static_cast<float>(bwf), static_cast<float>(bhf)},
               static_cast<TextAlign>(text.alignment));
    std::vector<Color32> px(cover.alpha.size());
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = {255, 255, 255, cover.alpha[i]};
    bitmap.image = SourceImage(bw, bh);
    bitmap.image.update(px.data(), {0, 0, bw, bh});
    bitmap.image.serial = nextSerial++;
    bitmap.image.copyable = false;
  }
  bitmap.lastUsed = renders;
  const glm::mat4 m = t.localToWorld();
  const auto lx = static_cast<float>(static_cast<double>(lo.x) - offX / scale);
  const auto ly = static_cast<float>(static_cast<double>(lo.y) - offY / scale);
  const glm::dvec3 o = glm::dvec3(m * glm::dvec4(static_cast<double>(lx), static_cast<double>(ly), 0, 1)) + shift;
  const glm::dvec3 u = glm::dvec3(glm::dmat4(m) * glm::dvec4(bw / scale, 0, 0, 0));
  const glm::dvec3 v = glm::dvec3(glm::dmat4(m) * glm::dvec4(0, bh / scale, 0, 0));
  if (!sp.map(o, u, v, q.map)) return false;
  q.image = &bitmap.image;
  return true;
}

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
  maskIndex = static_cast<int>(depth) - 1;  // masks[depth - 1] limits what this object draws
  if (g && (!mask || mask->showMaskGraphic)) {
    if (shadow) {
      Quad q;
      Color tint = shadow->effectColor;
      if (shadow->useGraphicAlpha) tint.a *= g->color.a;
      q.tint = render::toColor32(tint);
      const glm::dvec3 shift = direction(o.transform().localToWorld(), shadow->effectDistance.x, shadow->effectDistance.y);
      owner = shadow;
      if (q.tint.a != 0 && render::toColor32(g->color).a != 0 && graphicQuad(*g, sp, shift, q)) record(tg, q);
    }
    Quad q;
    q.tint = render::toColor32(g->color);
    owner = g;
    if (q.tint.a != 0 && graphicQuad(*g, sp, glm::dvec3(0), q)) record(tg, q);
  }
  for (auto& comp : o.components()) {
    if (!comp->isActiveAndEnabled()) continue;
    owner = comp.get();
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
    q.tint = render::toColor32(g->color);
    owner = mask;
    // A mask that shows nothing still clears its buffer: what is below it stays hidden.
    if (!(q.tint.a != 0 && graphicQuad(*g, sp, glm::dvec3(0), q))) q = Quad{};
    recordCover(inner, q, static_cast<int>(depth));
    innerDepth = depth + 1;
  }
  for (GameObject* child : o.transform().children()) drawUi(*child, sp, inner, innerDepth);
}

void Renderer::State::forget() {
  for (auto it = textures.begin(); it != textures.end();)
    it = it->second.owner.expired() || it->second.lastUsed + kForgetAfterRenders < renders ? textures.erase(it) : std::next(it);
  // A picture drawn through its resampled copies no longer needs its premultiplied copy for filtering.
  for (auto& [key, c] : textures) {
    if (c.image.premultipliedReads() != c.reads) {
      c.reads = c.image.premultipliedReads();
      c.lastRead = renders;
    } else if (c.lastRead + kDropFilterCopyAfter < renders) {
      c.image.dropPremultiplied();
    }
  }
  for (auto it = texts.begin(); it != texts.end();) it = it->second.lastUsed + 1 < renders ? texts.erase(it) : std::next(it);
  std::erase_if(scaled, [&](const ScaledCopy& c) { return c.lastUsed + 1 < renders; });
}

}  // namespace tinto
