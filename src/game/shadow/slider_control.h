// A slider level's control. When created it takes the slider on its own object, listens to the
// slider's value changes (what a level does with the value lies in its scene data, so the listener
// leaves the value alone) and keeps the value it started with. Stop and Reset take the parameter
// lists of the hub's onOverLevel and onReset, but nothing subscribes or calls them: a slider level
// does not stop or reset with the hub.
#pragma once

#include "engine/runtime/script.h"
#include "engine/ui/ui.h"

namespace tinto {

class SliderControl : public Script {
  TINTO_COMPONENT(SliderControl)
 public:
  Ref<Slider> slider;     // the slider on this object, taken when created
  float startValue = 0;   // the slider's value when this was created
  bool over = false;      // Stop was called and no Reset since

  void describe(FieldVisitor& v) override;
  void onCreate() override;
  void onDestroy() override;
  /// Disables the slider and marks the level over.
  void Stop(int index, bool win);
  /// Puts the slider back to its start value, clears the over mark and enables the slider.
  void Reset(int index);

 private:
  void OnValueChanged(float value);
};

}  // namespace tinto
