// Drawing a frame: the commands run over the pieces of the plan (tiles.h), row of tiles by row, on
// the worker pool, into the frame and the underlays. The pixel and raster loops themselves are in
// render_pixels and render_raster.
//
// It owns the two passes over the plan and the order the rows are drawn in. It reads the frame's
// commands, the plan and the caches; it writes the pixels of the frame and the underlays and the
// mask buffers, and, in its first pass only, asks the caches to make what drawing will read.
//
// What must hold for the pixels to be those of drawing the whole frame afresh, on any number of
// threads (see commands.h):
//   - Two passes walk the same pieces and the same commands. The first (prepare), in order on the
//     calling thread, draws nothing and makes everything the second reads: mask buffers,
//     premultiplied pictures, a resampled copy's place and bands. The second, on the pool, writes
//     only pixels and masks inside the piece it draws. For every command, run() takes the same
//     branch in both passes: each test before a branch reads only what the first pass has
//     settled (Caches::worthACopy and a copy's place are decided there and only read after).
//   - A command is skipped in a piece its box misses (and in the first pass, a dot without a
//     mask: it reads nothing), so its box must hold every pixel it changes.
//   - A piece clears its region to the background (Whole, Underlay) or copies the underlay's
//     pixels into the frame (Over) before its commands, or leaves it as it is (Covered: its first
//     command replaces every pixel); a row's pieces are drawn in order, so an underlay is drawn
//     before the pieces that copy it.
//   - Rows of tiles share no pixel and each lane has its scratch rows of its own, so rows may be
//     drawn in any order at once; the order by cost only keeps the threads busy.
#include "engine/render/internal/draw.h"

#include <algorithm>
#include <cstring>

#include "engine/core/parallel.h"
#include "engine/render/internal/caches.h"

