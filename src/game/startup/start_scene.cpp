#include "game/startup/start_scene.h"

#include "engine/audio/audio.h"
#include "engine/core/fields.h"
#include "engine/io/resources.h"
#include "engine/io/settings.h"
#include "engine/runtime/engine.h"
#include "game/startup/analytics_helpers.h"

namespace tinto {

void StartScene::onStart() {
  AdjustEventHelper::Init(engine(), kIosTokenPlaceholder, engine().settings().getString(kAttributionTokenSetting));
  // The level select comes next, and after it most likely the play scene: their pictures (the
  // level buttons' too) decode meanwhile.
  std::vector<std::string> pictures = engine().scenePictures(1);
  for (std::string& p : engine().resources().picturesIn("UiButton/WelcomeUI")) pictures.push_back(std::move(p));
  for (const std::string& p : engine().scenePictures(2)) pictures.push_back(p);
  prefetchPictures(pictures);
  audio().playMusic(kMusic, kMusicVolume);
  after(&StartScene::timeCount, 0.3f, [this] { StarGame(); });
}

void StartScene::StarGame() { loadScene(1); }

void registerStartupComponents(ComponentRegistry& registry) {
  registry.add<StartScene>();
  registry.add<FacebookEventHelper>();
  registry.add<AttributionHost>();
  registry.add<PurchaseVerificationHost>();
  registry.method<StartScene>("StarGame", &StartScene::StarGame);
}

nlohmann::json startupSettingsDefaults() {
  return {{kAttributionTokenSetting, kAttributionTokenDefault}, {kPurchaseTokenSetting, kPurchaseTokenDefault}};
}

}  // namespace tinto
