#include "engine/io/prefs.h"

#include "engine/core/decimal.h"
#include "engine/io/json_fault.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

namespace tinto {

namespace {

using json = nlohmann::json;

// "an array", "a boolean", "null": a JSON value's kind, for messages.
std::string kindOf(const json& v) {
  if (v.is_null()) return "null";
  const std::string type = v.type_name();
  return (v.is_array() || v.is_object() ? "an " : "a ") + type;
}

json floatJson(float f) { return json(shortestDecimal(f)); }

// Keys and strings must be valid UTF-8 to go into a JSON file at all.
bool encodable(const std::string& s) {
  try {
    (void)json(s).dump();
    return true;
  } catch (const json::exception&) {
    return false;
  }
}

// A stored object as the store reads it: the values it can use, and what it cannot.
struct Stored {
  std::map<std::string, Prefs::Value> values;
  std::string whole;                 // why nothing of it can be used; "" when it can
  std::set<std::string> unusable;    // keys whose values cannot be used (named in `why`)
  std::string why;
  bool damaged() const { return !whole.empty() || !unusable.empty(); }
};

// What is wrong with a JSON value as a store value, or "" when nothing is.
std::string valueFault(const std::string& key, const json& v, Prefs::Value& out) {
  const std::string name = "value of \"" + key + "\"";
  constexpr auto kIntMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kIntMax = std::numeric_limits<std::int32_t>::max();
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(kIntMax)) return name + " " + v.dump() + " is beyond the 32-bit integer range";
    out = static_cast<std::int32_t>(u);
  } else if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    if (i < kIntMin || i > kIntMax) return name + " " + v.dump() + " is beyond the 32-bit integer range";
    out = static_cast<std::int32_t>(i);
  } else if (v.is_number_float()) {
    const auto d = v.get<double>();
    // Decimals just above the largest float still round to it; only beyond the halfway point
    // to 2^128 would they become infinity.
    if (!std::isfinite(d) || std::fabs(d) >= std::ldexp(1.0, 128) - std::ldexp(1.0, 103)) {
      return name + " " + v.dump() + " is beyond the float range";
    }
    constexpr float kFloatMax = std::numeric_limits<float>::max();
    const auto limit = static_cast<double>(kFloatMax);
    out = d > limit ? kFloatMax : d < -limit ? -kFloatMax : static_cast<float>(d);
  } else if (v.is_string()) {
    out = v.get<std::string>();
  } else {
    return name + " is " + kindOf(v) + ", not an integer, float or string";
  }
  return {};
}

// Turns stored text into values. A value the store cannot hold costs only its own key.
Stored parseStore(const std::string& text) {
  Stored out;
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::parse_error& e) {
    out.whole = "parse error at byte " + std::to_string(e.byte);
    return out;
  } catch (const json::exception&) {
    out.whole = jsonFault(text);
    return out;
  }
  if (!doc.is_object()) {
    out.whole = "not a JSON object but " + kindOf(doc);
    return out;
  }
  for (const auto& [key, v] : doc.items()) {
    Prefs::Value value;
    if (std::string fault = valueFault(key, v, value); !fault.empty()) {
      out.why += (out.why.empty() ? "" : ", ") + fault;
      out.unusable.insert(key);
    } else {
      out.values[key] = std::move(value);
    }
  }
  return out;
}

const Prefs::Value* lookUp(const std::map<std::string, Prefs::Value>& values, const std::string& key) {
  const auto it = values.find(key);
  return it == values.end() ? nullptr : &it->second;
}

// The further of two values by `rank`: a value that tells how far it got beats one that does not
// (or none); of two equally far, this game's.
const Prefs::Value* further(const Prefs::Value* mine, const Prefs::Value* theirs, Prefs::Rank rank) {
  if (mine == nullptr || theirs == nullptr) return mine != nullptr ? mine : theirs;
  const std::optional<int> a = rank(*mine), b = rank(*theirs);
  return b && (!a || *b > *a) ? theirs : mine;
}

std::string serialize(const std::map<std::string, Prefs::Value>& values) {
  json doc = json::object();  // std::map underneath: keys come out sorted
  for (const auto& [key, value] : values) {
    if (const auto* i = std::get_if<std::int32_t>(&value)) doc[key] = *i;
    else if (const auto* f = std::get_if<float>(&value)) doc[key] = floatJson(*f);
    else doc[key] = std::get<std::string>(value);
  }
  return doc.dump(2) + "\n";
}

}  // namespace