namespace tinto::render {

// Fills `r` of a frame-sized buffer with the background.
void Drawer::clear(Color32* pixels, const IntRect& r) const {
  const std::size_t width = static_cast<std::size_t>(frame_->width());
  for (int y = r.y0; y < r.y1; ++y)
    fillPixels(pixels + static_cast<std::size_t>(y) * width + static_cast<std::size_t>(r.x0), frame_->clear,
               static_cast<std::size_t>(r.width()));
}

// Draws a command's pixels inside `region`, with `scratch` for sampled rows. With `prepare` it
// draws nothing but makes what drawing it there will read (mask buffers, premultiplied pictures,
// resampled bands): drawing then changes nothing but the pixels and masks inside `region`, so
// regions that do not overlap can be drawn at the same time.
void Drawer::run(const Command& c, const IntRect& region, const Target& base, std::vector<Color32>& scratch, bool prepare) {
  Target t = base;
  auto direct = [&] {
    if (prepare) {
      if (readsFiltered(c.quad)) caches_->readFiltered(c.quad.image);
      return;
    }
    Quad q = c.quad;  // drawQuad may snap its copy
    drawQuad(t, q, scratch);
  };
  t.clip = {std::max(c.clip.x0, region.x0), std::max(c.clip.y0, region.y0), std::min(c.clip.x1, region.x1),
            std::min(c.clip.y1, region.y1)};
  if (t.clip.empty()) return;
  t.blend = c.blend;
  const std::size_t size = frame_->pixelCount();
  if (c.mask >= 0) t.mask = caches_->maskBuffer(static_cast<std::size_t>(c.mask), size, prepare);
  if (c.kind == Command::Kind::Cover) {
    std::uint8_t* cover = caches_->maskBuffer(static_cast<std::size_t>(c.cover), size, prepare);
    if (!prepare)
      for (int y = t.clip.y0; y < t.clip.y1; ++y)
        std::fill_n(cover + static_cast<std::size_t>(y) * static_cast<std::size_t>(frame_->width()) + static_cast<std::size_t>(t.clip.x0),
                    t.clip.width(), std::uint8_t{0});
    t.cover = cover;
    direct();
    return;
  }
  if (t.clip.x0 >= c.box.x1 || t.clip.x1 <= c.box.x0 || t.clip.y0 >= c.box.y1 || t.clip.y1 <= c.box.y0) return;
  if (c.kind == Command::Kind::Dot) {
    if (!prepare) drawDot(t, c.dot, scratch);
    return;
  }
  if (c.kind == Command::Kind::Triangle) {
    if (!prepare)
      drawTriangle(t, c.quad, c.triangle, scratch);
    else if (triangleReadsFiltered(c.quad, c.triangle))
      caches_->readFiltered(c.quad.image);
    return;
  }
  if (c.scaledCopy < 0) {
    direct();
    return;
  }
  ScaledCopy& sc = caches_->scaled[static_cast<std::size_t>(c.scaledCopy)];
  const glm::ivec2 at = pictureOrigin(c.quad);
  if (!caches_->worthACopy(sc)) {
    direct();  // once so far: not worth a copy yet
    return;
  }
  if (!sc.built && prepare) caches_->place(sc, c.quad, at, {frame_->width(), frame_->height()});
  if (sc.box.empty()) {
    direct();
    return;
  }
  const glm::ivec2 corner = at - sc.origin;
  if (prepare) {
    caches_->askBands(sc, c, corner, std::max(t.clip.y0, c.box.y0) - corner.y, std::min(t.clip.y1, c.box.y1) - corner.y);
    return;
  }
  Quad copy;
  affineMapping({corner.x, corner.y}, {sc.box.width(), 0}, {0, sc.box.height()}, copy.map);
  copy.image = &sc.image;
  copy.tint = c.quad.tint;
  Quad covers = c.quad;
  drawQuad(t, covers, scratch, &copy);
}

void Drawer::draw(const Frame& frame, const std::vector<std::vector<Piece>>& rows, Color32* underlay, Caches& caches,
                  WorkerPool& pool) {
  frame_ = &frame;
  caches_ = &caches;
  const std::vector<Command>& commands = frame.commands;
  const Target& target = frame.target;
  Target below = target;
  below.pixels = underlay;
  for (const std::vector<Piece>& pieces : rows)
    for (const Piece& p : pieces)
      for (std::uint32_t j = p.from; j < p.to; ++j) {
        const Command& c = commands[j];
        if (c.kind == Command::Kind::Dot && c.mask < 0) continue;  // reads nothing to be made
        run(c, p.region, p.kind == Piece::Kind::Underlay ? below : target, caches.scratch(0), true);
      }
  caches.premultiplyAll(pool);
  caches.fillBands(pool);
  // The costliest rows first (by the pixels their commands may touch), so that no thread is
  // left with a heavy row at the end while the others wait.
  rowOrder_.resize(rows.size());
  rowCost_.assign(rows.size(), 0);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    rowOrder_[r] = static_cast<int>(r);
    if (pool.lanes() == 1) continue;
    for (const Piece& p : rows[r])
      for (std::uint32_t j = p.from; j < p.to; ++j) {
        const IntRect& b = commands[j].box;
        const int w = std::min(b.x1, p.region.x1) - std::max(b.x0, p.region.x0);
        const int h = std::min(b.y1, p.region.y1) - std::max(b.y0, p.region.y0);
        if (w > 0 && h > 0) rowCost_[r] += static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
      }
  }
  if (pool.lanes() > 1)
    std::stable_sort(rowOrder_.begin(), rowOrder_.end(), [&](int a, int b) {
      return rowCost_[static_cast<std::size_t>(a)] > rowCost_[static_cast<std::size_t>(b)];
    });
  pool.run(static_cast<int>(rows.size()), [&](int k, int lane) {
    const std::size_t row = static_cast<std::size_t>(rowOrder_[static_cast<std::size_t>(k)]);
    for (const Piece& p : rows[row]) {
      const Target& t = p.kind == Piece::Kind::Underlay ? below : target;
      if (p.kind == Piece::Kind::Over) {
        for (int y = p.region.y0; y < p.region.y1; ++y) {
          const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width()) + static_cast<std::size_t>(p.region.x0);
          std::memcpy(target.pixels + at, below.pixels + at, static_cast<std::size_t>(p.region.width()) * sizeof(Color32));
        }
      } else if (p.kind != Piece::Kind::Covered) {
        clear(t.pixels, p.region);
      }
      for (std::uint32_t j = p.from; j < p.to; ++j) {
        // Most of a frame's dots and pictures miss most pieces: a cheap test before the call.
        const Command& c = commands[j];
        const IntRect& b = c.box;  // a mask's cover: its clip
        if (b.x0 >= p.region.x1 || b.x1 <= p.region.x0 || b.y0 >= p.region.y1 || b.y1 <= p.region.y0) continue;
        run(c, p.region, t, caches.scratch(lane), false);
      }
    }
  });
}

}  // namespace tinto::render
