// The shadow mode's result animations: the component on each level object that drives the level's
// animated characters through the level's moments: the rest pose (Reset), the start of play
// (StartGame) and the outcome (PlayAnim, true = won). The base keeps a table of animation names
// and plays an entry of it on track 0 of the level's skeleton, at once or queued behind what plays
// there; an index outside the table plays nothing and logs an error. Each subclass brings its own
// names, and two of them decide the level's win themselves: Level5 when its bear reaches the goal
// line, Birthday when the needle is turned into its window. Either reports the win through the
// shared handle (GameControll::Instance(engine())->levelControl).
//
// None of them restores its state after a result: the level object is destroyed and the next one
// instantiated between levels. Tweens started here belong to the component and die with it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/anim/skeleton.h"
#include "engine/core/fields.h"
#include "engine/runtime/script.h"

namespace tinto {

class Material;

class ResultAnimation : public Script {
  TINTO_COMPONENT(ResultAnimation)
 public:
  Ref<SkeletonAnimation> skeletonAnimation;  // found at creation: the first on the object or below it
  std::vector<std::string> animName{"fear", "sad", "stand", "walk"};

  void describe(FieldVisitor& v) override;
  void onCreate() override;
  void onStart() override {}
  /// The rest pose: "fear" (index 0) looped, at once.
  virtual void Reset();
  /// Play begins: index 1 looped, at once.
  virtual void StartGame();
  /// The level's outcome (true = won). `Back` is the level's callback; no variant calls it.
  virtual void PlayAnim(bool res, std::function<void()> Back);
  /// Plays animName[index] on track 0: at once (replacing what plays), or queued behind the
  /// current entry with no delay. Any other index plays nothing and logs an error.
  void Play(int index, bool isloop, bool rightAway);
};

// A character that walks off happily when the level is won.
class ResultAnimationLevel1 : public ResultAnimation {
  TINTO_COMPONENT(ResultAnimationLevel1)
 public:
  glm::vec3 startVector{0};  // the skeleton's local position before its first frame

  void describe(FieldVisitor& v) override;
  void onStart() override;
  /// "fear" looped at once; the skeleton goes back to startVector unless that is the zero vector.
  void Reset() override;
  /// Won: "walk", a linear walk to local x = 11 in 2 s, then "happy_fan". Lost: "sad" once, then "stand".
  void PlayAnim(bool res, std::function<void()> Back) override;
};

// Two bears; the level is won the first frame bear1 stands at local x >= -25 while play is open
// (not while the controller's `stop` holds). bear1 carries a 2D
// body and is held to its line every frame: only its x follows the physics.
class ResultAnimationLevel5 : public ResultAnimation {
  TINTO_COMPONENT(ResultAnimationLevel5)
 public:
  ObjectRef bear1;
  ObjectRef bear2;
  glm::vec3 startPoint{0};  // bear1's local position at creation
  bool isWin = false;       // set once, never cleared

  void describe(FieldVisitor& v) override;
  void onCreate() override;
  void onUpdate() override;
  void Reset() override;
  void StartGame() override;
  void PlayAnim(bool res, std::function<void()> Back) override;
  /// Won: "Shycall" on bear1 and "girlH" on bear2, looped, at once. Otherwise nothing.
  void PlayS(bool win);
};

// A needle and a sun-and-moon disc turned by the dial; the needle turned into [4.5, 5] degrees wins.
// The disc's angle fades a material: opaque at 60 degrees, gone 125 degrees away.
class ResultAnimationLevelBirthday : public ResultAnimation {
  TINTO_COMPONENT(ResultAnimationLevelBirthday)
 public:
  ObjectRef needle;
  ObjectRef sunAndMoon;
  Ref<SkeletonAnimation> winAnimation;  // hidden until the level is won
  ComponentHandle meshRenderer;         // a component drawn through a material (WithMaterial)
  float startVe = 0;                    // the needle's angle, degrees
  float startMoon = 0;                  // the disc's angle, degrees

  void describe(FieldVisitor& v) override;
  void onCreate() override;
  void onDestroy() override;
  /// The dial turned by `v`: needle by -v/15, disc by -v/20; reports a win each time the needle
  /// reads back inside its window.
  void OnDragValue(float v);
  void PlayAnim(bool res, std::function<void()> Back) override;

 private:
  Material* material() const;
};

// A fruit character that hops aside and turns round when the level is won.
class ResultAnimationLevelFrults : public ResultAnimation {
  TINTO_COMPONENT(ResultAnimationLevelFrults)
 public:
  void onCreate() override;
  void PlayAnim(bool res, std::function<void()> Back) override;
};

/// Registers the result animation kinds for scene data.
void registerResultAnimations(ComponentRegistry& registry);

}  // namespace tinto
