// Change detection and tile planning: compares a frame's commands with the last frame's in the same
// framebuffer and plans which 32-pixel tiles to draw again, each from which underlay. The rules
// are at the top of tiles.cpp.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/texture.h"
#include "engine/render/internal/commands.h"

namespace tinto {

struct Framebuffer;

namespace render {

inline constexpr int kTile = 32;

// A piece of a frame's drawing: commands [from, to) inside `region`, either over the background
// in the frame (Whole), over the background in the underlay (Underlay), over the underlay's
// pixels copied into the frame (Over), or straight into the frame (Covered: the first command
// hides every pixel of the region, so nothing need be there before it). A row of tiles has its
// pieces in order; rows are drawn side by side.
struct Piece {
  enum class Kind : std::uint8_t { Whole, Underlay, Over, Covered };
  Kind kind;
  IntRect region;
  std::uint32_t from, to;
};

class TilePlan {
 public:
  // Plans the drawing of `frame`. Into a `screen` that holds the last frame remembered here (with
  // `changesOnly`), only the tiles where the two differ are drawn; otherwise everything is.
  void plan(const Frame& frame, const Framebuffer* screen, bool changesOnly);
  // Once `frame` is drawn into `screen`: marks the screen as holding it, and keeps the frame (its
  // commands are taken) to compare the next one with.
  void remember(Frame& frame, Framebuffer& screen);

  // The plan: per row of tiles, its pieces in drawing order.
  const std::vector<std::vector<Piece>>& rows() const { return tileRows_; }
  // The underlays' pixels (frame-sized), which Underlay pieces draw into and Over pieces copy.
  Color32* underlay() { return under_.pixels.data(); }
  // What the plan draws afresh: how many pixels, and their bounds (empty: none).
  std::size_t redrawnPixels() const { return redrawnPixels_; }
  const IntRect& changed() const { return changed_; }

 private:
  void compare();
  void markDirty(const IntRect& r, std::size_t at);
  void markShift(std::size_t at) { firstShift_ = std::min(firstShift_, at); }
  IntRect updatedPart(const Command& c, std::uint64_t generation) const;
  void findSplits();
  void findCovers();
  void planTiles();
  IntRect tileRect(int tx0, int tx1, int ty) const;

  const Frame* frame_ = nullptr;  // of the plan being made
  // The last frame drawn into a framebuffer, to compare the next one with. Its commands are only
  // compared: their picture pointers and copies may be gone.
  struct Previous {
    std::vector<Command> commands;
    std::uint64_t stamp = 0;
    glm::ivec2 size{0};
    const Color32* pixels = nullptr;
    Color32 clear{};
  } previous_;
  std::vector<std::uint8_t> dirty_;       // per tile of the frame (2: dirty, drawn from its cover)
  std::size_t firstShift_ = 0;            // the first command of this frame that moved in the list
  std::vector<std::uint32_t> tileFirst_;  // per tile: the first command that changed there
  std::vector<std::uint8_t> splits_;
  // Per tile: the last command that hides everything below it there and may begin the drawing
  // (a split), or kNoCover.
  static constexpr std::uint32_t kNoCover = ~std::uint32_t{0};
  std::vector<std::uint32_t> cover_;
  // Per tile, the frame as the commands below the tile's first change draw it, kept while those
  // commands stay as they are: the pictures below something that moves or is painted are drawn
  // once, and each frame after copies them and draws only what lies above.
  struct Underlay {
    Pixels pixels;  // untouched until a tile is first drawn into it
    std::vector<std::uint32_t> count;      // per tile: the commands it holds
    std::vector<std::uint32_t> lastFirst;  // per tile: where the changes began the frame before
    std::vector<std::uint8_t> valid;       // per tile
  } under_;
  std::vector<std::vector<Piece>> tileRows_;  // per row of tiles
  std::vector<std::uint32_t> runStart_;       // per command: the first of its owner's run
  std::size_t redrawnPixels_ = 0;
  IntRect changed_;
};

}  // namespace render
}  // namespace tinto
