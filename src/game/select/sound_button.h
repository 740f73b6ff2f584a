// The level select's sound switch: a round speaker button that shows whether sound is on (with its
// waves) or off (with a cross). A press turns the sound over at once; the audio service keeps the
// switch in a store of its own, so it stays as the child left it across runs and the clear-all of
// the progress leaves it alone.
#pragma once

#include <string>

#include "engine/runtime/script.h"

namespace tinto {

class SoundButton : public Script {
  TINTO_COMPONENT(SoundButton)
 public:
  std::string onPicture = "UiButton/Icons/SoundOn";
  std::string offPicture = "UiButton/Icons/SoundOff";
  bool soundOn = true;  // what the button shows

  void describe(FieldVisitor& v) override;
  void describeState(FieldVisitor& v) override;
  void onStart() override;
  void onDestroy() override;

  /// The press: sound off when on, on when off.
  void Toggle();

 private:
  void show();
};

}  // namespace tinto
