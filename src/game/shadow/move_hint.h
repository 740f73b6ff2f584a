// The page's move hint, for children who cannot read yet: after a while without a touch a friendly
// hand shows the move that plays the page, and goes at the child's first press.
//
// Play must be open (GameControll's `stop` not set, and the level this hint sits under not ended)
// and the pointer up. `idle` counts the seconds of such frames since play opened or the last touch
// ended; from `idleDelay` on, the hand ("HintHand", `hand`) shows the move over and over, each
// showing `loopSeconds` long: it comes in, presses, carries along the path (a soft trail of dots
// behind it) or taps, lifts, fades and rests a moment. A press hides it in the same frame and
// starts the count again; so does play shutting (the start sequence, a result, a page turn).
//
// The path is read off the page each frame, so it follows the layout and whatever the child has
// moved: `path` holds the objects, world objects seen through the main camera or UI objects on
// their canvas. Drag: the hand presses on the first and carries through the rest. Tap: it taps the
// first, twice. Circle: it takes the dial's ball at its rest place (`show`) and turns it round the
// dial's centre (`turnPoint`) by `turn` degrees, counter-clockwise on the screen for a positive
// turn; `dial` empty means the mode's own dial, the one the controller's UI centre holds.
//
// The hint's pictures are UI images on a canvas of their own (on the hint's object, sorted above
// the page, its shadows and the dial) and are never raycast targets: the hint takes no press. The
// hand's picture has its rect's pivot at the fingertip, which is what is put on the path; where
// the upright hand would hang off the screen somewhere along the path (a dial near the bottom
// edge), the picture is turned by quarter turns about the fingertip until it fits. The hint
// decides nothing and changes nothing of the level.
#pragma once

#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "engine/runtime/script.h"

namespace tinto {

class DragTrunCircle;

class MoveHint : public Script {
  TINTO_COMPONENT(MoveHint)
 public:
  enum class Kind { Drag = 0, Circle = 1, Tap = 2 };
  static constexpr int kTrailDots = 6;

  // Set in the scene data.
  Kind kind = Kind::Drag;
  std::vector<ObjectRef> path;  // drag: press on the first, carry through the rest; tap: the first
  Ref<DragTrunCircle> dial;     // circle: the dial (empty: the controller's)
  float turn = 360;             // circle: degrees round, counter-clockwise on the screen
  float idleDelay = 4;          // seconds without a touch before the hand shows
  float loopSeconds = 2.4f;     // one showing, its rest included
  ObjectRef hand;               // the hand's image
  ObjectRef trail;              // the trail's dot, copied beside itself kTrailDots - 1 times
  ObjectRef ripple;             // the ring that spreads from a press

  // Kept while playing.
  float idle = 0;        // seconds of open play, pointer up, since the last touch or play opening
  bool showing = false;  // the hand is out

  void describe(FieldVisitor& v) override;
  void onStart() override;
  void onUpdate() override;

  /// Where the hand's fingertip is, in screen pixels, at `progress` (0 to 1) along the path;
  /// nothing while the path cannot be seen.
  std::optional<glm::vec2> pointAt(float progress) const;

 private:
  bool playOpen() const;
  /// Quarter turns of the hand's picture that keep it on the screen all along the path (its
  /// upright drawing first).
  int handTurn(const GameObject& hand) const;
  void hide();
  void show(float seconds);

  std::vector<ObjectRef> dots_;  // the trail, nearest the hand first
};

}  // namespace tinto
