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
  // The level select comes next: its pictures and its level buttons' are prepared while the launch
  // shows, a few a frame (Engine::preparePictures), so that its first frame only draws. After it
  // most likely comes the play scene: its pictures are named ahead.
  std::vector<std::string> select = engine().scenePictures(1);
  const std::size_t shownFirst = select.size();
  for (std::string& p : engine().resources().picturesIn("UiButton/WelcomeUI")) select.push_back(std::move(p));
  std::vector<std::string> ahead = select;
  for (const std::string& p : engine().scenePictures(2)) ahead.push_back(p);
  prefetchPictures(ahead);
  engine().preparePictures(select, shownFirst);
  audio().playMusic(kMusic, kMusicVolume);
  after(&StartScene::timeCount, 0.3f, [this] { StarGame(); });
}

void StartScene::onUpdate() {
  if (waiting && engine().picturesPrepared()) {
    waiting = false;
    loadScene(1);
  }
}

void StartScene::StarGame() {
  if (engine().picturesPrepared())
    loadScene(1);
  else
    waiting = true;  // onUpdate opens it once its pictures are ready
}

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