Prefs::Prefs(std::filesystem::path file, Log* log)
    : Prefs(std::make_unique<FilePrefsStorage>(std::move(file)), log) {}

Prefs::Prefs(std::unique_ptr<PrefsStorage> storage, Log* log) : storage_(std::move(storage)), log_(log) { load(); }

Prefs::~Prefs() = default;

const std::filesystem::path& Prefs::file() const {
  static const std::filesystem::path kNone;
  const auto* f = dynamic_cast<const FilePrefsStorage*>(storage_.get());
  return f != nullptr ? f->file() : kNone;
}

const Prefs::Value* Prefs::find(const std::string& key) const {
  const auto it = values_.find(key);
  return it == values_.end() ? nullptr : &it->second;
}

void Prefs::mergeAs(const std::string& key, Merge rule, Rank rank) {
  assert(rule != Merge::Furthest || rank != nullptr);
  rules_[key] = Rule{rule, rank};
}

void Prefs::keepAsideDamaged(const std::string& why, const std::vector<std::string>& keys) {
  if (!storage_) {
    report("preferences: " + why);
    for (const std::string& key : keys) values_.erase(key);
    return;
  }
  // Kept aside by the next merge, under the storage's update, if they are still what is stored.
  for (const std::string& key : keys) {
    if (const auto it = values_.find(key); it != values_.end()) {
      unusable_[key] = std::move(it->second);
      values_.erase(it);
    }
  }
  unusableWhy_ = why;
  save();
}

void Prefs::load() {
  auto stored = storage_->read();
  if (!stored) {
    // Never taken for damage: whatever is there may be the child's progress, readable again later.
    report(stored.error() + "; it is left as it is, and nothing is saved over it");
    return;
  }
  if (!*stored) return;
  Stored s = parseStore(**stored);
  if (!s.damaged()) {
    values_ = std::move(s.values);
    return;
  }
  save();  // keeps the damage aside, under the storage's update, and saves the rest again
}

Result<std::optional<std::string>> Prefs::merge(const std::optional<std::string>& bytes, bool keepAside) {
  Stored stored = bytes ? parseStore(*bytes) : Stored{};
  // Values the game found it cannot use are damage only while they are still what is stored.
  bool foundByGame = false;
  for (const auto& [key, value] : unusable_) {
    const auto it = stored.values.find(key);
    if (it == stored.values.end() || it->second != value) continue;
    stored.values.erase(it);
    stored.unusable.insert(key);
    foundByGame = true;
  }
  const bool damaged = stored.damaged() || foundByGame;
  if (damaged && !keepAside) return Error{"damaged"};
  if (damaged) {
    // Never delete what might be a child's progress: move it aside for someone to rescue, before
    // anything is written.
    const bool onlyGame = stored.whole.empty() && stored.why.empty();
    std::string why = stored.whole.empty() ? stored.why : stored.whole;
    if (foundByGame) why += (why.empty() ? "" : "; ") + unusableWhy_;
    std::string message = storage_->describe() + (onlyGame ? ": " + why + "; " : " is damaged (" + why + "); ");
    auto aside = storage_->keepAside();
    if (!aside) return Error{message + aside.error() + "; the file is left as it is and nothing is saved over it"};
    damagedCopy_ = *aside;
    message += (onlyGame ? "kept the file as " : "kept it as ") + *aside;
    if (!stored.whole.empty())
      message += values_.empty() ? "; starting from an empty store" : "; this game's store is saved in its place";
    else if (!onlyGame)
      message += "; the other keys are kept";
    report(message);
  }
  unusable_.clear();
  unusableWhy_.clear();

  std::set<std::string> keys = changed_;
  for (const auto* values : {&values_, &stored.values})
    for (const auto& entry : *values) keys.insert(entry.first);
  keys.insert(stored.unusable.begin(), stored.unusable.end());
  std::map<std::string, Value> out, read;
  for (const std::string& key : keys) {
    const Value* mine = lookUp(values_, key);
    // What cannot be used of the stored object tells nothing: this game's own value stands in.
    const Value* theirs = !stored.whole.empty() || stored.unusable.count(key) != 0 ? mine : lookUp(stored.values, key);
    const auto found = rules_.find(key);
    const Rule rule = cleared_ || found == rules_.end() ? Rule{} : found->second;
    const Value* kept = theirs;
    if (cleared_ || changed_.count(key) != 0) kept = rule.merge == Merge::Furthest ? further(mine, theirs, rule.rank) : mine;
    if (kept != nullptr) out[key] = *kept;
    const Value* seen = rule.merge == Merge::Own && own_.count(key) != 0 ? mine : kept;
    if (seen != nullptr) read[key] = *seen;
  }
  // Kept aside, the stored values are gone: until a write succeeds, all of them are this game's to save.
  if (damaged)
    for (const auto& entry : out) changed_.insert(entry.first);
  const bool same = damaged ? out.empty() : out == stored.values;
  values_ = std::move(read);
  if (same) return std::optional<std::string>();
  return std::optional<std::string>(serialize(out));
}

