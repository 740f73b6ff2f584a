/*
 * Drops copies of randomly picked template objects into play on a fixed-step timer and counts how
 * many are inside a trigger. Each copy's SwitchOffOn relay reports back here: an entry raises
 * count, an exit lowers it, and the fourth one inside at once wins the level. isOver makes that
 * win happen only once, while the controller's stop flag holds the timer.
 */
#include "game/shadow/catch_fruits.h"

#include "game/shadow/game_controll.h"
#include "game/shadow/switch_off_on.h"

namespace tinto {

void CatchFruits::describe(FieldVisitor& v) {
  v.field("sprites", sprites);
  v.field("time", time);
  v.field("count", count);
  v.field("isOver", isOver);
  v.field("seed", seed);
}

void CatchFruits::onStart() {
  for (ObjectRef& s : sprites)
    if (GameObject* o = s.get()) o->setActive(false);
  // Starting at 1 rather than 0 halves the first wait: about 50 steps of 0.02 reach 2, against
  // about 100 for later spawns.
  time = 1;
  random_.seed(static_cast<std::uint32_t>(seed));
}

void CatchFruits::onFixedUpdate() {
  if (GameControll* c = GameControll::Instance(engine()).get(); c && c->stop) return;
  time += 0.02f;
  if (time < 2) return;
  time = 0;
  spawn();
}

void CatchFruits::spawn() {
  if (sprites.empty()) return;
  // The generator's output is fixed by the standard; the modulo keeps the pick the same everywhere.
  const std::size_t pick = random_() % sprites.size();
  GameObject* original = sprites[pick].get();
  if (!original) return;
  GameObject* copy = instantiate(*original, &gameObject());
  if (SwitchOffOn* relay = copy->getComponent<SwitchOffOn>()) {
    relay->onTriggerExt.add<&CatchFruits::OnTriggerExt>(this);
    relay->onTriggerEnt.add<&CatchFruits::OnTriggerEnt>(this);
  }
  // The templates were switched off in onStart(), so the copy is switched on here, after its relay
  // has been hooked up.
  copy->setActive(true);
  copy->transform().setLocalScale({1.2f, 1.2f, 0});
  copy->transform().setLocalPosition({0, 0, 0});
}

void CatchFruits::OnTriggerEnt(GameObject& tran, SwitchOffOn& tran2) {
  if (isOver) return;
  if (tran.name() == "DestoryPanel") {
    // Unhooked first, so a copy being destroyed can report no further entry here.
    tran2.onTriggerEnt.remove<&CatchFruits::OnTriggerEnt>(this);
    destroy(&tran2.gameObject());
    return;
  }
  if (tran.name() == "BoxEenterTrigger") {
    ++count;
    if (count > 3) {
      isOver = true;
      if (GameControll* c = GameControll::Instance(engine()).get())
        if (LevelControl* level = c->levelControl.get()) level->OverLevel(true);
    }
  }
}

void CatchFruits::OnTriggerExt(GameObject& tran, SwitchOffOn&) {
  if (tran.name() == "BoxEenterTrigger") --count;
}

}  // namespace tinto
