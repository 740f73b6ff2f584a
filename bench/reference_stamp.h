// The straightforward stamp the fast one is measured against and checked by: every brush pixel
// read with getPixel, every layer pixel read and written with wrap-around addressing, and the
// whole layer uploaded after every stamp.
#pragma once

#include <vector>

#include "engine/core/texture.h"

namespace tinto {

/// One stamp with the brush's lower-left pixel at layer pixel (col, row); returns pixels changed.
inline int referenceStamp(Texture& layer, const Texture& brush, int col, int row, bool erase,
                          std::vector<Color32>& uploaded) {
  int changed = 0;
  for (int i = 0; i < brush.width(); ++i)
    for (int j = 0; j < brush.height(); ++j) {
      if (!(static_cast<float>(brush.getPixel(i, j).a) / 255.0f > 0.1f)) continue;
      Color32 c = layer.getPixel(col + i, row + j);
      if (erase ? c.a != 0 : c.a == 0) {
        ++changed;
        c.a = erase ? 0 : 255;
        layer.setPixel(col + i, row + j, c);
      }
    }
  uploaded.assign(layer.pixels().begin(), layer.pixels().end());  // the whole picture, every time
  return changed;
}

}  // namespace tinto
