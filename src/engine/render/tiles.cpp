// Change detection and tile planning. A frame drawn into a framebuffer that still holds the last
// one is compared with it, command by command, and only the 32-pixel tiles where the two differ are
// drawn again; each dirty tile starts from its underlay, the tile as the commands below its first
// change draw it, kept from an earlier frame, so a picture that moves or is painted redraws itself
// and what lies above it, not the whole stack.
//
// It owns the last frame (its commands, and the framebuffer, size and background it was drawn
// with), the per-tile marks (dirty, first change), the underlays (their pixels and what each tile's
// holds) and the plan it hands to drawing (pieces per row of tiles). It reads the frame's commands
// and target, and the update history of the pictures this frame's commands point at
// (changedSince). It draws nothing, and never follows a picture pointer of the last frame's
// commands: those may be gone.
//
// What must hold for the tile cache to stay right (see commands.h for what the commands promise):
//   - The last frame is trusted only where the framebuffer still holds it: the stamp given to it
//     here (no two frames of any renderers share a stamp), the same size and pixel buffer, the
//     same background colour. Otherwise the frame is drawn whole, and in a screen every underlay
//     is dropped.
//   - Every pixel that the two lists draw differently lies in a dirty tile: a command with no
//     partner (an owner that came or went) dirties its box, a pair that does not draw alike
//     dirties both boxes, a pair that does but whose picture was updated dirties the part the
//     update shows through (updatedPart). Pixels elsewhere are drawn by the same commands in the
//     same order, so they keep their values.
//   - tileFirst_ of a tile is at most the index, in this frame, of the first command that changed
//     there (a command that went missing counts at the place it would have had).
//   - A tile's underlay holds commands [0, count) of this frame as they draw the tile. It is drawn
//     again when count passes the tile's first change (rounded down to the start of that owner's
//     run and to a split), and it is dropped when commands before count moved in the list
//     (firstShift_) or when a whole frame is drawn into the screen.
//   - No underlay ends between a mask's cover and a command seen through that mask (findSplits):
//     the mask buffers are not part of an underlay, so the command must be drawn after its cover.
//   - A tile that a command hides whole (findCovers: an opaque picture or colour at full alpha,
//     unmasked, blending normally, every pixel centre of the tile well inside it) is drawn from that
//     command on, with nothing before it, whenever the changes there begin at or below it: what it
//     replaces pixel for pixel cannot show, so neither the background nor an underlay is needed.
//     Such a tile's underlay is left as it was, or dropped when it holds a changed command.
//   - A row's pieces come in order, its underlays before the pieces over them; pieces of different
//     rows share no pixel, so rows are drawn at the same time.
#include "engine/render/internal/tiles.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "engine/render/render.h"

