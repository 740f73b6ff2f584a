// Drawing a frame: runs its commands over the pieces that tile planning chose, on the worker pool.
// The rules are at the top of draw.cpp.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/render/internal/commands.h"
#include "engine/render/internal/tiles.h"

namespace tinto {

class WorkerPool;

namespace render {

struct Caches;

class Drawer {
 public:
  // Draws the pieces of `rows` (Underlay pieces into `underlay`, a frame-sized buffer): first, in
  // order on the calling thread, whatever they will read is asked of `caches` and made; then the
  // rows of tiles are drawn, on as many threads as the pool has.
  void draw(const Frame& frame, const std::vector<std::vector<Piece>>& rows, Color32* underlay, Caches& caches, WorkerPool& pool);

 private:
  void run(const Command& c, const IntRect& region, const Target& base, std::vector<Color32>& scratch, bool prepare);
  void clear(Color32* pixels, const IntRect& r) const;

  // Of the frame being drawn.
  const Frame* frame_ = nullptr;
  Caches* caches_ = nullptr;
  std::vector<int> rowOrder_;  // the rows of tiles in the order they are drawn
  std::vector<std::uint64_t> rowCost_;
};

}  // namespace render
}  // namespace tinto
