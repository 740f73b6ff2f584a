// The trigger relay: a component on an object with a trigger collider (2D or 3D) that turns the
// object's trigger contacts into two events carrying the other object and the relay itself, so a
// script elsewhere can react to contacts on objects it does not own (the catch game listens to the
// relay on every fruit it spawns). A contact that begins raises onTriggerEnt, one that ends raises
// onTriggerExt, whichever physics found it; with no handler nothing happens. It does nothing else.
//
// ContactShow is the shadow mode's test-scene display of one relay: it says on a label whether
// something is in or out, lights an object while something is inside, and after `winAt` entries
// ends the level as won.
#pragma once

#include <string>

#include "engine/core/event.h"
#include "engine/runtime/script.h"
#include "engine/ui/ui.h"

namespace tinto {

class SwitchOffOn : public Script {
  TINTO_COMPONENT(SwitchOffOn)
 public:
  Event<GameObject&, SwitchOffOn&> onTriggerEnt;  // a contact begins: the other object, this relay
  Event<GameObject&, SwitchOffOn&> onTriggerExt;  // a contact ends

  void onTriggerEnter(GameObject& other) override { onTriggerEnt.raise(other, *this); }
  void onTriggerExit(GameObject& other) override { onTriggerExt.raise(other, *this); }
  void onTriggerEnter2D(GameObject& other) override { onTriggerEnt.raise(other, *this); }
  void onTriggerExit2D(GameObject& other) override { onTriggerExt.raise(other, *this); }
};

class ContactShow : public Script {
  TINTO_COMPONENT(ContactShow)
 public:
  Ref<SwitchOffOn> relay;   // the relay whose contacts are shown
  Ref<Text> label;          // "<inText> <entries>" while something is inside, else "<outText>"
  ObjectRef lit;            // active while something is inside
  std::string inText = "In!";
  std::string outText = "Out!";
  std::int32_t winAt = 0;   // entries that win the level (0: never)
  std::int32_t entries = 0; // contacts begun so far
  std::int32_t inside = 0;  // contacts begun and not yet ended

  void describe(FieldVisitor& v) override;
  void onCreate() override;
  void onDestroy() override;

 private:
  void OnEnter(GameObject& other, SwitchOffOn& relay);
  void OnExit(GameObject& other, SwitchOffOn& relay);
  void show();
};

}  // namespace tinto
