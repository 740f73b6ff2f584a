// The shadow mode's game controller and level root.
//
// `GameControll` is the mode's one controller: it lives in a tree that survives scene loads (a
// second controller destroys its own object at once), owns the ordered list of level templates,
// instantiates the current level under its child "LevelParent", runs each level's start sequence
// and gates play through `stop`. A won level makes the book turnable; the win menu's next button
// advances `index` (back to 0 after the last template) and the book turns its page; when the book
// has settled, the level in place is reset and replaced by the next one.
//
// `GameControll::Instance(engine())` is the shared handle through which a level's controls read the
// play gate (`stop`) and the current level (`index`), and end the level
// (`levelControl->OverLevel(won)`). It is empty until the engine's first controller is created, and
// only a controller sets it (when it is created) or clears it (when it is destroyed). Each engine
// has its own: two games in one process each have their controller.
//
// A controller with no level templates hosts the one level its scene places (`levelControl` set in
// the scene data), leaves `stop` as the data says, and neither advances nor switches levels on the
// next button or a page turn: the single-level scenes that try out one control each are made so.
//
// `LevelControl` is the root of every level: it hides its start-animation objects until the start
// sequence shows them, ends the level when a control calls `OverLevel` (the pencil and the result
// animation react, play stops, and 2.5 s later for the first level or 1.5 s for any other the hub's
// onOverLevel is raised) and resets in place on the hub's onReset. A level ends once: `OverLevel`
// does nothing while the controller's `stop` holds (before play opens, or after the level has
// ended) or when the level has ended already, until onReset puts it back in play.
#pragma once

#include <vector>

#include "engine/core/fields.h"
#include "engine/core/routine.h"
#include "engine/runtime/script.h"

namespace tinto {

class LevelControl;
class LightControl;
class ResultAnimation;
class ShadowControl;
class BookControl;
class UICentre;

class GameControll : public Script {
  TINTO_COMPONENT(GameControll)
 public:
  /// The engine's live controller (empty until one is created in it).
  static const Ref<GameControll>& Instance(Engine& engine);

  Ref<UICentre> uiCentre;          // found among the controller's descendants
  Ref<BookControl> bookControl;    // likewise
  Ref<ShadowControl> shadowControl;  // likewise
  bool stop = false;               // the play gate: while set, the level's controls do nothing
  std::vector<ObjectRef> levelControls;  // the level templates in play order (scene data)
  std::int32_t index = 0;          // the current level's place in levelControls, from 0
  Ref<LevelControl> levelControl;  // the current level
  ObjectRef levelParent;           // the child "LevelParent", where levels are made
  ObjectRef startAnimation;        // the child "StartAnimation", shown during a start sequence

  void describe(FieldVisitor& v) override;
  void onCreate() override;
  void onStart() override;
  void onDestroy() override;

  /// Replaces the current level by a new instance of levelControls[index] and starts its start
  /// sequence, whose first step runs before this returns.
  void SwitchLevel();
  void OnOverLevel(int levelIndex, bool win);
  void OnNextLevel();
  void OnTuanBack();

 private:
  Routine StartAnim();
  bool subscribed_ = false;
};

class LevelControl : public Script {
  TINTO_COMPONENT(LevelControl)
 public:
  bool haveDragCircle = false;       // the turn circle shows when this level is switched in
  std::int32_t index = 0;            // the level's place in the controller's list
  Ref<LightControl> lightControl;    // the first on this object or below, found when created
  std::vector<ObjectRef> startAnim;  // shown only from the start sequence on (scene data)
  ObjectRef startAnimation;          // the child "StartAnimation", restarted by Reset
  Ref<ResultAnimation> resultAnimation;  // the first on this object or below, found when created
  // For the single-level scenes: objects shown when the level is won or lost, and what happened.
  ObjectRef winShow;
  ObjectRef failShow;
  bool over = false;  // OverLevel was called
  bool won = false;   // the result of its latest call

  void describe(FieldVisitor& v) override;
  void onCreate() override;
  void onDestroy() override;

  /// Ends the level (true: won): the pencil cheers or droops, the result animation plays the
  /// outcome, play stops, and the hub hears of it after a pause. Nothing happens while play is
  /// stopped or once the level has ended (until it is reset).
  void OverLevel(bool result);
  /// OverLevel has ended the level and no reset has put it back in play since.
  bool ended() const { return ended_; }
  /// Shows or hides every object of startAnim, in order.
  void SetShow(bool show);
  /// Puts the light back and restarts the "StartAnimation" child.
  void Reset();
  void Open();
  void Close();
  void OnReset(int levelIndex);
  void AnimationBack() {}

 private:
  Routine PencilOver(bool win);
  bool ended_ = false;
};

void registerShadowComponents(ComponentRegistry& registry);

}  // namespace tinto
