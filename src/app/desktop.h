// The desktop front-end of `tinto play`: one resizable window on SDL2 that shows the software
// renderer's frames and feeds the engine real time and one pointer. The engine stays on virtual
// time; this is the only place that reads the clock. A mouse button or the first finger down owns
// the pointer until it lifts, so a resting palm or a second child's finger cannot break a stroke.
// The helpers below hold the window's decisions without SDL, so they can be tested anywhere.
#pragma once

#include <cstdint>
#include <iosfwd>

#include <glm/glm.hpp>

#include "app/runner.h"
#include "platform/clock.h"

namespace tinto {

/// What runDesktop returns when no window can open here (no DISPLAY or WAYLAND_DISPLAY, or the
/// display does not open); it has said why on `out` and touched no data.
inline constexpr int kNoWindow = -1;

/// Plays in a window until it is closed or SIGTERM/SIGINT arrives: 0 then, 2 on bad data, kNoWindow.
int runDesktop(const RunOptions& options, std::ostream& out, std::ostream& err);

/// The window's first size: the largest 16:9 size within 80% of the display (1280x720 if unknown).
glm::ivec2 firstWindowSize(glm::ivec2 display);
/// A mouse position (window units, origin top-left) as screen pixels (origin bottom-left), at the
/// centre of the pixels it covers; `drawable` is the window's size in pixels (larger on HiDPI).
glm::vec2 mouseToScreen(glm::ivec2 mouse, glm::ivec2 window, glm::ivec2 drawable);
/// A finger's normalised window position (0..1, origin top-left) as screen pixels.
glm::vec2 fingerToScreen(glm::vec2 normalised, glm::ivec2 drawable);
/// The virtual time a frame moves on for `counts` of a performance counter of `frequency` a
/// second: real time, but at most 0.1 s, so a stall does not make the game jump.
Ticks frameAdvance(std::uint64_t counts, std::uint64_t frequency);

/// Decides which device drives the engine's single pointer.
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
