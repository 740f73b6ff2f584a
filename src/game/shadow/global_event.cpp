#include "game/shadow/global_event.h"

namespace tinto {

Event<GameObject&> GlobalEvent::onDragDown;
Event<GameObject&> GlobalEvent::onDragUp;
Event<GameObject&> GlobalEvent::onDrag;
Event<float> GlobalEvent::onDragValue;
Event<int, bool> GlobalEvent::onOverLevel;
Event<int> GlobalEvent::onReset;
Event<> GlobalEvent::nextLevel;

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
