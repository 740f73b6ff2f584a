// The game reports to two mobile analytics services: an app-events service (launches, levels,
// purchases) and an attribution service (install sources, with a purchase-verification add-on).
// Each is reached only through a small client interface holding exactly the calls the game makes,
// so a real service adapter can replace the default one without touching the game.
//
// The default, AnalyticsRecorder, implements all three and turns every call into one JSON record
// `{"t": seconds, "service": ..., "call": ..., <arguments by name>}`, kept for tests and handed to a
// sink (the app appends them to analytics.jsonl). Service start-up completes later, as it would
// over the network: init() only queues it, and poll() (once a frame) completes it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"

namespace tinto {

using AnalyticsValue = std::variant<std::string, std::int32_t, double>;
using AppEventParams = std::vector<std::pair<std::string, AnalyticsValue>>;  // ordered, types kept

/// The app-events service ("app-events").
class AppEventsClient {
 public:
  virtual ~AppEventsClient() = default;
  /// True once an init has completed successfully.
  virtual bool isInitialized() const = 0;
  /// Starts the service; `onInitComplete` runs later, never inside this call.
  virtual void init(std::function<void()> onInitComplete) = 0;
  /// Reports that the app came to the foreground.
  virtual void activateApp() = 0;
  /// Reports a named event, with an optional amount to add up and its parameters.
  virtual void logAppEvent(const std::string& name, std::optional<float> valueToSum, const AppEventParams& params) = 0;
  /// Reports a purchase.
  virtual void logPurchase(float amount, const std::string& currency, const AppEventParams& params) = 0;
};

struct AttributionConfig {
  std::string appToken;
  std::string environment;
  bool allowSuppressLogLevel = false;
  std::string logLevel;
  bool sendInBackground = false;
};

struct AttributionEvent {
  std::string token;
  std::optional<double> revenue;
  std::string currency;
  std::optional<std::string> transactionId;
  std::vector<std::pair<std::string, std::string>> callbackParameters;
};

/// The attribution service ("attribution").
class AttributionClient {
 public:
  virtual ~AttributionClient() = default;
  /// Starts the service.
  virtual void start(const AttributionConfig& config) = 0;
  /// Reports an event (revenue and transaction id only for purchases).
  virtual void trackEvent(const AttributionEvent& event) = 0;
};

struct PurchaseVerificationConfig {
  std::string appToken;
  std::string environment;
  std::string logLevel;
};

/// The attribution service's purchase verification ("purchase-verification").
class PurchaseVerificationClient {
 public:
  virtual ~PurchaseVerificationClient() = default;
  /// Starts purchase verification.
  virtual void init(const PurchaseVerificationConfig& config) = 0;
};

/// The default client of all three services: records every call as JSON.
class AnalyticsRecorder : public AppEventsClient, public AttributionClient, public PurchaseVerificationClient {
 public:
  using Record = nlohmann::ordered_json;
  using Sink = std::function<void(const Record&)>;

  // The services' calls, each recorded as described on its interface.
  bool isInitialized() const override { return initialized_; }
  void init(std::function<void()> onInitComplete) override;
  void activateApp() override;
  void logAppEvent(const std::string& name, std::optional<float> valueToSum, const AppEventParams& params) override;
  void logPurchase(float amount, const std::string& currency, const AppEventParams& params) override;
  void start(const AttributionConfig& config) override;
  void trackEvent(const AttributionEvent& event) override;
  void init(const PurchaseVerificationConfig& config) override;

  /// The time in seconds stamped as "t" on later records.
  void setTime(double seconds) { time_ = seconds; }
  /// Hands every later record to `sink` as well (empty: none).
  void setSink(Sink sink) { sink_ = std::move(sink); }
  /// A sink appending each record as one flushed line to `file`; a failure is logged once to `log` (which must outlive it).
  static Sink jsonlFileSink(std::filesystem::path file, Log* log);
  /// Every record so far, oldest first (the latest `setKept` of them).
  const std::vector<Record>& records() const { return records_; }
  /// Keeps only the latest `max` records in memory; the sink still sees every one (as Log's).
  void setKept(std::size_t max) { kept_ = max; }
  /// The records of one service's call, oldest first.
  std::vector<Record> recordsOf(const std::string& service, const std::string& call) const;
  /// Whether later app-events inits succeed (default) or fail; a failed one still runs its callback.
  void setInitOutcome(bool succeeds) { initSucceeds_ = succeeds; }
  /// Completes the app-events inits queued before this call: marks the outcome, then runs each callback.
  void poll();

 private:
  struct PendingInit {
    std::function<void()> onComplete;
    bool succeeds;
  };

  Record begin(const char* service, const char* call) const;
  void emit(Record record);

  std::vector<Record> records_;
  std::vector<PendingInit> pending_;
  Sink sink_;
  double time_ = 0;
  std::size_t kept_ = SIZE_MAX;
  bool initialized_ = false;
  bool initSucceeds_ = true;
};

}  // namespace tinto
