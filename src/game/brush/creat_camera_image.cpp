/*
 * Uses two textures: the camera draws into one that is released at the end, and a loop copies the
 * wanted rectangle into a second, which the returned sprite holds.
 */
#include "game/brush/creat_camera_image.h"

#include <cmath>
#include <memory>

#include "engine/core/log.h"
#include "engine/core/texture.h"
#include "engine/render/render.h"
#include "engine/runtime/engine.h"

namespace tinto {

Sprite CreatCameraImage::CameraCapture(Camera& camera, Rect rect, const std::string& /*fileName*/) {
  const int w = static_cast<int>(rect.width), h = static_cast<int>(rect.height);
  // The truncated size is tested, so a width of 0.9 counts as empty and yields a default sprite.
  if (w < 1 || h < 1) {
    engine().log().error("camera capture of an empty rectangle (" + std::to_string(rect.width) + " x " +
                         std::to_string(rect.height) + ")");
    return {};
  }
  auto target = std::make_shared<Texture>(w, h);
  camera.gameObject().setActive(true);
  camera.targetTexture = target;
  engine().renderer().renderCamera(engine().world(), camera, *target);

  // Read the rectangle as given; what lies outside the target is transparent black.
  auto picture = std::make_shared<Texture>(w, h);
  // Floor keeps negative origins in step: -0.5 becomes -1, where a cast would give 0. With x0 = 10
  // and w = 100, picture columns 90 to 99 fall outside the target.
  const int x0 = static_cast<int>(std::floor(rect.x)), y0 = static_cast<int>(std::floor(rect.y));
  for (int y = 0; y < h; ++y) {
    Color32* out = picture->row(y);
    const int sy = y0 + y;
    for (int x = 0; x < w; ++x) {
      const int sx = x0 + x;
      const bool inside = sx >= 0 && sy >= 0 && sx < target->width() && sy < target->height();
      out[x] = inside ? target->row(sy)[sx] : Color32{0, 0, 0, 0};
    }
  }
  picture->markDirty({0, 0, w, h});
  picture->apply();

  camera.targetTexture = nullptr;
  target.reset();
  return Sprite{picture, Rect{0, 0, static_cast<float>(w), static_cast<float>(h)}, glm::vec2(0, 0)};
}

}  // namespace tinto
