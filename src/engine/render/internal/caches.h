// What the renderer keeps from one render to the next so that drawing a command costs no more than
// its pixels: its copies of textures, text bitmaps, resampled copies of scaled pictures, the font,
// the mask buffers and each lane's scratch rows. The rules are at the top of caches.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/texture.h"
#include "engine/graphics/draw.h"
#include "engine/render/internal/commands.h"
#include "engine/render/internal/render_pixels.h"
#include "engine/render/internal/render_raster.h"

namespace tinto {

class Font;
class Strings;
class Text;
class WorkerPool;
class World;

namespace render {

inline constexpr int kBand = 32;  // rows of a picture taken in, premultiplied or resampled at a time

// A scaled, upright picture drawn at the same size in consecutive frames is resampled once into a
// copy at screen resolution, which later frames copy pixel for pixel wherever the picture stands
// (pictures snap to whole pixels, so moving one changes no sample): a static screen of another
// size than its pictures, or a picture sliding across it, costs little more than one at their
// size. Same pixels either way.
struct ScaledCopy {
  std::uint64_t serial, generation;
  double scaleX, scaleY;
  glm::dvec4 uv;
  Fill fill;
  IntRect box;  // the copy's pixels, the picture's first texel at `origin` within it
  glm::ivec2 origin{0};
  SourceImage image;
  std::vector<std::uint8_t> bands;  // which bands of kBand rows are resampled yet
  bool built = false;
  std::uint64_t lastUsed = 0;
  std::uint64_t since = 0;  // the render that first drew it at this size
  int uses = 0;             // in the render `lastUsed`

  // Everything of a quad that its resampled pixels depend on: the picture as of an update, its
  // scale, the part shown and the fill. Where it stands, its tint, blend and mask are applied
  // when the copy is drawn.
  bool matches(const Quad& q) const {
    return serial == q.image->serial && generation == q.image->generation() && scaleX == q.map.S.x &&
           scaleY == q.map.T.y && uv == q.uv && fill == q.fill;
  }
};

// Where a text is rasterised: at `pixelSize`, into a bitmap whose first pixel lies (offX, offY)
// pixels before the text's rect (its lower left corner's place within a screen pixel), the rect
// `width` x `height` pixels.
struct TextLayout {
  double pixelSize, offX, offY, width, height;
};

struct Caches {
  // The renders so far, the caches' clock: what was last used some renders ago is forgotten.
  std::uint64_t renders = 0;
  // Texture pixels taken in by this render (its stats).
  std::size_t convertedPixels = 0;

  // Starts a render.
  void begin() {
    ++renders;
    convertedPixels = 0;
  }

  // The renderer's copy of a texture as of its last apply(), its pixels taken in by takeUpdates.
  SourceImage* image(const TexturePtr& t);
  // The font text is drawn with (looked up in the world's resources when none was set); nullptr
  // when there is none.
  Font* textFont(World& world);
  // Text is drawn with `f` from now on (the bitmaps made with the font before go).
  void setFont(std::shared_ptr<Font> f);
  // The bitmap of a text laid out so, with `face`: what it shows is its translation in `strings`
  // (the world's string table; nullptr: the text as it stands).
  SourceImage* textImage(const Text& text, const TextLayout& layout, Font& face, const Strings* strings);
  // The resampled copy a snapped, scaled upright picture quad may be drawn through (its index in
  // `scaled`, for this render). It is made when the picture is drawn at this size in two frames
  // running, or twice in one frame (a picture and its drop shadow).
  int scaledCopyFor(const Quad& q);
  // Whether a copy is worth drawing through yet (drawn once so far, it is not).
  bool worthACopy(const ScaledCopy& sc) const { return sc.built || sc.since != renders || sc.uses >= 2; }
  // Gives a copy its place, for the picture `q` at `at`, the first time it is drawn through; it
  // stays without one (drawn directly) when it would be far larger than a frame of `frameSize`.
  void place(ScaledCopy& sc, const Quad& q, glm::ivec2 at, glm::ivec2 frameSize);

  // What drawing will read, asked for while the frame is prepared and made before it is drawn:
  // a picture's premultiplied copy, and the bands of resampled copies that rows [y0, y1) of the
  // copy meet (the copy showing command `c`'s picture with its corner at `corner`).
  void readFiltered(SourceImage* image);
  void askBands(ScaledCopy& sc, const Command& c, glm::ivec2 corner, int y0, int y1);
  // Makes, on every lane of the pool, what the frame's drawing reads: the texture pixels taken in
  // (before the frame is compared), then the premultiplied copies and resampled bands asked for.
  void takeUpdates(WorkerPool& pool);
  void premultiplyAll(WorkerPool& pool);
  void fillBands(WorkerPool& pool);

  // The frame-sized mask buffer of a nesting depth; `make` it when it is missing or of another
  // size (only while preparing: drawing finds it made).
  std::uint8_t* maskBuffer(std::size_t depth, std::size_t size, bool make) {
    if (make && masks.size() <= depth) masks.resize(depth + 1);
    if (make && masks[depth].size() != size) masks[depth].assign(size, 0);
    return masks[depth].data();
  }
  // One scratch row for sampled pixels per lane of the pool.
  void setLanes(int count);
  std::vector<Color32>& scratch(int lane) { return lanes[static_cast<std::size_t>(lane)]; }

  // Drops what was not drawn lately (after a render).
  void forget();
  // Drops the copies of textures that are gone, and the resampled copies made from them (a scene
  // left: its pictures go before the next one's are decoded). The same rule as forget() holds after.
  void letGoOfGone();

  // The bytes kept here, by kind (Renderer::memory).
  struct Bytes {
    std::size_t copies = 0, shared = 0, premultiplied = 0, scaled = 0, texts = 0, buffers = 0;
  };
  Bytes bytes() const;

  std::vector<ScaledCopy> scaled;

 private:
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
  // Texture pixels that the renderer's copies take in before the frame is drawn, a band of rows
  // at a time on every thread: the update is counted at once (the frame's comparison needs it).
  struct Update {
    SourceImage* image;
    std::shared_ptr<const Texture> texture;  // read only: a write would copy its pixels
    IntRect rect;
  };
  // A band of a resampled copy to make before drawing: the copy, the band, and the command whose
  // picture it shows with the copy's corner at `corner`.
  struct BandToFill {
    ScaledCopy* copy;
    int band;
    const Command* command;
    glm::ivec2 corner;
  };

  void takeLater(SourceImage& image, const TexturePtr& t, const IntRect& begun);
  void fillBand(const BandToFill& f, int lane);

  std::unordered_map<const Texture*, TextureCopy> textures;
  std::unordered_map<std::string, TextBitmap> texts;
  std::uint64_t nextSerial = 1;  // of the pictures made here; never reused
  std::shared_ptr<Font> font;
  bool fontLooked = false;
  std::vector<Update> updates;
  std::vector<SourceImage*> toPremultiply;  // read filtered by the frame, with no premultiplied copy yet
  std::vector<BandToFill> bandsToFill;
  std::vector<std::vector<std::uint8_t>> masks;   // one per nesting depth, frame-sized
  std::vector<std::vector<Color32>> lanes{1};     // per lane: sampled rows
  std::vector<std::vector<Color32>> captures{1};  // per lane: one band's pixels
  std::vector<std::vector<Color32>> lines{1};     // per lane: one picture row
};

}  // namespace render
}  // namespace tinto
