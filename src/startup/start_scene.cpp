/*
 * Sets up attribution with its tokens when the scene starts, then loads scene 1 after a delay of
 * 0.3; it also registers the start-up components.
 */
#include "startup/start_scene.h"

#include "startup/analytics_helpers.h"

namespace tinto {

void StartScene::onStart() {
  AdjustEventHelper::Init(engine(), kIosTokenPlaceholder, engine().settings().getString(kAttributionTokenSetting));
  after(timeCount, 0.3f, [this] { StarGame(); });
}

void StartScene::StarGame() { loadScene(1); }

void registerStartupComponents(ComponentRegistry& registry) {
  registry.add<StartScene>();
  registry.add<FacebookEventHelper>();
  registry.add<AttributionHost>();
  registry.add<PurchaseVerificationHost>();
  registry.method<StartScene>("StarGame", &StartScene::StarGame);
}

// The attribution default must stay under the same key constant that onStart reads.
nlohmann::json startupSettingsDefaults() {
  return {{kAttributionTokenSetting, kAttributionTokenDefault}, {kPurchaseTokenSetting, kPurchaseTokenDefault}};
}

}  // namespace tinto
