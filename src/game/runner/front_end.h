// What every front-end of the game shares, window or none: the process's main, and the input and
// timing decisions a window makes, kept free of any window library so that they can be tested
// anywhere. A front-end is a small target on top of the game library that hands frontEndMain its
// WindowFrontEnd: the desktop one runDesktop, the headless one noWindow.
#pragma once

#include <cstdint>
#include <iosfwd>

#include <glm/glm.hpp>

#include "engine/core/clock.h"
#include "game/runner/runner.h"

namespace tinto {

/// The front-end of a build without a window: says so on `out` and returns kNoWindow.
int noWindow(const RunOptions& options, std::ostream& out, std::ostream& err);

/// The memory allocator's set-up that every process of the game starts with (frontEndMain does it;
/// a tool that measures the game's memory does it too): one arena for all threads.
void shareOneAllocatorArena();
/// The process's main: the command line of tintoMain on the standard streams.
int frontEndMain(int argc, char** argv, WindowFrontEnd window);

/// The window's first size: the largest 16:9 size within 80% of the display (1280x720 if unknown).
glm::ivec2 firstWindowSize(glm::ivec2 display);
/// The largest picture a window is drawn at: at most kMaxDrawSide pixels a side and kMaxDrawPixels
/// in all (a 5K display whole). A larger window shows it scaled up, so no window size can make the
/// frame, its texture and the renderer's caches take more than some 300 MB.
inline constexpr int kMaxDrawSide = 8192;
inline constexpr long long kMaxDrawPixels = 4096LL * 4096;
/// The size a window of `drawable` pixels is drawn at: that size, or the largest one with the same
/// aspect (to a pixel) within `maxSide` a side and kMaxDrawPixels in all.
glm::ivec2 drawSize(glm::ivec2 drawable, int maxSide = kMaxDrawSide);
/// A mouse position (window units, origin top-left) as screen pixels (origin bottom-left), at the
/// centre of the pixels it covers; `drawable` is the window's size in pixels (larger on HiDPI).
glm::vec2 mouseToScreen(glm::ivec2 mouse, glm::ivec2 window, glm::ivec2 drawable);
/// A finger's normalised window position (0..1, origin top-left) as screen pixels.
glm::vec2 fingerToScreen(glm::vec2 normalised, glm::ivec2 drawable);
/// The virtual time a frame moves on for `counts` of a performance counter of `frequency` a
/// second: real time, but at most 0.1 s, so a stall does not make the game jump.
Ticks frameAdvance(std::uint64_t counts, std::uint64_t frequency);

/// Decides which device drives the engine's single pointer: a mouse button or the first finger
/// down owns it until it lifts, so a resting palm or a second child's finger cannot break a stroke.
class PointerOwner {
 public:
  /// A mouse, or one finger of one touch device.
  struct Device {
    bool finger = false;
    std::int64_t touch = 0, id = 0;
    friend bool operator==(const Device&, const Device&) = default;
  };
  /// The mouse (its left button).
  static Device mouse() { return {}; }
  /// Finger `id` of touch device `touch`.
  static Device fingerOf(std::int64_t touch, std::int64_t id) { return {true, touch, id}; }

  /// A press: true when the pointer was free and `d` now owns it.
  bool down(Device d);
  /// A motion: true when `d` owns the pointer, or is a mouse hovering over a free pointer.
  bool move(Device d) const;
  /// A release: true when `d` owned the pointer, which is free again.
  bool up(Device d);
  /// Frees the pointer (the window lost focus mid-press): true when it was held.
  bool release();
  /// True while a device owns the pointer.
  bool held() const { return held_; }

 private:
  bool held_ = false;
  Device owner_;
};

}  // namespace tinto
