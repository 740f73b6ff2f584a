// Camera capture: renders what a camera sees once, off screen, and hands back the pixels of a
// rectangle of that view as a sprite of a new texture (the finished picture that the play scene
// shows and keeps). The camera is switched on for it and stays on; its target is cleared again.
#pragma once

#include <string>

#include "engine/graphics/camera.h"
#include "engine/graphics/sprite.h"

namespace tinto {

class CreatCameraImage : public Component {
  TINTO_COMPONENT(CreatCameraImage)
 public:
  /// Renders `camera` into a render target of rect's size (width and height truncated toward zero)
  /// and returns the target's pixels inside `rect` as a sprite of a new texture of that size;
  /// pixels of `rect` outside the target read as transparent black. `fileName` is not used.
  Sprite CameraCapture(Camera& camera, Rect rect, const std::string& fileName);
};

}  // namespace tinto
