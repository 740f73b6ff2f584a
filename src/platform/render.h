// The software renderer: draws a scene into an RGBA8 framebuffer of any size. It is the reference
// for screenshots and tests and gives the same pixels on every machine. A frame is the main
// camera's view (its background colour, then world objects by depth) with the canvases drawn over
// it in sorting order; UI graphics are drawn in hierarchy order, later siblings over earlier ones.
// Alpha is straight (not premultiplied) and blending is source-over, correctly rounded.
#pragma once

#include <memory>
#include <vector>

#include "platform/color.h"

namespace tinto {

class Camera;
class Engine;
class Texture;

/// Pixels of a frame, row 0 at the bottom (as screen positions count).
struct Framebuffer {
  int width = 0;
  int height = 0;
  std::vector<Color32> pixels;

  void resize(int w, int h) {
    width = w;
    height = h;
    pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), Color32{0, 0, 0, 255});
  }
  Color32 at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
};

class Renderer {
 public:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  /// Draws the scene as the screen shows it, at the engine's screen size (`out` is resized to it).
  void renderScreen(Engine& engine, Framebuffer& out);
  /// Draws what one camera sees into the pixels of `target` (a render target), and applies it.
  void renderCamera(Engine& engine, Camera& camera, Texture& target);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tinto
