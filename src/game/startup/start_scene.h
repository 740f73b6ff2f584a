// The launch scene's driver: before its first frame it starts the attribution service and, 0.3 s
// later, loads the level-select scene.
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

  void describe(FieldVisitor& v) override { v.field("timeCount", timeCount); }
  void onStart() override;
  /// Loads the level-select scene.
  void StarGame();
};

/// Registers the launch scene's component kinds.
void registerStartupComponents(ComponentRegistry& registry);
/// The built-in deployment settings of the start-up code.
nlohmann::json startupSettingsDefaults();

}  // namespace tinto
