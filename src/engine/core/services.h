// What a world's components reach of the game that runs them, without knowing the engine: the
// state of the frame, the requests only the runtime can carry out, and the engine's services by
// type. The runtime provides each service once, when it makes its world; a world without an engine
// (a test's bare world) has none, and a component asking for one gets nullptr. The parts of the
// engine below the runtime reach their services this way, so none of them includes the runtime:
//   Log, Resources, AssetPacks, Audio, EventSystem, TweenEngine, RoutineScheduler, Physics2D,
//   Physics3D, Strings, Host.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/clock.h"

namespace tinto {

/// The frame as the runtime last set it up: its time, the screen, the primary pointer.
struct FrameState {
  Ticks now = 0;  // the frame's time
  Ticks dt = 0;   // since the previous frame (0 in the first)
  glm::ivec2 screen{1920, 1080};
  // The primary pointer as of this frame's input step, in screen pixels (origin bottom-left).
  glm::vec2 pointer{0};
  bool pointerHeld = false;
  bool pointerPressedThisFrame = false;
  bool pointerReleasedThisFrame = false;

  double time() const { return toSeconds(now); }
  float deltaTime() const { return static_cast<float>(toSeconds(dt)); }
};

/// What only the runtime can do, asked for by the parts below it.
class Host {
 public:
  virtual ~Host() = default;
  /// Loads a scene by build index at the end of the current frame.
  virtual void loadScene(int buildIndex) = 0;
  /// Bad data met while running (a malformed file).
  virtual void reportDataError(std::string message) = 0;
};

/// Services by type: at most one of each, not owned.
class Services {
 public:
  template <class T>
  void provide(T* service) {
    for (auto& [key, slot] : slots_)
      if (key == keyOf<T>()) {
        slot = service;
        return;
      }
    slots_.emplace_back(keyOf<T>(), static_cast<const void*>(service));
  }
  /// The service of type T, or nullptr when none was provided.
  template <class T>
  T* find() const {
    for (const auto& [key, slot] : slots_)
      if (key == keyOf<T>()) return static_cast<T*>(const_cast<void*>(slot));
    return nullptr;
  }

 private:
  template <class T>
  struct Key {
    static constexpr char id = 0;
  };
  template <class T>
  static const void* keyOf() {
    return &Key<std::remove_cv_t<T>>::id;
  }
  std::vector<std::pair<const void*, const void*>> slots_;
};

}  // namespace tinto
