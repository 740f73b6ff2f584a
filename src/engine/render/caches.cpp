// The renderer's caches: its copies of textures, the text bitmaps, the resampled copies of scaled
// pictures, the font, the mask buffers and each lane's scratch rows, with the work that makes them.
//
// It owns all of these and the queues of work that fill them (updates, pictures to premultiply,
// bands to resample). It reads the textures (their pixels, versions and pending writes), the
// world's resources and log (for the font), and the quads of the frame's commands (keys, and the
// pictures to resample). It records no command and decides nothing about tiles; collect.cpp asks it
// for pictures while recording, and draw.cpp for what drawing reads.
//
// What must hold for the tile cache to stay right (see commands.h):
//   - A picture's serial is never reused (nextSerial only grows): a texture taken in afresh (another
//     texture at a freed address, another size) and every new text bitmap get a new one. So the
//     serial and generation a command records name the same pixels in every frame.
//   - Every change of a picture's pixels is counted (beginUpdate or beginShare: a generation and
//     its rectangle) while the frame is recorded, before it is compared, so that the comparison
//     sees it through changedSince; takeUpdates only fills the counted rows in after.
//   - A cache's key holds all that its pixels depend on. A texture's copy: the texture itself (its
//     weak owner, so a new texture at a freed address is not taken for it) and its version. A text
//     bitmap: textKey (the text as shown, i.e. translated by the world's string table, its pixel
//     size, its offset within a pixel, its rect, its alignment), and the font, which is not in the
//     key: setFont drops every bitmap. A resampled copy:
//     ScaledCopy::matches.
//   - A resampled copy holds the quad's own pixels: fillBand draws the quad itself, untinted and
//     captured premultiplied, moved by whole pixels, and drawing through the copy applies the tint,
//     blend, mask and linear fill (its ends tested where the picture stands) as drawing the quad would. That needs the picture snapped to whole pixels
//     (record() snaps it before it asks for a copy).
//   - What drawing reads is made on the caller's thread while the frame is prepared (masks, places
//     of copies, the premultiplied pictures and bands asked for), then made whole on the pool
//     before drawing starts. While the pool draws, nothing here grows or moves.
//   - forget() runs after a frame is drawn and may drop what that frame's commands point at: from
//     then on their picture pointers and scaledCopy indices are stale, and the commands (kept as
//     the last frame) are only compared, never drawn.
//   - The mask buffers keep nothing from one frame to the next that is read: a cover writes a
//     mask's pixels in its clip before any command reads them.
#include "engine/render/internal/caches.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "engine/core/log.h"
#include "engine/core/parallel.h"
#include "engine/core/world.h"
#include "engine/io/resources.h"
#include "engine/text/font.h"
#include "engine/text/strings.h"
#include "engine/ui/ui.h"

// The font files of the source tree, for engines whose assets folder has no fonts (test fixtures).
#ifndef TINTO_BUILTIN_FONT
#define TINTO_BUILTIN_FONT ""
#endif
#ifndef TINTO_BUILTIN_FALLBACK_FONT
#define TINTO_BUILTIN_FALLBACK_FONT ""
#endif

namespace tinto::render {

namespace {

constexpr const char* kFontFile = "fonts/Comfortaa-Bold.ttf";
// The glyphs the game's font lacks (the Chinese of the string tables) come from this one.
constexpr const char* kFallbackFontFile = "fonts/NotoSansCJKsc-Bold-subset.otf";
// A texture not drawn for this many renders gives its copy back (it is taken in afresh if it
// comes back): pictures kept alive elsewhere (a cache of recent ones, a hidden layer) should not
// also keep the renderer's copy.
constexpr std::uint64_t kForgetAfterRenders = 180;
// A texture's filtering copy (a full premultiplied picture) not read for this many renders goes.
constexpr std::uint64_t kDropFilterCopyAfter = 120;

std::string textKey(const std::string& shown, const Text& t, const TextLayout& l) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "|%.4f|%.4f|%.4f|%.4f|%.4f|%d", l.pixelSize, l.offX, l.offY, l.width, l.height,
                static_cast<int>(t.alignment));
  return shown + buf;
}

// The first of `files` that reads as a font, or nullptr with every error in `tried`. A file that
// is there but cannot be read, passed over for a later one, is said in `log` with what is used
// instead; one that is missing is passed over quietly.
std::shared_ptr<Font> firstFont(std::initializer_list<std::filesystem::path> files, std::string& tried, Log* log) {
  std::string damaged;
  for (const std::filesystem::path& file : files) {
    if (file.empty()) continue;
    auto loaded = Font::load(file);
    if (loaded) {
      if (log && !damaged.empty()) log->error("the font " + damaged + "; text is drawn with " + file.string() + " instead");
      return *loaded;
    }
    tried += (tried.empty() ? "" : "; ") + loaded.error();
    std::error_code ec;
    if (std::filesystem::symlink_status(file, ec).type() != std::filesystem::file_type::not_found && !ec)
      damaged += (damaged.empty() ? "" : "; ") + loaded.error();
  }
  return nullptr;
}

