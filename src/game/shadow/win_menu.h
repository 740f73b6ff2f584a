// The shadow mode's end-of-level menu: on a loss the fail panel at once, on a win the win panel
// with the level's effect one second later; its next button goes on to the next level (or resets a
// lost one), its fail button resets the level and opens play again. An effect asked for past the end
// of `effects` is passed over with an error log naming the list and the index.
//
// PressScale gives a button the feel of being pushed: its object shrinks a little while pressed and
// springs back when let go.
#pragma once

#include <vector>

#include "engine/runtime/script.h"
#include "engine/ui/ui.h"

namespace tinto {

class WinMenu : public Script {
  TINTO_COMPONENT(WinMenu)
 public:
  std::vector<ObjectRef> effects;  // one per level, by level index
  ObjectRef fail;                  // the child "BtnFail": the fail panel
  ObjectRef win;                   // the child "Win": the win panel
  ObjectRef nextBtn;               // the child "BtnNext" of the win panel
  std::int32_t index = 0;          // the level of the latest end
  bool isWin = false;              // its result

  void describe(FieldVisitor& v) override;
  void onCreate() override;
  void onDestroy() override;

  /// Hides both panels, the next button and every effect.
  void Reset();
  /// The hub's end of a level: starts ShowEffect.
  void OnOverLevel(int index, bool result);
  /// The next button: the next level after a win, else the level again.
  void OnNext();
  /// The fail button: play opens again and the level resets.
  void OnFail();

 private:
  Routine ShowEffect(int level, bool result);
  /// effects[i], or nullptr with an error log when there is none.
  GameObject* effect(int i) const;
};

class PressScale : public Script {
  TINTO_COMPONENT(PressScale)
 public:
  float pressed = 0.88f;  // the scale while held, as a share of the rest scale
  float speed = 14;       // how quickly the scale follows, per second

  void describe(FieldVisitor& v) override;
  void onStart() override;
  void onUpdate() override;

 private:
  glm::vec3 rest_{1};
};

}  // namespace tinto
