// The animation player: named clips of keyframed local position, Euler angles, scale and graphic
// alpha, for the object and objects below it. Switching the component on plays its default clip
// (when it plays automatically); Play starts a named clip from its beginning. Clips are data:
//   "clips": {"Swing": {"length": 2, "loop": true, "tracks": [
//       {"path": "", "property": "euler", "keys": [[0, 0, 0, -5], [1, 0, 0, 5], [2, 0, 0, -5]]},
//       {"path": "Glow", "property": "alpha", "keys": [[0, 0], [0.5, 1]]}]}}
// Keys are [time, value...] and are interpolated linearly; a track's path is relative to the
// player's object ("" is the object itself).
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/fields.h"
#include "engine/core/object.h"

namespace tinto {

class Animation : public Component {
  TINTO_COMPONENT(Animation)
 public:
  nlohmann::json clips = nlohmann::json::object();
  std::string defaultClip;
  bool playAutomatically = true;

  void describe(FieldVisitor& v) override;
  void onEnable() override;
  void onDisable() override { playing_.clear(); }
  void onUpdate() override;

  /// Plays a clip from its start; false (and nothing plays) when there is no such clip.
  bool Play(const std::string& clip);
  void Stop() { playing_.clear(); }
  /// True while `clip` (or any clip, when empty) plays.
  bool isPlaying(const std::string& clip = {}) const;
  /// Poses the objects as `clip` has them at `time` seconds.
  void sample(const std::string& clip, float time);

 private:
  std::string playing_;
  float time_ = 0;
};

/// Registers the animation players: clips, skeletons and particle systems.
void registerAnimComponents(ComponentRegistry& registry);

}  // namespace tinto
