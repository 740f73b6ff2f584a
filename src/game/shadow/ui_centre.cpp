#include "game/shadow/ui_centre.h"

#include "game/shadow/global_event.h"

namespace tinto {

void UICentre::describe(FieldVisitor& v) { v.field("dragTrun", dragTrun); }

void UICentre::findDial() {
  if (dragTrun) return;
  if (GameObject* child = gameObject().findChild("DragTrunCircle")) dragTrun = child->getComponent<DragTrunCircle>();
}

// The controller shows or hides the dial in its own before-first-frame step, which may come first.
void UICentre::onCreate() { findDial(); }

void UICentre::onStart() {
  GlobalEvent::of(engine()).onOverLevel.add<&UICentre::OnOverLevel>(this);
  findDial();
}

void UICentre::onDestroy() { GlobalEvent::of(engine()).onOverLevel.remove<&UICentre::OnOverLevel>(this); }

void UICentre::SetCircle(bool show) {
  findDial();
  if (DragTrunCircle* dial = dragTrun.get()) dial->gameObject().setActive(show);
}

void UICentre::OnOverLevel(int /*index*/, bool result) {
  if (result) SetCircle(false);
}

}  // namespace tinto
