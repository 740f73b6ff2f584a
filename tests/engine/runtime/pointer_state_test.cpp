// The primary pointer's state on the engine, as the fixed steps of a frame see it: held from the
// press to the release, released-this-frame only in the frame of the release (in each of its fixed
// steps, and not in the next frame), the position of the latest event; the event system is fed
// the same input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/runtime/engine.h"
#include "engine/runtime/script.h"
#include "engine/ui/event_system.h"
#include "support/harness.h"

namespace tinto {
namespace {

using testing::Harness;

// Writes the pointer state each fixed step sees as "held pressed released x,y".
struct PointerWatch : Script {
  TINTO_COMPONENT(PointerWatch)
 public:
  std::vector<std::string> seen;
  void onFixedUpdate() override {
    const Engine& e = engine();
    const glm::vec2 p = e.pointerPosition();
    seen.push_back(std::string(e.pointerHeld() ? "H" : "-") + (e.pointerPressedThisFrame() ? "P" : "-") +
                   (e.pointerReleasedThisFrame() ? "R" : "-") + " " + std::to_string(static_cast<int>(p.x)) + "," +
                   std::to_string(static_cast<int>(p.y)));
  }
};

TEST(PointerState, HeldPressedAndReleasedFollowTheFramesOfTheirEvents) {
  // Frames of 0.04 s run two fixed steps each: both must see the same state.
  Harness h(testing::fixtureAssets(), 0.04);
  auto* watch = h.engine.world().createObject("Watch")->addComponent<PointerWatch>();
  h.frame();  // t = 0: started, no fixed step yet
  struct Frame {
    const char* events;  // d: down, m: move, u: up, each at the next of the positions (10, 20), (11, 21), ...
    const char* state;   // what the fixed steps of that frame see
    bool eventSystemHeld;
  };
  const Frame frames[] = {
      {"", "--- 0,0", false},
      {"d", "HP- 10,20", true},
      {"", "H-- 10,20", true},
      {"mm", "H-- 12,22", true},
      {"u", "--R 13,23", false},
      {"", "--- 13,23", false},
      {"du", "-PR 15,25", false},  // a tap within one frame
      {"m", "--- 16,26", false},   // a move with nothing held still moves the pointer
      {"dd", "HPR 18,28", true},   // a second press with the first not released ends the first
      {"u", "--R 19,29", false},
  };
  int next = 0;
  for (const Frame& f : frames) {
    SCOPED_TRACE(std::string("events \"") + f.events + "\"");
    for (const char* c = f.events; *c; ++c, ++next) {
      const glm::vec2 p(10 + next, 20 + next);
      if (*c == 'd') h.engine.pointerDown(p);
      if (*c == 'm') h.engine.pointerMove(p);
      if (*c == 'u') h.engine.pointerUp(p);
    }
    watch->seen.clear();
    h.frame();
    EXPECT_EQ(watch->seen, (std::vector<std::string>{f.state, f.state}));
    EXPECT_EQ(h.engine.eventSystem().pointerHeld(), f.eventSystemHeld);
  }
}

}  // namespace
}  // namespace tinto
