// Marker components of the shadow mode: scene data places them on objects to name what those
// objects are for (the bear that is called, the object whose animation starts the level). They
// have no fields and no behaviour.
#pragma once

#include "engine/core/object.h"

namespace tinto {

class CallBear : public Component {
  TINTO_COMPONENT(CallBear)
};

class StartAnimation : public Component {
  TINTO_COMPONENT(StartAnimation)
};

}  // namespace tinto
