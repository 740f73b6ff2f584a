/*
 * Counts the contacts a relay reports, shows them on a label and a lit object, and ends the level
 * as won at the set count.
 */
#include "game/shadow/switch_off_on.h"

#include "game/shadow/game_controll.h"

namespace tinto {

void ContactShow::describe(FieldVisitor& v) {
  v.field("relay", relay);
  v.field("label", label);
  v.field("lit", lit);
  v.field("inText", inText);
  v.field("outText", outText);
  v.field("winAt", winAt);
  v.field("entries", entries);
  v.field("inside", inside);
}

void ContactShow::onCreate() {
  if (SwitchOffOn* r = relay.get()) {
    r->onTriggerEnt.add<&ContactShow::OnEnter>(this);
    r->onTriggerExt.add<&ContactShow::OnExit>(this);
  }
  show();
}

void ContactShow::onDestroy() {
  if (SwitchOffOn* r = relay.get()) {
    r->onTriggerEnt.remove<&ContactShow::OnEnter>(this);
    r->onTriggerExt.remove<&ContactShow::OnExit>(this);
  }
}

void ContactShow::OnEnter(GameObject&, SwitchOffOn&) {
  ++entries;
  ++inside;
  show();
  // Equality lets a rising count match once: with winAt 3 the third entry wins and the fourth does
  // not. Counting from 0, entries is at least 1 here, so winAt 0 does not match.
  if (entries == winAt)
    if (GameControll* c = GameControll::Instance(engine()).get())
      if (LevelControl* level = c->levelControl.get()) level->OverLevel(true);
}

void ContactShow::OnExit(GameObject&, SwitchOffOn&) {
  // An exit whose entry was not counted leaves the count at zero.
  if (inside > 0) --inside;
  show();
}

void ContactShow::show() {
  if (Text* t = label.get()) t->text = inside > 0 ? inText + " " + std::to_string(entries) : outText;
  if (GameObject* o = lit.get()) o->setActive(inside > 0);
}

}  // namespace tinto
