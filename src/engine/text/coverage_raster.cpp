#include "engine/text/internal/coverage_raster.h"

#include <algorithm>
#include <cmath>

namespace tinto {

namespace {

constexpr double kTolerance = 0.1;  // pixels between a curve and its lines
constexpr int kMostPieces = 100;

int piecesFor(double deviation, double factor) {
  const double n = std::ceil(std::sqrt(deviation * factor / kTolerance));
  return n >= kMostPieces ? kMostPieces : n < 1 ? 1 : static_cast<int>(n);
}

}  // namespace

CoverageRaster::CoverageRaster(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      // Two cells past the right edge take what lines on it leave over.
      stride_(static_cast<std::size_t>(width_) + 2),
      cells_(stride_ * static_cast<std::size_t>(height_), 0.0) {}

void CoverageRaster::moveTo(double x, double y) {
  close();
  startX_ = x_ = x;
  startY_ = y_ = y;
}

void CoverageRaster::lineTo(double x, double y) {
  line(x_, y_, x, y);
  x_ = x;
  y_ = y;
}

void CoverageRaster::quadTo(double cx, double cy, double x, double y) {
  // A quadratic strays from its chord by a quarter of |p0 - 2c + p1|; n lines by an n^2-th of that.
  const double dx = x_ - 2 * cx + x, dy = y_ - 2 * cy + y;
  const int n = piecesFor(std::sqrt(dx * dx + dy * dy), 0.25);
  const double x0 = x_, y0 = y_;
  for (int i = 1; i < n; ++i) {
    const double t = static_cast<double>(i) / n, u = 1 - t;
    lineTo(u * u * x0 + 2 * t * u * cx + t * t * x, u * u * y0 + 2 * t * u * cy + t * t * y);
  }
  lineTo(x, y);
}

void CoverageRaster::cubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
  const double ax = x_ - 2 * c1x + c2x, ay = y_ - 2 * c1y + c2y;
  const double bx = c1x - 2 * c2x + x, by = c1y - 2 * c2y + y;
  const int n = piecesFor(std::sqrt(std::max(ax * ax + ay * ay, bx * bx + by * by)), 0.75);
  const double x0 = x_, y0 = y_;
  for (int i = 1; i < n; ++i) {
    const double t = static_cast<double>(i) / n, u = 1 - t;
    const double w0 = u * u * u, w1 = 3 * t * u * u, w2 = 3 * t * t * u, w3 = t * t * t;
    lineTo(w0 * x0 + w1 * c1x + w2 * c2x + w3 * x, w0 * y0 + w1 * c1y + w2 * c2y + w3 * y);
  }
  lineTo(x, y);
}

void CoverageRaster::close() {
  if (x_ != startX_ || y_ != startY_) lineTo(startX_, startY_);
}

void CoverageRaster::line(double x0, double y0, double x1, double y1) {
  if (y0 == y1 || !(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1))) return;
  // Cut where it crosses the left or right edge: a piece left of the bitmap covers its pixels as
  // the same piece on the left edge would, a piece right of it covers none.
  const double w = width_;
  for (const double edge : {0.0, w}) {
    if ((x0 < edge && x1 > edge) || (x0 > edge && x1 < edge)) {
      const double ym = y0 + (edge - x0) / (x1 - x0) * (y1 - y0);
      line(x0, y0, edge, ym);
      line(edge, ym, x1, y1);
      return;
    }
  }
  accumulate(std::clamp(x0, 0.0, w), y0, std::clamp(x1, 0.0, w), y1);
}

void CoverageRaster::accumulate(double x0, double y0, double x1, double y1) {
  const double dir = y0 < y1 ? 1 : -1;
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const double from = std::max(y0, 0.0), to = std::min(y1, static_cast<double>(height_));
  if (!(from < to)) return;
  const double dxdy = (x1 - x0) / (y1 - y0), w = width_;
  double x = std::clamp(x0 + (from - y0) * dxdy, 0.0, w);
  for (int row = static_cast<int>(std::floor(from)); row < height_ && row < to; ++row) {
    const double dy = std::min(row + 1.0, to) - std::max(static_cast<double>(row), from);
    const double next = std::clamp(x + dxdy * dy, 0.0, w);
    const double d = dy * dir;
    double* cell = cells_.data() + static_cast<std::size_t>(row) * stride_;
    const double lo = std::min(x, next), hi = std::max(x, next);
    const double loFloor = std::floor(lo), hiCeil = std::ceil(hi);
    const auto i0 = static_cast<std::size_t>(loFloor), i1 = static_cast<std::size_t>(hiCeil);
    if (i1 <= i0 + 1) {
      // Within one pixel: its share is the part of the pixel right of the line's middle.
      const double mid = 0.5 * (x + next) - loFloor;
      cell[i0] += d - d * mid;
      cell[i0 + 1] += d * mid;
    } else {
      // Across pixels: a triangle in the first, a trapezoid in the middle ones, one in the last.
      const double s = 1 / (hi - lo);
      const double f0 = lo - loFloor, a0 = 0.5 * s * (1 - f0) * (1 - f0);
      const double f1 = hi - hiCeil + 1, am = 0.5 * s * f1 * f1;
      cell[i0] += d * a0;
      if (i1 == i0 + 2) {
        cell[i0 + 1] += d * (1 - a0 - am);
      } else {
        const double a1 = s * (1.5 - f0);
        cell[i0 + 1] += d * (a1 - a0);
        for (std::size_t i = i0 + 2; i < i1 - 1; ++i) cell[i] += d * s;
        const double a2 = a1 + static_cast<double>(i1 - i0 - 3) * s;
        cell[i1 - 1] += d * (1 - a2 - am);
      }
      cell[i1] += d * am;
    }
    x = next;
  }
}

std::vector<std::uint8_t> CoverageRaster::coverage() {
  close();
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
  for (int row = 0; row < height_; ++row) {
    const double* cell = cells_.data() + static_cast<std::size_t>(row) * stride_;
    std::uint8_t* dst = out.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width_);
    double sum = 0;
    for (int x = 0; x < width_; ++x) {
      sum += cell[x];
      const double c = std::min(std::fabs(sum), 1.0);
      dst[x] = static_cast<std::uint8_t>(c * 255 + 0.5);
    }
  }
  return out;
}

}  // namespace tinto