void Prefs::report(const std::string& message) {
  lastError_ = message;
  if (log_ != nullptr) log_->error(message);
}

void Prefs::reportOnce(const std::string& message) {
  lastError_ = message;
  // A full disk or a read-only folder fails every write the same way; say so once, not each time.
  if (message == lastSaidFault_) return;
  lastSaidFault_ = message;
  if (log_ != nullptr) log_->error(message);
}

void Prefs::save() {
  if (!storage_) return;
  bool refused = false;
  const auto written = storage_->update([&](const std::optional<std::string>& stored) {
    auto bytes = merge(stored, true);
    refused = !bytes;
    return bytes;
  });
  if (written) {
    changed_.clear();
    cleared_ = false;
    lastSaidFault_.clear();
    return;
  }
  if (refused) return reportOnce(written.error());
  reportOnce("could not save " + storage_->describe() + ": " + written.error() + "; the change is kept in memory only");
}

void Prefs::refresh() {
  if (!storage_) return;
  auto stored = storage_->read();
  if (!stored) return reportOnce(stored.error() + "; it is left as it is");
  if (!merge(*stored, false)) save();
}

void Prefs::changed(const std::string& key) {
  changed_.insert(key);
  if (const auto it = rules_.find(key); it != rules_.end() && it->second.merge == Merge::Own) own_.insert(key);
}

std::int32_t Prefs::getInt(const std::string& key, std::int32_t def) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return def;
  const auto* v = std::get_if<std::int32_t>(&it->second);
  return v != nullptr ? *v : def;
}

float Prefs::getFloat(const std::string& key, float def) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return def;
  const auto* v = std::get_if<float>(&it->second);
  return v != nullptr ? *v : def;
}

std::string Prefs::getString(const std::string& key, const std::string& def) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return def;
  const auto* v = std::get_if<std::string>(&it->second);
  return v != nullptr ? *v : def;
}

void Prefs::setInt(const std::string& key, std::int32_t value) {
  if (!encodable(key)) {
    report("preferences key is not valid UTF-8; not stored");
    return;
  }
  values_[key] = value;
  changed(key);
  save();
}

void Prefs::setFloat(const std::string& key, float value) {
  if (!encodable(key)) {
    report("preferences key is not valid UTF-8; not stored");
    return;
  }
  if (!std::isfinite(value)) {
    report("preferences value of \"" + key + "\" is not a finite number; not stored");
    return;
  }
  values_[key] = value;
  changed(key);
  save();
}

void Prefs::setString(const std::string& key, std::string value) {
  if (!encodable(key)) {
    report("preferences key is not valid UTF-8; not stored");
    return;
  }
  if (!encodable(value)) {
    report("preferences value of \"" + key + "\" is not valid UTF-8; not stored");
    return;
  }
  values_[key] = std::move(value);
  changed(key);
  save();
}

bool Prefs::hasKey(const std::string& key) const { return values_.count(key) != 0; }

void Prefs::deleteKey(const std::string& key) {
  values_.erase(key);
  changed(key);
  save();
}

void Prefs::deleteAll() {
  values_.clear();
  changed_.clear();
  own_.clear();
  cleared_ = true;
  save();
}

std::vector<std::string> Prefs::keys() const {
  std::vector<std::string> out;
  out.reserve(values_.size());
  for (const auto& entry : values_) out.push_back(entry.first);
  return out;
}

}  // namespace tinto
