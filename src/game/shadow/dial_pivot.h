// The turn dial's hold on a light: while the dial is dragged, a light hangs under a pivot that
// copies the angles of the dial's light point, so that it turns about the pivot with the dial.
#pragma once

#include "engine/core/object.h"

namespace tinto {

/// Hangs `light` under `pivot` (keeping where it is in the world) the first time, after giving the
/// pivot the dial's angles; then gives the pivot the angles of the dial's light point `dial`.
inline void turnWithDial(GameObject* light, GameObject* pivot, const GameObject& dial) {
  if (!light || !pivot) return;
  if (light->transform().parent() != pivot) {
    pivot->transform().setLocalEulerAngles(dial.transform().localEulerAngles());
    light->transform().setParent(pivot, true);
  }
  pivot->transform().setLocalEulerAngles(dial.transform().localEulerAngles());
}

}  // namespace tinto
