/*
 * Merges a JSON object read from disk over the defaults given by the caller, one top-level key at
 * a time, and answers typed lookups from the result. The file constructor first delegates to the
 * defaults-only one, so each early return on a fault leaves a usable object. The typed getters go
 * through get() and turn a missing key or a wrong kind into a zero value, without reporting it.
 */
#include "engine/io/settings.h"

#include "engine/io/json_fault.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "engine/io/file_read.h"

namespace tinto {

namespace {

using json = nlohmann::json;

// "an array", "a number", "null": a JSON value's kind, for messages.
std::string kindOf(const json& v) {
  if (v.is_null()) return "null";
  if (v.is_number()) return "a number";
  const std::string type = v.type_name();
  return (v.is_array() || v.is_object() ? "an " : "a ") + type;
}

// An override must have the default's kind; integers and floats count as one kind, and a null
// default leaves the kind open.
bool sameKind(const json& def, const json& value) {
  if (def.is_null()) return true;
  if (def.is_number()) return value.is_number();
  return def.type() == value.type();
}

}  // namespace

Settings::Settings(json defaults) : values_(std::move(defaults)) {
  // Keeps values_ an object, since the merge indexes it by string key and that throws on, say, an
  // array.
  if (!values_.is_object()) values_ = json::object();
}

Settings::Settings(const std::filesystem::path& file, json defaults, Log* log) : Settings(std::move(defaults)) {
  const std::string name = "settings file " + file.string();
  auto report = [&](const std::string& message) {
    if (log != nullptr) log->error(message);
  };
  const auto read = readRegularFileIfPresent(file, readLimit::kStore);
  if (!read) {
    report(read.error() + "; using the built-in settings");
    return;
  }
  // Success with an empty optional means there is no file, which is not a fault.
  if (!*read) return;
  json doc;
  try {
    doc = json::parse(**read);
  } catch (const json::parse_error& e) {
    report(name + " is damaged (parse error at byte " + std::to_string(e.byte) + "); using the built-in settings");
    return;
  } catch (const json::out_of_range&) {
    // A number too large for a double, such as 1e999, throws this rather than parse_error.
    report(name + " is damaged (" + jsonFault(**read) + "); using the built-in settings");
    return;
  }
  if (!doc.is_object()) {
    report(name + " is not a JSON object but " + kindOf(doc) + "; using the built-in settings");
    return;
  }
  for (auto& [key, value] : doc.items()) {
    const auto def = values_.find(key);
    // A key without a default skips the kind check and is added as it stands.
    if (def != values_.end() && !sameKind(*def, value)) {
      report(name + ": \"" + key + "\" should be " + kindOf(*def) + " but is " + kindOf(value) + "; keeping the default");
      continue;
    }
    values_[key] = std::move(value);
  }
}

const json& Settings::get(const std::string& key) const {
  static const json kNull;  // immutable, so not global state
  const auto it = values_.find(key);
  return it == values_.end() ? kNull : *it;
}

std::string Settings::getString(const std::string& key) const {
  const json& v = get(key);
  return v.is_string() ? v.get<std::string>() : std::string();
}

int Settings::getInt(const std::string& key) const {
  const json& v = get(key);
  if (!v.is_number()) return 0;
  // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
  const double d = std::round(v.get<double>());
  // NaN would pass both range checks below and reach a cast that is undefined for it.
  if (std::isnan(d)) return 0;
  if (d <= static_cast<double>(INT_MIN)) return INT_MIN;
  if (d >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v.is_number_float()) return static_cast<int>(d);
  return static_cast<int>(v.get<long long>());
}

double Settings::getDouble(const std::string& key) const {
  const json& v = get(key);
  return v.is_number() ? v.get<double>() : 0.0;
}

bool Settings::getBool(const std::string& key) const {
  const json& v = get(key);
  return v.is_boolean() && v.get<bool>();
}

}  // namespace tinto
