// The shadow mode's event hub: seven multicast callbacks through which the level controls, the
// turn circle, the win menu, the shadow control and the game controller talk without holding
// references to each other. Each engine has its own hub (GlobalEvent::of(engine())), so two games
// in one process never hear each other; each callback starts empty. Handlers run in the order they
// were added; raising a callback with no handler does nothing; a handler removed is not run by a
// later raise (nor later in the same raise). All raises happen on the game thread.
#pragma once

#include "engine/core/event.h"
#include "engine/core/object.h"

namespace tinto {

class GlobalEvent {
 public:
  /// The hub of the game that `engine` runs (made on first use, gone with the engine).
  static GlobalEvent& of(Engine& engine);

  Event<GameObject&> onDragDown;   // a drag on the turn circle begins (its light point)
  Event<GameObject&> onDragUp;     // it ends
  Event<GameObject&> onDrag;       // each drag step while play is open
  Event<float> onDragValue;        // each such step, the latest turn amount
  Event<int, bool> onOverLevel;    // a level ended: its index, won
  Event<int> onReset;              // a level starts again: its index
  Event<> nextLevel;               // the win menu's next button

  /// Removes every handler of every callback (tests, and the end of the mode).
  void clearAll();
};

}  // namespace tinto
