// Plays a committed input script (tests/fixtures/shadow/) into a game's engine as the headless
// runner does: each event goes in before the first frame at or after its time.
#pragma once

#include <functional>
#include <string>

#include "engine/io/input_script.h"
#include "support/game.h"

namespace tinto::testing {

/// Runs frames until `seconds`, feeding the script's pointer events; `afterFrame` runs after each.
inline void playScript(Game& g, const std::string& fixture, double seconds, const std::function<void()>& afterFrame = {}) {
  auto script = readInputScript(sourceDir() / "tests/fixtures/shadow" / fixture);
  ASSERT_TRUE(script) << script.error();
  std::size_t next = 0;
  while (g.time() < seconds) {
    for (; next < script->size() && toTicks((*script)[next].time) <= g.next; ++next) {
      const InputEvent& e = (*script)[next];
      if (e.kind == InputEvent::Kind::Down) g.engine.pointerDown({e.x, e.y});
      if (e.kind == InputEvent::Kind::Move) g.engine.pointerMove({e.x, e.y});
      if (e.kind == InputEvent::Kind::Up) g.engine.pointerUp({e.x, e.y});
    }
    g.frame();
    if (afterFrame) afterFrame();
  }
}

}  // namespace tinto::testing
