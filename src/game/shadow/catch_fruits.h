// The catch-the-fruit game. Fixed steps count `time` up by 0.02 s (in single precision, and only
// while play is open: GameControll's stop halts it); each time it reaches 2 it goes back to 0 and
// a fruit is spawned, so the first fruit comes on the 51st counted step (time starts at 1) and
// each later one 101 counted steps after the one before. A spawned fruit is a copy of a template
// picked at random (a generator of this component's own, seeded from `seed`, so a replay spawns
// the same fruits), placed under this object at its origin with local scale (1.2, 1.2, 0).
//
// The game listens to the relay (SwitchOffOn) on every fruit: a fruit that touches the destroy
// zone "DestoryPanel" is destroyed; fruits in the catching box "BoxEenterTrigger" are counted
// (entries minus exits), and when more than 3 are inside at once the level is won, once. After the
// win new contacts are ignored (a fruit reaching the destroy zone stays), but exits still count.
//
// FruitItem marks a fruit; it has no behaviour.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "engine/runtime/script.h"

namespace tinto {

class SwitchOffOn;

class CatchFruits : public Script {
  TINTO_COMPONENT(CatchFruits)
 public:
  std::vector<ObjectRef> sprites;  // the fruit templates, scene objects hidden before the first frame
  float time = 0;                  // seconds counted by fixed steps; 1 before the first frame
  std::int32_t count = 0;          // fruits inside the catching box now
  bool isOver = false;             // the level is won
  std::int32_t seed = 1;           // seeds the template picks

  void describe(FieldVisitor& v) override;
  void onStart() override;
  void onFixedUpdate() override;
  /// A contact of a fruit (its relay `tran2`) with `tran` begins.
  void OnTriggerEnt(GameObject& tran, SwitchOffOn& tran2);
  /// A contact of a fruit with `tran` ends.
  void OnTriggerExt(GameObject& tran, SwitchOffOn& tran2);

 private:
  void spawn();

  std::mt19937 random_;
};

class FruitItem : public Component {
  TINTO_COMPONENT(FruitItem)
};

}  // namespace tinto
