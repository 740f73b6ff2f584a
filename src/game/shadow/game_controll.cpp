/*
 * Runs the cycle of a level: make it from its template, play its start sequence, open play, end
 * it, report it and replace it. LevelControl::OverLevel closes the play gate and, after a pause,
 * raises onOverLevel; the controller answers by telling the book. OnNextLevel then only moves the
 * index and turns the page, and the exchange itself waits for the book's onTuanBack. The two
 * classes share `stop`, which OverLevel sets and the end of StartAnim clears. Other objects are
 * held through handles that are tested at each use, so a scene may leave many of them out.
 */
#include "game/shadow/game_controll.h"

#include "engine/anim/tweens.h"
#include "engine/audio/audio.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/runtime/engine.h"
#include "engine/ui/ui.h"
#include "game/shadow/book.h"
#include "game/shadow/book_control.h"
#include "game/shadow/catch_fruits.h"
#include "game/shadow/drag_move.h"
#include "game/shadow/drag_trun_circle.h"
#include "game/shadow/drop_ball.h"
#include "game/shadow/global_event.h"
#include "game/shadow/light_control.h"
#include "game/shadow/markers.h"
#include "game/shadow/move_hint.h"
#include "game/shadow/result_animation.h"
#include "game/shadow/shadow_control.h"
#include "game/shadow/slider_control.h"
#include "game/shadow/switch_off_on.h"
#include "game/shadow/ui_centre.h"
#include "game/startup/analytics_helpers.h"
#include "game/startup/start_scene.h"

