// The renderer's own vocabulary, shared by the four jobs of a render. render.cpp runs them in this
// order, each on state of its own:
//   collect.cpp  walks the scene and records the frame as a list of draw commands (Frame);
//   caches.cpp   keeps what the commands show ready to draw (pictures, text, resampled copies,
//                mask buffers, per-thread buffers) and forgets what is no longer drawn;
//   tiles.cpp    compares the list with the last frame's in the same framebuffer and plans which
//                32-pixel tiles to draw again, and from which underlay;
//   draw.cpp     runs the commands over the planned tiles, on the worker pool.
//
// What keeps the tile cache right. Into a framebuffer that holds the renderer's last frame only the
// tiles where the two lists differ are drawn; every other pixel keeps its value, and each tile may
// start from an underlay of the commands below its first change, drawn in an earlier frame. That
// holds because of these promises, which every kind of command keeps:
//   - Everything that decides its pixels is in the command: its own fields, and the picture it
//     names by serial (`image`) as of an update (`generation`). drawsLike compares all of them.
//     Which pointer the picture had (quad.image) is never compared, nor followed in the last
//     frame's list: it holds for the frame it was recorded in only.
//   - It changes no pixel outside `box`, and `box` lies inside `clip` (a cover's box is its whole
//     clip, which it clears). A picture update shows only where updatedPart (tiles.cpp) says.
//   - Drawing it through a cache (a resampled copy, a picture's premultiplied copy) gives the pixels
//     of drawing it directly, so which way it was drawn is not compared (scaledCopy).
//   - A command seen through a mask lies inside the clip of the cover that last wrote that mask,
//     and comes after it in the list (a mask buffer is not kept per tile, nor in the underlays).
//   - What is not in the list and still reaches the pixels (the frame's size and buffer, the
//     background colour) is compared by tiles.cpp before it trusts the last frame at all.
//
// Adding a field to Command (or to the render::Quad, Dot or Triangle it holds), or a new Kind,
// changes all of these together:
//   1. Command (here): the field, with a default that commands that do not use it all keep, so it
//      never tells two of them apart.
//   2. Recording (collect.cpp: commandFor, record, recordTriangle, recordCover, recordDot): set it
//      (recordDot fills its command by hand, not through commandFor), and set `box` to every pixel
//      it may change, within `clip` (an empty box is not recorded).
//      A quad field that draws anything but the tint over every pixel must also stop coversFrame
//      from taking a full-frame quad for the background colour.
//   3. Comparison (drawsLike, here): compare it. Only what cannot change the pixels stays out: the
//      owner, scaledCopy, quad.image (`image` stands for it) and generation (see 4). Quad is
//      compared field by field and Dot has no ==, so a field of either is added here by hand;
//      Triangle, Mapping and Fill compare whole.
//   4. Picture updates (tiles.cpp, updatedPart): when it changes which texels reach which pixels
//      beyond the quad's mapping, uv and the two texels that filtering reaches, widen what an
//      update of the picture redraws.
//   5. Masks (tiles.cpp, findSplits): a kind that writes a mask buffer, as Cover does, keeps the
//      commands that read the buffer from being drawn over an underlay that holds the writer.
//   6. Drawing (draw.cpp, Drawer::run): a new kind gets its own branch there (a kind that run()
//      does not know is drawn as a picture quad), and both passes take the same branch. The first
//      (`prepare`) makes everything the second reads (premultiplied pictures, mask buffers,
//      resampled bands) and draws nothing; the second, on the pool, writes only the pixels and
//      masks inside its region. Drawer::draw leaves dots without a mask out of the first pass
//      (they read nothing): a dot that comes to read something must not be left out.
//   7. Caches (caches.h, caches.cpp): a quad field that changes the resampled pixels (anything but
//      a whole-pixel move, the tint, the blend and the mask) is part of ScaledCopy::matches, and
//      isScaledUpright (render_raster) must refuse the quads a copy cannot serve; what changes a
//      text's bitmap is part of its key (textKey); a new cache is emptied in Caches::forget.
//   8. A test that changes only the new field from one frame to the next and checks that drawing
//      the changes gives the pixels of a whole redraw (setRedrawChangesOnly(false)), on one thread
//      and on several, as tests/engine/render/render_mesh_test.cpp does for a bending page.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/blend.h"
#include "engine/core/color.h"
#include "engine/core/texture.h"
#include "engine/render/internal/render_raster.h"

namespace tinto::render {

// One thing the frame draws. A frame is first recorded as a list of these, then compared with the
// frame before, command by command, and only the tiles where the two differ are drawn again: a
// still screen costs the walk and nothing else, and a stroke costs the pixels it touched.
struct Command {
  enum class Kind : std::uint8_t { Quad, Cover, Dot, Triangle };
  Kind kind = Kind::Quad;
  int mask = -1;   // the mask buffer it is seen through (-1: none)
  int cover = -1;  // Cover: the mask buffer it writes, cleared over `clip` first
  IntRect clip;    // where it may draw
  IntRect box;     // the pixels it may touch, inside clip
  Quad quad;       // its picture pointer holds for this frame only
  std::uint64_t image = 0, generation = 0;  // which picture, as of which update
  Dot dot;
  Triangle triangle;  // Triangle: the pixels it covers, the quad its picture
  BlendMode blend = BlendMode::Normal;
  int scaledCopy = -1;          // drawn through this resampled copy (Caches::scaled, this frame only)
  const void* owner = nullptr;  // who asked for it, to line two frames up

  // Same pixels from both, the picture's updates aside.
  bool drawsLike(const Command& o) const {
    const Quad &a = quad, &b = o.quad;
    return kind == o.kind && mask == o.mask && cover == o.cover && clip == o.clip && box == o.box &&
           image == o.image && a.map == b.map && a.uv == b.uv && a.tint == b.tint && a.fill == b.fill &&
           dot.centre == o.dot.centre && dot.radius == o.dot.radius && dot.softness == o.dot.softness &&
           dot.colour == o.dot.colour && triangle == o.triangle && blend == o.blend;
  }
};

// The frame being made: where it goes, what fills it first, and its commands in drawing order.
struct Frame {
  Target target;  // its pixels; the clip is the whole frame
  // The background fills the frame first; a plain opaque quad over the whole frame before
  // anything else just changes its colour (a full-screen backdrop then costs one fill, not two).
  Color32 clear{};
  std::vector<Command> commands;

  int width() const { return target.width; }
  int height() const { return target.height; }
  std::size_t pixelCount() const { return static_cast<std::size_t>(target.width) * static_cast<std::size_t>(target.height); }
  IntRect within(const IntRect& r) const {
    return {std::max(r.x0, 0), std::max(r.y0, 0), std::min(r.x1, target.width), std::min(r.y1, target.height)};
  }
};

}  // namespace tinto::render
