// The page's GPU renderer: draws the frames that the software renderer records (render::Frame)
// through OpenGL ES 3 (WebGL 2 in the page) into the current context's default framebuffer, in
// place of the software rasteriser. The pixels are those of the software renderer to within a few
// levels per channel: the same sampling (bilinear, edges repeated, premultiplied), the same
// blends, the same pixel centres; only rounding and the exact edges of triangles differ.
// The frame is kept in a texture of its own: only the pixels where it differs from the last one
// (the commands that differ, the part of a picture that changed) are drawn again, then the
// whole of it is copied to the canvas; a frame the same as the last one is not shown again at
// all (the canvas keeps showing it).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "engine/render/render.h"

namespace tinto::render {

class GlScreen : public Backend {
 public:
  GlScreen();
  ~GlScreen() override;
  GlScreen(const GlScreen&) = delete;
  GlScreen& operator=(const GlScreen&) = delete;

  /// Makes its program, buffers and textures in the current context; false, with why in
  /// `error`, when it cannot.
  bool start(std::string& error);
  /// The context was lost: what was made in it is forgotten (not deleted) and nothing is drawn
  /// until start() succeeds again.
  void lost();
  bool started() const;
  void draw(const Frame& frame, Caches& caches) override;
  /// The next frame is drawn even when it is the same as the last.
  void redraw();
  /// Reads back the frame drawn last (row 0 at the bottom).
  void read(Framebuffer& out) const;

  struct Stats {
    int batches = 0;                // draw calls of the last frame drawn
    std::size_t uploadedPixels = 0;  // picture pixels sent to the GPU by the last frame
    bool skipped = false;           // the last frame was the same as the one before
    IntRect redrawn;                // the pixels it drew afresh
  };
  const Stats& lastStats() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace tinto::render
