/*
 * Plays keyframed clips held as JSON. Play picks a clip and poses its first moment, onUpdate
 * advances the clock, and both go through sample, which writes interpolated values straight into
 * transforms and graphics. A non-empty playing_ is what marks a clip as running.
 */
#include "engine/anim/animation.h"

#include <cmath>

#include "engine/anim/particles.h"
#include "engine/anim/skeleton.h"
#include "engine/core/keys.h"
#include "engine/ui/ui.h"

namespace tinto {

void Animation::describe(FieldVisitor& v) {
  v.field("clips", clips);
  v.field("defaultClip", defaultClip);
  v.field("playAutomatically", playAutomatically);
}

void Animation::onEnable() {
  if (playAutomatically && !defaultClip.empty()) Play(defaultClip);
}

bool Animation::Play(const std::string& clip) {
  if (!clips.is_object() || !clips.contains(clip)) {
    // An unknown name also stops the clip that was playing.
    playing_.clear();
    return false;
  }
  playing_ = clip;
  time_ = 0;
  // Poses at once, so the objects show the clip's start without waiting for the next update.
  sample(clip, 0);
  return true;
}

bool Animation::isPlaying(const std::string& clip) const {
  return !playing_.empty() && (clip.empty() || clip == playing_);
}

void Animation::onUpdate() {
  if (playing_.empty()) return;
  const nlohmann::json& c = clips[playing_];
  const float length = c.value("length", 1.0f);
  time_ += frame().deltaTime();
  if (time_ >= length) {
    if (c.value("loop", false) && length > 0) {
      // Keeps the overshoot so loops don't drift: with length 2, a time of 2.03 becomes 0.03. The
      // length > 0 test keeps fmod from dividing by zero.
      time_ = std::fmod(time_, length);
    } else {
      // Lands exactly on the end pose however far the step overshot; the name is cleared only
      // afterwards because sample still needs it.
      sample(playing_, length);
      playing_.clear();
      return;
    }
  }
  sample(playing_, time_);
}


// Leaves playing_ and time_ alone, so a pose can be set without starting playback. Tracks whose
// target is missing, or whose keys give too few values, are skipped.
void Animation::sample(const std::string& clip, float time) {
  if (!clips.is_object() || !clips.contains(clip)) return;
  const nlohmann::json& tracks = clips[clip].value("tracks", nlohmann::json::array());
  for (const auto& track : tracks) {
    const std::string path = track.value("path", "");
    GameObject* target = path.empty() ? &gameObject() : gameObject().findChild(path);
    if (!target) continue;
    const std::vector<float> v = sampleKeys(track.value("keys", nlohmann::json::array()), time);
    const std::string property = track.value("property", "");
    Transform& t = target->transform();
    if (v.size() >= 3 && property == "position") t.setLocalPosition({v[0], v[1], v[2]});
    if (v.size() >= 3 && property == "euler") t.setLocalEulerAngles({v[0], v[1], v[2]});
    if (v.size() >= 3 && property == "scale") t.setLocalScale({v[0], v[1], v[2]});
    if (!v.empty() && property == "alpha")
      if (auto* g = target->getComponent<Graphic>()) g->color.a = v[0];
  }
}

void registerAnimComponents(ComponentRegistry& registry) {
  registry.add<ParticleSystem>();
  registry.add<Animation>();
  registry.add<SkeletonAnimation>();
}

}  // namespace tinto
