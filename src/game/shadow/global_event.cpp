/*
 * Gets the hub from the engine's per-type store; clearAll names callbacks by hand, so new ones
 * need adding.
 */
#include "game/shadow/global_event.h"

#include "engine/runtime/engine.h"

namespace tinto {

GlobalEvent& GlobalEvent::of(Engine& engine) { return engine.local<GlobalEvent>(); }

void GlobalEvent::clearAll() {
  onDragDown.clear();
  onDragUp.clear();
  onDrag.clear();
  onDragValue.clear();
  onOverLevel.clear();
  onReset.clear();
  nextLevel.clear();
}

}  // namespace tinto
