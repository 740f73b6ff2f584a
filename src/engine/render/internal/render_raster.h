// The renderer's rasteriser: fills quads and dots into a framebuffer or a mask. A quad is a rect in
// some plane, seen through a mapping that takes a screen pixel's centre to the rect's own
// coordinates (s, t) in [0, 1): for an overlay canvas the mapping is affine; through a camera it
// is projective (perspective-correct texture coordinates) with the near and far planes as two more
// edges. A pixel belongs to a quad when its centre lies inside, so edges are crisp and two quads
// that share an edge never both paint the pixels on it. Pictures drawn at their own pixel size,
// unrotated, go through a copying fast path that skips transparent runs; everything else is
// sampled bilinearly from the premultiplied copy, in fixed-point integers, and blended
// premultiplied. With `capture`, filtered samples are captured premultiplied.
// A triangle (of a mesh) is drawn as a quad whose mapping gives its picture coordinates and whose
// pixels are those inside the triangle's three edges instead of the rect's four. Its edges are
// decided exactly, with pixel centres right on an edge going to the triangle whose left or top edge
// it is, so the triangles of a mesh never paint a pixel twice nor leave one out.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/internal/render_pixels.h"

namespace tinto::render {

/// For the pixel centre p = (x + 0.5, y + 0.5, 1): s = S·p / W·p and t = T·p / W·p; with `depth`
/// the distance in front of the camera is L·p / W·p and must lie in [nearClip, farClip].
struct Mapping {
  glm::dvec3 S{0}, T{0}, W{0, 0, 1}, L{0};
  bool affine = true;
  bool depth = false;
  double nearClip = 0, farClip = 0;
  friend bool operator==(const Mapping&, const Mapping&) = default;
};

/// The mapping of the parallelogram at screen point `o` with edges `u` and `v` (s along u, t
/// along v); false when it covers no area.
bool affineMapping(glm::dvec2 o, glm::dvec2 u, glm::dvec2 v, Mapping& out);

/// What a camera sees, in the renderer's terms: world to camera space and camera space to pixels.
struct CameraView {
  glm::dvec3 position{0};
  glm::dmat3 toCamera{1};  // world direction to camera space (x right, y up, z forward)
  bool orthographic = true;
  double unitsPerPixel = 1;  // orthographic: world units per pixel; perspective: at distance 1
  glm::dvec2 half{0};        // half the target's size in pixels
  double nearClip = 0.3, farClip = 1000;
};

/// The mapping of the world rect at `o` with edges `u`, `v` through the camera; false when the
/// camera sees it edge-on (or, in perspective, the camera lies in its plane).
bool cameraMapping(const CameraView& view, glm::dvec3 o, glm::dvec3 u, glm::dvec3 v, Mapping& out);
/// A world point to target pixels; z is the distance in front of the camera.
glm::dvec3 projectPoint(const CameraView& view, glm::dvec3 world);

/// The part of a rect that an image's fill amount leaves visible.
struct Fill {
  double s0 = 0, s1 = 1, t0 = 0, t1 = 1;
  bool radial = false;
  int origin = 0;          // radial: 0 bottom, 1 right, 2 top, 3 left
  bool clockwise = true;
  double amount = 1;       // radial: the share of the full turn shown
  friend bool operator==(const Fill&, const Fill&) = default;
};

struct Quad {
  Mapping map;
  SourceImage* image = nullptr;  // nullptr: a plain colour
  glm::dvec4 uv{0, 0, 1, 1};     // x, y, width, height of the picture shown, in picture units
  Color32 tint = kWhite;         // the colour of a plain quad; the tint of a picture
  Fill fill;
};

/// Where drawing goes: colour pixels, or (with `cover`) mask values. Both are width x height,
/// row 0 at the bottom; nothing outside `clip` is touched; `mask` (when set) scales every alpha.
struct Target {
  Color32* pixels = nullptr;
  int width = 0, height = 0;
  IntRect clip;
  const std::uint8_t* mask = nullptr;
  std::uint8_t* cover = nullptr;
  // With `capture`, the picture's own pixels (untinted, unblended; filtered ones premultiplied) go into this buffer of
  // captureBox's size instead, for the pixels the quad covers.
  Color32* capture = nullptr;
  IntRect captureBox;
  BlendMode blend = BlendMode::Normal;  // how colour pixels combine with those below
};

/// Draws one quad; `scratch` is reused between calls to hold sampled rows. With `samples`, the
/// pixels `quad` covers are taken from that quad instead (a resampled copy of it, unfilled).
void drawQuad(const Target& target, Quad& quad, std::vector<Color32>& scratch, const Quad* samples = nullptr);
/// Moves an upright picture quad by less than a pixel so that its texel grid starts on a whole
/// pixel: the same picture at the same size then gives the same pixels wherever it stands.
/// drawQuad does this itself; callers that compare quads do it first.
void snapToPixels(Quad& quad);
/// The mapping of the same rect moved by whole pixels.
void shiftMapping(Mapping& map, int dx, int dy);
/// The pixel where an upright picture's first texel begins.
glm::ivec2 pictureOrigin(const Quad& quad);
/// True when drawQuad samples the quad's picture filtered, from its premultiplied copy.
bool readsFiltered(const Quad& quad);
/// True for a picture quad that is scaled (so filtered) but not turned, with an affine mapping.
bool isScaledUpright(const Quad& quad);
/// The pixels where the part [s0, s1) x [t0, t1) of a mapped rect may show, within `clip` (all of
/// `clip` when that part reaches the horizon).
IntRect mappedBox(const Mapping& map, double s0, double s1, double t0, double t1, const IntRect& clip);
/// The pixels an affine quad may cover, within `clip`.
IntRect quadBox(const Quad& quad, const IntRect& clip);
/// True when every pixel drawQuad paints for the quad is opaque and its own, whatever was there
/// (with no mask and the normal blend): a plain colour or an opaque picture at full alpha, affine,
/// not filled radially.
bool paintsOpaque(const Quad& quad);
/// Which rects drawQuad paints every pixel of for an affine quad: those whose outer pixel centres
/// lie over a pixel inside the quad's visible part. False when unsure.
class CoverTest {
 public:
  explicit CoverTest(const Quad& quad);
  bool covers(const IntRect& r) const;

