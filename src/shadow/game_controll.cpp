/*
 * Keeps the process-wide handle pointing at the first live controller, lists both scripts' fields
 * by name for a visitor, and ends levels. A level's end goes through OverLevel, which records the
 * outcome before it touches the controller, the result object or the animation. It reaches the
 * controller through the handle, so a level can also end when there is none.
 */
#include "shadow/game_controll.h"

#include "shadow/book_control.h"
#include "shadow/catch_fruits.h"
#include "shadow/drag_move.h"
#include "shadow/drag_trun_circle.h"
#include "shadow/drop_ball.h"
#include "shadow/global_event.h"
#include "shadow/light_control.h"
#include "shadow/markers.h"
#include "shadow/result_animation.h"
#include "shadow/shadow_control.h"
#include "shadow/slider_control.h"
#include "shadow/switch_off_on.h"

namespace tinto {

Ref<GameControll> GameControll::Instance;

void GameControll::describe(FieldVisitor& v) {
  v.field("stop", stop);
  v.field("index", index);
  v.field("levelControl", levelControl);
}

void GameControll::onCreate() {
  // A controller created while another is held leaves the handle alone.
  if (!Instance) Instance = this;
}

void GameControll::onDestroy() {
  // Destroying such an extra controller must not clear the handle of the one still held, hence the
  // identity check.
  if (Instance.get() == this) Instance = {};
}

void LevelControl::describe(FieldVisitor& v) {
  v.field("winShow", winShow);
  v.field("failShow", failShow);
  v.field("over", over);
  v.field("won", won);
}

void LevelControl::OverLevel(bool result) {
  // The first outcome stands: OverLevel(false) after OverLevel(true) leaves won true. Setting the
  // flag before the calls below makes a nested call return here too.
  if (over) return;
  over = true;
  won = result;
  if (GameControll* c = GameControll::Instance.get()) c->stop = true;
  if (GameObject* show = (result ? winShow : failShow).get()) show->setActive(true);
  // The level's characters react: its result animation, on the level's object or below it.
  if (auto* anim = gameObject().getComponentInChildren<ResultAnimation>()) anim->PlayAnim(result, [] {});
  log().debug(std::string("level over: ") + (result ? "won" : "lost"));
}

void registerShadowComponents(ComponentRegistry& registry) {
  registry.add<GameControll>();
  registry.add<LevelControl>();
  registry.add<SliderControl>();
  registry.add<DragTrunCircle>();
  registerResultAnimations(registry);
  registerDropBall(registry);
  registry.add<CallBear>();
  registry.add<StartAnimation>();
  registry.add<SwitchOffOn>();
  registry.add<ContactShow>();
  registry.add<CatchFruits>();
  registry.add<FruitItem>();
  registry.add<DragMove>();
  registerPencils(registry);
  registerBookAndMenus(registry);
  registerLight(registry);
}

}  // namespace tinto