// Splits the work on each picture in `list` into bands of kBand rows of `height(item)` and
// runs `fn(item, y0, y1, lane)` for all of them on the pool.
template <typename T, typename Height, typename Fn>
void inBands(WorkerPool& pool, const std::vector<T>& list, Height height, Fn fn) {
  std::vector<std::pair<std::size_t, int>> bands;
  for (std::size_t i = 0; i < list.size(); ++i)
    for (int y = 0; y < height(list[i]); y += kBand) bands.emplace_back(i, y);
  pool.run(static_cast<int>(bands.size()), [&](int k, int lane) {
    const auto [i, y] = bands[static_cast<std::size_t>(k)];
    fn(list[i], y, y + kBand, lane);
  });
}

}  // namespace

// Queues the rows of an update begun (beginUpdate or beginShare gave `begun`).
void Caches::takeLater(SourceImage& image, const TexturePtr& t, const IntRect& begun) {
  convertedPixels += image.lastConverted();
  if (!begun.empty()) updates.push_back({&image, t, begun});
}

void Caches::takeUpdates(WorkerPool& pool) {
  inBands(pool, updates, [](const Update& u) { return u.rect.height(); }, [&](const Update& u, int y0, int y1, int lane) {
    u.image->takeRows(u.texture->pixels().data(), u.rect, u.rect.y0 + y0, u.rect.y0 + y1, lines[static_cast<std::size_t>(lane)]);
  });
  updates.clear();
}

void Caches::readFiltered(SourceImage* image) {
  if (image->premultipliedMade()) {
    image->premultiplied();  // counted as read
  } else if (std::find(toPremultiply.begin(), toPremultiply.end(), image) == toPremultiply.end()) {
    toPremultiply.push_back(image);
  }
}

void Caches::premultiplyAll(WorkerPool& pool) {
  std::erase_if(toPremultiply, [](SourceImage* image) { return !image->startPremultiplied(); });
  inBands(pool, toPremultiply, [](const SourceImage* image) { return image->height(); },
          [](SourceImage* image, int y0, int y1, int) { image->premultiplyRows(y0, y1); });
  for (SourceImage* image : toPremultiply) image->premultiplied();  // counted as read
  toPremultiply.clear();
}

