/*
 * Hides the pencil that a level start has chosen, then runs an endless routine that replays a
 * named moment on the listed pencils.
 */
#include "game/shadow/pencil_parade.h"
#include "engine/core/log.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace tinto {

void PencilParade::describe(FieldVisitor& v) {
  v.field("shadowControl", shadowControl);
  v.field("pencils", pencils);
  v.field("clips", clips);
  v.field("every", every);
}

void PencilParade::onStart() {
  if (ShadowControl* shadow = shadowControl.get()) {
    shadow->LevelStart();
    if (PencilControl* now = shadow->nowPencil.get()) now->Set(false);
  }
  startRoutine(Parade());
}

Routine PencilParade::Parade() {
  static constexpr std::array<const char*, 4> kMoments{"Start", "Write", "Fail", "Win"};
  for (;;) {
    for (std::size_t i = 0; i < pencils.size() && i < clips.size(); ++i) {
      const auto* at = std::find(kMoments.begin(), kMoments.end(), clips[i]);
      PencilControl* pencil = pencils[i].get();
      if (at == kMoments.end() || !pencil) {
        log().error("PencilParade: no pencil or no moment \"" + clips[i] + "\" at " + std::to_string(i));
        continue;
      }
      // The name's place in kMoments becomes the enum value, so the array must keep
      // PencilAnimation's order: "Fail" is found at 2 and is cast to value 2.
      pencil->PlayAnimation(static_cast<PencilAnimation>(at - kMoments.begin()));
    }
    // The floor of 0.1 keeps a pause between rounds even when `every` is 0 or negative.
    co_await Wait{std::max(every, 0.1f)};
  }
}

}  // namespace tinto
