/*
 * Turns game happenings into calls on the engine's attribution, purchase-verification and
 * app-events clients. The attribution half keeps no state of its own: Init starts both of its
 * services with one token, and later calls build an event and hand it over. The app-events half
 * has to be started first: onStart asks for that, InitCallback activates the app on success, and
 * calls that go through TrackEvent drop their event until the client reports itself initialized.
 */
#include "game/startup/analytics_helpers.h"

#include "engine/core/decimal.h"
#include "engine/core/log.h"
#include "engine/io/analytics.h"
#include "engine/io/settings.h"
#include "engine/runtime/engine.h"

namespace tinto {

namespace {

// Whether the engine's app-events start-up has been asked for (FacebookEventHelper::facebookInitCalled).
struct AppEventsStartUp {
  // Kept through engine.local, so the flag belongs to one engine and not to the component that set
  // it.
  bool asked = false;
};

}  // namespace

bool FacebookEventHelper::facebookInitCalled(Engine& engine) { return engine.local<AppEventsStartUp>().asked; }

std::string AdjustEventHelper::PURCHASE_EVENT_TOKEN(Engine& engine) {
  return engine.settings().getString(kPurchaseTokenSetting);
}

void AdjustEventHelper::Init(Engine& engine, const std::string& /*iOSAppToken*/, const std::string& googlePlayAppToken) {
  // Without a token neither service starts and neither host object is made.
  if (googlePlayAppToken.empty()) return;
  AttributionConfig config;
  config.appToken = googlePlayAppToken;
  config.environment = "production";
  config.allowSuppressLogLevel = true;
  config.logLevel = "suppress";
  config.sendInBackground = true;
  engine.world().createObject("Adjust")->addComponent<AttributionHost>();
  engine.attribution().start(config);

  // Verification shares the app token but has its own config and host object, and its log level is
  // "error" where attribution's is "suppress".
  PurchaseVerificationConfig purchase;
  purchase.appToken = googlePlayAppToken;
  purchase.environment = "production";
  purchase.logLevel = "error";
  engine.world().createObject("AdjustPurchase")->addComponent<PurchaseVerificationHost>();
  engine.purchaseVerification().init(purchase);
}

void AdjustEventHelper::trackPurchaseEvent(Engine& engine, double revenue, const std::string& currencyCode,
                                           const std::optional<std::string>& transactionId) {
  // The shortest form that reads back as the same double: 0.99, 5, 1.25.
  engine.log().debug("Adjust Track Purchase Event. Revenue : " + shortestText(revenue) +
                     ", Currency : " + currencyCode +
                     ", Transaction ID : " + transactionId.value_or(""));
  AttributionEvent event;
  event.token = PURCHASE_EVENT_TOKEN(engine);
  event.revenue = revenue;
  event.currency = currencyCode;
  // An absent id and an empty one come out the same: both log as empty text and leave the event's
  // id unset.
  if (transactionId && !transactionId->empty()) event.transactionId = transactionId;
  engine.attribution().trackEvent(event);
}

void AdjustEventHelper::sendAdjustEvent(Engine& engine, const std::string& eventToken) {
  AttributionEvent event;
  event.token = eventToken;
  engine.attribution().trackEvent(event);
}

void AdjustEventHelper::sendAdjustEvent(Engine& engine, const std::string& eventToken,
                                        const std::vector<std::pair<std::string, std::string>>& paramList) {
  AttributionEvent event;
  event.token = eventToken;
  event.callbackParameters = paramList;
  engine.attribution().trackEvent(event);
}

void FacebookEventHelper::onStart() {
  // Once a start-up has been asked for, later components stop here even if it failed, because
  // nothing clears the flag.
  if (facebookInitCalled(engine())) return;
  AppEventsClient& client = engine().appEvents();
  // A client that is already up needs only activation; asked is not set on this path.
  if (client.isInitialized()) {
    client.activateApp();
    return;
  }
  // The callback holds the engine's address, not this, so the engine must outlive a pending
  // start-up.
  Engine* e = &engine();
  client.init([e] { InitCallback(*e); });
  engine().local<AppEventsStartUp>().asked = true;
}

void FacebookEventHelper::InitCallback(Engine& engine) {
  // Completion does not mean success, so the client's state is checked before activation.
  if (engine.appEvents().isInitialized()) {
    engine.log().debug("Success to Initialize the Facebook SDK");
    engine.appEvents().activateApp();
  } else {
    engine.log().debug("Failed to Initialize the Facebook SDK");
  }
}

void FacebookEventHelper::TrackAppActivateEvent(Engine& engine) {
  if (engine.appEvents().isInitialized()) engine.appEvents().activateApp();
}

void FacebookEventHelper::TrackEvent(Engine& engine, const std::string& eventName) {
  TrackEvent(engine, eventName, AppEventParams{});
}

void FacebookEventHelper::TrackEvent(Engine& engine, const std::string& eventName, const AppEventParams& parameters) {
  // An event sent too early is logged and dropped, not queued for later.
  if (!engine.appEvents().isInitialized()) {
    engine.log().debug("Facebook SDK Has Not Initialize!");
    return;
  }
  engine.appEvents().logAppEvent(eventName, std::nullopt, parameters);
}

void FacebookEventHelper::TrackLevelAchievedEvent(Engine& engine, int level) {
  // The level goes out as text: level 7 is sent as "7".
  TrackEvent(engine, "fb_mobile_level_achieved", {{"fb_level", std::to_string(level)}});
}

void FacebookEventHelper::TrackTutorialCompleteEvent(Engine& engine, const std::string& tutorialId,
                                                     const std::string& tutorialName) {
  // fb_success is sent as a 32-bit integer, while the other two parameters are text.
  TrackEvent(engine, "fb_mobile_tutorial_completion",
             {{"fb_success", std::int32_t{1}}, {"fb_content_id", tutorialId}, {"fb_content_type", tutorialName}});
}

void FacebookEventHelper::TrackRewardedVideoClickEvent(Engine& engine, int level, const std::string& placement) {
  TrackEvent(engine, "rv_click", {{"fb_level", std::to_string(level)}, {"placement", placement}});
}

void FacebookEventHelper::TrackRewardedVideoStartEvent(Engine& engine, int level, const std::string& placement) {
  TrackEvent(engine, "rv_start", {{"fb_level", std::to_string(level)}, {"placement", placement}});
}

void FacebookEventHelper::TrackRewardedVideoCompleteEvent(Engine& engine, int level, const std::string& placement) {
  TrackEvent(engine, "rv_complete", {{"fb_level", std::to_string(level)}, {"placement", placement}});
}

void FacebookEventHelper::TrackPurchaseEvent(Engine& engine, float revenue, const std::string& currency,
                                             const std::string& skuId, const std::string& skuName) {
  // Revenue and currency are arguments of logPurchase itself, so this call does not go through
  // TrackEvent; only the sku travels as parameters.
  engine.appEvents().logPurchase(revenue, currency, {{"fb_content_id", skuId}, {"fb_content_type", skuName}});
}

}  // namespace tinto
