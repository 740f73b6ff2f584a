// The renderer's pixel layer: the blend loops and the pictures they read. Every blend is straight
// alpha source-over with correct rounding, out = (s*a + d*(255-a) + 127) / 255 per channel (the
// alpha channel composes as if s were 255), except that of filtered samples, which come
// premultiplied and blend as such; in integers only, so every machine gives the same bytes. The
// loops have an SSE2 form and a scalar form that compute exactly the same thing, and so do the other
// blend modes' (multiply, add).
// A SourceImage is the renderer's own copy of a picture: per row, the runs of pixels worth drawing
// (transparent stretches are left out, opaque ones are marked so that they are copied rather than
// blended) with just their pixels packed together, so a mostly transparent layer costs memory and
// memory traffic for its visible part only; plus a premultiplied copy of the whole picture for
// filtered sampling, made on first need.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/blend.h"
#include "engine/core/color.h"
#include "engine/core/texture.h"

namespace tinto::render {

/// x / 255 rounded down, exact for 0 <= x < 65535.
constexpr std::uint32_t div255(std::uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }
/// a * b / 255, correctly rounded, for bytes.
constexpr std::uint8_t mul255(std::uint32_t a, std::uint32_t b) { return static_cast<std::uint8_t>(div255(a * b + 127)); }
/// One pixel blended over another.
Color32 blendPixel(Color32 dst, Color32 src);
/// A colour from floats, each channel clamped to [0, 1] and rounded to a byte.
Color32 toColor32(const Color& c);

inline constexpr Color32 kWhite{255, 255, 255, 255};

/// Blends n source pixels over dst; each source is first tinted (channel-wise times `tint`) and its
/// alpha times `mask[i]` when a mask row is given.
void blendRow(Color32* dst, const Color32* src, int n, Color32 tint, const std::uint8_t* mask);
/// Blends n premultiplied source pixels over dst (filtered samples come so): each is tinted
/// (colour channels times the tint's, then all four times the tint's alpha and `mask[i]`), then
/// out = s + d * (255 - s.a) / 255 per channel, each product correctly rounded.
void blendPremultiplied(Color32* dst, const Color32* src, int n, Color32 tint, const std::uint8_t* mask);
void blendPremultipliedScalar(Color32* dst, const Color32* src, int n, Color32 tint, const std::uint8_t* mask);
/// Blends one colour over n pixels, its alpha times `mask[i]` when a mask row is given.
void blendSolid(Color32* dst, Color32 colour, int n, const std::uint8_t* mask);
/// The same loops without SIMD, for testing that both forms agree.
void blendRowScalar(Color32* dst, const Color32* src, int n, Color32 tint, const std::uint8_t* mask);
void blendSolidScalar(Color32* dst, Color32 colour, int n, const std::uint8_t* mask);
/// Blends n source pixels (`src` nullptr: white ones) by `mode` (Multiply or Additive): each is
/// tinted and masked as blendRow does for straight sources (then premultiplied) or as
/// blendPremultiplied does for `premultiplied` ones, then, with the premultiplied source p,
/// multiply gives d * (255 - p.a + p.c) / 255 and add gives min(d + p.c, 255) per colour channel,
/// and the alpha p.a + d.a * (255 - p.a) / 255, each product correctly rounded.
void blendModeRow(BlendMode mode, Color32* dst, const Color32* src, int n, Color32 tint, const std::uint8_t* mask,
                  bool premultiplied);
void blendModeRowScalar(BlendMode mode, Color32* dst, const Color32* src, int n, Color32 tint, const std::uint8_t* mask,
                        bool premultiplied);
/// Writes n mask values: the source alpha, tinted, times the enclosing mask (255 without one).
void coverRow(std::uint8_t* dst, const Color32* src, int n, Color32 tint, const std::uint8_t* parent);
void coverSolid(std::uint8_t* dst, std::uint8_t alpha, int n, const std::uint8_t* parent);

/// n pixels premultiplied: each colour channel times the alpha, correctly rounded.
void premultiply(Color32* dst, const Color32* src, std::size_t n);
/// Sets n pixels to one colour.
void fillPixels(Color32* dst, Color32 colour, std::size_t n);

/// A row's run of pixels worth drawing: its columns [x0, x1), where its pixels start in the row's
/// packed pixels, and whether all of them are opaque. Short transparent gaps stay inside runs.
struct Run {
  int x0, x1;
  int offset;
  bool opaque;
};

class SourceImage {
 public:
  SourceImage() = default;
  SourceImage(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  /// The runs of row y, left to right.
  const std::vector<Run>& runs(int y) const { return rows_[static_cast<std::size_t>(y)].runs; }
  /// The pixels of row y's runs, one after another (straight alpha); in a shared picture, the
  /// whole row (its runs' offsets are their columns).
  const Color32* packed(int y) const {
    return shared_ ? shared_->data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_)
                   : rows_[static_cast<std::size_t>(y)].pixels.data();
  }
  /// The whole picture premultiplied, row 0 first (made on first call, then kept up to date).
  const Color32* premultiplied();
  /// premultiplied() in two steps, so that the rows can be made on several threads:
  /// startPremultiplied() makes room (all zero) and says whether the rows are to be made (false
  /// when the copy is there already), then premultiplyRows() makes rows [y0, y1) of it.
  bool startPremultiplied();
  void premultiplyRows(int y0, int y1);
  /// The premultiplied copy if it is made (nullptr otherwise); reading it so is not counted.
  const Color32* premultipliedMade() const { return premul_.empty() ? nullptr : premul_.data(); }
  /// How many times premultiplied() was asked for, so an owner can tell when it is no longer read.
  std::uint64_t premultipliedReads() const { return premultipliedReads_; }
  /// Gives the premultiplied copy back (it is made again when next asked for).
  void dropPremultiplied() { Pixels().swap(premul_); }

