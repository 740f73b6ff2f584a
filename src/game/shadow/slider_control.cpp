/*
 * Takes the slider on its own object at creation, remembers its value, and lets Stop freeze it and
 * Reset restore it.
 */
#include "game/shadow/slider_control.h"

namespace tinto {

void SliderControl::describe(FieldVisitor& v) {
  v.field("startValue", startValue);
  v.field("over", over);
}

void SliderControl::onCreate() {
  slider = gameObject().getComponent<Slider>();
  if (Slider* s = slider.get()) {
    s->onValueChanged.add<&SliderControl::OnValueChanged>(this);
    // Taken from the slider itself, so Reset returns to this value; without a slider, startValue
    // keeps what it had.
    startValue = s->value();
  }
}

void SliderControl::onDestroy() {
  if (Slider* s = slider.get()) s->onValueChanged.remove<&SliderControl::OnValueChanged>(this);
}

void SliderControl::Stop(int, bool) {
  if (Slider* s = slider.get()) s->setEnabled(false);
  over = true;
}

void SliderControl::Reset(int) {
  over = false;
  if (Slider* s = slider.get()) {
    s->setValue(startValue);
    s->setEnabled(true);
  }
}

void SliderControl::OnValueChanged(float) {}

}  // namespace tinto
