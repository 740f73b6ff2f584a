// The two thin helpers through which the game reports to its analytics services: the attribution
// service with its purchase-verification module, and the app-events service. Any script may call
// their static operations; FacebookEventHelper is also a component whose before-first-frame step
// starts the app-events service. The attribution app token and the purchase event token are
// deployment settings (settings.json: "attributionAppToken", "purchaseEventToken").
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/io/analytics.h"
#include "engine/runtime/script.h"

namespace tinto {

/// Settings keys and their built-in values.
inline constexpr const char* kAttributionTokenSetting = "attributionAppToken";
inline constexpr const char* kAttributionTokenDefault = "qa5m1ztc9hve";
inline constexpr const char* kPurchaseTokenSetting = "purchaseEventToken";
inline constexpr const char* kPurchaseTokenDefault = "PURCHASE_TOKEN_PLACEHOLDER";

/// Marks the object that hosts the attribution service (it stays across scene loads).
class AttributionHost : public Component {
  TINTO_COMPONENT(AttributionHost)
 public:
  void onCreate() override { gameObject().setSurvivesSceneLoad(true); }
};

/// Marks the object that hosts the purchase-verification module (it stays across scene loads).
class PurchaseVerificationHost : public Component {
  TINTO_COMPONENT(PurchaseVerificationHost)
 public:
  void onCreate() override { gameObject().setSurvivesSceneLoad(true); }
};

class AdjustEventHelper {
 public:
  AdjustEventHelper() = delete;
  /// The token of every purchase event (the "purchaseEventToken" setting).
  static std::string PURCHASE_EVENT_TOKEN(Engine& engine);
  /// Starts the attribution service and its purchase verification; `iOSAppToken` is not used.
  static void Init(Engine& engine, const std::string& iOSAppToken, const std::string& googlePlayAppToken);
  /// Logs and sends one purchase event; an absent or empty transaction id is left unset.
  static void trackPurchaseEvent(Engine& engine, double revenue, const std::string& currencyCode,
                                 const std::optional<std::string>& transactionId);
  /// Sends one event with the token and nothing else.
  static void sendAdjustEvent(Engine& engine, const std::string& eventToken);
  /// Sends one event with one callback parameter per entry, in order.
  static void sendAdjustEvent(Engine& engine, const std::string& eventToken,
                              const std::vector<std::pair<std::string, std::string>>& paramList);
};

class FacebookEventHelper : public Script {
  TINTO_COMPONENT(FacebookEventHelper)
 public:
  /// True once a start-up of the engine's app-events service has been asked for; never reset while
  /// the engine runs (each engine asks once).
  static bool facebookInitCalled(Engine& engine);

  void onStart() override;

  static void TrackAppActivateEvent(Engine& engine);
  static void TrackEvent(Engine& engine, const std::string& eventName);
  static void TrackEvent(Engine& engine, const std::string& eventName, const AppEventParams& parameters);
  static void TrackLevelAchievedEvent(Engine& engine, int level);
  static void TrackTutorialCompleteEvent(Engine& engine, const std::string& tutorialId, const std::string& tutorialName);
  static void TrackRewardedVideoClickEvent(Engine& engine, int level, const std::string& placement);
  static void TrackRewardedVideoStartEvent(Engine& engine, int level, const std::string& placement);
  static void TrackRewardedVideoCompleteEvent(Engine& engine, int level, const std::string& placement);
  static void TrackPurchaseEvent(Engine& engine, float revenue, const std::string& currency, const std::string& skuId,
                                 const std::string& skuName);

 private:
  // The start-up's completion; it needs only the engine, so it is safe after this component is gone.
  static void InitCallback(Engine& engine);
};

}  // namespace tinto
