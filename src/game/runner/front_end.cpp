#include "game/runner/front_end.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#if defined(__GLIBC__) || defined(__linux__)
#include <malloc.h>
#endif

namespace tinto {

int noWindow(const RunOptions&, std::ostream& out, std::ostream&) {
  out << "tinto: no window here (this build has none)\n";
  return kNoWindow;
}

void shareOneAllocatorArena() {
#ifdef M_ARENA_MAX
  // Pictures are decoded on worker threads and let go on the game's thread. With an arena per
  // thread, each arena keeps the memory of the pictures it once held; one shared arena lets the
  // memory of the last level's pictures serve the next level's instead (some 20 MB less at peak).
  mallopt(M_ARENA_MAX, 1);
#endif
}

int frontEndMain(int argc, char** argv, WindowFrontEnd window) {
  shareOneAllocatorArena();
  std::vector<std::string> args(argv + 1, argv + argc);
  return tintoMain(args, std::cout, std::cerr, window);
}

glm::ivec2 firstWindowSize(glm::ivec2 display) {
  // Whole 16:9 steps, so the window is exactly 16:9.
  const int steps = std::min(display.x * 8 / 10 / 16, display.y * 8 / 10 / 9);
  if (steps < 1) return {1280, 720};
  return {steps * 16, steps * 9};
}

glm::ivec2 drawSize(glm::ivec2 drawable, int maxSide) {
  const auto w = static_cast<double>(drawable.x), h = static_cast<double>(drawable.y);
  if (drawable.x < 1 || drawable.y < 1) return drawable;
  const double k = std::min({1.0, maxSide / w, maxSide / h, std::sqrt(static_cast<double>(kMaxDrawPixels) / (w * h))});
  if (k >= 1) return drawable;
  glm::ivec2 out{std::max(1, static_cast<int>(w * k)), std::max(1, static_cast<int>(h * k))};
  // The square root may round up: step down until the budget holds.
  while (static_cast<long long>(out.x) * out.y > kMaxDrawPixels) out = {std::max(1, out.x - 1), std::max(1, out.y - 1)};
  return {std::min(out.x, maxSide), std::min(out.y, maxSide)};
}

glm::vec2 mouseToScreen(glm::ivec2 mouse, glm::ivec2 window, glm::ivec2 drawable) {
  const glm::vec2 scale =
      window.x > 0 && window.y > 0 ? glm::vec2(drawable) / glm::vec2(window) : glm::vec2(1);
  const glm::vec2 p = (glm::vec2(mouse) + 0.5f) * scale;
  return {p.x, static_cast<float>(drawable.y) - p.y};
}

glm::vec2 fingerToScreen(glm::vec2 normalised, glm::ivec2 drawable) {
  const glm::vec2 size(drawable);
  return {normalised.x * size.x, size.y - normalised.y * size.y};
}

Ticks frameAdvance(std::uint64_t counts, std::uint64_t frequency) {
  if (frequency == 0) return 0;
  if (counts >= frequency / 10) return kTicksPerSecond / 10;
  return static_cast<Ticks>((counts * static_cast<std::uint64_t>(kTicksPerSecond) + frequency / 2) / frequency);
}

bool PointerOwner::down(Device d) {
  if (held_) return false;
  held_ = true;
  owner_ = d;
  return true;
}

bool PointerOwner::move(Device d) const { return held_ ? d == owner_ : !d.finger; }

bool PointerOwner::up(Device d) {
  if (!held_ || !(d == owner_)) return false;
  held_ = false;
  return true;
}

bool PointerOwner::release() {
  const bool was = held_;
  held_ = false;
  return was;
}

}  // namespace tinto