namespace tinto {

namespace {

// The engine's shared handle, behind GameControll::Instance: only a controller sets or clears it.
struct SharedController {
  Ref<GameControll> instance;
};
// Returns the stored handle itself, so an assignment through it changes what Instance gives to
// callers.
Ref<GameControll>& sharedController(Engine& engine) { return engine.local<SharedController>().instance; }

// The first object named `name` below `root`, breadth first (a child before a grandchild).
GameObject* descendantNamed(const GameObject& root, std::string_view name) {
  // The search starts with the children; the root's own name is not tested.
  std::vector<GameObject*> level(root.transform().children().begin(), root.transform().children().end());
  while (!level.empty()) {
    std::vector<GameObject*> next;
    for (GameObject* o : level) {
      if (o->name() == name) return o;
      for (GameObject* c : o->transform().children()) next.push_back(c);
    }
    level = std::move(next);
  }
  return nullptr;
}

}  // namespace

const Ref<GameControll>& GameControll::Instance(Engine& engine) { return sharedController(engine); }

void GameControll::describe(FieldVisitor& v) {
  v.field("uiCentre", uiCentre);
  v.field("bookControl", bookControl);
  v.field("shadowControl", shadowControl);
  v.field("stop", stop);
  v.field("levelControls", levelControls);
  v.field("index", index);
  v.field("levelControl", levelControl);
  v.field("levelParent", levelParent);
  v.field("startAnimation", startAnimation);
}

// Looks up the parts below this object, then claims the shared handle. A controller that finds the
// handle already taken destroys its own object and never joins the hub, so one nextLevel event
// advances one index.
void GameControll::onCreate() {
  engine().setTargetFrameRate(60);
  index = 0;
  GameObject& self = gameObject();
  levelParent = descendantNamed(self, "LevelParent");  // a child, or deeper in the content that rides the pages
  uiCentre = self.getComponentInChildren<UICentre>(true);
  bookControl = self.getComponentInChildren<BookControl>(true);
  shadowControl = self.getComponentInChildren<ShadowControl>(true);
  startAnimation = self.findChild("StartAnimation");
  if (GameObject* s = startAnimation.get()) s->setActive(false);
  // Joined before the test for a second controller, which is why onDestroy leaves the book whether
  // or not `subscribed_` is set.
  if (BookControl* book = bookControl.get()) book->onTuanBack.add<&GameControll::OnTuanBack>(this);

  Ref<GameControll>& shared = sharedController(engine());
  if (shared) {
    destroy(&self);
    return;
  }
  shared = this;
  self.setSurvivesSceneLoad(true);
  GlobalEvent::of(engine()).nextLevel.add<&GameControll::OnNextLevel>(this);
  GlobalEvent::of(engine()).onOverLevel.add<&GameControll::OnOverLevel>(this);
  subscribed_ = true;
}

void GameControll::onStart() {
  // A controller that does not hold the shared handle must neither start the music nor make a
  // level.
  if (Instance(engine()).get() != this) return;
  audio().playMusic(kMusic, kMusicVolume);
  if (levelControls.empty()) return;  // a single-level scene: its level is already in place
  // Shut before the first level exists; the end of StartAnim opens it.
  stop = true;
  SwitchLevel();
}

// Undoes what onCreate did, as far as it got. The shared handle is cleared only if it points here,
// so a second controller going away leaves the first one's handle in place.
void GameControll::onDestroy() {
  if (subscribed_) {
    GlobalEvent::of(engine()).nextLevel.remove<&GameControll::OnNextLevel>(this);
    GlobalEvent::of(engine()).onOverLevel.remove<&GameControll::OnOverLevel>(this);
  }
  if (BookControl* book = bookControl.get()) book->onTuanBack.remove<&GameControll::OnTuanBack>(this);
  if (Instance(engine()).get() == this) sharedController(engine()) = {};
}

// The old level goes first, and the handle is emptied at once, so an early return below leaves no
// current level. In that case no start sequence runs either, and `stop` keeps its value.
void GameControll::SwitchLevel() {
  if (LevelControl* old = levelControl.get()) destroy(&old->gameObject());
  levelControl = {};
  const auto at = static_cast<std::size_t>(index);
  GameObject* tpl = index >= 0 && at < levelControls.size() ? levelControls[at].get() : nullptr;
  if (!tpl) {
    log().error("GameControll.levelControls has no level template at index " + std::to_string(index));
    return;
  }
  GameObject* level = instantiate(*tpl, levelParent.get());
  // Whatever scale and place the template had, the level sits at its parent's origin at scale 1.
  level->transform().setLocalScale({1, 1, 1});
  level->transform().setLocalPosition({0, 0, 0});
  level->setActive(true);
  LevelControl* control = level->getComponent<LevelControl>();
  if (!control) {
    log().error("level template \"" + tpl->name() + "\" has no LevelControl on its root");
    return;
  }
  levelControl = control;
  // PencilOver later reads this copy to choose its pause and to name the level on the hub.
  control->index = index;
  if (UICentre* ui = uiCentre.get()) ui->SetCircle(control->haveDragCircle);
  // Comes last because the first step of the sequence runs at once and already uses
  // `levelControl`.
  startRoutine(StartAnim());
}

// The start sequence in three parts: cover the page and show the banner, begin uncovering after
// 0.8 s, and open play 2.7 s after that, 3.5 s in all.
Routine GameControll::StartAnim() {
  ShadowControl* shadow = shadowControl.get();
  if (shadow) {
    shadow->LevelStart();
    if (PencilControl* pencil = shadow->nowPencil.get()) pencil->Set(false);
  }
  if (GameObject* s = startAnimation.get()) s->setActive(true);
  if (LevelControl* level = levelControl.get()) level->SetShow(true);
  BookControl* book = bookControl.get();
  if (Image* mask = book ? book->bookMask.get() : nullptr) mask->fillAmount = 1;
  co_await Wait{0.8f};

  // Looked up again after the wait, since the book may have been destroyed meanwhile; the part
  // after the next wait does the same with its own handles.
  book = bookControl.get();
  if (Image* mask = book ? book->bookMask.get() : nullptr) tweenFill(*this, *mask, 0, 3.5f);
  co_await Wait{2.7f};

  LevelControl* level = levelControl.get();
  if (ResultAnimation* anim = level ? level->resultAnimation.get() : nullptr) anim->StartGame();
  if (GameObject* s = startAnimation.get()) s->setActive(false);
  shadow = shadowControl.get();
  if (PencilControl* pencil = shadow ? shadow->nowPencil.get() : nullptr) pencil->PlayAnimation(PencilAnimation::Start);
  UICentre* ui = uiCentre.get();
  if (DragTrunCircle* dial = ui ? ui->dragTrun.get() : nullptr) dial->gameObject().setActive(true);
  // A level that has already ended (won under the start banner, say) keeps play shut.
  if (!level || !level->ended()) stop = false;
}

// Only a win is recorded and passed to the book; a loss changes nothing here. Level numbers are
// reported from 1, so index 3 is tracked as level 4.
void GameControll::OnOverLevel(int levelIndex, bool win) {
  if (!win) return;
  log().debug("关卡结束:" + std::to_string(levelIndex));
  FacebookEventHelper::TrackLevelAchievedEvent(engine(), levelIndex + 1);
  if (BookControl* book = bookControl.get()) book->OverLevel();
}

// Moves the index but leaves the finished level in place while the page turns; OnTuanBack makes
// the exchange.
void GameControll::OnNextLevel() {
  if (levelControls.empty()) return;  // a single-level scene turns no pages of its own
  index = index + 1;
  // With three templates the index runs 0, 1, 2 and then back to 0, since 3 is past the end.
  if (static_cast<std::size_t>(index) >= levelControls.size()) index = 0;
  if (BookControl* book = bookControl.get()) book->PageTurn();
}

void GameControll::OnTuanBack() {
  if (levelControls.empty()) return;
  // Raised before the exchange, so it reaches the outgoing level and the persistent dial while the
  // next level has yet to be made. `index` already names that next level.
  GlobalEvent::of(engine()).onReset.raise(index);
  SwitchLevel();
}

void LevelControl::describe(FieldVisitor& v) {
  v.field("haveDragCircle", haveDragCircle);
  v.field("index", index);
  v.field("lightControl", lightControl);
  v.field("startAnim", startAnim);
  v.field("startAnimation", startAnimation);
  v.field("resultAnimation", resultAnimation);
  v.field("winShow", winShow);
  v.field("failShow", failShow);
  v.field("over", over);
  v.field("won", won);
}

// Finds its parts, inactive ones included for the two component searches, and hides the start
// objects until StartAnim calls SetShow(true).
void LevelControl::onCreate() {
  GlobalEvent::of(engine()).onReset.add<&LevelControl::OnReset>(this);
  GameObject& self = gameObject();
  startAnimation = self.findChild("StartAnimation");
  lightControl = self.getComponentInChildren<LightControl>(true);
  resultAnimation = self.getComponentInChildren<ResultAnimation>(true);
  SetShow(false);
}

void LevelControl::onDestroy() { GlobalEvent::of(engine()).onReset.remove<&LevelControl::OnReset>(this); }

// Without a controller only `ended_` guards the call, and the pencil is skipped; the result
// animation and the delayed report still run.
void LevelControl::OverLevel(bool result) {
  GameControll* controller = GameControll::Instance(engine()).get();
  // A level ends once, and only while play is open: not before its start sequence opens play, nor
  // again under its result.
  if (ended_ || (controller && controller->stop)) return;
  // Set before anything else is told, so a call that comes back here from the pencil or the result
  // animation returns at the guard above.
  ended_ = true;
  ShadowControl* shadow = controller ? controller->shadowControl.get() : nullptr;
  if (PencilControl* pencil = shadow ? shadow->nowPencil.get() : nullptr)
    pencil->PlayAnimation(result ? PencilAnimation::Win : PencilAnimation::Fail);
  startRoutine(PencilOver(result));
  if (controller) controller->stop = true;
  if (ResultAnimation* anim = resultAnimation.get()) anim->PlayAnim(result, [] {});
  over = true;
  won = result;
  // Only the object for this outcome is shown; the other is left as it is.
  if (GameObject* show = (result ? winShow : failShow).get()) show->setActive(true);
  log().debug(std::string("level over: ") + (result ? "won" : "lost"));
}

// Holds the hub's news back while the outcome plays: index 0 waits 2.5 s, index 3 waits 1.5 s.
Routine LevelControl::PencilOver(bool win) {
  co_await Wait{index == 0 ? 2.5f : 1.5f};
  GlobalEvent::of(engine()).onOverLevel.raise(index, win);
}

void LevelControl::SetShow(bool show) {
  for (ObjectRef& o : startAnim)
    if (GameObject* obj = o.get()) obj->setActive(show);
}

void LevelControl::Reset() {
  if (LightControl* light = lightControl.get()) light->OnReset();
  if (GameObject* s = startAnimation.get()) {
    // Switched off first because activating an object that is already active would change nothing.
    s->setActive(false);
    s->setActive(true);
  }
}

void LevelControl::Open() { gameObject().setActive(true); }
void LevelControl::Close() { gameObject().setActive(false); }

// Clears `ended_` but not `over` and `won`, which keep the latest outcome. The index passed by the
// hub is not used.
void LevelControl::OnReset(int) {
  ended_ = false;  // a lost level retried in place can end again
  Reset();
  if (ResultAnimation* anim = resultAnimation.get()) anim->Reset();
}

// Adds the mode's component types to the registry. Some go through their own functions, as
// DropBall does, whose function also makes `Drop` bindable.
void registerShadowComponents(ComponentRegistry& registry) {
  registry.add<Book>();
  registry.add<AutoFlip>();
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
  registry.add<MoveHint>();
  registerPencils(registry);
  registerBookAndMenus(registry);
  registerLight(registry);
}

}  // namespace tinto
