/*
 * Turns each analytics call into a JSON record, keeps it in memory and passes it to a sink if one
 * is set. A call takes the object begin() has stamped, adds its arguments and gives it to emit(),
 * which stores it and passes it on. An app-events init also queues its callback, which waits until
 * poll() runs it. The file sink opens its file at the first record and gives up at the first
 * failure.
 */
#include "engine/io/analytics.h"

#include "engine/core/decimal.h"
#include "engine/io/file_write.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>

namespace tinto {

namespace {

using Record = AnalyticsRecorder::Record;

// JSON numbers are held as doubles, and 0.1f widened directly would print as 0.10000000149011612.
Record floatJson(float f) { return Record(shortestDecimal(f)); }

// [[key, value], ...] with each value's type kept: text, int32 or double.
Record paramsJson(const AppEventParams& params) {
  // An array of pairs, not an object, keeps the order and any repeated key.
  Record out = Record::array();
  for (const auto& [key, value] : params) {
    Record v;
    if (const auto* s = std::get_if<std::string>(&value)) v = *s;
    else if (const auto* i = std::get_if<std::int32_t>(&value)) v = *i;
    else v = std::get<double>(value);
    out.push_back(Record::array({key, std::move(v)}));
  }
  return out;
}

Record pairsJson(const std::vector<std::pair<std::string, std::string>>& pairs) {
  Record out = Record::array();
  for (const auto& [key, value] : pairs) out.push_back(Record::array({key, value}));
  return out;
}

// The open analytics.jsonl, shared by the copies of one sink.
struct JsonlFile {
  std::filesystem::path path;
  // Not owned; when null, a failure stops the sink without a message.
  Log* log = nullptr;
  std::FILE* file = nullptr;
  bool failed = false;  // after a failure the sink stops, so a bad line is never glued to a good one

  // Runs when the last copy of the sink is gone, since the copies share this object.
  ~JsonlFile() {
    if (file != nullptr) std::fclose(file);
  }
  void fail(const std::string& why) {
    failed = true;
    if (log != nullptr) log->error("analytics file " + path.string() + ": " + why + "; no more analytics records are written to it");
  }
  void append(const Record& record) {
    if (failed) return;
    if (file == nullptr) {
      auto opened = openForAppending(path, false);
      if (!opened) {
        fail(opened.error());
        return;
      }
      file = *opened;
    }
    // Replacing bad UTF-8 keeps one odd string from losing the whole record.
    const std::string line = record.dump(-1, ' ', false, Record::error_handler_t::replace) + "\n";
    // Flushed after each record, so lines already written survive if the program dies, and a write
    // error shows up at the record that met it.
    if (std::fwrite(line.data(), 1, line.size(), file) != line.size() || std::fflush(file) != 0) {
      fail(std::string("cannot write (") + std::strerror(errno != 0 ? errno : EIO) + ")");
    }
  }
};

}  // namespace

AnalyticsRecorder::Sink AnalyticsRecorder::jsonlFileSink(std::filesystem::path file, Log* log) {
  // std::function needs a copyable callable, while the open file must have one owner; sharing the
  // state lets sinks be copied without closing the file twice.
  auto state = std::make_shared<JsonlFile>();
  state->path = std::move(file);
  state->log = log;
  return [state](const Record& record) { state->append(record); };
}

Record AnalyticsRecorder::begin(const char* service, const char* call) const {
  Record r = Record::object();
  // The record type keeps insertion order, so these three keys lead each line, before the
  // arguments.
  r["t"] = time_;
  r["service"] = service;
  r["call"] = call;
  return r;
}

void AnalyticsRecorder::emit(Record record) {
  // Room is made before adding: with a limit of 2 set from the start, A and B followed by C leaves
  // B and C. The empty check covers a limit of 0, where there may be nothing to erase.
  if (records_.size() >= kept_ && !records_.empty()) records_.erase(records_.begin());
  records_.push_back(std::move(record));
  // The record was moved into the list, so the sink gets a reference to that element. The next
  // record may invalidate it; a sink that needs it longer must copy it.
  if (sink_) sink_(records_.back());
}

void AnalyticsRecorder::init(std::function<void()> onInitComplete) {
  // The outcome is fixed at queuing, so a later setInitOutcome() does not change inits already
  // waiting.
  pending_.push_back({std::move(onInitComplete), initSucceeds_});
  emit(begin("app-events", "init"));
}

void AnalyticsRecorder::activateApp() { emit(begin("app-events", "activateApp")); }

void AnalyticsRecorder::logAppEvent(const std::string& name, std::optional<float> valueToSum,
                                    const AppEventParams& params) {
  Record r = begin("app-events", "logAppEvent");
  r["name"] = name;
  // An absent amount is written as null, so the key is present either way.
  r["valueToSum"] = valueToSum ? floatJson(*valueToSum) : Record();
  r["parameters"] = paramsJson(params);
  emit(std::move(r));
}

void AnalyticsRecorder::logPurchase(float amount, const std::string& currency, const AppEventParams& params) {
  Record r = begin("app-events", "logPurchase");
  r["amount"] = floatJson(amount);
  r["currency"] = currency;
  r["parameters"] = paramsJson(params);
  emit(std::move(r));
}

void AnalyticsRecorder::start(const AttributionConfig& config) {
  Record r = begin("attribution", "start");
  r["appToken"] = config.appToken;
  r["environment"] = config.environment;
  r["allowSuppressLogLevel"] = config.allowSuppressLogLevel;
  r["logLevel"] = config.logLevel;
  r["sendInBackground"] = config.sendInBackground;
  emit(std::move(r));
}

void AnalyticsRecorder::trackEvent(const AttributionEvent& event) {
  Record r = begin("attribution", "trackEvent");
  r["token"] = event.token;
  r["revenue"] = event.revenue ? Record(*event.revenue) : Record();
  r["currency"] = event.currency;
  r["transactionId"] = event.transactionId ? Record(*event.transactionId) : Record();
  r["callbackParameters"] = pairsJson(event.callbackParameters);
  emit(std::move(r));
}

// Only records the call: unlike the app-events init, it queues nothing and leaves isInitialized()
// alone.
void AnalyticsRecorder::init(const PurchaseVerificationConfig& config) {
  Record r = begin("purchase-verification", "init");
  r["appToken"] = config.appToken;
  r["environment"] = config.environment;
  r["logLevel"] = config.logLevel;
  emit(std::move(r));
}

std::vector<AnalyticsRecorder::Record> AnalyticsRecorder::recordsOf(const std::string& service,
                                                                     const std::string& call) const {
  std::vector<Record> out;
  for (const Record& r : records_) {
    // Reading a missing key from a const record is undefined in this JSON library; it works here
    // because begin() puts both keys in each record.
    if (r["service"] == service && r["call"] == call) out.push_back(r);
  }
  return out;
}

void AnalyticsRecorder::poll() {
  // Inits queued by these callbacks complete on a later poll, as they would on a real service.
  std::vector<PendingInit> due;
  // Swapping empties the queue before any callback runs, so a callback may call init() without
  // disturbing the loop.
  due.swap(pending_);
  for (PendingInit& p : due) {
    // Set before the callback, which can then see isInitialized() as true. A failed init does not
    // reset it, so an earlier success stands.
    if (p.succeeds) initialized_ = true;
    if (p.onComplete) p.onComplete();
  }
}

}  // namespace tinto