// A texture with no writes pending is shown from its own pixels, shared (the texture copies them
// before it is written again); once it changes, the renderer copies the shared pixels in and takes
// what each apply() uploads.
SourceImage* Caches::image(const TexturePtr& t) {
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

Font* Caches::textFont(World& world) {
  if (!fontLooked) {
    fontLooked = true;
    const Resources* resources = world.services().find<Resources>();
    const std::filesystem::path root = resources ? resources->root() : std::filesystem::path();
    Log* log = world.services().find<Log>();
    std::string tried;
    font = firstFont({root.empty() ? root : root / kFontFile, std::filesystem::path(TINTO_BUILTIN_FONT)}, tried, log);
    if (!font && log) log->error("no font for text (" + tried + "); text is not drawn");
    std::string triedFallback;
    std::shared_ptr<Font> fallback =
        firstFont({root.empty() ? root : root / kFallbackFontFile, std::filesystem::path(TINTO_BUILTIN_FALLBACK_FONT)},
                  triedFallback, log);
    if (font && !fallback && log)
      log->error("no fallback font for text (" + triedFallback + "); characters the game's font lacks are not drawn");
    if (font && fallback) font->setFallback(std::move(fallback));
  }
  return font.get();
}

void Caches::setFont(std::shared_ptr<Font> f) {
  font = std::move(f);
  fontLooked = true;
  texts.clear();  // drawn with the font before
}

SourceImage* Caches::textImage(const Text& text, const TextLayout& layout, Font& face, const Strings* strings) {
  // What the text shows: the string table's translation of its (English) text, or the text.
  const std::string shown = strings ? strings->shown(text.text) : text.text;
  TextBitmap& bitmap = texts[textKey(shown, text, layout)];
  if (bitmap.image.width() == 0) {
    const double bwf = layout.offX + layout.width, bhf = layout.offY + layout.height;
    const int bw = static_cast<int>(std::ceil(bwf)), bh = static_cast<int>(std::ceil(bhf));
    CoverageBitmap cover;
    cover.resize(bw, bh);
    face.draw(cover, shown, static_cast<float>(layout.pixelSize),
              {static_cast<float>(layout.offX), static_cast<float>(layout.offY), static_cast<float>(bwf), static_cast<float>(bhf)},
              static_cast<TextAlign>(text.alignment));
    std::vector<Color32> px(cover.alpha.size());
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = {255, 255, 255, cover.alpha[i]};
    bitmap.image = SourceImage(bw, bh);
    bitmap.image.update(px.data(), {0, 0, bw, bh});
    bitmap.image.serial = nextSerial++;
    bitmap.image.copyable = false;
  }
  bitmap.lastUsed = renders;
  return &bitmap.image;
}

int Caches::scaledCopyFor(const Quad& q) {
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

void Caches::place(ScaledCopy& sc, const Quad& q, glm::ivec2 at, glm::ivec2 frameSize) {
  sc.built = true;
  // The whole picture's place, wherever it is now, unless it is far larger than the frame; its
  // pixels are resampled band by band as drawing first needs them.
  constexpr int kFar = 1 << 20;
  const IntRect box = quadBox(q, {-kFar, -kFar, kFar, kFar});
  const double area = static_cast<double>(box.width()) * box.height();
  if (!box.empty() && area <= 4.0 * frameSize.x * frameSize.y) {
    sc.box = {0, 0, box.width(), box.height()};
    sc.origin = at - glm::ivec2(box.x0, box.y0);
    sc.image = SourceImage(box.width(), box.height());
    sc.image.premultipliedPixels = true;  // the resampled samples, as they come
    sc.bands.assign(static_cast<std::size_t>((box.height() + kBand - 1) / kBand), 0);
  }
}

void Caches::askBands(ScaledCopy& sc, const Command& c, glm::ivec2 corner, int y0, int y1) {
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
void Caches::fillBand(const BandToFill& f, int lane) {
  ScaledCopy& sc = *f.copy;
  const int w = sc.box.width(), from = f.band * kBand, count = std::min(kBand, sc.box.height() - from);
  std::vector<Color32>& buffer = captures[static_cast<std::size_t>(lane)];
  buffer.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(count), Color32{0, 0, 0, 0});
  Target cap;
  cap.width = w;
  cap.height = count;
  cap.clip = cap.captureBox = {0, 0, w, count};
  cap.capture = buffer.data();
  // The linear fill is left to drawing, which tests its ends where the picture stands.
  Quad plain = f.command->quad;
  plain.tint = kWhite;
  plain.fill.s0 = plain.fill.t0 = 0;
  plain.fill.s1 = plain.fill.t1 = 1;
  shiftMapping(plain.map, -f.corner.x, -f.corner.y - from);
  drawQuad(cap, plain, lanes[static_cast<std::size_t>(lane)]);
  sc.image.setRows(from, count, buffer.data());
}

void Caches::fillBands(WorkerPool& pool) {
  pool.run(static_cast<int>(bandsToFill.size()), [&](int i, int lane) { fillBand(bandsToFill[static_cast<std::size_t>(i)], lane); });
  bandsToFill.clear();
}

void Caches::setLanes(int count) {
  lanes.resize(static_cast<std::size_t>(count));
  captures.resize(lanes.size());
  lines.resize(lanes.size());
}

Caches::Bytes Caches::bytes() const {
  Bytes b;
  for (const auto& [key, c] : textures) {
    b.copies += c.image.ownBytes();
    b.premultiplied += c.image.premultipliedBytes();
    if (c.image.shared()) b.shared += static_cast<std::size_t>(c.image.width()) * static_cast<std::size_t>(c.image.height()) * sizeof(Color32);
  }
  for (const ScaledCopy& sc : scaled) b.scaled += sc.image.ownBytes() + sc.image.premultipliedBytes();
  for (const auto& [key, t] : texts) b.texts += t.image.ownBytes();
  for (const auto& m : masks) b.buffers += m.capacity();
  for (const auto* per : {&lanes, &captures, &lines})
    for (const auto& v : *per) b.buffers += v.capacity() * sizeof(Color32);
  return b;
}

void Caches::letGoOfGone() {
  std::erase_if(textures, [](const auto& entry) { return entry.second.owner.expired(); });
  std::vector<std::uint64_t> serials;
  for (const auto& [key, c] : textures) serials.push_back(c.image.serial);
  std::sort(serials.begin(), serials.end());
  std::erase_if(scaled, [&](const ScaledCopy& c) { return !std::binary_search(serials.begin(), serials.end(), c.serial); });
}

void Caches::forget() {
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

}  // namespace tinto::render
