#include "engine/io/grey_layer.h"

#include <utility>

#include "engine/io/image_io.h"

namespace tinto {

void composeGreyLayer(Texture& layer, const Texture& tile) {
  const int w = layer.width(), h = layer.height(), tw = tile.width(), th = tile.height();
  for (int y = 0; y < h; ++y) {
    // Rows count from the bottom and the tile hangs from the top: the layer's top row takes the
    // tile's top row.
    const int fromTop = (h - 1 - y) % th;
    const Color32* tileRow = tile.row(th - 1 - fromTop);
    Color32* out = layer.row(y);
    for (int x0 = 0; x0 < w; x0 += tw) {
      const int n = w - x0 < tw ? w - x0 : tw;
      Color32* o = out + x0;
      for (int x = 0; x < n; ++x) o[x] = Color32{tileRow[x].r, tileRow[x].g, tileRow[x].b, o[x].r};
    }
  }
}

Result<std::shared_ptr<Texture>> loadGreyLayer(const std::filesystem::path& mask, const std::filesystem::path& tile,
                                               std::string resourcePath) {
  auto hatch = loadPicture(tile);
  if (!hatch) return Error{hatch.error()};
  auto layer = loadPicture(mask, std::move(resourcePath));
  if (!layer) return Error{layer.error()};
  composeGreyLayer(**layer, **hatch);
  return layer;
}

}  // namespace tinto
