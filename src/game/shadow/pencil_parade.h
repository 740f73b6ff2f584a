// A show of the pencils for the pencils' test scene: before the first frame it runs a level start
// of the shadow control (the writing pencil comes in and scribbles), then plays on each listed
// pencil its moment ("Start", "Write", "Fail" or "Win") and plays them all again every `every`
// seconds, so that the clips that play once are seen again. Nothing in the mode uses it.
#pragma once

#include <string>
#include <vector>

#include "engine/runtime/script.h"
#include "game/shadow/shadow_control.h"

namespace tinto {

class PencilParade : public Script {
  TINTO_COMPONENT(PencilParade)
 public:
  Ref<ShadowControl> shadowControl;
  std::vector<Ref<PencilControl>> pencils;
  std::vector<std::string> clips;  // one moment per pencil, by name; an unknown name is logged
  float every = 3;

  void describe(FieldVisitor& v) override;
  void onStart() override;

 private:
  Routine Parade();
};

}  // namespace tinto
