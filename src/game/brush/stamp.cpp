#include "game/brush/stamp.h"
#include "engine/core/texture.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tinto {

Footprint Footprint::of(const Texture& brush) {
  Footprint fp;
  fp.width = brush.width();
  fp.height = brush.height();
  for (int j = 0; j < brush.height(); ++j) {
    const Color32* px = brush.row(j);
    for (int i = 0; i < brush.width();) {
      if (px[i].a <= 25) {  // 25/255 is not above 0.1; 26/255 is
        ++i;
        continue;
      }
      int end = i;
      while (end < brush.width() && px[end].a > 25) ++end;
      fp.spans.push_back({j, i, end - i});
      i = end;
    }
  }
  return fp;
}

int stampFootprint(Texture& layer, const Footprint& footprint, int col, int row, bool erase) {
  const int W = layer.width(), H = layer.height();
  auto wrap = [](int v, int n) { return ((v % n) + n) % n; };
  int changed = 0;
  int minRow = H, maxRow = -1, minCol = W, maxCol = -1;
  // One modulo for the corner; the spans lie within a brush's size of it.
  const int col0 = wrap(col, W), row0 = wrap(row, H);
  for (const Footprint::Span& span : footprint.spans) {
    int y = row0 + span.row;
    y = y < H ? y : (span.row < H ? y - H : wrap(y, H));
    Color32* px = layer.row(y);
    int start = col0 + span.first;
    start = start < W ? start : (span.first < W ? start - W : wrap(start, W));
    const int inRow = std::min(span.count, W - start);  // the part before the right edge
    for (int part = 0, x0 = start, n = inRow; part < 2 && n > 0; ++part, x0 = 0, n = span.count - inRow) {
      // Whole pixels as 32-bit words, branch-free, so that the compiler vectorises the loop. The
      // alpha byte is the top byte on little-endian machines (every target we build for).
      Color32* p = px + x0;
      int open = 0;  // pixels of this run with alpha 0
      if (erase) {
        for (int k = 0; k < n; ++k) {
          std::uint32_t v;
          std::memcpy(&v, p + k, 4);
          open += (v >> 24) == 0 ? 1 : 0;
          v &= 0x00FFFFFFu;
          std::memcpy(static_cast<void*>(p + k), &v, 4);
        }
        changed += n - open;
      } else {
        for (int k = 0; k < n; ++k) {
          std::uint32_t v;
          std::memcpy(&v, p + k, 4);
          const std::uint32_t clear = (v >> 24) == 0 ? 0xFF000000u : 0u;
          open += clear != 0 ? 1 : 0;
          v |= clear;
          std::memcpy(static_cast<void*>(p + k), &v, 4);
        }
        changed += open;
      }
      minCol = std::min(minCol, x0);
      maxCol = std::max(maxCol, x0 + n - 1);
    }
    minRow = std::min(minRow, y);
    maxRow = std::max(maxRow, y);
  }
  if (maxRow >= 0) layer.markDirty({minCol, minRow, maxCol + 1, maxRow + 1});
  return changed;
}

}  // namespace tinto
