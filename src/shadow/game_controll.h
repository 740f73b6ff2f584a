// The shadow mode's shared handle: `GameControll::Instance` names the live game controller, through
// which a level's controls read the play gate (`stop`) and the current level (`index`), and end the
// level (`levelControl->OverLevel(won)`). It is empty until the first controller is created, and
// only a controller sets it (when it is created) or clears it (when it is destroyed).
//
// Here the controller and the level root are the small forms that the test scenes of the mode's
// controls need: play is open from the first frame unless the scene data sets `stop`, and a level
// ended shows its result object and plays its result animation's ending. The handle is
// process-wide: a test leaves it as it found it.
#pragma once

#include "platform/script.h"

namespace tinto {

class LevelControl;

class GameControll : public Script {
  TINTO_COMPONENT(GameControll)
 public:
  /// The live controller (empty until one is created).
  static Ref<GameControll> Instance;

  bool stop = false;              // the play gate: while set, the level's controls do nothing
  std::int32_t index = 0;         // the current level's place in the level list, from 0
  Ref<LevelControl> levelControl; // the current level
  ComponentHandle shadowControl;  // the mode's shadow control

  void describe(FieldVisitor& v) override;
  void onCreate() override;
  void onDestroy() override;
};

// A level's root: ends the level once, with its result.
class LevelControl : public Script {
  TINTO_COMPONENT(LevelControl)
 public:
  ObjectRef winShow;   // activated when the level is won
  ObjectRef failShow;  // activated when it is lost
  bool over = false;
  bool won = false;

  void describe(FieldVisitor& v) override;
  /// Ends the level (true: won): the play gate closes, the result shows and the level's result
  /// animation (on this object or below it) plays the outcome. Later calls change nothing.
  void OverLevel(bool result);
};

void registerShadowComponents(ComponentRegistry& registry);

}  // namespace tinto
