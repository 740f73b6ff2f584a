// The launch scene's driver: before its first frame it starts the attribution service and, 0.3 s
// later, loads the level-select scene, once that scene's pictures are prepared.
#pragma once

#include "engine/core/fields.h"
#include "engine/runtime/script.h"

namespace tinto {

/// The background tune, kept looping from the first scene of either mode on, and its volume.
inline constexpr const char* kMusic = "music";
inline constexpr float kMusicVolume = 0.7f;

/// The placeholder that stands in the launch for the other store's app token, which is not used.
inline constexpr const char* kIosTokenPlaceholder = "IOS_APP_TOKEN";

class StartScene : public Script {
  TINTO_COMPONENT(StartScene)
 public:
  float timeCount = 0;
  bool waiting = false;  // the launch's time is up: the level select opens once its pictures are ready

  void describe(FieldVisitor& v) override {
    v.field("timeCount", timeCount);
    v.field("waiting", waiting);
  }
  void onStart() override;
  void onUpdate() override;
  /// Loads the level-select scene once its pictures are ready (at once when they are).
  void StarGame();
};

/// Registers the launch scene's component kinds.
void registerStartupComponents(ComponentRegistry& registry);
/// The built-in deployment settings of the start-up code.
nlohmann::json startupSettingsDefaults();

}  // namespace tinto