 private:
  std::array<glm::dvec3, 4> edges_{};  // g·p >= 0 inside, each scaled to pixels
  bool usable_ = false;
};

/// Filtered samples of a premultiplied picture (w x h) for n pixels along a line, in 16.16 picture
/// coordinates starting at (u, v) and stepping by (du, dv): bilinear with 7-bit weights, the edge
/// texels repeated beyond the picture, premultiplied. The scalar form computes the same without
/// SIMD, for testing that both agree.
void sampleLine(Color32* out, const Color32* pm, int w, int h, std::int64_t u, std::int64_t du, std::int64_t v,
                std::int64_t dv, int n);
void sampleLineScalar(Color32* out, const Color32* pm, int w, int h, std::int64_t u, std::int64_t du, std::int64_t v,
                      std::int64_t dv, int n);

/// A triangle: its corners in screen pixels, each with its weight for perspective-correct
/// interpolation (1 / depth through a perspective camera, else 1) and its colour (straight alpha),
/// weighed into the pixels between them.
struct Triangle {
  std::array<glm::dvec2, 3> corners{};
  std::array<double, 3> weights{1, 1, 1};
  std::array<Color32, 3> colours{kWhite, kWhite, kWhite};
  friend bool operator==(const Triangle&, const Triangle&) = default;
};

/// The mapping that takes a pixel centre to the picture coordinates (s, t) that the corners' `uvs`
/// give between them, perspective-correct; false for a triangle of no area. A quad with this
/// mapping and uv (0, 0, 1, 1) shows the picture as the triangle does.
bool triangleMapping(const Triangle& tri, const std::array<glm::dvec2, 3>& uvs, Mapping& out);
/// The pixels a triangle may cover, within `clip`.
IntRect triangleBox(const Triangle& tri, const IntRect& clip);
/// Draws the quad's picture or colour over the triangle's pixels (its fill is not used), its
/// corner colours weighed in when they differ.
void drawTriangle(const Target& target, const Quad& quad, const Triangle& tri, std::vector<Color32>& scratch);
/// True when drawTriangle samples the quad's picture filtered, from its premultiplied copy.
bool triangleReadsFiltered(const Quad& quad, const Triangle& tri);

/// A filled round dot: full colour inside, fading to nothing over its soft edge.
struct Dot {
  glm::dvec2 centre{0};  // screen pixels
  double radius = 1;     // screen pixels
  double softness = 0;   // 0: a crisp disc (one pixel of smoothing); 1: fades from the centre out
  Color32 colour = kWhite;
};

/// Draws one dot.
void drawDot(const Target& target, const Dot& dot, std::vector<Color32>& scratch);

}  // namespace tinto::render
