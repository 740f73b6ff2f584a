// The software renderer: draws a scene into an RGBA8 framebuffer of any size. It is the reference
// for screenshots and tests and gives the same pixels on every machine. A frame is the main
// camera's view (its background colour, then world objects by depth) with the canvases drawn over
// it in sorting order; UI graphics are drawn in hierarchy order, later siblings over earlier ones.
// Alpha is straight (not premultiplied) and blending is source-over, correctly rounded.
// A frame is recorded first, as a list of draw commands, and compared with the frame before it in
// the same framebuffer: only the 32-pixel tiles where the two differ are drawn again, each from an
// underlay that keeps the commands below its first change drawn (so a picture that moves or is
// painted redraws itself and what lies above it, not the whole stack). Upright pictures snap to
// whole pixels and are resampled once per size into a copy that serves them wherever they move.
// Whatever is kept, the pixels are those of drawing the whole frame afresh. The rows of tiles can
// be drawn on several threads at once; what they read is made before, in order, on the caller's.
// Simple shapes (round dots with a soft edge) have their own slot in the draw order: a component
// that implements ShapeProvider is asked for its shapes where its object is drawn, so effects such
// as particle systems only produce shapes and never touch pixels. Textured quads (the pieces of a
// skeletal animation) come the same way from a QuadProvider and are drawn like any picture.
// Triangle meshes (MeshRenderer) are drawn triangle by triangle, each an exact piece of the
// picture with no seams between them. Pictures, quads and meshes may blend by multiplying (shadows)
// or adding (light) instead of over what is below.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/blend.h"
#include "engine/core/color.h"
#include "engine/core/texture.h"
#include "engine/graphics/draw.h"

namespace tinto {

class Camera;
class World;
class Font;
class Texture;
using TexturePtr = std::shared_ptr<Texture>;

namespace render {
struct Caches;
struct Frame;
/// Draws recorded frames somewhere other than a Framebuffer of this renderer (the page's GPU):
/// given to Renderer::renderScreen, it gets each frame's commands with their pictures taken in.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual void draw(const Frame& frame, Caches& caches) = 0;
};
}  // namespace render

/// Pixels of a frame, row 0 at the bottom (as screen positions count).
struct Framebuffer {
  int width = 0;
  int height = 0;
  Pixels pixels;
  /// Which render drew these pixels (0: none). A renderer that finds its own last frame here
  /// redraws only what changed since; whoever changes the pixels otherwise sets this to 0.
  std::uint64_t stamp = 0;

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

  /// Draws the world as the screen shows it, at its frame's screen size (`out` is resized to it).
  void renderScreen(World& world, Framebuffer& out);
  /// Records the screen's frame the same way and hands it to `backend` to draw; no pixel is drawn
  /// here (a Framebuffer this renderer drew before still holds, and is compared with, its frame).
  void renderScreen(World& world, render::Backend& backend);
  /// Draws what one camera sees into the pixels of `target` (a render target), and applies it:
  /// its background, the world, and the camera-mode canvases that face it.
  void renderCamera(World& world, Camera& camera, Texture& target);
  /// Takes `texture` in now, as its first draw would, once this renderer has drawn pixels itself:
  /// the renderer's copy of it and, with `filtered`, its premultiplied copy (what a scaled
  /// picture is sampled from). A level's pictures are taken in so, a few a frame, before its scene
  /// shows, so that its first frame only draws. Changes no pixel drawn.
  void prepare(const TexturePtr& texture, bool filtered);
  /// Lets go at once of what it keeps of textures that are gone (a scene left), rather than after
  /// its next frame. Changes no pixel drawn.
  void letGoOfGone();
  /// Draws text with this font instead of fonts/Comfortaa-Bold.ttf from the engine's assets.
  void setFont(std::shared_ptr<Font> font);
  /// Off: every frame is drawn whole, even into a framebuffer that holds the frame before (the
  /// reference that drawing only the changes must equal).
  void setRedrawChangesOnly(bool on);
  /// Draws each frame's rows on this many threads (1, the default: on the calling thread only).
  /// The pixels are the same whatever the number.
  void setThreads(int threads);
  int threads() const;

  /// What the last render did, for tests and benchmarks.
  struct Stats {
    std::size_t convertedPixels = 0;  // texture pixels taken in since the render before
    int quads = 0;                    // pictures, colours and texts in the frame
    std::size_t redrawnPixels = 0;    // pixels drawn afresh (the rest kept from the frame before)
    IntRect changed;                  // the bounds of the pixels drawn afresh (empty: none changed)
  };
  const Stats& lastStats() const;
  /// The bytes this renderer keeps, by kind: its copies of pictures (`shared`: the pixels it
  /// shows straight from textures, counted there), their premultiplied copies, the resampled
  /// copies, text bitmaps, and its frame-sized buffers (masks, scratch rows).
  struct Memory {
    std::size_t copies = 0, shared = 0, premultiplied = 0, scaled = 0, texts = 0, buffers = 0;
  };
  Memory memory() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tinto