  /// Takes the pixels inside `r` from `pixels` (a picture of the same size, row-major); pixels
  /// outside `r` keep what they were.
  void update(const Color32* pixels, IntRect r);
  /// The same in two steps, so that the rows can be taken on several threads: beginUpdate counts
  /// the update (its generation, what it changes) and gives `r` clipped to the picture; takeRows
  /// then takes rows [y0, y1) of it, with `line` as its own scratch row. Until every row is taken
  /// the picture must not be drawn.
  IntRect beginUpdate(IntRect r);
  void takeRows(const Color32* pixels, const IntRect& r, int y0, int y1, std::vector<Color32>& line);
  /// Shows `pixels` (a picture of this size that its owner keeps unchanged while this holds it)
  /// without a copy: it counts as an update of the whole picture, whose rows takeRows then only
  /// scans for their runs (reading the shared pixels, whatever it is given). A later update first
  /// copies the pixels in.
  IntRect beginShare(std::shared_ptr<const Pixels> pixels);
  bool shared() const { return shared_ != nullptr; }
  /// Bytes of its own: its rows' runs and packed pixels (not the shared ones), and its
  /// premultiplied copy.
  std::size_t ownBytes() const;
  std::size_t premultipliedBytes() const { return premul_.capacity() * sizeof(Color32); }
  /// Takes `count` whole rows from `y` on, given one after another, into a picture made in bands:
  /// no update is counted, so that bands of one picture can be set from several threads at once.
  void setRows(int y, int count, const Color32* rows);
  /// True when every pixel is opaque (each row one opaque run): whatever such a picture draws at
  /// full alpha hides what lies below it. A walk over the rows.
  bool opaque() const;
  /// How many pixels the last update took in (for tests and benchmarks).
  std::size_t lastConverted() const { return lastConverted_; }
  /// Counts the updates, so that copies made from this picture know when they are stale.
  std::uint64_t generation() const { return generation_; }
  /// The pixels that the updates after `generation` changed: the union of their rectangles, or the
  /// whole picture when that history is no longer kept.
  IntRect changedSince(std::uint64_t generation) const;
  /// Set by the owner to tell pictures apart from one frame to the next (never reused).
  std::uint64_t serial = 0;
  /// False for pictures that are made afresh whenever they change (text): no scaled copies of them.
  bool copyable = true;
  /// True for a picture whose pixels are premultiplied already (a resampled copy), which blend as
  /// such; its runs are found as for any picture (alpha is alpha either way).
  bool premultipliedPixels = false;

 private:
  struct Row {
    std::vector<Run> runs;
    std::vector<Color32> pixels;
  };
  void unpack(int y, Color32* out) const;
  void pack(int y, const Color32* in);

  int width_ = 0, height_ = 0;
  std::vector<Row> rows_;
  std::shared_ptr<const Pixels> shared_;
  void unshare();
  IntRect noteUpdate(IntRect r);
  // Zero pages until its rows are made: making them (on several threads) is the first touch of
  // its memory, and the transparent gaps are never written.
  Pixels premul_;
  std::uint64_t premultipliedReads_ = 0;
  std::vector<Color32> line_;  // one unpacked row
  std::size_t lastConverted_ = 0;
  std::uint64_t generation_ = 0;
  static constexpr std::size_t kHistory = 16;
  IntRect history_[kHistory];  // what update number g changed is history_[g % kHistory]
};

}  // namespace tinto::render
