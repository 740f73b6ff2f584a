// The shadow mode's UI centre: holds the turn dial and shows or hides it; the dial goes away when a
// level is won. The dial is looked up at creation, since the controller may show or hide it in its
// own before-first-frame step, ahead of the UI centre's.
#pragma once

#include "engine/runtime/script.h"
#include "game/shadow/drag_trun_circle.h"

namespace tinto {

class UICentre : public Script {
  TINTO_COMPONENT(UICentre)
 public:
  Ref<DragTrunCircle> dragTrun;  // the dial on the child "DragTrunCircle" (or set in scene data)

  void describe(FieldVisitor& v) override;
  void onCreate() override;
  void onStart() override;
  void onDestroy() override;

  /// Shows or hides the dial's object.
  void SetCircle(bool show);

 private:
  void OnOverLevel(int index, bool result);
  void findDial();
};

}  // namespace tinto
