// The shadow mode's event hub: seven process-wide multicast callbacks through which the level
// controls, the turn circle, the win menu, the shadow control and the game controller talk without
// holding references to each other. Static members only; each starts empty. Handlers run in the
// order they were added; raising a callback with no handler does nothing; a handler removed is not
// run by a later raise (nor later in the same raise). All raises happen on the game thread.
//
// The callbacks are process-wide: a test that subscribes unsubscribes before it ends (or calls
// clearAll()), so that it leaves them as it found them.
#pragma once

#include "engine/core/event.h"
#include "engine/core/object.h"

namespace tinto {

class GlobalEvent {
 public:
  GlobalEvent() = delete;

  static Event<GameObject&> onDragDown;   // a drag on the turn circle begins (its light point)
  static Event<GameObject&> onDragUp;     // it ends
  static Event<GameObject&> onDrag;       // each drag step while play is open
  static Event<float> onDragValue;        // each such step, the latest turn amount
  static Event<int, bool> onOverLevel;    // a level ended: its index, won
  static Event<int> onReset;              // a level starts again: its index
  static Event<> nextLevel;               // the win menu's next button

  /// Removes every handler of every callback (tests, and the end of the mode).
  static void clearAll();
};

}  // namespace tinto
