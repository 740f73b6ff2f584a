// A ball dropper: every 1.5 s of fixed steps it copies its ball (a scene object that serves as the
// template) under its own object, at the world position the ball had before the first frame. The
// timer is a single-precision float advanced by 0.02 per fixed step, so a ball comes every 76 steps.
// It drops for as long as it is active, whether or not play is open (it never looks at the play
// gate); what happens to the copies is the scene's physics. Scene data may also bind a button to
// `Drop`, an extra ball at once that leaves the rhythm as it is.
//
// The page holds at most `maxBalls` of its copies: a ball dropped with the page full takes the
// place of the oldest, which by then lies at rest out of play. A copy that has left the page (more
// than `reach` from where copies appear, in the dropper's own units) is removed at the next fixed
// step.
#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "engine/core/fields.h"
#include "engine/runtime/script.h"

namespace tinto {

class DropBall : public Script {
  TINTO_COMPONENT(DropBall)
 public:
  ObjectRef ball;         // the template
  glm::vec3 vector{0};    // where copies appear (world): the ball's position before the first frame
  float time = 0;         // seconds counted by fixed steps since the last ball
  std::int32_t maxBalls = 12;  // the copies kept at once
  float reach = 20;       // how far from where it appeared a copy may go before it has left the page

  void describe(FieldVisitor& v) override;
  void onStart() override;
  void onFixedUpdate() override;
  /// A copy of the ball under this object, at `vector` (nothing when there is no ball); the oldest
  /// copy goes first when maxBalls are there already.
  void Drop();
  /// The copies in play, oldest first.
  std::int32_t balls() const { return static_cast<std::int32_t>(copies_.size()); }

 private:
  void removeGone();
  std::vector<ObjectRef> copies_;  // oldest first
};

/// Registers DropBall and its bindable `Drop` for scene data.
void registerDropBall(ComponentRegistry& registry);

}  // namespace tinto
