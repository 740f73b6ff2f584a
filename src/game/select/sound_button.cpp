/*
 * Keeps a speaker button's picture in step with the audio service: Toggle flips the service's
 * switch, and show reads it back rather than flipping a copy here.
 */
#include "game/select/sound_button.h"

#include "engine/audio/audio.h"
#include "engine/core/texture.h"
#include "engine/ui/ui.h"

namespace tinto {

void SoundButton::describe(FieldVisitor& v) {
  v.field("onPicture", onPicture);
  v.field("offPicture", offPicture);
}

void SoundButton::describeState(FieldVisitor& v) { v.field("soundOn", soundOn); }

void SoundButton::onStart() {
  if (auto* button = gameObject().getComponent<Button>()) button->onClick.add<&SoundButton::Toggle>(this);
  show();
}

// Undoes the add in onStart, so the button keeps no call to a destroyed component.
void SoundButton::onDestroy() {
  if (auto* button = gameObject().getComponent<Button>()) button->onClick.remove<&SoundButton::Toggle>(this);
}

void SoundButton::Toggle() {
  audio().setSoundOn(!audio().soundOn());
  show();
}

void SoundButton::show() {
  soundOn = audio().soundOn();
  if (auto* image = gameObject().getComponent<RawImage>()) image->texture = loadTexture(soundOn ? onPicture : offPicture);
}

}  // namespace tinto
