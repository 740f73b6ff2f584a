// The coverage of a filled outline over a bitmap's pixels: each pixel's share of its square that
// the outline covers (non-zero winding), from 0 to 255. Glyphs are drawn through this, not through
// FreeType's rasterizer, whose divisions are approximated to the width of a long: 32 bits in the
// web build, 64 on the desktop, so the two builds' glyphs differed by one in a few edge pixels.
// Here every step is a double-precision addition, multiplication, division or square root, the
// same on every target.
//
// Lines accumulate their signed area into cells (Raph Levien's accumulation scheme); curves are
// cut into lines no farther than a tenth of a pixel from them. Outlines may reach past the bitmap
// on any side: what lies outside it is clipped, and costs no memory.
#pragma once

#include <cstdint>
#include <vector>

namespace tinto {

class CoverageRaster {
 public:
  /// A bitmap of width x height pixels; coordinates are in pixels, (0, 0) its bottom-left corner,
  /// y up.
  CoverageRaster(int width, int height);

  void moveTo(double x, double y);
  void lineTo(double x, double y);
  /// A quadratic curve through control point (cx, cy).
  void quadTo(double cx, double cy, double x, double y);
  void cubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y);

  /// The coverage, closing the last contour: width x height values, the bottom row first.
  std::vector<std::uint8_t> coverage();

 private:
  void close();
  void line(double x0, double y0, double x1, double y1);
  void accumulate(double x0, double y0, double x1, double y1);

  int width_, height_;
  std::size_t stride_;
  std::vector<double> cells_;
  double startX_ = 0, startY_ = 0, x_ = 0, y_ = 0;
};

}  // namespace tinto
