/*
 * Passes each aimed point through unchanged, so callers can check it inside the pointer call
 * itself.
 */
#include "game/runner/aims.h"

#include "engine/runtime/engine.h"

namespace tinto {

glm::vec2 Aims::at(const Engine& engine, glm::vec2 p) {
  ++total_;
  const glm::vec2 screen(engine.screenSize());
  // Negated so NaN counts as off; x equal to the width does too.
  if (!(p.x >= 0 && p.y >= 0 && p.x < screen.x && p.y < screen.y) && offScreen_.size() < 100)
    offScreen_.push_back(std::to_string(engine.time()) + " s (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")");
  return p;
}

}  // namespace tinto
