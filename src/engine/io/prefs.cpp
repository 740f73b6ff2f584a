#include "engine/io/prefs.h"

#include "engine/core/decimal.h"
#include "engine/io/json_fault.h"

#include <charconv>
#include <cmath>
#include <limits>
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

// Turns file text into values; returns what is wrong with it, or an empty string.
std::string parseStore(const std::string& text, std::map<std::string, Prefs::Value>& out) {
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::parse_error& e) {
    return "parse error at byte " + std::to_string(e.byte);
  } catch (const json::exception&) {
    return jsonFault(text);
  }
  if (!doc.is_object()) return "not a JSON object but " + kindOf(doc);
  for (const auto& [key, v] : doc.items()) {
    const std::string name = "value of \"" + key + "\"";
    constexpr auto kIntMin = std::numeric_limits<std::int32_t>::min();
    constexpr auto kIntMax = std::numeric_limits<std::int32_t>::max();
    if (v.is_number_unsigned()) {
      const auto u = v.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(kIntMax)) return name + " " + v.dump() + " is beyond the 32-bit integer range";
      out[key] = static_cast<std::int32_t>(u);
    } else if (v.is_number_integer()) {
      const auto i = v.get<std::int64_t>();
      if (i < kIntMin || i > kIntMax) return name + " " + v.dump() + " is beyond the 32-bit integer range";
      out[key] = static_cast<std::int32_t>(i);
    } else if (v.is_number_float()) {
      const auto d = v.get<double>();
      // Decimals just above the largest float still round to it; only beyond the halfway point
      // to 2^128 would they become infinity.
      if (!std::isfinite(d) || std::fabs(d) >= std::ldexp(1.0, 128) - std::ldexp(1.0, 103)) {
        return name + " " + v.dump() + " is beyond the float range";
      }
      constexpr float kFloatMax = std::numeric_limits<float>::max();
      const auto limit = static_cast<double>(kFloatMax);
      out[key] = d > limit ? kFloatMax : d < -limit ? -kFloatMax : static_cast<float>(d);
    } else if (v.is_string()) {
      out[key] = v.get<std::string>();
    } else {
      return name + " is " + kindOf(v) + ", not an integer, float or string";
    }
  }
  return {};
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

void Prefs::keepAsideDamaged(const std::string& why, const std::vector<std::string>& keys) {
  std::string message = storage_ ? storage_->describe() + ": " + why + "; " : "preferences: " + why;
  bool kept = storage_ == nullptr;
  if (storage_) {
    // The copy is made before anything is rewritten: whatever was there can still be rescued.
    auto aside = storage_->keepAside();
    kept = static_cast<bool>(aside);
    if (aside) {
      damagedCopy_ = *aside;
      message += "kept the file as " + *aside;
    } else {
      message += aside.error() + "; the file is left as it is";
    }
  }
  report(message);
  for (const std::string& key : keys) values_.erase(key);
  if (kept) save();  // never over a file that could not be kept
}

void Prefs::load() {
  auto stored = storage_->read();
  if (!stored) {
    // What cannot be read as a store (a folder, a pipe, a device, a file it may not read) was never
    // a store: it is neither moved aside nor saved over; the game goes on with the store in memory.
    report(stored.error() + "; it is left as it is, and nothing is saved there this run");
    storage_.reset();
    return;
  }
  std::string problem;
  if (*stored) problem = parseStore(**stored, values_);
  if (problem.empty()) return;

  // Never delete what might be a child's progress: move it aside for someone to rescue.
  values_.clear();
  std::string message = storage_->describe() + " is damaged (" + problem + "); ";
  auto aside = storage_->keepAside();
  if (aside) {
    damagedCopy_ = *aside;
    message += "kept it as " + *aside;
  } else {
    message += aside.error() + "; nothing is saved there this run";
    storage_.reset();  // never over what could not be kept
  }
  report(message + "; starting from an empty store");
}

void Prefs::report(const std::string& message) {
  lastError_ = message;
  if (log_ != nullptr) log_->error(message);
}

void Prefs::save() {
  if (!storage_) return;
  const auto written = storage_->write(serialize(values_));
  if (written) {
    lastWriteError_.clear();
    return;
  }
  const std::string message = "could not save " + storage_->describe() + ": " + written.error() +
                              "; the change is kept in memory only";
  lastError_ = message;
  // A full disk or a read-only folder fails every write the same way; say so once, not each time.
  if (message == lastWriteError_) return;
  lastWriteError_ = message;
  if (log_ != nullptr) log_->error(message);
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
  save();
}

bool Prefs::hasKey(const std::string& key) const { return values_.count(key) != 0; }

void Prefs::deleteKey(const std::string& key) {
  values_.erase(key);
  save();
}

void Prefs::deleteAll() {
  values_.clear();
  save();
}

std::vector<std::string> Prefs::keys() const {
  std::vector<std::string> out;
  out.reserve(values_.size());
  for (const auto& entry : values_) out.push_back(entry.first);
  return out;
}

}  // namespace tinto
