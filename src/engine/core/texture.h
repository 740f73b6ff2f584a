// CPU-side pixel buffers. Game code paints into a Texture freely; the renderer only sees the pixels
// as of the last apply(), and uploads just the rectangle that changed since the apply before it, so
// a brush stroke costs a small upload rather than the whole picture.
// Pixel (0, 0) is the bottom-left pixel and rows are stored bottom-up, matching screen coordinates;
// image files (top-down) are flipped when they are read and written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/color.h"

namespace tinto {

/// Zeroed memory for pixels (see PixelAllocator), and its release.
void* allocatePixelMemory(std::size_t bytes);
void freePixelMemory(void* p, std::size_t bytes) noexcept;
/// Bytes of pixel memory in use now (every buffer made so: pictures, frames, the renderer's copies).
std::size_t pixelMemoryInUse() noexcept;

/// The allocator of pixel buffers. A large buffer comes straight from the system, zeroed and
/// untouched, and elements made without a value are left as they are (zero): the rows of a
/// picture that are never written (the transparent margins of most layers) take no memory.
template <typename T>
struct PixelAllocator {
  using value_type = T;
  PixelAllocator() = default;
  template <typename U>
  PixelAllocator(const PixelAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(allocatePixelMemory(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { freePixelMemory(p, n * sizeof(T)); }
  template <typename U>
  void construct(U*) noexcept {}  // already zero, and zero is the value
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <typename U>
  friend bool operator==(const PixelAllocator&, const PixelAllocator<U>&) noexcept {
    return true;
  }
};

/// A picture's pixels, row-major.
using Pixels = std::vector<Color32, PixelAllocator<Color32>>;

/// A half-open pixel rectangle [x0, x1) x [y0, y1).
struct IntRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

  /// True when the rectangle covers no pixel.
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  /// Width in pixels (0 when empty).
  int width() const { return empty() ? 0 : x1 - x0; }
  /// Height in pixels (0 when empty).
  int height() const { return empty() ? 0 : y1 - y0; }
  /// The smallest rectangle holding both; an empty side does not count.
  IntRect united(const IntRect& other) const;
  friend bool operator==(const IntRect&, const IntRect&) = default;
};

class Texture {
 public:
  /// A new texture (sizes >= 1), every pixel opaque white (255,255,255,255), nothing dirty, version() 0.
  Texture(int width, int height, std::string resourcePath = {});
  struct Transparent {};
  /// The same with every pixel (0, 0, 0, 0), in memory not touched yet (a picture being decoded
  /// writes only its rows that are not all zero).
  Texture(int width, int height, std::string resourcePath, Transparent);

  /// Width in pixels.
  int width() const { return width_; }
  /// Height in pixels.
  int height() const { return height_; }
  /// The resource the texture was loaded from; empty for textures made at run time.
  const std::string& resourcePath() const { return resourcePath_; }

  /// The pixel at (x mod width, y mod height); any integer, negative too, wraps around.
  Color32 getPixel(int x, int y) const;
  /// Sets the pixel at the wrapped position and adds it to the dirty rectangle.
  void setPixel(int x, int y, Color32 c);

  /// Row `y` (0 is the bottom, no wrap-around) for hot loops; writers then call markDirty.
  Color32* row(int y);
  /// Row `y` (0 is the bottom, no wrap-around), read-only.
  const Color32* row(int y) const;
  /// Adds `r`, clipped to the texture, to the dirty rectangle.
  void markDirty(const IntRect& r);

  /// All pixels, row-major, row 0 at the bottom.
  const Pixels& pixels() const { return *pixels_; }
  /// All pixels for direct writes; writers then call markDirty.
  Pixels& pixels() {
    own();
    return *pixels_;
  }
  /// The pixels as they are now, for a holder that only reads them: the texture's next write
  /// copies them first, so the holder's stay as they were (the renderer shows a still picture so,
  /// without a copy of its own).
  std::shared_ptr<const Pixels> sharePixels() const { return pixels_; }
  /// Sets every pixel to `c` and marks the whole texture dirty.
  void fill(Color32 c);
  /// Copies the pixels of a texture of the same size and marks the whole texture dirty.
  void copyFrom(const Texture& other);

  /// Uploads: what the renderer shows is the pixels as of the last apply(). Bumps version(), and sets lastUpload() to the dirty rectangle accumulated since the previous apply (then clears it).
  void apply();
  /// How many times apply() has run.
  std::uint64_t version() const { return version_; }
  /// The rectangle the last apply() uploaded (empty when nothing had changed).
  const IntRect& lastUpload() const { return lastUpload_; }
  /// The rectangle changed since the last apply().
  const IntRect& pendingDirty() const { return pendingDirty_; }
  /// Everything uploaded by the applies after `version`: the union of their rectangles (exactly for
  /// the last 64 applies, by blocks of 64 beyond), or the whole texture when that history is too old
  /// to be kept (a brush stroke applies many times a frame).
  IntRect uploadedSince(std::uint64_t version) const;

 private:
  std::size_t indexOf(int x, int y) const;
  IntRect bounds() const { return {0, 0, width_, height_}; }

  int width_;
  int height_;
  std::string resourcePath_;
  // Before a write: pixels someone else holds are copied, and the copy written.
  void own() {
    if (pixels_.use_count() > 1) pixels_ = std::make_shared<Pixels>(*pixels_);
  }

  std::shared_ptr<Pixels> pixels_;
  static constexpr std::size_t kHistory = 64;
  IntRect history_[kHistory];  // the upload of version v is history_[v % kHistory]
  // Further back, coarser: blocks_[(v / kHistory) % kHistory] holds the union of the uploads of
  // every version of v's block, so a stroke of hundreds of applies still reads as its own rectangle.
  IntRect blocks_[kHistory];
  IntRect pendingDirty_;
  IntRect lastUpload_;
  std::uint64_t version_ = 0;
};

}  // namespace tinto
