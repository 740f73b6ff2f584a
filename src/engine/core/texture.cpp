/*
 * Stores a picture's pixels in zeroed memory and records which rectangle of them each upload
 * covers. Texture's writes first call own(), which copies a buffer that another holder still
 * shares, and changed areas gather in pendingDirty_. apply() turns that rectangle into the next
 * version's entry, and uploadedSince() unites the entries a reader has not seen yet. The
 * allocation functions also keep one running count of pixel bytes for the whole program.
 */
#include "engine/core/texture.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdlib>
#include <utility>

#if defined(__unix__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#endif

namespace tinto {

namespace {

// The mathematical modulo: the result is in [0, n) for negative `v` too.
int wrap(int v, int n) {
  // The remainder takes the sign of v: with n = 8, -1 gives -1, and adding 8 makes it 7, the last
  // column.
  const int m = v % n;
  return m < 0 ? m + n : m;
}

}  // namespace

IntRect IntRect::united(const IntRect& other) const {
  // An empty side is dropped, not merged, because its corners, often (0, 0), would stretch the
  // result to reach them.
  if (other.empty()) return empty() ? IntRect{} : *this;
  if (empty()) return other;
  return {std::min(x0, other.x0), std::min(y0, other.y0), std::max(x1, other.x1), std::max(y1, other.y1)};
}

Texture::Texture(int width, int height, std::string resourcePath)
    : width_(width), height_(height), resourcePath_(std::move(resourcePath)) {
  assert(width >= 1 && height >= 1);
  pixels_ = std::make_shared<Pixels>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                                     Color32{255, 255, 255, 255});
}

Texture::Texture(int width, int height, std::string resourcePath, Transparent)
    : width_(width), height_(height), resourcePath_(std::move(resourcePath)) {
  assert(width >= 1 && height >= 1);
  // No fill value is passed, so the allocator's empty construct leaves the zeroed memory
  // untouched.
  pixels_ = std::make_shared<Pixels>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
}

#if defined(__unix__) && !defined(__EMSCRIPTEN__)
// Buffers of 64 KiB and more are mapped from the system (zero pages, resident once written and
// given back at once when freed); smaller ones come from malloc, zeroed.
constexpr std::size_t kMapFrom = std::size_t{64} << 10;
#endif

namespace {
std::atomic<std::size_t> pixelBytes{0};
}  // namespace

std::size_t pixelMemoryInUse() noexcept { return pixelBytes.load(std::memory_order_relaxed); }

void* allocatePixelMemory(std::size_t bytes) {
#if defined(__unix__) && !defined(__EMSCRIPTEN__)
  if (bytes >= kMapFrom) {
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    pixelBytes.fetch_add(bytes, std::memory_order_relaxed);
    return p;
  }
#endif
  // calloc may return null for zero bytes, which would pass for a failure, so at least one byte is
  // requested.
  void* p = std::calloc(bytes > 0 ? bytes : 1, 1);
  if (!p) throw std::bad_alloc();
  pixelBytes.fetch_add(bytes, std::memory_order_relaxed);
  return p;
}

// The size must be the one given at allocation: it selects munmap or free by the same threshold
// and is what the counter gives back.
void freePixelMemory(void* p, [[maybe_unused]] std::size_t bytes) noexcept {
  pixelBytes.fetch_sub(bytes, std::memory_order_relaxed);
#if defined(__unix__) && !defined(__EMSCRIPTEN__)
  if (bytes >= kMapFrom) {
    ::munmap(p, bytes);
    return;
  }
#endif
  std::free(p);
}

std::size_t Texture::indexOf(int x, int y) const {
  return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
}

Color32 Texture::getPixel(int x, int y) const { return (*pixels_)[indexOf(wrap(x, width_), wrap(y, height_))]; }

void Texture::setPixel(int x, int y, Color32 c) {
  const int wx = wrap(x, width_);
  const int wy = wrap(y, height_);
  // Must come before indexing, since it may replace the buffer.
  own();
  (*pixels_)[indexOf(wx, wy)] = c;
  pendingDirty_ = pendingDirty_.united({wx, wy, wx + 1, wy + 1});
}

Color32* Texture::row(int y) {
  assert(y >= 0 && y < height_);
  own();
  return pixels_->data() + indexOf(0, y);
}

const Color32* Texture::row(int y) const {
  assert(y >= 0 && y < height_);
  return pixels_->data() + indexOf(0, y);
}

void Texture::markDirty(const IntRect& r) {
  // A rectangle wholly outside the texture comes out empty here, and united() then ignores it.
  const IntRect clipped{std::max(r.x0, 0), std::max(r.y0, 0), std::min(r.x1, width_), std::min(r.y1, height_)};
  pendingDirty_ = pendingDirty_.united(clipped);
}

void Texture::fill(Color32 c) {
  own();
  std::fill(pixels_->begin(), pixels_->end(), c);
  pendingDirty_ = bounds();
}

void Texture::copyFrom(const Texture& other) {
  assert(other.width_ == width_ && other.height_ == height_);
  // Shared until one of the two is written.
  pixels_ = other.pixels_;
  pendingDirty_ = bounds();
}

void Texture::apply() {
  ++version_;
  lastUpload_ = pendingDirty_;
  history_[version_ % kHistory] = lastUpload_;
  IntRect& block = blocks_[(version_ / kHistory) % kHistory];
  // A multiple of 64 opens a block, overwriting what its slot held 64 blocks earlier; the versions
  // after it widen the union. Version 130 widens blocks_[2], which version 128 opened.
  block = version_ % kHistory == 0 ? lastUpload_ : block.united(lastUpload_);
  pendingDirty_ = {};
}

IntRect Texture::uploadedSince(std::uint64_t version) const {
  if (version >= version_) return {};
  IntRect r;
  if (version_ - version > kHistory) {
    // Whole blocks, from the one holding version + 1 (its earlier uploads too: more is safe).
    const std::uint64_t first = (version + 1) / kHistory, last = version_ / kHistory;
    // From 64 blocks apart, the first block's slot already belongs to a later block. Nearer cases
    // are read whole: from version 100 to 200, blocks 1 to 3 are united.
    if (last - first >= kHistory) return bounds();
    for (std::uint64_t b = first; b <= last; ++b) r = r.united(blocks_[b % kHistory]);
    return r;
  }
  for (std::uint64_t v = version + 1; v <= version_; ++v) r = r.united(history_[v % kHistory]);
  return r;
}

}  // namespace tinto
