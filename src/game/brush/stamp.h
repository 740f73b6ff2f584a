// The brush stamp, the hot path of colouring: the footprint (the brush pixels with alpha above
// 0.1, kept as row spans) is written straight into the layer's rows. Erasing clears the alpha of
// every touched pixel that is not already clear; painting makes every touched clear pixel opaque.
// Positions wrap around the layer's edges. Only the rectangle the footprint touched is marked for
// upload.
#pragma once

#include <vector>

#include "engine/core/texture.h"

namespace tinto {

struct Footprint {
  struct Span {
    int row, first, count;
  };
  int width = 0, height = 0;
  std::vector<Span> spans;
  /// The footprint of a brush picture: its pixels with alpha above 0.1.
  static Footprint of(const Texture& brush);
};

/// Stamps the footprint with its lower-left pixel at layer pixel (col, row) (any integers: they
/// wrap); returns how many pixels it changed.
int stampFootprint(Texture& layer, const Footprint& footprint, int col, int row, bool erase);

}  // namespace tinto