namespace tinto::render {

namespace {

// The stamp of the next frame drawn into a screen, by whichever renderer.
std::atomic<std::uint64_t> nextStamp{1};

}  // namespace

void TilePlan::plan(const Frame& frame, const Framebuffer* screen, bool changesOnly) {
  frame_ = &frame;
  const bool follows = changesOnly && screen && screen->stamp != 0 && screen->stamp == previous_.stamp &&
                       previous_.size == glm::ivec2(frame.width(), frame.height()) && previous_.pixels == frame.target.pixels &&
                       previous_.clear == frame.clear;
  const std::size_t tiles = static_cast<std::size_t>((frame.width() + kTile - 1) / kTile) *
                            static_cast<std::size_t>((frame.height() + kTile - 1) / kTile);
  const std::size_t size = frame.pixelCount();
  redrawnPixels_ = 0;
  changed_ = {};
  if (follows) {
    if (under_.valid.size() != tiles || under_.pixels.size() != size) {
      under_.pixels = Pixels(size);
      under_.count.assign(tiles, 0);
      under_.lastFirst.assign(tiles, 0);
      under_.valid.assign(tiles, 0);
    }
    dirty_.assign(tiles, 0);
    tileFirst_.assign(tiles, std::numeric_limits<std::uint32_t>::max());
    compare();
    // Commands that moved in the list: an underlay holding them no longer says which they are.
    for (std::size_t t = 0; t < tiles; ++t)
      if (under_.count[t] > firstShift_) under_.valid[t] = 0;
    findSplits();
    findCovers();
    planTiles();
  } else {
    findSplits();
    findCovers();
    const int tilesX = (frame.width() + kTile - 1) / kTile, tilesY = (frame.height() + kTile - 1) / kTile;
    const auto n = static_cast<std::uint32_t>(frame.commands.size());
    tileRows_.assign(static_cast<std::size_t>(tilesY), {});
    // Runs of tiles that begin at the same command: the background, or the cover that hides it.
    for (int ty = 0; ty < tilesY; ++ty)
      for (int tx = 0; tx < tilesX;) {
        const std::uint32_t top = cover_[static_cast<std::size_t>(ty) * static_cast<std::size_t>(tilesX) + static_cast<std::size_t>(tx)];
        int end = tx + 1;
        while (end < tilesX && cover_[static_cast<std::size_t>(ty) * static_cast<std::size_t>(tilesX) + static_cast<std::size_t>(end)] == top) ++end;
        tileRows_[static_cast<std::size_t>(ty)].push_back(top == kNoCover ? Piece{Piece::Kind::Whole, tileRect(tx, end, ty), 0, n}
                                                                          : Piece{Piece::Kind::Covered, tileRect(tx, end, ty), top, n});
        tx = end;
      }
    redrawnPixels_ = size;
    changed_ = frame.target.clip;
    if (screen) std::fill(under_.valid.begin(), under_.valid.end(), 0);
  }
}

void TilePlan::remember(Frame& frame, Framebuffer& screen) {
  screen.stamp = nextStamp.fetch_add(1, std::memory_order_relaxed);
  previous_.stamp = screen.stamp;
  previous_.size = {frame.width(), frame.height()};
  previous_.pixels = frame.target.pixels;
  previous_.clear = frame.clear;
  std::swap(previous_.commands, frame.commands);
}

// Pixels that change because of the command at `at` of this frame (where a command of the last
// frame went missing, the place it would have had): their tiles are dirty, and the tile's
// underlay cannot hold commands from `at` on.
void TilePlan::markDirty(const IntRect& r, std::size_t at) {
  const int tilesX = (frame_->width() + kTile - 1) / kTile;
  const IntRect b = frame_->within(r);
  if (b.empty()) return;
  const auto k = static_cast<std::uint32_t>(at);
  for (int ty = b.y0 / kTile; ty <= (b.y1 - 1) / kTile; ++ty)
    for (int tx = b.x0 / kTile; tx <= (b.x1 - 1) / kTile; ++tx) {
      const std::size_t t = static_cast<std::size_t>(ty) * static_cast<std::size_t>(tilesX) + static_cast<std::size_t>(tx);
      dirty_[t] = 1;
      tileFirst_[t] = std::min(tileFirst_[t], k);
    }
}

// The pixels where a picture's updates since `generation` show through the command.
IntRect TilePlan::updatedPart(const Command& c, std::uint64_t generation) const {
  const SourceImage& img = *c.quad.image;
  const IntRect r = img.changedSince(generation);
  if (r.empty()) return {};
  const glm::dvec4& uv = c.quad.uv;
  if (uv.z == 0 || uv.w == 0) return c.box;
  // A sample reaches one texel beyond its own; two keep rounding out of it.
  auto s = [&](int x) { return (static_cast<double>(x) / img.width() - uv.x) / uv.z; };
  auto t = [&](int y) { return (static_cast<double>(y) / img.height() - uv.y) / uv.w; };
  const double s0 = s(r.x0 - 2), s1 = s(r.x1 + 2), t0 = t(r.y0 - 2), t1 = t(r.y1 + 2);
  return mappedBox(c.quad.map, std::min(s0, s1), std::max(s0, s1), std::min(t0, t1), std::max(t0, t1), c.box);
}

// When two commands differ only in how much of a picture quad an image's linear fill shows, the
// pixels that change are those of the strips between the two fills' ends (each pixel inside both
// samples the same whichever part is shown, and so does a resampled copy); false otherwise.
namespace {
bool fillStrips(const Command& a, const Command& b, IntRect& out) {
  const Fill &fa = a.quad.fill, &fb = b.quad.fill;
  if (a.kind != Command::Kind::Quad || b.kind != Command::Kind::Quad || a.cover >= 0 || fa.radial || fb.radial ||
      fa == fb)
    return false;
  Command same = b;
  same.quad.fill = fa;
  same.box = a.box;
  if (!a.drawsLike(same)) return false;
  const double t0 = std::min(fa.t0, fb.t0), t1 = std::max(fa.t1, fb.t1);
  const double s0 = std::min(fa.s0, fb.s0), s1 = std::max(fa.s1, fb.s1);
  out = {};
  const auto strip = [&](double lo0, double lo1, double hi0, double hi1, bool alongS) {
    if (lo0 == lo1) return;
    const double lo = std::min(lo0, lo1), hi = std::max(lo0, lo1);
    const IntRect r = alongS ? mappedBox(b.quad.map, lo, hi, hi0, hi1, b.clip) : mappedBox(b.quad.map, hi0, hi1, lo, hi, b.clip);
    out = out.united(r);
  };
  strip(fa.s0, fb.s0, t0, t1, true);
  strip(fa.s1, fb.s1, t0, t1, true);
  strip(fa.t0, fb.t0, s0, s1, false);
  strip(fa.t1, fb.t1, s0, s1, false);
  return true;
}
}  // namespace

// Where this frame's commands differ from the last frame's, as tiles. The two lists are lined up
// by who drew what, in order: a command with no partner (an object that came or went) dirties
// its pixels, and so does a partner that draws differently. Pixels outside every dirty box are
// drawn by the same commands in the same order as before, so they keep their values.
void TilePlan::compare() {
  const std::vector<Command>& was = previous_.commands;
  const std::vector<Command>& commands = frame_->commands;
  firstShift_ = commands.size();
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
      IntRect strips;
      if (fillStrips(a, b, strips)) {
        markDirty(strips, j);
        if (a.generation != b.generation) markDirty(updatedPart(b, a.generation), j);
      } else if (!a.drawsLike(b)) {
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

// splits_[k]: whether the commands from k on can be drawn over an underlay of the ones before:
// none of them may be seen through a mask that a command before k wrote.
void TilePlan::findSplits() {
  const std::vector<Command>& commands = frame_->commands;
  splits_.assign(commands.size() + 1, 1);
  // For each command seen through a mask, the cover it reads: no split between the two.
  std::vector<std::size_t> lastCover;
  for (std::size_t j = 0; j < commands.size(); ++j) {
    const Command& c = commands[j];
    if (c.mask >= 0) {
      const auto d = static_cast<std::size_t>(c.mask);
      const std::size_t from = d < lastCover.size() ? lastCover[d] : 0;
      for (std::size_t k = from + 1; k <= j; ++k) splits_[k] = 0;
    }
    if (c.kind == Command::Kind::Cover) {
      const auto d = static_cast<std::size_t>(c.cover);
      if (lastCover.size() <= d) lastCover.resize(d + 1, 0);
      lastCover[d] = j;
    }
  }
}

// cover_[t]: the last command that hides everything below it in tile t (paintsOpaque, and
// CoverTest there, seen
// through no mask, blending normally), moved down to a split so that the masks read from there on
// are written from there on; drawing the tile from it gives the pixels of drawing it from the start.
void TilePlan::findCovers() {
  const std::vector<Command>& commands = frame_->commands;
  const int tilesX = (frame_->width() + kTile - 1) / kTile, tilesY = (frame_->height() + kTile - 1) / kTile;
  cover_.assign(static_cast<std::size_t>(tilesX) * static_cast<std::size_t>(tilesY), kNoCover);
  for (std::size_t j = 0; j < commands.size(); ++j) {
    const Command& c = commands[j];
    if (c.kind != Command::Kind::Quad || c.mask >= 0 || c.blend != BlendMode::Normal || c.quad.tint.a != 255 ||
        c.box.width() < kTile || c.box.height() < kTile)
      continue;
    // The tiles wholly inside both its clip and its box.
    const IntRect in = frame_->within({std::max(c.clip.x0, c.box.x0), std::max(c.clip.y0, c.box.y0), std::min(c.clip.x1, c.box.x1),
                                       std::min(c.clip.y1, c.box.y1)});
    const int tx0 = (in.x0 + kTile - 1) / kTile, ty0 = (in.y0 + kTile - 1) / kTile;
    const int tx1 = in.x1 == frame_->width() ? tilesX : in.x1 / kTile, ty1 = in.y1 == frame_->height() ? tilesY : in.y1 / kTile;
    if (tx0 >= tx1 || ty0 >= ty1 || !paintsOpaque(c.quad)) continue;
    const CoverTest test(c.quad);
    // All the tiles at once when their whole block is covered (a backdrop), else tile by tile.
    const bool all = test.covers({tileRect(tx0, tx1, ty0).x0, tileRect(tx0, tx1, ty0).y0, tileRect(tx0, tx1, ty1 - 1).x1,
                                  tileRect(tx0, tx1, ty1 - 1).y1});
    for (int ty = ty0; ty < ty1; ++ty)
      for (int tx = tx0; tx < tx1; ++tx)
        if (all || test.covers(tileRect(tx, tx + 1, ty)))
          cover_[static_cast<std::size_t>(ty) * static_cast<std::size_t>(tilesX) + static_cast<std::size_t>(tx)] = static_cast<std::uint32_t>(j);
  }
  for (std::uint32_t& top : cover_)
    if (top != kNoCover)
      while (top > 0 && !splits_[top]) --top;
}

IntRect TilePlan::tileRect(int tx0, int tx1, int ty) const {
  return IntRect{tx0 * kTile, ty * kTile, std::min(tx1 * kTile, frame_->width()), std::min((ty + 1) * kTile, frame_->height())};
}

// Which dirty tiles draw what: each from its underlay (the commands below its first change,
// drawn again only when they changed there) and then the commands above it.
void TilePlan::planTiles() {
  const std::vector<Command>& commands = frame_->commands;
  const int tilesX = (frame_->width() + kTile - 1) / kTile, tilesY = (frame_->height() + kTile - 1) / kTile;
  const auto n = static_cast<std::uint32_t>(commands.size());
  tileRows_.assign(static_cast<std::size_t>(tilesY), {});
  runStart_.resize(commands.size() + 1);
  for (std::size_t j = 0; j <= commands.size(); ++j)
    runStart_[j] = j > 0 && j < commands.size() && commands[j].owner == commands[j - 1].owner ? runStart_[j - 1]
                                                                                           : static_cast<std::uint32_t>(j);
  for (int ty = 0; ty < tilesY; ++ty) {
    const std::size_t row = static_cast<std::size_t>(ty) * static_cast<std::size_t>(tilesX);
    std::vector<Piece>& pieces = tileRows_[static_cast<std::size_t>(ty)];
    // Where each dirty tile starts drawing, and which underlays must be drawn afresh first.
    for (int tx = 0; tx < tilesX; ++tx) {
      const std::size_t t = row + static_cast<std::size_t>(tx);
      if (!dirty_[t]) continue;
      // From the first command of the owner whose commands changed: a particle system's dots
      // change from frame to frame, and so would the first of them to touch a tile.
      std::uint32_t k = runStart_[std::min(tileFirst_[t], n)];
      while (k > 0 && !splits_[k]) --k;
      // It must hold less when a command it holds changed; it may hold more once the changes
      // have begun at the same command for two frames running (a picture moving or painted).
      const bool raise = k > under_.count[t] && k == under_.lastFirst[t];
      under_.lastFirst[t] = k;
      if (cover_[t] != kNoCover && cover_[t] >= k) {
        // Drawn from its cover, which hides the changes below it: no underlay, and one that
        // holds a changed command is no longer right.
        if (under_.count[t] > k) under_.valid[t] = 0;
        dirty_[t] = 2;
        continue;
      }
      if (!under_.valid[t] || under_.count[t] > k || raise) {
        under_.count[t] = k;
        under_.valid[t] = 2;  // to draw
      }
    }
    for (int tx = 0; tx < tilesX;) {
      const std::size_t t = row + static_cast<std::size_t>(tx);
      if (under_.valid[t] != 2) {
        ++tx;
        continue;
      }
      int end = tx;
      while (end < tilesX && under_.valid[row + static_cast<std::size_t>(end)] == 2 &&
             under_.count[row + static_cast<std::size_t>(end)] == under_.count[t])
        under_.valid[row + static_cast<std::size_t>(end++)] = 1;
      pieces.push_back({Piece::Kind::Underlay, tileRect(tx, end, ty), 0, under_.count[t]});
      tx = end;
    }
    // Runs of dirty tiles drawn alike: over the same underlay, or from the same cover.
    const auto start = [&](std::size_t t) {
      const bool covered = dirty_[t] == 2;
      return std::make_pair(covered, covered ? cover_[t] : under_.count[t]);
    };
    for (int tx = 0; tx < tilesX;) {
      const std::size_t t = row + static_cast<std::size_t>(tx);
      if (!dirty_[t]) {
        ++tx;
        continue;
      }
      const auto [covered, from] = start(t);
      int end = tx;
      while (end < tilesX && dirty_[row + static_cast<std::size_t>(end)] && start(row + static_cast<std::size_t>(end)) == start(t))
        ++end;
      const IntRect r = tileRect(tx, end, ty);
      pieces.push_back({covered ? Piece::Kind::Covered : Piece::Kind::Over, r, from, n});
      redrawnPixels_ += static_cast<std::size_t>(r.width()) * static_cast<std::size_t>(r.height());
      changed_ = changed_.united(r);
      tx = end;
    }
  }
}

}  // namespace tinto::render
